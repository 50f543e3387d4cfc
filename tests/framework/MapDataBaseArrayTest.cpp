/*
 * Runs searches over an array of two small in-memory databases and checks which object ids come
 * back, and in what order. The helper struct fills both databases, hands them to the array and
 * reduces a search result to its ids, while a second helper builds the search parameters. Ids are
 * compared unsorted, so the tests also fix the order in which layers and databases are visited.
 * The last test adds a large layer and counts the objects offered to the search, which shows when
 * a scan is ended early.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../mapdata/TestMapDataBase.h"
#include "base/SteadyClock.h"
#include "base/String.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using namespace std::string_view_literals;

namespace {

// Two databases: ids 1 to 4 in the first, 11 to 13 in the second.
struct TwoDataBases {
    // The array owns both databases. The raw pointers below stay usable only as long as it lives.
    CMapDataBaseArray array;
    CTestMapDataBase* first;
    CTestMapDataBase* second;

    TwoDataBases() {
        auto a = std::make_unique<CTestMapDataBase>();
        // The sv suffix keeps the text behind the embedded \0. Without it the string would end at
        // the label and the ref attribute would be lost.
        a->Add("roads", MapObjectType::Line, {{0, 0}, {10, 0}}, u"Main Street\0ref=A1"sv, 1);
        a->Add("roads/minor", MapObjectType::Line, {{0, 5}, {10, 5}}, u"Mill Lane"sv, 2);
        a->Add("water", MapObjectType::Polygon, {{0, 0}, {9, 0}, {9, 9}}, u"Mill Pond"sv, 3);
        // The layer name starts with "roads" but is no sub-layer of it, which is what separates
        // the patterns "roads/" and "roads*" in the tests.
        a->Add("roadside", MapObjectType::Point, {{500, 500}}, u"Mill Cafe"sv, 4);
        auto b = std::make_unique<CTestMapDataBase>();
        b->Add("water", MapObjectType::Polygon, {{100, 100}, {109, 100}, {109, 109}}, u"Lake"sv, 11);
        b->Add("roads", MapObjectType::Line, {{100, 0}, {110, 0}}, u"High Street\0ref=A1"sv, 12);
        b->Add("roads", MapObjectType::Line, {{200, 0}, {210, 0}}, u"Mill Road"sv, 13);
        first = static_cast<CTestMapDataBase*>(&array.Add(std::move(a)));
        second = static_cast<CTestMapDataBase*>(&array.Add(std::move(b)));
    }

    // Ids are returned in the order found, without sorting. An empty clip, the default, leaves
    // nothing out.
    std::vector<uint64_t> Find(const TFindParam& param, const Rect& clip = Rect()) {
        std::vector<uint64_t> ids;
        for (const auto& object : FindInMapDataBase(array, param, TClipRegion(clip), TClipRegion())) {
            ids.push_back(object->Id());
        }
        return ids;
    }
};

// A maxCount of -1 sets no limit, whereas 0 finds nothing.
TFindParam Param(const char* layers, const char* text = "", const char* condition = "", int64_t maxCount = -1) {
    TFindParam param;
    param.layers = String(layers);
    param.text = String(text);
    param.condition = String(condition);
    param.maxCount = maxCount;
    param.flags = TCompareFlags(TCompareFlags::FoldCase);
    return param;
}

}  // namespace

TEST(MapDataBaseArray, OwnsItsDataBasesInOrder) {
    TwoDataBases data;
    EXPECT_EQ(data.array.Count(), 2u);
    EXPECT_EQ(data.array.Pointers(), (std::vector<CMapDataBase*>{data.first, data.second}));
    EXPECT_EQ(&data.array[1], data.second);
    // A search over no databases is valid and gives an empty result.
    EXPECT_TRUE(CMapDataBaseArray::Find({}, TFindParam(), TClipRegion(), TClipRegion()).empty());
}

TEST(MapDataBaseArray, FindByLayerPatternConditionAndClip) {
    TwoDataBases data;
    using Ids = std::vector<uint64_t>;
    struct Case {
        const char* layers;
        const char* condition;
        Rect clip;
        Ids expected;
    };
    // "roads/" takes the layer and its sub-layers, so 2 joins 1, 12 and 13; "roads*" goes by
    // prefix and adds 4 from "roadside". A layer named twice is searched once. The clip in the
    // last row ends at x = 150 and so drops 13, which starts at x = 200.
    const Case cases[] = {
        {"", "", {}, {1, 2, 3, 4, 11, 12, 13}},
        {"*", "", {}, {1, 2, 3, 4, 11, 12, 13}},
        {"roads", "", {}, {1, 12, 13}},
        {"roads/", "", {}, {1, 2, 12, 13}},
        {"roads*", "", {}, {1, 2, 4, 12, 13}},
        {"water, roads", "", {}, {3, 11, 1, 12, 13}},  // token first, then database
        {"water roads water", "", {}, {3, 11, 1, 12, 13}},
        {"'water'", "", {}, {3, 11}},
        {"rail", "", {}, {}},
        {"", "ref == 'A1'", {}, {1, 12}},
        {"roads", "", {-1, -1, 150, 50}, {1, 12}},
    };
    for (const Case& c : cases) EXPECT_EQ(data.Find(Param(c.layers, "", c.condition), c.clip), c.expected) << c.layers;
}

TEST(MapDataBaseArray, FindText) {
    TwoDataBases data;
    using Ids = std::vector<uint64_t>;
    EXPECT_EQ(data.Find(Param("", "mill")), (Ids{2, 3, 4, 13}));
    EXPECT_EQ(data.Find(Param("roads/", "mill")), (Ids{2, 13}));
    EXPECT_EQ(data.Find(Param("", "street", "ref == 'A1'")), (Ids{1, 12}));
    // Of the four "mill" matches 2, 3, 4 and 13, only the polygon passes this condition.
    EXPECT_EQ(data.Find(Param("", "mill", "@ == 2")), (Ids{3}));
    // The attributes field chooses where the text is looked for. "a1" is found through ref, and no
    // longer once the list is replaced by "$".
    TFindParam byKey = Param("", "a1");
    byKey.attributes = String("name, ref");
    EXPECT_EQ(data.Find(byKey), (Ids{1, 12}));
    byKey.attributes = String("$");
    EXPECT_EQ(data.Find(byKey), Ids{});
}

TEST(MapDataBaseArray, FindLimitsCountAndTime) {
    TwoDataBases data;
    using Ids = std::vector<uint64_t>;
    // The limit runs across the databases in result order: the first two of the seven objects are
    // kept.
    EXPECT_EQ(data.Find(Param("", "", "", 2)), (Ids{1, 2}));
    EXPECT_EQ(data.Find(Param("", "", "", 0)), Ids{});
    EXPECT_EQ(data.Find(Param("", "", "", 100)).size(), 7u);

    // The collector refuses objects beyond 1024 even with a smaller count.
    CTestMapDataBase* big = data.second;
    for (int i = 0; i < 1100; ++i) big->Add("many", MapObjectType::Point, {{i, i}});
    EXPECT_EQ(data.Find(Param("many")).size(), 1100u);
    EXPECT_EQ(data.Find(Param("many", "", "", 5)).size(), 5u);
    TFindParam param = Param("many", "", "", 5);
    int offered = 0;
    // The hook runs for each object offered, so the counter measures the scan and not the result:
    // 1025 are offered although only 5 are returned.
    big->onNext = [&] { ++offered; };
    FindInMapDataBase(data.array, param, TClipRegion(), TClipRegion());
    EXPECT_EQ(offered, 1025);  // the 1025th is refused and ends the layer

    // A time-out below 0.01 s counts as 0.01 s: an object offered later is refused.
    offered = 0;
    param = Param("many");
    param.timeOut = -1;
    // The wait of 30 ms during the first offer outlasts the 10 ms allowed, so that object is
    // already late. Its refusal ends the search with nothing found.
    big->onNext = [&] {
        if (++offered == 1) {
            const int64_t until = SteadyNanoseconds() + 30'000'000;
            while (SteadyNanoseconds() < until) {
            }
        }
    };
    EXPECT_EQ(FindInMapDataBase(data.array, param, TClipRegion(), TClipRegion()).size(), 0u);
    EXPECT_EQ(offered, 1);
    // No deadline at all.
    param.timeOut = std::numeric_limits<double>::infinity();
    // The hook is still installed, but the counter has passed 1, so it does not wait again.
    EXPECT_EQ(FindInMapDataBase(data.array, param, TClipRegion(), TClipRegion()).size(), 1100u);
}
