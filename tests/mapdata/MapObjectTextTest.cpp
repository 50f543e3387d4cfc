/*
 * Checks the text attached to map objects and what is derived from it: attribute lookups, merging,
 * keys, descriptions and geocoding results. An object's text is its label followed by key=value
 * items, separated by zero units; its feature info is one 32-bit word. The helpers build both from
 * short notation, and Object puts them together with a layer and a type. Most tests then walk a
 * table of such inputs and compare the derived string or number. The expected strings fix order
 * and punctuation exactly, so a change to the output format shows up here first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/String.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;

namespace {

// The unsigned 1 matters for bit 31, which does not fit a signed int. n must lie between 0 and 31.
constexpr uint32_t Bit(int n) { return 1u << n; }

// Attributes written with '|' for the zero units.
String Attributes(std::u16string text) {
    // A '|' stands in for the zero because most of these texts start as plain literals, and a real
    // zero would cut them off on the way into std::u16string. A test text therefore cannot contain
    // a '|' of its own.
    for (char16_t& c : text)
        if (c == u'|') c = 0;
    // The view carries the length, so the zeros just put in stay part of the string.
    return String(std::u16string_view(text));
}

std::unique_ptr<CBasicMapObject> Object(const char* layer, MapObjectType type, uint32_t featureInfo,
                                        const std::u16string& attributes, uint64_t id = 0) {
    auto o = std::make_unique<CBasicMapObject>(std::make_shared<String>(layer), type, nullptr, id);
    o->SetFeatureInfo(FeatureInfo::FromValue(featureInfo));
    o->SetStringAttributes(Attributes(attributes));
    return o;
}

// A non-route word has its two lowest bits clear, the type made from three letters from bit 6 up
// and the sub-type from bit 21 up. The letters argument needs at least three characters.
uint32_t NonRoute(const char* letters, uint32_t subType = 0) {
    return (uint32_t(FeatureTypeFromLetters(letters[0], letters[1], letters[2])) << 6) | (subType << 21);
}

// The two lowest bits mark a route: 3 is used here for an ordinary road, while the description
// tests use 2 for a tunnel and 1 for a bridge. The road type starts at bit 6 and should stay below
// 32, since bit 11 is already the one-way flag. Road(4) is 3 + 256 = 259.
uint32_t Road(uint32_t roadType) { return 3 | (roadType << 6); }

// Draws only Basic Latin.
class LatinFont : public MTextCoverage {
public:
    // One character above 0x7F is enough to refuse the whole text; an empty text counts as
    // drawable.
    bool CanDrawText(const MString& text) const override {
        for (size_t i = 0; i < text.Length(); ++i)
            if (text[i] > 0x7F) return false;
        return true;
    }
};

}  // namespace

TEST(MapObjectAttributes, LocalizedNames) {
    auto o =
        Object("place", MapObjectType::Point, 2048, u"K\u00f6ln|name:de=K\u00f6ln|name:en=Cologne|ref=R1|ref:de=R-de");
    // An empty key asks for the name. The lookup tries the key with the locale, then with the
    // language alone, and at last falls back to the plain value: "en-GB" finds name:en, "de-AT"
    // finds ref:de, and "fr" ends at the label. A missing key gives an empty text.
    struct Case {
        const char16_t* key;
        const char* locale;
        const char16_t* expected;
    } cases[] = {
        {u"", "en", u"Cologne"}, {u"", "en-GB", u"Cologne"},    {u"", "fr", u"K\u00f6ln"}, {u"", nullptr, u"K\u00f6ln"},
        {u"", "", u"K\u00f6ln"}, {u"name", "de", u"K\u00f6ln"}, {u"ref", "de", u"R-de"},   {u"ref", "de-AT", u"R-de"},
        {u"ref", "it", u"R1"},   {u"ref", nullptr, u"R1"},      {u"missing", "en", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o->LocalizedStringAttribute(Text(c.key), c.locale).View(), c.expected)
            << String(c.key).ToUtf8() << " " << (c.locale ? c.locale : "(null)");
}

TEST(MapObjectAttributes, FirstStringAttribute) {
    auto refOnly = Object("x", MapObjectType::Line, 2048, u"|ref=A1");
    auto labelled = Object("x", MapObjectType::Line, 2048, u"\u039a\u03c1\u03ae\u03c4\u03b7|int_name=Crete|ref=B2");
    LatinFont latin;
    // Keys are parted by ';' and tried in order, with the default key last. An empty key means the
    // label, but "name" does not, so the final case finds nothing although the object has one. A
    // value that is empty or that the font cannot draw is passed over; without a font any text
    // will do.
    struct Case {
        const MapObject* object;
        const char16_t* keys;
        const char16_t* defaultKey;
        const MTextCoverage* font;
        const char16_t* expected;
    } cases[] = {
        {refOnly.get(), u"name;ref", u"", nullptr, u"A1"},
        {refOnly.get(), u";ref", u"", nullptr, u"A1"},  // no label: on to ref
        {labelled.get(), u";ref", u"", nullptr, u"\u039a\u03c1\u03ae\u03c4\u03b7"},
        {labelled.get(), u";ref", u"", &latin, u"B2"},  // the label cannot be drawn
        {labelled.get(), u";", u"int_name", &latin, u"Crete"},
        {labelled.get(), u"", u"missing", nullptr, u"\u039a\u03c1\u03ae\u03c4\u03b7"},
        {labelled.get(), u"name;missing", u"", nullptr, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->FirstStringAttribute(Text(c.keys), Text(c.defaultKey), c.font).View(), c.expected)
            << String(c.keys).ToUtf8();
}

TEST(MapObjectAttributes, NumbersIterationAndMaps) {
    // Units are converted to metres and km/h: 40 ft * 0.3048 = 12.192 and 30 mph * 1.609344 =
    // 48.28032. ref is given twice on purpose, for the map and the count below.
    auto o = Object("b", MapObjectType::Polygon, 2048, u"House|_b=12 m|_t=40 ft|ref=9|ref=10|_s=30 mph");
    EXPECT_EQ(o->BaseHeight(), 12);
    EXPECT_NEAR(o->TopHeight(), 12.192, 1e-9);
    // A missing attribute reads as 0, so it cannot be told apart from a length of 0.
    EXPECT_EQ(o->LengthAttribute(Text(u"absent")), 0);
    EXPECT_NEAR(SpeedAttribute(o->StringAttributes()), 48.28032, 1e-4);
    EXPECT_EQ(SpeedAttribute(Text(u"x")), 0);

    // The label is stored under the empty key, and of two items with the same key the later one
    // wins, so ref is 10.
    auto map = o->StringAttributesMap();
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& [k, v] : map) items.emplace_back(k.ToUtf8(), v.ToUtf8());
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{
                         {"", "House"}, {"_b", "12 m"}, {"_s", "30 mph"}, {"_t", "40 ft"}, {"ref", "10"}}));

    // The position must start at 0 and is moved on by the calls themselves. Iteration sees the
    // label and both ref items, 6 in all, where the map has 5.
    size_t position = 0;
    Text key, value;
    int n = 0;
    while (o->NextStringAttribute(position, key, value)) ++n;
    EXPECT_EQ(n, 6);
    auto empty = Object("b", MapObjectType::Polygon, 2048, u"");
    // Back to 0, because the old position belongs to the text of another object. An empty text has
    // no items at all, not even an empty label.
    position = 0;
    EXPECT_FALSE(empty->NextStringAttribute(position, key, value));
    EXPECT_TRUE(empty->StringAttributesMap().empty());

    // Speed limits are read from routes only.
    EXPECT_EQ(Object("r", MapObjectType::Line, Road(4) | (50u << 15), u"")->SpeedLimit(), 50);
    EXPECT_EQ(Object("r", MapObjectType::Line, NonRoute("cit") | (50u << 15), u"")->SpeedLimit(), 0);
}

TEST(MapObjectAttributes, CanMergeWith) {
    auto a = Object("road", MapObjectType::Line, Road(4), u"High Street|ref=A1");
    // Layer, object type and road type must agree, and then either an equal label or an equal ref
    // is enough. The second case merges by ref alone, and the fourth fails because its ref is
    // missing.
    struct Case {
        const char* layer;
        MapObjectType type;
        uint32_t fi;
        const char16_t* attributes;
        bool merges;
    } cases[] = {
        {"road", MapObjectType::Line, Road(4) | Bit(11), u"High Street", true},  // flags do not count
        {"road", MapObjectType::Line, Road(4), u"Low Street|ref=A1", true},
        {"road", MapObjectType::Line, Road(4), u"Low Street|ref=A2", false},
        {"road", MapObjectType::Line, Road(4), u"Low Street", false},
        {"road", MapObjectType::Line, Road(5), u"High Street", false},
        {"roads", MapObjectType::Line, Road(4), u"High Street", false},
        {"road", MapObjectType::Polygon, Road(4), u"High Street", false},
    };
    for (const Case& c : cases) {
        auto b = Object(c.layer, c.type, c.fi, c.attributes);
        EXPECT_EQ(a->CanMergeWith(*b), c.merges) << String(c.attributes).ToUtf8();
    }
    // An empty label never matches; an empty ref neither.
    auto unnamed = Object("road", MapObjectType::Line, Road(4), u"");
    EXPECT_FALSE(unnamed->CanMergeWith(*Object("road", MapObjectType::Line, Road(4), u"")));
}

TEST(MapObjectAttributes, Key) {
    // The key is the text with '|' for its zero units, then layer, feature type name and a sign
    // for the object type in brackets. The signs are '-' for a line, '.' for a point, '@' for a
    // polygon and '#' for type 3; an unknown type adds nothing.
    EXPECT_EQ(Object("road", MapObjectType::Line, Road(4), u"Main Street|ref=A1")->Key(),
              "Main Street|ref=A1[road,primary road,-]");
    EXPECT_EQ(Object("poi", MapObjectType::Point, NonRoute("pub"), u"")->Key(), "[poi,pub,.]");
    EXPECT_EQ(Object("", MapObjectType::Polygon, 2048, u"x")->Key(), "x[,unknown non-route,@]");
    EXPECT_EQ(Object("", MapObjectType(3), 2048, u"")->Key(), "[,unknown non-route,#]");
    EXPECT_EQ(Object("", MapObjectType(9), 2048, u"")->Key(), "[,unknown non-route,]");
}

TEST(MapObjectDescription, Lines) {
    // Bits 27, 28 and 29 shut out pedestrians, cycles and motor vehicles. One bit alone is
    // described by what it forbids, except bit 29, and two together by what is left; all three
    // make "no normal access".
    const uint32_t cycleFree = Road(8) | Bit(28);
    struct Case {
        const char* layer;
        MapObjectType type;
        // The level is a signed number of four bits from bit 2 up, so 14 stands for 14 - 16 = -2.
        // Level 0, speed 0 and sub-type 0 are left out of the text. The first case is one-way and
        // gets no driving side, while the two-way roads do.
        uint32_t fi;
        std::u16string attributes;
        uint64_t id;
        // An empty label or layer is left out along with its separator. The attributes follow
        // after "; " and are parted by ", ", and the whole is UTF-8.
        const char* expected;
    } cases[] = {
        {"road/primary", MapObjectType::Line, Road(4) | Bit(11) | (50u << 15), u"High Street|ref=A1", 42,
         "id=42, High Street, layer=road/primary, object type=line, feature type=primary road, speed limit=50 kph, "
         "one-way; ref=A1"},
        {"", MapObjectType::Point, 2048, u"", 0, "id=0, object type=point, feature type=unknown non-route"},
        {"", MapObjectType::Polygon, NonRoute("cit", 7) | (14u << 2), u"", 1,
         "id=1, object type=polygon, feature type=city, sub-type=7, level=-2"},
        {"r", MapObjectType::Line, Road(9) | Bit(27) | Bit(28) | Bit(29), u"", 2,
         "id=2, layer=r, object type=line, feature type=unclassified road, drive on right, no normal access"},
        {"r", MapObjectType::Line, cycleFree, u"", 3,
         "id=3, layer=r, object type=line, feature type=tertiary road, drive on right, no access for cycles"},
        {"r", MapObjectType::Line, Road(4) | Bit(29), u"", 4,
         "id=4, layer=r, object type=line, feature type=primary road, drive on right, pedestrian and cycle access "
         "only"},
        {"r", MapObjectType::Line, Road(4) | Bit(29) | Bit(27), u"", 5,
         "id=5, layer=r, object type=line, feature type=primary road, drive on right, cycle access only"},
        {"r", MapObjectType::Line, Road(4) | Bit(29) | Bit(28), u"", 6,
         "id=6, layer=r, object type=line, feature type=primary road, drive on right, pedestrian access only"},
        {"r", MapObjectType::Line, Road(4) | Bit(27), u"", 7,
         "id=7, layer=r, object type=line, feature type=primary road, drive on right, no access for pedestrians"},
        {"r", MapObjectType::Line, Road(4) | Bit(27) | Bit(28), u"", 8,
         "id=8, layer=r, object type=line, feature type=primary road, drive on right, motor vehicle access only"},
        // A tunnel, toll, roundabout, drive on left, level 1, emergency and other access rules.
        {"r", MapObjectType::Line, 2 | (1u << 2) | (0u << 6) | Bit(12) | Bit(13) | Bit(14) | Bit(30) | Bit(31), u"", 9,
         "id=9, layer=r, object type=line, feature type=motorway, level=1, tunnel, toll, roundabout, drive on left, "
         "no access for emergency vehicles, other access rules"},
        // A bridge on a route that is no road: no driving side.
        {"r", MapObjectType::Line, 1 | (24u << 6) | (80u << 15), u"", 10,
         "id=10, layer=r, object type=line, feature type=railway, speed limit=80 kph, bridge"},
        // Turn restrictions after the label, then ref: each gets its "; ".
        {"r", MapObjectType::Line, Road(10), u"Main Street|_R=\u0003\u0011\u0005\u001b|ref=A1", 11,
         "id=11, Main Street, layer=r, object type=line, feature type=residential road, restricted turn, drive on "
         "right; _R=[id=4097 role=from, id=8193 role=via positive]; ref=A1"},
        // ref first: the restrictions follow it directly.
        {"r", MapObjectType::Line, Road(10), u"|ref=A1|_R=\u0003\u0015|maxspeed=30", 12,
         "id=12, layer=r, object type=line, feature type=residential road, restricted turn, drive on right; "
         "ref=A1_R=[id=4097 role=to], maxspeed=30"},
        {"x", MapObjectType(7), 2048, u"|a=1|b=2", 13,
         "id=13, layer=x, object type= [invalid object type], feature type=unknown non-route; a=1, b=2"},
        // Items with empty values ("key=", or a key without '=') leave no separator behind.
        {"x", MapObjectType::Point, 2048, u"|e=|k=v|f", 14,
         "id=14, layer=x, object type=point, feature type=unknown non-route; k=v"},
        {"x", MapObjectType::Point, 2048, u"|k=v|e=", 15,
         "id=15, layer=x, object type=point, feature type=unknown non-route; k=v"},
        {"x", MapObjectType::Point, 2048, u"|e=", 16, "id=16, layer=x, object type=point, feature type=unknown non-route"},
        // Text beyond ASCII in UTF-8, a pair of surrogates as one code point, a lone surrogate
        // as three bytes; the largest id.
        {"x", MapObjectType::Point, 2048, u"Z\u00fcrich|name:ja=\u6771\u4eac|sym=\U0001F600|s=a\xD800", UINT64_MAX,
         "id=18446744073709551615, Z\xc3\xbcrich, layer=x, object type=point, feature type=unknown non-route; "
         "name:ja=\xe6\x9d\xb1\xe4\xba\xac, sym=\xf0\x9f\x98\x80, s=a\xed\xa0\x80"},
    };
    for (const Case& c : cases) {
        auto o = Object(c.layer, c.type, c.fi, c.attributes, c.id);
        EXPECT_EQ(o->Describe(), c.expected);
        // The text already in the string must stay in front, and the description has to follow it
        // with nothing added between them.
        std::string appended = "> ";
        o->AppendDescription(appended);
        EXPECT_EQ(appended, "> " + std::string(c.expected));
    }
}

TEST(MapObjectDescription, GeoCodeKinds) {
    // For a bou polygon the sub-type picks the kind: 1 gives 44, 10 gives 28, and 11 gives none,
    // which is 0. The layer name helps where the feature type yields no kind, as with zzz on
    // "postcode", and must match in case. A bou line stays 0 even on that layer, so there the type
    // alone decides.
    struct Case {
        const char* layer;
        MapObjectType type;
        uint32_t fi;
        int32_t kind;
    } cases[] = {
        {"x", MapObjectType::Polygon, NonRoute("bou", 1), 44},
        {"x", MapObjectType::Polygon, NonRoute("bou", 4), 40},
        {"x", MapObjectType::Polygon, NonRoute("bou", 10), 28},
        {"x", MapObjectType::Polygon, NonRoute("bou", 11), 0},
        {"postcode", MapObjectType::Line, NonRoute("bou", 4), 0},
        {"x", MapObjectType::Point, NonRoute("con"), 45},
        {"x", MapObjectType::Point, NonRoute("cit"), 37},
        {"x", MapObjectType::Point, NonRoute("pco"), 27},
        {"x", MapObjectType::Polygon, NonRoute("wat"), 24},
        {"x", MapObjectType::Polygon, NonRoute("zoo"), 23},
        {"x", MapObjectType::Point, NonRoute("pub"), 3},
        {"x", MapObjectType::Point, NonRoute("pos"), 1},
        {"x", MapObjectType::Line, Road(0), 20},
        {"x", MapObjectType::Line, Road(4), 18},
        {"x", MapObjectType::Line, Road(22), 15},
        {"x", MapObjectType::Line, Road(17), 6},
        {"x", MapObjectType::Line, Road(29), 7},
        {"x", MapObjectType::Line, Road(30), 0},
        {"postcode", MapObjectType::Polygon, NonRoute("zzz"), 27},
        {"address", MapObjectType::Point, 2048, 2},
        {"_position", MapObjectType::Point, Road(31), 1},
        {"Postcode", MapObjectType::Point, 2048, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Object(c.layer, c.type, c.fi, u"")->GeoCodeKind(), c.kind) << c.layer << " " << c.fi;
}

TEST(MapObjectDescription, GeoCodeItems) {
    // The name joins label, house name and house number with ", ". Road(4) adds its ref in
    // brackets, or uses the ref alone if it has no label, while Road(10) leaves it out. An empty
    // pco is skipped in favour of pcor, and pco comes before addr:postcode. A pco object without
    // such an attribute gives its own, possibly localized, name as the postcode.
    struct Case {
        uint32_t fi;
        const char* layer;
        std::u16string attributes;
        const char* locale;
        int32_t kind;
        const char16_t* name;
        const char16_t* postcode;
    } cases[] = {
        {NonRoute("pub"), "x", u"Hall|addr:housename=Old Hall|addr:housenumber=12|pcol=AB1", nullptr, 3,
         u"Hall, Old Hall, 12", u"AB1"},
        {NonRoute("pub"), "x", u"|addr:housename=Old Hall|addr:housenumber=12|pco=|pcor=CD2", nullptr, 3,
         u"Old Hall, 12", u"CD2"},
        {Road(4), "x", u"High Street|ref=A1|addr:postcode=PC|pco=P0", nullptr, 18, u"High Street (A1)", u"P0"},
        {Road(4), "x", u"|ref=A1|ref:de=B1", "de", 18, u"B1", u""},
        {Road(10), "x", u"Low Street|ref=L1", nullptr, 14, u"Low Street", u""},
        {NonRoute("pco"), "x", u"AB1 2CD|name:en=ignored", nullptr, 27, u"AB1 2CD", u"AB1 2CD"},
        {NonRoute("pco"), "x", u"AB1|name:en=EN1", "en", 27, u"EN1", u"EN1"},
        {NonRoute("pco"), "x", u"AB1|pco=XY9", nullptr, 27, u"AB1", u"XY9"},
        {NonRoute("cit"), "x", u"K\u00f6ln|name:en=Cologne", "en-GB", 37, u"Cologne", u""},
    };
    for (const Case& c : cases) {
        // The object is a temporary that is gone after this statement, while the item is used
        // further down, so name and postcode must not be views of its text. Roads are built as
        // points here too, and still get their road kind.
        TGeoCodeItem item = Object(c.layer, MapObjectType::Point, c.fi, c.attributes)->GetGeoCodeItem(c.locale);
        // Names the case in the messages of all three checks, which would otherwise not tell which
        // row failed.
        SCOPED_TRACE(String(std::u16string_view(c.attributes)).ToUtf8());
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.name.View(), c.name);
        EXPECT_EQ(item.postcode.View(), c.postcode);
    }
}
