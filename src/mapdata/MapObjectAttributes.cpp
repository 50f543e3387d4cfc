// Reading a map object's label-and-attributes text: localized names, key lists, lengths,
// speeds, merging and whole-object keys.

#include <algorithm>

#include "base/Numbers.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

// An empty key stands for "name" in the localized lookups, while the final fallback passes the key
// on as given. With key "name" and locale "en-GB" the order is name:en-GB, name:en, name.
Text MapObject::LocalizedStringAttribute(const MString& key, const char* locale) const {
    const Text attributes = StringAttributes();
    if (!locale || !*locale) return attributes.Attribute(key);
    String localized(key.IsEmpty() ? static_cast<const MString&>(Text(u"name")) : key);
    const size_t base = localized.Length();
    localized.Append(uint16_t(':'));
    localized.Append(std::string_view(locale));
    Text value = attributes.Attribute(localized);
    if (!value.IsEmpty()) return value;
    // name:en-GB falls back to name:en.
    if (localized.Length() > base + 3) {
        // The cut keeps the key, the colon and two locale characters: for name:en-GB base is 4, so
        // 7 code units remain.
        localized.ResizeBuffer(base + 3);
        value = attributes.Attribute(localized);
        if (!value.IsEmpty()) return value;
    }
    return attributes.Attribute(key);
}

// Tries the keys of a semicolon-separated list in order and returns the first value that is not
// empty and that the font, if given, can draw. An empty entry, or an empty list, stands for
// defaultKey.
Text MapObject::FirstStringAttribute(const MString& keys, const MString& defaultKey, const MTextCoverage* font) const {
    const Text attributes = StringAttributes();
    const uint16_t* d = keys.Data();
    const size_t n = keys.Length();
    for (size_t start = 0;;) {
        const size_t end = size_t(std::find(d + start, d + n, uint16_t(';')) - d);
        const Text key(d + start, end - start);
        Text value;
        if (!key.IsEmpty()) {
            value = attributes.Attribute(key);
        } else {
            value = attributes.Attribute(defaultKey);
            // The label is tried only when the default attribute is empty, not when the font can't
            // draw that attribute.
            if (value.IsEmpty()) value = Label();
        }
        if (!value.IsEmpty() && (!font || font->CanDrawText(value))) return value;
        // Testing before start moves on gives a trailing ';' one last, empty entry: for "ref;" n
        // is 4, and the second pass starts at 4 and tries the default.
        if (end >= n) return Text();
        start = end + 1;
    }
}

bool MapObject::NextStringAttribute(size_t& position, Text& key, Text& value) const {
    const Text attributes = StringAttributes();
    if (attributes.IsEmpty()) return false;
    return attributes.NextAttribute(position, key, value);
}

double MapObject::LengthAttribute(const MString& key) const {
    const Text value = StringAttributes().Attribute(key);
    return value.IsEmpty() ? 0 : ParseLength(value);
}

double MapObject::BaseHeight() const { return LengthAttribute(Text(u"_b")); }

double MapObject::TopHeight() const { return LengthAttribute(Text(u"_t")); }

double MapObject::SpeedLimit() const { return iFeatureInfo.SpeedLimit(); }

// Objects that agree in type, layer and feature type merge when they share a label or, failing
// that, a ref. Empty values never match, so two objects with neither stay apart. Other feature
// info, such as the speed limit, is not compared.
bool MapObject::CanMergeWith(const MapObject& other) const {
    if (iType != other.iType || LayerNameText().View() != other.LayerNameText().View() ||
        iFeatureInfo.Type() != other.iFeatureInfo.Type())
        return false;
    const Text label = Label();
    if (!label.IsEmpty() && label.View() == other.Label().View()) return true;
    const Text ref(u"ref");
    const Text value = StringAttributes().Attribute(ref);
    return !value.IsEmpty() && value.View() == other.StringAttributes().Attribute(ref).View();
}

// A key that occurs twice keeps its later value.
std::map<String, String> MapObject::StringAttributesMap() const {
    std::map<String, String> items;
    size_t position = 0;
    Text key, value;
    while (NextStringAttribute(position, key, value)) items.insert_or_assign(String(key), String(value));
    return items;
}

// The id and the points are not part of the key, so different objects can share one.
std::string MapObject::Key() const {
    String key(StringAttributes());
    key.Append(uint16_t('['));
    key.Append(LayerNameText());
    key.Append(uint16_t(','));
    key.Append(std::string_view(OrvalisCore::FeatureTypeName(iFeatureInfo.Type())));
    key.Append(uint16_t(','));
    static const char kTypeCharacters[] = ".-@#";
    const int32_t type = int32_t(iType);
    // A line, type 1, adds '-'; a type outside 0 to 3 adds nothing after the comma.
    if (type >= 0 && type <= 3) key.Append(uint16_t(kTypeCharacters[type]));
    key.Append(uint16_t(']'));
    std::string utf8 = key.ToUtf8();
    // In UTF-8 a zero byte can only be a null character, so replacing bytes after the conversion
    // damages no other character.
    std::replace(utf8.begin(), utf8.end(), '\0', '|');
    return utf8;
}

double SpeedAttribute(const MString& attributes) { return SpeedFromText(attributes.Attribute(Text(u"_s"))); }

}  // namespace OrvalisCore
