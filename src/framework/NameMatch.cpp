#include "framework/NameMatch.h"

#include "base/Compare.h"
#include "base/String.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// The label and the attributes that hold names of the object itself.
bool IsNameKey(const MString& key) {
    if (key.IsEmpty()) return true;
    static constexpr const char* kNameKeys[] = {"ref", "int_name", "alt_name", "addr:housename", "addr:housenumber"};
    for (const char* name : kNameKeys)
        if (key == name) return true;
    return key.Length() >= 5 && key.First(5) == "name:";
}

}  // namespace

int32_t MatchObjectName(const MapObject& object, const MString& text, const TAbbreviationDictionary* dictionary) {
    if (text.IsEmpty()) return 0;
    int32_t best = 0;
    size_t position = 0;
    Text key;
    Text value;
    while (best < 4 && object.NextStringAttribute(position, key, value)) {
        // An empty value names nothing: a one-character text is a single edit from it, so
        // every unlabelled building would match a house text such as "x".
        if (!IsNameKey(key) || value.IsEmpty()) continue;
        int32_t quality;
        if (dictionary) {
            String stripped(value);
            stripped.Abbreviate(*dictionary, true);
            quality = MatchQuality(stripped, text);
        } else {
            quality = MatchQuality(value, text);
        }
        if (quality > best) best = quality;
    }
    return best;
}

}  // namespace OrvalisCore
