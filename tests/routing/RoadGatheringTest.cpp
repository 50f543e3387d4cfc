// Gathering road objects from map databases inside a rectangle.

#include <gtest/gtest.h>

#include <set>

#include "base/String.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/CompiledRouteProfile.h"
#include "routing/route/RoadGathering.h"

using namespace OrvalisCore;

namespace {

constexpr uint32_t kNoPedestrians = FeatureInfo::NoPedestriansBit;
constexpr uint32_t kNoMotorVehicles = FeatureInfo::NoMotorVehiclesBit;
constexpr uint32_t kNoAccess = kNoPedestrians | FeatureInfo::NoCyclesBit | kNoMotorVehicles;

uint32_t Road(uint32_t roadType, uint32_t bits = 0) { return FeatureInfo(FeatureType(roadType)).Value() | bits; }

// Inserts an object of kind (1 line, 2 polygon) with one contour per point list; its label
// names it.
void Insert(CMemoryMapDataBase& db, const char* layer, const char* name, int32_t kind, uint32_t info,
            std::vector<std::vector<Point>> contours) {
    Outline path;
    for (const auto& points : contours) {
        Contour& contour = path.AppendContour();
        for (const Point& p : points) contour.AppendPoint(ToOutlinePoint(p));
        contour.SetClosed(kind == 2);
    }
    uint64_t id = 0;
    db.InsertMapObject(kind, String(layer), path, String(name), FeatureInfo::FromValue(info), id, false);
}

// A database of roads west (x < 0) and east (x > 0) of the origin, and things that are not
// roads to gather.
std::unique_ptr<CMemoryMapDataBase> Roads() {
    auto db = std::make_unique<CMemoryMapDataBase>();
    Insert(*db, "road", "west", 1, Road(3), {{{-9000, 0}, {-5000, 100}, {-1000, 0}}});
    Insert(*db, "road", "east", 1, Road(3), {{{1000, 0}, {9000, 0}}});
    Insert(*db, "road", "ferry", 1, Road(14), {{{1000, 500}, {9000, 500}}});
    Insert(*db, "road", "footway", 1, Road(20), {{{1000, 900}, {9000, 900}}});
    Insert(*db, "road", "no cars", 1, Road(3, kNoMotorVehicles), {{{1000, 700}, {9000, 700}}});
    Insert(*db, "road", "no walking", 1, Road(3, kNoPedestrians), {{{-9000, 700}, {-1000, 700}}});
    Insert(*db, "road", "closed", 1, Road(3, kNoAccess), {{{-9000, 900}, {-1000, 900}}});
    Insert(*db, "misc", "two parts", 1, Road(3), {{{1000, 300}, {2000, 300}}, {{3000, 300}, {4000, 300}}});
    Insert(*db, "misc", "one point", 1, Road(3), {{{1000, 400}}});
    Insert(*db, "misc", "area", 2, Road(3), {{{-900, -900}, {900, -900}, {900, -100}}});
    Insert(*db, "misc", "river", 1, FeatureInfo::DefaultValue, {{{-9000, -500}, {9000, -500}}});
    return db;
}

struct Gathered {
    std::set<std::string> names;
    uint64_t points = 0;
    std::vector<std::unique_ptr<MapObject>> roads;
};

Gathered Gather(std::vector<CMapDataBase*> dbs, const Rect& rect, const TCompiledRouteProfile* profile,
                bool ferries, bool restricted) {
    Gathered g;
    g.points = 1000;  // the count grows from what it was
    GetRoadObjectsInRect(dbs, g.roads, rect, g.points, profile, ferries, restricted);
    g.points -= 1000;
    for (const auto& road : g.roads) g.names.insert(road->Label().ToUtf8());
    return g;
}

using Names = std::set<std::string>;

// A map database over another's objects that searches only the layers the street search
// looks at: here all but "misc".
class TLayerFilter final : public CMapDataBase {
public:
    explicit TLayerFilter(CMemoryMapDataBase& inner) : iInner(inner) {
        inner.UpdateLayers();
        SetLayers(inner.Layers());
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return iInner.CreateContext(); }
    bool LayerAccepted(size_t i) const override { return !(*Layer(i) == "misc"); }

private:
    CMemoryMapDataBase& iInner;
};

}  // namespace

// Only route lines of one contour of two points or more are gathered, filtered by ferries,
// the profile's road types and its vehicle's access.
TEST(RoadGathering, FiltersByKindFerriesAndProfile) {
    auto db = Roads();
    RouteProfile car;
    car.speed[20] = 0;  // footways not used
    const TCompiledRouteProfile compiled(car, nullptr, false, nullptr);
    ASSERT_EQ(compiled.roadTypeCosts[20].cost, -1);

    struct Case {
        const TCompiledRouteProfile* profile;
        bool ferries, restricted;
        Names names;
    };
    const Names all = {"west", "east", "ferry", "footway", "no cars", "no walking", "closed"};
    const std::vector<Case> cases = {
        {nullptr, true, false, all},
        {nullptr, false, false, {"west", "east", "footway", "no cars", "no walking", "closed"}},
        {&compiled, true, false, {"west", "east", "ferry", "no walking"}},
        // A road type the profile cannot use stays out even with restricted roads.
        {&compiled, false, true, {"west", "east", "no cars", "no walking", "closed"}},
    };
    for (const Case& c : cases) {
        Gathered g = Gather({db.get()}, Rect(), c.profile, c.ferries, c.restricted);
        EXPECT_EQ(g.names, c.names);
        uint64_t points = 0;
        for (const auto& road : g.roads) {
            points += road->Contour(0).PointCount();
            EXPECT_EQ(road->UserData(), int64_t(reinterpret_cast<intptr_t>(db.get())));
        }
        EXPECT_EQ(g.points, points);
    }

    // The rectangle limits the search; several databases are searched in turn, and each
    // road names its own.
    auto other = std::make_unique<CMemoryMapDataBase>();
    Insert(*other, "road", "other", 1, Road(5), {{{-5000, 5000}, {-5000, 6000}}});
    Gathered g = Gather({db.get(), nullptr, other.get()}, Rect(-10000, -50, -500, 6000), nullptr, true, true);
    EXPECT_EQ(g.names, (Names{"west", "no walking", "closed", "other"}));
    EXPECT_EQ(g.points, 3u + 2 + 2 + 2);
    EXPECT_EQ(g.roads.back()->UserData(), int64_t(reinterpret_cast<intptr_t>(other.get())));
}

// Only the layers the database accepts are searched.
TEST(RoadGathering, OnlyAcceptedLayers) {
    auto db = Roads();
    Insert(*db, "misc", "track", 1, Road(10), {{{-3000, 3000}, {3000, 3000}}});
    EXPECT_TRUE(Gather({db.get()}, Rect(), nullptr, false, false).names.contains("track"));
    TLayerFilter filter(*db);
    Gathered g = Gather({&filter}, Rect(), nullptr, false, false);
    EXPECT_EQ(g.names, (Names{"west", "east", "footway", "no cars", "no walking", "closed"}));
    EXPECT_EQ(g.roads[0]->UserData(), int64_t(reinterpret_cast<intptr_t>(&filter)));
}

// Map files of format 7.0 and older have the no-pedestrians bit cleared unless all three
// access bits of pedestrians, cycles and motor vehicles are set.
TEST(RoadGathering, OldMapFilesAllowPedestrians) {
    struct Case {
        int32_t fileType;
        uint16_t major, minor;
        bool cleared;
    };
    const std::vector<Case> cases = {{FileType::MapFile, 7, 0, true},  {FileType::MapFile, 6, 9, true},
                                     {FileType::MapFile, 7, 1, false}, {FileType::MapFile, 8, 0, false},
                                     {FileType::Unknown, 6, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        auto db = Roads();
        db->SetFileType(c.fileType);
        db->SetFormatVersion(c.major, c.minor);
        Gathered g = Gather({db.get()}, Rect(), nullptr, false, true);
        for (const auto& road : g.roads) {
            const std::string name = road->Label().ToUtf8();
            const uint32_t bits = road->GetFeatureInfo().Value() & kNoAccess;
            if (name == "no walking") {
                EXPECT_EQ(bits, c.cleared ? 0 : kNoPedestrians);
            } else if (name == "closed") {
                EXPECT_EQ(bits, kNoAccess);
            }
        }
    }
}

// A database that leaves out its excluded area is searched outside it only; one whose
// excluded area covers the whole rectangle is skipped.
TEST(RoadGathering, ExcludedAreaIsLeftOut) {
    auto db = Roads();
    Outline west;
    west.SetRect(Rect(-20000, -20000, -100, 20000));
    db->SetExcludedArea(west);
    db->SetExcludedAreaIgnored(true);
    EXPECT_TRUE(Gather({db.get()}, Rect(), nullptr, false, false).names.contains("west"));

    db->SetExcludedAreaIgnored(false);
    EXPECT_EQ(Gather({db.get()}, Rect(), nullptr, false, false).names,
              (Names{"east", "footway", "no cars"}));
    EXPECT_EQ(Gather({db.get()}, Rect(-10000, -1000, 5000, 1000), nullptr, false, false).names,
              (Names{"east", "footway", "no cars"}));
    EXPECT_TRUE(Gather({db.get()}, Rect(-10000, -1000, -1000, 1000), nullptr, true, true).roads.empty());
    // An excluded area away from the rectangle changes nothing.
    EXPECT_EQ(Gather({db.get()}, Rect(500, -1000, 10000, 1000), nullptr, false, false).names,
              (Names{"east", "footway", "no cars"}));
}
