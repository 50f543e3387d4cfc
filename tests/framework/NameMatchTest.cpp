/*
 * Grades how well an object's names fit a search text, from 0 for no match to 4 for a whole name.
 * A helper builds a point object from one attribute string, and tables of texts pin down the grade
 * for each kind of match. A last test shows how a dictionary raises a grade.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "base/Abbreviation.h"
#include "base/String.h"
#include "framework/NameMatch.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace std::string_view_literals;

namespace {

// The label comes first in the attribute string, and each \0 starts a key=value pair. Without a
// dictionary no words are dropped.
int32_t Match(std::u16string_view attributes, const char* text, const TAbbreviationDictionary* dictionary = nullptr) {
    auto object = MakeOnCurveMapObject(nullptr, MapObjectType::Point, nullptr, 1, 0);
    object->SetStringAttributes(Text(attributes));
    return MatchObjectName(*object, String(text), dictionary);
}

}  // namespace

TEST(NameMatch, LabelAndNameAttributes) {
    struct Case {
        std::u16string_view attributes;
        const char* text;
        int32_t quality;
    };
    // The grades fall from the whole name (4) over whole words (3) and one edit (2) to part of a
    // word (1). Case and accents do not count.
    const Case cases[] = {
        {u""sv, "", 0},  // an empty text matches nothing
        {u"Mill Lane"sv, "", 0},
        {u"Mill Lane"sv, "mill lane", 4},
        {u"Mill Lane"sv, "mill", 3},
        {u"Mill Lane"sv, "mil lane", 2},
        {u"Millbrook"sv, "brook", 1},
        {u"\0name=Mill Lane"sv, "mill lane", 0},  // "name" is not a name key
        {u"\0name:de=Mühlweg"sv, "muhlweg", 4},
        {u"\0ref=A1\0alt_name=Old Road"sv, "old road", 4},
        {u"Xavier\0int_name=Yolanda\0other=Zebedee"sv, "zebedee", 0},
        {u"\0addr:housenumber=12-20"sv, "14", 3},  // a number inside a range
        {u"\0addr:housename=Rose Cottage"sv, "rose cottage", 4},
        {u"Old Mill\0ref=Old Mill Road"sv, "old mill road", 4},  // the best of all
        // An empty label or value names nothing, though "x" is one edit from it.
        {u""sv, "x", 0},
        {u"\0addr:housenumber=\0ref="sv, "x", 0},
        {u"\0building=yes"sv, "xy", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Match(c.attributes, c.text), c.quality) << c.text;
}

TEST(NameMatch, DictionaryWordsAreRemovedBeforeGrading) {
    TAbbreviationDictionary dictionary;
    dictionary.Add(String("street"), String("st"), 0);
    EXPECT_EQ(Match(u"High Street"sv, "high"), 3);
    // With "street" removed, "high" is the whole remaining name, so 3 becomes 4.
    EXPECT_EQ(Match(u"High Street"sv, "high", &dictionary), 4);
}
