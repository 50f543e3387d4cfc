// The general find over lists of databases: ranking, the passes near a location, counts,
// failures and the merging of lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../mapdata/TestMapDataBase.h"
#include "base/String.h"
#include "framework/FoundObjects.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using namespace std::string_view_literals;

namespace {

constexpr int32_t kKm = 32000;  // map units are 1/32 metre

FeatureInfo Type(const char* letters) {
    return FeatureInfo(FeatureTypeFromLetters(letters[0], letters[1], letters[2]));
}

std::vector<uint64_t> Ids(const std::vector<std::unique_ptr<MapObject>>& objects) {
    std::vector<uint64_t> ids;
    for (const auto& object : objects) ids.push_back(object->Id());
    return ids;
}

std::string Attribute(const MapObject& object, const char16_t* key) {
    return String(object.StringAttributes().Attribute(Text(key))).ToUtf8();
}

struct OneDataBase {
    CMapDataBaseArray array;
    CTestMapDataBase* db;
    OneDataBase() : db(static_cast<CTestMapDataBase*>(&array.Add(std::make_unique<CTestMapDataBase>()))) {}

    std::vector<uint64_t> Find(const TFindParam& param, const Rect& clip = Rect(), const Rect& location = Rect()) {
        return Ids(FindInMapDataBase(array, param, TClipRegion(clip), TClipRegion(location)));
    }
};

// A location parameter (one point, in map units) and its region: a small square about it.
TFindParam Near(const Point& p, const char* text, int64_t maxCount) {
    TFindParam param;
    param.text = String(text);
    param.flags = TCompareFlags(TCompareFlags::Prefix, TCompareFlags::FoldCase);
    param.maxCount = maxCount;
    param.location.contours.front().push_back(OutlinePointFP(p.x, p.y));
    return param;
}

}  // namespace

TEST(Find, DefaultParametersRankEveryObjectByGeocodeKind) {
    OneDataBase data;
    data.db->Add("place", MapObjectType::Point, {{0, 0}}, u"Hamlet"sv, 1).SetFeatureInfo(Type("ham"));       // 26
    data.db->Add("place", MapObjectType::Point, {{5, 5}}, u"City"sv, 2).SetFeatureInfo(Type("cit"));         // 37
    data.db->Add("shops", MapObjectType::Point, {{9, 9}}, u"Cafe"sv, 3).SetFeatureInfo(Type("caf"));         // 3
    data.db->Add("roads", MapObjectType::Line, {{0, 0}, {1, 1}}, u"A"sv, 4).SetFeatureInfo(FeatureInfo(0));  // 20
    data.db->Add("misc", MapObjectType::Point, {{2, 2}}, u""sv, 5);                                          // 0
    const auto found = FindInMapDataBase(data.array, TFindParam(), TClipRegion(), TClipRegion());
    EXPECT_EQ(Ids(found), (std::vector<uint64_t>{2, 1, 4, 3, 5}));
    EXPECT_EQ(found[0]->UserData(), 510 - 2 * 37);

    // With a text the name term comes first: a whole name before words, before parts.
    data.db->Add("shops", MapObjectType::Point, {{9, 9}}, u"City Cafe"sv, 6).SetFeatureInfo(Type("caf"));
    data.db->Add("shops", MapObjectType::Point, {{9, 9}}, u"Citymart"sv, 7).SetFeatureInfo(Type("caf"));
    TFindParam param;
    param.text = String("city");
    param.flags = TCompareFlags(TCompareFlags::FoldCase);
    EXPECT_EQ(data.Find(param), (std::vector<uint64_t>{2, 6, 7}));
}

TEST(Find, SmallCountRanksUpTo1024Candidates) {
    OneDataBase data;
    // 2000 points; every 100th is a city, the best kind among them.
    for (int i = 0; i < 2000; ++i)
        data.db->Add("p", MapObjectType::Point, {{i, i}}, u""sv, uint64_t(i + 1))
            .SetFeatureInfo(Type(i % 100 == 99 ? "cit" : "caf"));
    int offered = 0;
    data.db->onNext = [&] { ++offered; };
    TFindParam param;
    param.maxCount = 5;
    // The cities among the first 1024 accepted are ids 100 to 1000; the one of id 1100 is
    // refused with everything after the 1025th object.
    EXPECT_EQ(data.Find(param), (std::vector<uint64_t>{100, 200, 300, 400, 500}));
    EXPECT_EQ(offered, 1025);
    param.maxCount = 5000;
    offered = 0;
    EXPECT_EQ(data.Find(param).size(), 2000u);
    EXPECT_EQ(offered, 2000);
}

TEST(Find, PassesNearALocation) {
    OneDataBase data;
    // Along the x axis from the location at the origin: the exact name far away, prefixes
    // nearer.
    data.db->Add("p", MapObjectType::Point, {{100 * kKm, 0}}, u"Mill"sv, 1);
    data.db->Add("p", MapObjectType::Point, {{1 * kKm, 0}}, u"Millbrook"sv, 2);
    data.db->Add("p", MapObjectType::Point, {{5 * kKm, 0}}, u"Millford"sv, 3);
    data.db->Add("p", MapObjectType::Point, {{20 * kKm, 0}}, u"Millport"sv, 4);
    data.db->Add("p", MapObjectType::Point, {{-3 * kKm, 0}}, u"Barn"sv, 5);
    const Rect location(-10, -10, 10, 10);
    using V = std::vector<uint64_t>;
    struct Case {
        int64_t maxCount;
        const char* text;
        V expected;  // sorted
    };
    // The pass for names anywhere takes the text without the prefix flag, which in these
    // databases means "occurs in the name": it finds every "Mill" here, so with a text the
    // squares are searched only when it found too few.
    const Case cases[] = {
        {1, "mill", {1}},            // names anywhere are enough; the whole name ranks first
        {5, "mill", {1, 2, 3, 4}},   // too few anywhere: squares, then the whole clip
        {-1, "mill", {1, 2, 3, 4}},  // every pass, the last one counts
        {1, "", {2}},                // no text: the 2 km square first
        {2, "", {2, 5}},             // 8 km holds three, the nearest two are kept
        {3, "", {2, 3, 5}},
        {4, "", {2, 3, 4, 5}},     // 32 km
        {5, "", {1, 2, 3, 4, 5}},  // the whole clip
    };
    for (const Case& c : cases) {
        V ids = data.Find(Near({0, 0}, c.text, c.maxCount), Rect(), location);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.expected) << c.maxCount << " " << c.text;
    }
    // Each pass starts afresh; the first that yields enough ends the search.
    data.db->contextsMade = 0;
    data.Find(Near({0, 0}, "", 2), Rect(), location);
    EXPECT_EQ(data.db->contextsMade, 2);
    // Ranked by name, then by distance when the location has an extent.
    EXPECT_EQ(data.Find(Near({0, 0}, "mill", 3), Rect(), location), (V{1, 2, 3}));
    EXPECT_EQ(data.Find(Near({0, 0}, "", 3), Rect(), location), (V{2, 5, 3}));

    // The squares are cut to the clip.
    EXPECT_EQ(data.Find(Near({0, 0}, "", 2), Rect(-kKm, -kKm, 4 * kKm, kKm), location), (V{2}));
    // A location outside the clip searches the clip once.
    data.db->contextsMade = 0;
    EXPECT_EQ(data.Find(Near({50 * kKm, 0}, "mill", 1), Rect(0, -kKm, 10 * kKm, kKm),
                        Rect(50 * kKm - 10, -10, 50 * kKm + 10, 10)),
              (V{3}));  // the nearer to the location of the two
    EXPECT_EQ(data.db->contextsMade, 1);
    // Count 0 with the centre in the clip makes no search at all.
    data.db->contextsMade = 0;
    EXPECT_EQ(data.Find(Near({0, 0}, "mill", 0), Rect(), location), V{});
    EXPECT_EQ(data.db->contextsMade, 0);
    // A point location without a region of its own searches around the point.
    EXPECT_EQ(data.Find(Near({20 * kKm, 0}, "", 1), Rect(), Rect()), (V{4}));
}

TEST(Find, SquaresAtTheEdgeOfTheRangeDoNotOverflow) {
    OneDataBase data;
    data.db->Add("p", MapObjectType::Point, {{INT32_MAX - 5, INT32_MAX - 5}}, u"Edge"sv, 1);
    data.db->Add("p", MapObjectType::Point, {{INT32_MIN + 5, INT32_MIN + 5}}, u"Edge"sv, 2);
    const Point corners[] = {{INT32_MAX - 1, INT32_MAX - 1}, {INT32_MIN + 1, INT32_MIN + 1}};
    for (const Point& p : corners) {
        TFindParam param = Near(p, "", 1);
        const auto ids = data.Find(param, Rect(), Rect(p.x - 1, p.y - 1, p.x + 1, p.y + 1));
        EXPECT_EQ(ids, (std::vector<uint64_t>{p.x > 0 ? 1u : 2u}));
    }
}

TEST(Find, FailuresPassOutAndFreeWhatWasFound) {
    OneDataBase data;
    for (int i = 0; i < 10; ++i) data.db->Add("p", MapObjectType::Point, {{i, i}}, u"Mill"sv);
    TFindParam param;
    param.text = String("mill");
    param.flags = TCompareFlags(TCompareFlags::FoldCase);
    param.condition = String("@ ==");  // malformed
    EXPECT_NE(CodeOf([&] { data.Find(param); }), 0u);
    param.condition.Clear();
    int offered = 0;
    data.db->onNext = [&] {
        if (++offered == 5) throw Result(ErrorCode::Corrupt);
    };
    EXPECT_EQ(CodeOf([&] { data.Find(param); }), uint32_t(ErrorCode::Corrupt));
    offered = 0;
    EXPECT_EQ(CodeOf([&] {
                  data.Find(Near({0, 0}, "mill", -1), Rect(), Rect(-1, -1, 1, 1));
              }),
              uint32_t(ErrorCode::Corrupt));
}

TEST(Find, MergesLinesThatShareAPoint) {
    OneDataBase data;
    CTestMapDataBase& db = *data.db;
    db.Add("roads", MapObjectType::Line, {{0, 0}, {10, 0}}, u"Main\0ref=A1"sv, 1);
    db.Add("roads", MapObjectType::Line, {{20, 0}, {10, 0}}, u"Main\0ref=A2\0lanes=2"sv, 2);
    db.Add("roads", MapObjectType::Line, {{20, 0}, {30, 5}, {40, 0}}, u"Main\0ref=A3"sv, 3);
    db.Add("roads", MapObjectType::Line, {{40, 0}, {50, 0}}, u"Other"sv, 4);  // another name
    db.Add("rivers", MapObjectType::Line, {{0, 0}, {0, 10}}, u"Main"sv, 5);   // another layer
    db.Add("roads", MapObjectType::Polygon, {{0, 0}, {5, 5}, {0, 5}}, u"Main"sv, 6);
    db.Add("roads", MapObjectType::Point, {{10, 0}}, u"Main"sv, 7);
    MapObject& twoContours = db.Add("roads", MapObjectType::Line, {{30, 5}, {30, 50}}, u"Main"sv, 8);
    static_cast<COnCurveMapObject&>(twoContours).AppendContour().AppendPoint(OutlinePoint(60, 60));
    db.Add("roads", MapObjectType::Line, {{100, 100}, {110, 100}}, u"Main"sv, 9);  // alone

    TFindParam param;
    param.merge = true;
    const auto found = FindInMapDataBase(data.array, param, TClipRegion(), TClipRegion());
    std::vector<uint64_t> ids = Ids(found);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 4, 5, 6, 7, 8, 9}));
    for (const auto& object : found) {
        if (object->Id() == 1) {
            EXPECT_EQ(object->ContourCount(), 3u);
            EXPECT_EQ(object->PointCount(), 7u);
            EXPECT_EQ(Attribute(*object, u"_merged"), "3");
            EXPECT_EQ(String(object->Label()).ToUtf8(), "Main");
            EXPECT_EQ(Attribute(*object, u"ref"), "A3");  // A1 and A2 differ; A3 fills it again
            EXPECT_EQ(Attribute(*object, u"lanes"), "2");
        } else {
            EXPECT_EQ(Attribute(*object, u"_merged"), "") << object->Id();
            EXPECT_EQ(object->ContourCount(), object->Id() == 8 ? 2u : 1u);
        }
    }
}

TEST(Find, MergeKeepsOrderAndLinksLongRoadsInOneGroup) {
    // A road of 5000 pieces in shuffled order becomes one object in the place of the most
    // relevant piece.
    std::vector<std::unique_ptr<MapObject>> objects;
    auto layer = std::make_shared<String>("roads");
    for (int i = 0; i < 5000; ++i) {
        const int k = (i * 7919) % 5000;
        auto line = MakeOnCurveMapObject(layer, MapObjectType::Line, nullptr, uint64_t(k + 1), 0);
        line->AppendContour().AppendPoint(OutlinePoint(k, 0));
        line->Contours().back().AppendPoint(OutlinePoint(k + 1, 0));
        line->SetLabel(Text(u"Long"));
        objects.push_back(std::move(line));
    }
    auto other = MakeOnCurveMapObject(layer, MapObjectType::Line, nullptr, 9999, 0);
    other->AppendContour().AppendPoint(OutlinePoint(0, 0));
    other->Contours().back().AppendPoint(OutlinePoint(0, 9));
    other->SetLabel(Text(u"Short"));
    objects.insert(objects.begin(), std::move(other));
    MergeLineObjects(objects, 0);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->Id(), 9999u);
    EXPECT_EQ(objects[1]->Id(), 1u);
    EXPECT_EQ(objects[1]->ContourCount(), 5000u);
    EXPECT_EQ(Attribute(*objects[1], u"_merged"), "5000");

    // Objects before the start index are left alone.
    std::vector<std::unique_ptr<MapObject>> two;
    for (int i = 0; i < 2; ++i) {
        auto line = MakeOnCurveMapObject(layer, MapObjectType::Line, nullptr, uint64_t(i + 1), 0);
        line->AppendContour().AppendPoint(OutlinePoint(i, 0));
        line->Contours().back().AppendPoint(OutlinePoint(i + 1, 0));
        line->SetLabel(Text(u"Pair"));
        two.push_back(std::move(line));
    }
    MergeLineObjects(two, 1);
    EXPECT_EQ(two.size(), 2u);
    MergeLineObjects(two, 0);
    EXPECT_EQ(two.size(), 1u);
}
