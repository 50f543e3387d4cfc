// The text and street searches of map files through their text index (table 8) and street
// index (table 19), on whole maps from the test writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "Ovm1TestSupport.h"
#include "Ovm1TextIndexWriter.h"
#include "base/Result.h"
#include "base/SteadyClock.h"

using namespace Ovm1Test;
using OrvalisTest::Ovm1IndexEntry;
using OrvalisTest::Ovm1TestMap;
using OrvalisTest::Ovm1TextIndexTable;

namespace {

enum Layer : uint16_t { kTowns, kPostcodes, kRoads, kRivers };
enum Key : uint16_t { kLabel, kNameDe, kRef };

// A text-index entry naming its object by layer and number; the position is filled in
// when the map is written.
struct Named {
    uint16_t layer, key;
    std::u16string text;
    size_t objectLayer, object;
};

// A street-index entry: the street (layer and number) lies in area number `area` (the
// towns 0 to 2, then the postcode areas 3 and 4) under key 1 (place) or 2 (postcode).
struct InArea {
    uint16_t key;
    size_t streetLayer, street, area;
};

// Streets in towns and postcode areas. Labels are stored as written, index texts in
// lower case. Road 2 lies far from the rest; the river layer is not a road layer.
struct StreetMap {
    explicit StreetMap(bool streetIndex = true) : withStreetIndex(streetIndex) {
        auto point = [](int32_t x, int32_t y, const char16_t* label) {
            return Ovm1Object::Point(x, y).WithLabel(label);
        };
        auto line = [](int32_t x, int32_t y, const char16_t* label) {
            return Ovm1Object::Line({{x, y}, {x + 500, y + 300}}).WithLabel(label);
        };
        auto square = [](int32_t x, int32_t y, const char16_t* label) {
            return Ovm1Object::Polygon({{x, y}, {x, y + 5000}, {x + 5000, y + 5000}, {x + 5000, y}}).WithLabel(label);
        };
        map.layers = {
            {"place/town",
             {point(1000, 1000, u"Bremen"), point(9000, 9000, u"Bremerhaven"), point(20000, 500, u"Brest")}},
            {"postcode/5", {square(0, 0, u"28195"), square(8000, 8000, u"27568")}},
            {"road",
             {line(1200, 1100, u"Hauptstraße"), line(1500, 1500, u"Hafenstraße"),
              line(2000000, 2000000, u"Hauptstraße")}},
            {"river", {line(1300, 1300, u"Hauptstraße")}},
        };
        text = {
            {kTowns, kLabel, u"bremen", kTowns, 0},
            {kTowns, kLabel, u"bremerhaven", kTowns, 1},
            {kTowns, kLabel, u"brest", kTowns, 2},
            {kPostcodes, kLabel, u"28195", kPostcodes, 0},
            {kPostcodes, kLabel, u"27568", kPostcodes, 1},
            {kRoads, kLabel, u"hauptstrasse", kRoads, 0},
            {kRoads, kNameDe, u"hauptstrasse", kRoads, 0},  // the same road under a second key
            {kRoads, kRef, u"b6", kRoads, 0},
            {kRoads, kLabel, u"hafenstrasse", kRoads, 1},
            {kRoads, kLabel, u"hauptstrasse", kRoads, 2},
            {kRivers, kLabel, u"hauptstrasse", kRivers, 0},
        };
        // Road 0 in Bremen, Bremerhaven and postcode 28195; road 1 in Bremen; the far
        // road 2 in Bremerhaven; the river in Bremen.
        streets = {{1, kRoads, 0, 0}, {1, kRoads, 0, 1}, {2, kRoads, 0, 3},
                   {1, kRoads, 1, 0}, {1, kRoads, 2, 1}, {1, kRivers, 0, 0}};
        map.extra = [this](OrvalisTest::Ovm1Builder& builder) {
            OrvalisTest::Ovm1LowResolutionTable low;
            low.fullResolution = {{0, 2}, {0, 2}, {0, 2}, {0, 0}};  // bit 1: a road layer
            builder.AddLowResolutionTable(low);
            builder.AddTable(8, [this](OrvalisTest::ByteWriter& out, const OrvalisTest::Ovm1Layout& layout) {
                Ovm1TextIndexTable table;
                table.keys = {"name:de", "ref"};
                for (const Named& n : text)
                    table.entries.push_back({n.layer, n.key, n.text, map.Position(n.objectLayer, n.object)});
                OrvalisTest::WriteTextIndexTable(out, table, layout.tableStart);
            });
            if (!withStreetIndex) return;
            builder.AddTable(19, [this](OrvalisTest::ByteWriter& out, const OrvalisTest::Ovm1Layout& layout) {
                Ovm1TextIndexTable table;
                table.keys = {"sc", "sp"};
                for (const InArea& s : streets)
                    table.entries.push_back(
                        OrvalisTest::StreetIndexEntry(s.key, map.Position(s.streetLayer, s.street), Area(s.area)));
                OrvalisTest::WriteTextIndexTable(out, table, layout.tableStart);
            });
        };
    }

    uint64_t Area(size_t n) const { return n < 3 ? map.Position(kTowns, n) : map.Position(kPostcodes, n - 3); }
    uint64_t Position(size_t layer, size_t object) const { return map.Position(layer, object); }
    // Writes and opens the map the first time.
    CType1MapDataBase& Db() {
        if (!opened) opened = std::make_unique<OpenedMap>(map.Build());
        return *opened->db;
    }

    bool withStreetIndex;
    Ovm1TestMap map;
    std::vector<Named> text;
    std::vector<InArea> streets;
    std::unique_ptr<OpenedMap> opened;
};

// The ids of the objects a search passes to its callback, in order.
struct Collected {
    std::vector<uint64_t> ids;
    std::vector<std::string> labels;
    bool answer = true;
    MapObjectCallback Callback() {
        return [this](std::unique_ptr<MapObject> object) {
            ids.push_back(object->Id());
            labels.push_back(object->Label().ToUtf8());
            return answer;
        };
    }
};

const int64_t kNoDeadline = INT64_MAX;

std::vector<uint64_t> FindAll(CType1MapDataBase& db, const char* text, TCompareFlags flags,
                              const std::vector<String>& keys = {}, Rect clip = Rect()) {
    Collected c;
    db.FindTextInAllLayers(String(text), c.Callback(), flags, keys, TClipRegion(clip), kNoDeadline);
    return c.ids;
}

template <class T>
std::vector<T> Sorted(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(Ovm1TextSearch, FindsTheIndexedObjectsOnce) {
    StreetMap m;
    CType1MapDataBase& db = m.Db();
    const uint64_t bremen = m.Position(kTowns, 0), bremerhaven = m.Position(kTowns, 1), brest = m.Position(kTowns, 2);
    const uint64_t road = m.Position(kRoads, 0), farRoad = m.Position(kRoads, 2), river = m.Position(kRivers, 0);

    // The search text is taken in lower case; the object is the record, with its stored label.
    Collected c;
    db.FindTextInAllLayers(String("BREMEN"), c.Callback(), TCompareFlags(), {}, TClipRegion(), kNoDeadline);
    EXPECT_EQ(c.ids, std::vector<uint64_t>{bremen});
    EXPECT_EQ(c.labels, std::vector<std::string>{"Bremen"});

    EXPECT_EQ(Sorted(FindAll(db, "brem", TCompareFlags::Prefix)), Sorted<uint64_t>({bremen, bremerhaven}));
    EXPECT_EQ(FindAll(db, "brem", TCompareFlags()), std::vector<uint64_t>{});
    // One edit in five letters: a letter fewer than the index text, which continues in
    // further nodes ("breme", "n"), as in the whole node of "brest".
    EXPECT_EQ(FindAll(db, "bremn", TCompareFlags::FuzzyEdits), std::vector<uint64_t>{bremen});
    EXPECT_EQ(FindAll(db, "brs", TCompareFlags::FuzzyEdits), std::vector<uint64_t>{});  // exact below 4
    EXPECT_EQ(FindAll(db, "brestt", TCompareFlags::FuzzyEdits), std::vector<uint64_t>{brest});
    EXPECT_EQ(FindAll(db, "Bres t", TCompareFlags::Loose), std::vector<uint64_t>{brest});
    // The road is filed under its label and under "name:de", and is reported once; layers
    // are searched in their order.
    const std::vector<uint64_t> all = FindAll(db, "hauptstrasse", TCompareFlags());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(Sorted(std::vector<uint64_t>(all.begin(), all.begin() + 2)), Sorted<uint64_t>({road, farRoad}));
    EXPECT_EQ(all[2], river);
    // Attribute keys: a named key, a key pattern, the label.
    EXPECT_EQ(FindAll(db, "b6", TCompareFlags(), {String("ref")}), std::vector<uint64_t>{road});
    EXPECT_EQ(FindAll(db, "hauptstrasse", TCompareFlags(), {String("name:*")}), std::vector<uint64_t>{road});
    EXPECT_EQ(FindAll(db, "b6", TCompareFlags(), {String("")}), std::vector<uint64_t>{});
    EXPECT_EQ(FindAll(db, "b6", TCompareFlags(), {String("colour")}), std::vector<uint64_t>{});
    // The clip leaves out the far road.
    EXPECT_EQ(FindAll(db, "hauptstrasse", TCompareFlags(), {}, Rect(0, 0, 100000, 100000)),
              (std::vector<uint64_t>{road, river}));

    // One layer by name; an unknown name finds nothing.
    Collected one;
    db.FindText(String("hauptstrasse"), one.Callback(), TCompareFlags(), String("river"), {}, TClipRegion(),
                kNoDeadline);
    EXPECT_EQ(one.ids, std::vector<uint64_t>{river});
    Collected none;
    db.FindText(String("hauptstrasse"), none.Callback(), TCompareFlags(), String("riv"), {}, TClipRegion(),
                kNoDeadline);
    EXPECT_TRUE(none.ids.empty());
}

TEST(Ovm1TextSearch, CallbackAndDeadlineStopTheSearch) {
    StreetMap m;
    CType1MapDataBase& db = m.Db();
    // A false answer ends the layer being searched; the next layer is still searched.
    Collected stop;
    stop.answer = false;
    db.FindTextInAllLayers(String("b"), stop.Callback(), TCompareFlags::Prefix, {}, TClipRegion(), kNoDeadline);
    ASSERT_EQ(stop.ids.size(), 2u);
    EXPECT_EQ(stop.ids[1], m.Position(kRoads, 0));  // "b6"
    // A deadline already passed stops at the first position found, without a callback.
    Collected late;
    db.FindTextInAllLayers(String("b"), late.Callback(), TCompareFlags::Prefix, {}, TClipRegion(),
                           SteadyNanoseconds() - 1);
    EXPECT_TRUE(late.ids.empty());
    // The callback may use the database itself between two found objects.
    std::vector<std::string> layers;
    db.FindTextInAllLayers(
        String("hauptstrasse"),
        [&](std::unique_ptr<MapObject> object) {
            layers.push_back(object->LayerNameText().ToUtf8());
            return db.LoadObject(m.Position(kTowns, 2))->Label() == Text(u"Brest");
        },
        TCompareFlags(), {}, TClipRegion(), kNoDeadline);
    EXPECT_EQ(layers, (std::vector<std::string>{"road", "road", "river"}));
}

TEST(Ovm1TextSearch, WithoutTextIndexTheObjectsAreCompared) {
    StreetMap m;
    m.map.extra = nullptr;
    m.Db();
    // The base's search compares labels as they are stored: a part of the label is enough.
    EXPECT_EQ(FindAll(m.Db(), "Bremerhaven", TCompareFlags()), std::vector<uint64_t>{m.Position(kTowns, 1)});
    EXPECT_EQ(FindAll(m.Db(), "bremen", TCompareFlags()), std::vector<uint64_t>{});
    EXPECT_EQ(FindAll(m.Db(), "raße", TCompareFlags()).size(), 4u);
}

TEST(Ovm1TextSearch, StreetsInPlacesAndPostcodeAreas) {
    StreetMap m;
    CType1MapDataBase& db = m.Db();
    const uint64_t road = m.Position(kRoads, 0), second = m.Position(kRoads, 1), farRoad = m.Position(kRoads, 2);
    const uint64_t bremen = m.Area(0), bremerhaven = m.Area(1), postcode = m.Area(3);
    using Pairs = std::vector<std::pair<uint64_t, int64_t>>;
    auto streets = [&](const char* street, const char* place, const char* code, TCompareFlags flags,
                       Rect clip = Rect()) {
        Pairs found;
        for (const auto& o :
             db.FindStreetsInPlaceOrPostcode(String(street), String(place), String(code), flags, TClipRegion(clip)))
            found.push_back({o->Id(), o->UserData()});
        std::sort(found.begin(), found.end());
        return found;
    };
    // The river lies in Bremen too, but its layer is not a road layer.
    EXPECT_EQ(streets("hauptstrasse", "bremen", "", TCompareFlags()), Sorted(Pairs{{road, int64_t(bremen)}}));
    EXPECT_EQ(streets("hafenstrasse", "bremen", "", TCompareFlags()), Sorted(Pairs{{second, int64_t(bremen)}}));
    // A street inside several matching places comes once for each.
    EXPECT_EQ(streets("hauptstrasse", "brem", "", TCompareFlags::Prefix),
              Sorted(Pairs{{road, int64_t(bremen)}, {road, int64_t(bremerhaven)}, {farRoad, int64_t(bremerhaven)}}));
    // The street text under the caller's flags.
    EXPECT_EQ(streets("ha", "bremen", "", TCompareFlags::Prefix),
              Sorted(Pairs{{road, int64_t(bremen)}, {second, int64_t(bremen)}}));
    // Postcodes are matched ignoring spaces and punctuation whatever the caller's flags.
    EXPECT_EQ(streets("hauptstrasse", "", "28 195", TCompareFlags()), Sorted(Pairs{{road, int64_t(postcode)}}));
    EXPECT_EQ(streets("hauptstrasse", "bremerhaven", "28-195", TCompareFlags()),
              Sorted(Pairs{{road, int64_t(bremerhaven)}, {road, int64_t(postcode)}, {farRoad, int64_t(bremerhaven)}}));
    // A street outside the clip is not returned, though its position matched.
    EXPECT_EQ(streets("hauptstrasse", "bremerhaven", "", TCompareFlags(), Rect(0, 0, 100000, 100000)),
              Sorted(Pairs{{road, int64_t(bremerhaven)}}));
    // Nothing without a street, without both areas, or when no area matches.
    EXPECT_TRUE(streets("", "bremen", "28195", TCompareFlags()).empty());
    EXPECT_TRUE(streets("hauptstrasse", "", "", TCompareFlags()).empty());
    EXPECT_TRUE(streets("hauptstrasse", "brest", "", TCompareFlags()).empty());
    EXPECT_TRUE(streets("hauptstrasse", "hamburg", "", TCompareFlags()).empty());
}

TEST(Ovm1TextSearch, IndexLeadingOutsideTheLayerIsCorrupt) {
    // A town entry that leads to a road's record, and a road that leads to a town's.
    for (const Named& bad : {Named{kTowns, kLabel, u"bogus", kRoads, 1}, Named{kRoads, kLabel, u"bogus", kTowns, 1}}) {
        StreetMap m;
        m.text.push_back(bad);
        m.streets.push_back({1, bad.objectLayer, bad.object, 0});
        uint32_t code = 0;
        try {
            FindAll(m.Db(), "bogus", TCompareFlags());
        } catch (const Result& r) {
            code = r.Code();
        }
        EXPECT_EQ(code, ErrorCode::Corrupt);
        code = 0;
        try {
            m.Db().FindStreetsInPlaceOrPostcode(String("bogus"), String("bremen"), String(), TCompareFlags(),
                                                TClipRegion());
        } catch (const Result& r) {
            code = r.Code();
        }
        EXPECT_EQ(code, ErrorCode::Corrupt);
    }
}
