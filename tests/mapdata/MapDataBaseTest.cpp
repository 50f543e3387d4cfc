/*
 * Exercises the map database base class through small test databases: layer lookup, query
 * conditions, extents and their outlines, coordinate conversion, distances, compatibility, and the
 * arena that object memory can come from. The tests share no state, since they build their own
 * databases and arenas. Several depend on call order: a cached outline is read before and after
 * the data behind it changes, and a projection is used after its database has dropped it. Counters
 * kept by the test classes (contexts made, extent updates, arena switches, query starts) show work
 * that a return value alone would not reveal.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../support/ExternalTool.h"
#include "TestMapDataBase.h"
#include "base/String.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Copies one contour into a vector so that a whole outline can be compared in a single
// expectation, with point order and point count both checked.
std::vector<OutlinePoint> Points(const MPath& path, size_t contour = 0) {
    std::vector<OutlinePoint> points;
    const ContourView c = path.Contour(contour);
    for (size_t i = 0; i < c.PointCount(); ++i) points.push_back(c.Point(i));
    return points;
}

// The Web Mercator definition of map data: 32 map units to the metre.
std::unique_ptr<Projection> MercatorProjection() {
    return std::make_unique<Projection>(
        TProjectionUnits{0, 5},
        Text(u"+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m +nadgrids=@null"));
}

// A style layer of given tests.
class CTestStyleLayer final : public MStyleLayer {
public:
    // Borrowed pointers: the tests put in here must outlive the queries that use this layer. An
    // empty list means that no condition is in force.
    std::vector<CMapAttributeTest*> tests;
    const std::vector<CMapAttributeTest*>& ConditionTests() const override { return tests; }
};

// A context that reports what StartQuery put in force.
class CProbeDataBase final : public CMapDataBase {
public:
    // Finds no objects. StartQuery settles the condition first and then calls Start, so Start is
    // the place where the tree in force can be recorded.
    class CProbe final : public CMapDataContext {
    public:
        // Overwritten at each start, so it shows the latest query and not an earlier one. It may
        // point at a tree the caller owns.
        const TAttributeTestTree* tree = nullptr;
        int starts = 0;
        std::unique_ptr<MapObject> Next() override { return nullptr; }

    protected:
        bool Start() override {
            ++starts;
            tree = ConditionTree();
            return true;
        }
    };
    std::unique_ptr<CMapDataContext> CreateContext() override { return std::make_unique<CProbe>(); }
};

}  // namespace

// Names are compared whole and with case, so "Roads", the partial "road" and the empty name give
// -1. Indexes follow insertion, and the repeated "roads" still takes index 2 although lookup
// answers 0.
TEST(MapDataBase, LayerIndexIsExactAndSeesNewLayersOfWritableDataBases) {
    CTestMapDataBase db;
    db.AddLayer(String("roads"));
    db.AddLayer(String("roads/minor"));
    db.AddLayer(String("roads"));  // no duplicate check: the first one is found
    EXPECT_EQ(db.LayerCount(), 3u);
    EXPECT_EQ(db.LayerIndex(String("roads")), 0);
    EXPECT_EQ(db.LayerIndex(String("roads/minor")), 1);
    EXPECT_EQ(db.LayerIndex(String("Roads")), -1);
    EXPECT_EQ(db.LayerIndex(String("road")), -1);
    EXPECT_EQ(db.LayerIndex(String("")), -1);

    // A writable database takes in layers that turn up after it was opened, so "water" is found
    // behind the three existing ones, at index 3. Once the database is not writable the same step
    // has no effect and "rail" stays unknown.
    db.pendingLayers.push_back(String("water"));
    EXPECT_EQ(db.LayerIndex(String("water")), 3);
    db.writable = false;
    db.pendingLayers.push_back(String("rail"));
    EXPECT_EQ(db.LayerIndex(String("rail")), -1);
}

// The probe database overrides just CreateContext, so these answers are the defaults a new kind of
// database inherits. Changing a default here changes the behaviour of derived classes that rely on
// it.
TEST(MapDataBase, BaseBehaviourOfTheVirtualOperations) {
    CProbeDataBase db;
    // Copying and loading by id have no usable default and throw, while the queries below answer
    // with a neutral value such as null, false, zero or -1.
    EXPECT_EQ(CodeOf([&] { db.Copy(true); }), ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { db.LoadObject(1); }), ErrorCode::Unimplemented);
    EXPECT_FALSE(db.HasNoObjects());
    EXPECT_EQ(db.Writable(), nullptr);
    EXPECT_EQ(db.MetaData(), nullptr);
    EXPECT_EQ(db.RoutingTableStream(10), nullptr);
    EXPECT_FALSE(db.DrivingSideKnown());
    EXPECT_FALSE(db.HasGradients());
    EXPECT_TRUE(db.LayerAccepted(0));
    EXPECT_FALSE(db.CoordinatesScaledBy32());
    EXPECT_EQ(db.TableLocation(8), (std::pair<int64_t, int64_t>(0, 0)));
    EXPECT_EQ(db.Handle(), 0u);
    EXPECT_TRUE(db.ExcludedAreaIgnored());
    EXPECT_EQ(db.PointFormat(), 8);
    EXPECT_EQ(db.GetFileType(), FileType::Unknown);
    EXPECT_EQ(db.TileZoom(), -1);
    EXPECT_EQ(db.Extent(), Rect());
}

TEST(MapDataBase, StartQueryPutsTheConditionInForce) {
    CProbeDataBase db;
    std::unique_ptr<CMapDataContext> context = db.CreateContext();
    // The downcast holds because CreateContext of this database makes nothing but CProbe objects.
    auto& probe = static_cast<CProbeDataBase::CProbe&>(*context);
    TMapDataQuery query;

    CTestStyleLayer style;
    query.styleLayer = &style;
    EXPECT_TRUE(context->StartQuery(query));
    EXPECT_EQ(probe.tree, nullptr);  // an empty list of rules: no condition

    CMapAttributeTest roads(7), minor(8, 1);
    roads.SetCondition(String("@ == 1"));
    minor.SetCondition(String("highway == 'minor'"));
    style.tests = {&roads, &minor};
    // With two rules in the layer the context builds one tree for both. It reports reading
    // attributes as soon as one rule does, here through the highway condition of the second.
    context->StartQuery(query);
    ASSERT_NE(probe.tree, nullptr);
    EXPECT_TRUE(probe.tree->HasTests());
    EXPECT_TRUE(probe.tree->AnyTestReadsAttributes());

    CMapAttributeTest single;
    single.SetCondition(String("@ == 2"));
    TAttributeTestTree given(single);
    // A tree given with the query takes precedence over the rules of the style layer. The context
    // uses the very same object and not a copy, so the tree has to live as long as the query is in
    // use. The style layer itself stays readable through Query().
    query.conditionTree = &given;
    context->StartQuery(query);
    EXPECT_EQ(probe.tree, &given);
    EXPECT_EQ(context->Query().styleLayer, &style);

    query = TMapDataQuery();
    context->StartQuery(query);  // a new query clears the condition of the last one
    EXPECT_EQ(probe.tree, nullptr);
    // One start for each StartQuery call above: the empty layer, the two rules, the given tree and
    // the cleared query.
    EXPECT_EQ(probe.starts, 4);
}

// The outline comes from the first object of the "map-extent" layer if there is one, and otherwise
// from the corners of the extent rectangle. It is cached, so the tests look at both its points and
// the moment it is rebuilt.
TEST(MapDataBase, ExtentOutlineFromTheMapExtentLayerOrTheRectangle) {
    CTestMapDataBase db;
    db.writable = false;
    // An empty extent gives a degenerate rectangle at the origin.
    EXPECT_EQ(Points(db.ExtentOutline()), (std::vector<OutlinePoint>{{0, 0}}));

    CTestMapDataBase withData;
    withData.writable = false;
    // A single line from (10, 20) to (110, 70) makes the extent, and the outline then visits its
    // corners starting at the least x and y, going along x first.
    withData.Add("roads", MapObjectType::Line, {{10, 20}, {110, 70}});
    const MPath& outline = withData.ExtentOutline();
    EXPECT_EQ(Points(outline), (std::vector<OutlinePoint>{{10, 20}, {110, 20}, {110, 70}, {10, 70}}));
    EXPECT_TRUE(outline.Contour(0).Closed());
    // Building the outline has to look for a "map-extent" layer object through a context. An
    // unchanged counter after the second call therefore proves that the cached path was returned.
    const int contexts = withData.contextsMade;
    withData.ExtentOutline();  // cached
    EXPECT_EQ(withData.contextsMade, contexts);

    CTestMapDataBase withLayer;
    // Two objects share the layer and the first one wins. Erasing it later makes the second the
    // first, which lets the test tell an old cache from a rebuilt one.
    withLayer.Add("map-extent", MapObjectType::Polygon, {{0, 0}, {50, 0}, {0, 50}});
    withLayer.Add("map-extent", MapObjectType::Polygon, {{0, 0}, {9, 0}, {0, 9}});
    const std::vector<OutlinePoint> first = {{0, 0}, {50, 0}, {0, 50}}, second = {{0, 0}, {9, 0}, {0, 9}};
    EXPECT_EQ(Points(withLayer.ExtentOutline()), first);
    // A writable database rebuilds the cache only when UpdateExtent changed the extent.
    withLayer.objects.erase(withLayer.objects.begin());
    // The object behind the outline is gone, but the extent is unchanged, so the cache is still
    // used.
    EXPECT_EQ(Points(withLayer.ExtentOutline()), first);
    // Stands for an extent changed by another user of the data. The next outline call takes it
    // over, sees the difference and rebuilds from the object that is now first.
    withLayer.sharedExtent = Rect(0, 0, 9, 9);
    EXPECT_EQ(Points(withLayer.ExtentOutline()), second);
    // Asking again with no further change must give the same outline.
    EXPECT_EQ(Points(withLayer.ExtentOutline()), second);
}

TEST(MapDataBase, ExtentInDegrees) {
    CTestMapDataBase db;
    db.writable = false;
    db.SetExtent(Rect(-100, -50, 200, 80));
    // Without a projection and without a stored extent there is nothing to derive degrees from, so
    // the call fails instead of returning an empty rectangle.
    EXPECT_EQ(CodeOf([&] { db.ExtentInDegrees(); }), ErrorCode::NoProjection);

    db.SetProjection(DegreeProjection(1));  // two map units to the degree
    EXPECT_EQ(db.ExtentInDegrees(), RectFP(-50, -25, 100, 40));
    // A stored extent wins unless it is empty.
    db.SetStoredExtentInDegrees(Rect(-65536, 3 * 65536, 32768, 4 * 65536));
    // Stored extents are fixed-point numbers with 65536 units to the degree: -65536 is -1 and
    // 32768 is 0.5.
    EXPECT_EQ(db.ExtentInDegrees(), RectFP(-1, 3, 0.5, 4));
    db.SetStoredExtentInDegrees(Rect(0, 0, 0, 0));
    EXPECT_EQ(db.ExtentInDegrees(), RectFP(-50, -25, 100, 40));
    // A rectangle without width counts as empty even though its height is 4, so the extent
    // computed from map units is used again.
    db.SetStoredExtentInDegrees(Rect(5, 5, 5, 9));
    EXPECT_EQ(db.ExtentInDegrees(), RectFP(-50, -25, 100, 40));
}

// The bounds grow on all four sides by the larger of width and height. An extent of 100 by 40
// grows by 100, giving -100 to 200 across and -100 to 140 up. Results beyond int32 stop at its
// limits instead of wrapping round.
TEST(MapDataBase, ExtendedBoundsSaturate) {
    struct Case {
        Rect extent;
        Rect expected;
    };
    // In the second case the width is 1000, so the left side would land 500 below INT32_MIN and is
    // held there, while the right side moves from +1500 to +2500. The full rectangle cannot grow,
    // and an empty one stays empty rather than gaining an area.
    const Case cases[] = {
        {{0, 0, 100, 40}, {-100, -100, 200, 140}},
        {{INT32_MIN + 500, 0, INT32_MIN + 1500, 10}, {INT32_MIN, -1000, INT32_MIN + 2500, 1010}},
        {{0, INT32_MAX - 10, 10, INT32_MAX}, {-10, INT32_MAX - 20, 20, INT32_MAX}},
        {Rect::Everything(), Rect::Everything()},
        {{}, {}},
    };
    for (const Case& c : cases) {
        CTestMapDataBase db;
        db.SetExtent(c.extent);
        EXPECT_EQ(db.ExtendedBounds(), c.expected);
        // The bounds must rest on a current extent, so the call refreshes it exactly once.
        EXPECT_EQ(db.updateExtentCalls, 1);
    }
}

TEST(MapDataBase, ConversionsNeedAProjection) {
    CTestMapDataBase db;
    Point p;
    PointFP q;
    double lon, lat;
    // The lambdas capture by reference and run later. The last one reads the first object of the
    // database, which exists only after the Add below, so that Add has to stay ahead of the loop.
    const std::function<void()> calls[] = {
        [&] { db.DegreesToMapUnits(1, 2, q); },
        [&] { db.MapUnitsToDegrees(q, lon, lat); },
        [&] { db.DegreesToMapPoint(1, 2, p); },
        [&] { db.IntDegreesToMapPoint(p, p); },
        [&] { db.MapPointToIntDegrees(p, p); },
        [&] { db.DistanceInMeters(Point(0, 0), Point(1, 1)); },
        [&] { db.DistanceToObject(Point(0, 0), *db.objects.front()); },
    };
    db.Add("roads", MapObjectType::Line, {{0, 0}, {1, 1}});
    for (const auto& call : calls) EXPECT_EQ(CodeOf(call), ErrorCode::NoProjection);
}

TEST(MapDataBase, ConversionsThroughTheProjection) {
    CTestMapDataBase db;
    db.SetProjection(DegreeProjection());
    Point p;
    // Halves round away from zero on both sides: -2.5 becomes -3 and 2.5 becomes 3, while 2.4999
    // goes to 2.
    db.DegreesToMapPoint(-2.5, 2.5, p);
    EXPECT_EQ(p, Point(-3, 3));
    db.DegreesToMapPoint(-2.4999, 2.4999, p);
    EXPECT_EQ(p, Point(-2, 2));
    double lon, lat;
    db.MapUnitsToDegrees(PointFP(12.5, -7.25), lon, lat);
    EXPECT_DOUBLE_EQ(lon, 12.5);
    EXPECT_DOUBLE_EQ(lat, -7.25);

    // The argument is a power of two, so one degree is 2^30 map units. Ten degrees would be about
    // 1.07e10, far above the int32 limit of about 2.1e9, and must be reported instead of cut off.
    // One degree still fits.
    db.SetProjection(DegreeProjection(30));  // 10 degrees are beyond int32
    EXPECT_EQ(CodeOf([&] { db.DegreesToMapPoint(10, 0, p); }), ErrorCode::ProjectionOverflow);
    db.DegreesToMapPoint(1, -1, p);
    EXPECT_EQ(p, Point(1 << 30, -(1 << 30)));

    double x = 1.5, y = -2;
    // Metres convert by the fixed factor of 32 and both arguments are changed in place: 1.5
    // becomes 48 and -2 becomes -64. The way back is exact because the factor is a power of two.
    db.MetersToMapUnits(x, y);
    EXPECT_EQ(x, 48);
    EXPECT_EQ(y, -64);
    db.MapUnitsToMeters(x, y);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2);
    // The factor of 32 belongs to the default point format, so with another format both directions
    // refuse to convert.
    db.SetPointFormat(2);
    EXPECT_EQ(CodeOf([&] { db.MetersToMapUnits(x, y); }), ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { db.MapUnitsToMeters(x, y); }), ErrorCode::Unimplemented);
}

TEST(MapDataBase, DistanceInMetersMatchesGeodSolve) {
    CTestMapDataBase db;
    db.SetProjection(MercatorProjection());
    // The pairs cover one degree along the equator, a medium distance, a route across the 180
    // degree meridian and two points very close together in the south.
    const std::vector<std::pair<PointFP, PointFP>> pairs = {
        {{0, 0}, {1, 0}}, {{-0.1276, 51.5072}, {2.3522, 48.8566}}, {{139.69, 35.68}, {-122.42, 37.77}},
        {{10, -60}, {10.001, -60.002}}};
    std::string input;
    std::vector<double> ours;
    for (const auto& [a, b] : pairs) {
        Point pa, pb;
        db.DegreesToMapPoint(a.x, a.y, pa);
        db.DegreesToMapPoint(b.x, b.y, pb);
        // The reference measures between the degrees of the rounded map points.
        double lon1, lat1, lon2, lat2;
        db.MapUnitsToDegrees(PointFP(pa.x, pa.y), lon1, lat1);
        db.MapUnitsToDegrees(PointFP(pb.x, pb.y), lon2, lat2);
        // GeodSolve reads latitude before longitude, the reverse of the order used by the
        // database. Seventeen significant digits carry a double through text without loss.
        input += fmt::format("{:.17g} {:.17g} {:.17g} {:.17g}\n", lat1, lon1, lat2, lon2);
        ours.push_back(db.DistanceInMeters(pa, pb));
    }
    // The whole batch goes through one run of the tool. An answer line holds two azimuths and then
    // the distance, which is why index 2 is compared below.
    const auto lines = ParseNumberLines(RunTool({"GeodSolve", "-i", "-p", "9"}, input));
    ASSERT_EQ(lines.size(), pairs.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NEAR(ours[i], lines[i].at(2), 1e-6) << i;
}

// Two databases without a projection are compatible, but one with and one without are not,
// whichever side asks. Equal definitions suffice even when the projection objects differ.
TEST(MapDataBase, CompatibilityNeedsEqualPointFormatsAndProjections) {
    CTestMapDataBase a, b;
    EXPECT_TRUE(a.IsCompatibleWith(b));
    a.SetProjection(MercatorProjection());
    EXPECT_FALSE(a.IsCompatibleWith(b));
    EXPECT_FALSE(b.IsCompatibleWith(a));
    b.SetProjection(MercatorProjection());
    EXPECT_TRUE(a.IsCompatibleWith(b));
    b.SetProjection(DegreeProjection());
    EXPECT_FALSE(a.IsCompatibleWith(b));
    a.SetProjection(DegreeProjection(5));  // the units are not compared, only the definitions
    EXPECT_TRUE(a.IsCompatibleWith(b));
    // The projections still match at this point, so the point format alone makes the difference.
    a.SetPointFormat(2);
    EXPECT_FALSE(a.IsCompatibleWith(b));
}

TEST(MapDataBase, ProjectionLivesOnWhileObjectsShareIt) {
    CTestMapDataBase db;
    db.SetProjection(DegreeProjection());
    MapObject& object = db.Add("roads", MapObjectType::Line, {{0, 0}, {1, 1}});
    // Taken before the database lets go of its projection. Reading the definition at the end would
    // touch freed memory if the object did not share ownership.
    const std::shared_ptr<Projection> kept = object.Projection();
    db.SetProjection(std::unique_ptr<Projection>());
    EXPECT_EQ(db.Projection(), nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Definition(), "+proj=longlat +datum=WGS84");
}

TEST(MapDataBase, ArenaBlocksAndTheirProtocol) {
    TArena arena;
    // Sizes are rounded up to a multiple of 8, so 1 byte takes 8 and 13 bytes take 16. A request
    // for nothing still gets a valid position, here 24 bytes behind the first.
    auto* a = static_cast<uint8_t*>(arena.Allocate(1));
    auto* b = static_cast<uint8_t*>(arena.Allocate(13));
    auto* c = static_cast<uint8_t*>(arena.Allocate(0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(c - b, 16);
    // A request larger than a block gets a block of its own; the memory is usable.
    auto* big = static_cast<uint8_t*>(arena.Allocate(TArena::kMinBlockSize + 1));
    big[TArena::kMinBlockSize] = 1;
    auto* after = static_cast<uint8_t*>(arena.Allocate(8));
    after[7] = 2;
    // Rounding this size up to a multiple of 8 would wrap round to zero, so it must be refused
    // before a tiny block is handed out for it.
    EXPECT_THROW(arena.Allocate(SIZE_MAX - 3), std::bad_alloc);
    // Clearing an arena that is already empty is allowed, and the arena can be used again
    // afterwards.
    arena.Clear();
    arena.Clear();
    EXPECT_NE(arena.Allocate(8), nullptr);

    CTestMapDataBase db;
    try {
        // The guard sets the arena in its constructor and takes it away in its destructor. The
        // throw shows that this also happens while an exception unwinds, which makes two calls in
        // total.
        TArenaUse use(db, arena);
        EXPECT_EQ(db.Arena(), &arena);
        throw Result(ErrorCode::Corrupt);
    } catch (const Result&) {
    }
    EXPECT_EQ(db.Arena(), nullptr);
    EXPECT_EQ(db.useArenaCalls, 2);
}

// A default arena's blocks: the first of 64 KiB, each further one twice the one before, up to
// 16 MiB. Each block is shown by filling it: its bytes follow one another, and the next
// byte asked for starts a block elsewhere.
TEST(MapDataBase, ArenaBlocksGrowToTheLeastSize) {
    TArena arena;
    uint8_t* end = nullptr;
    size_t expected = TArena::kFirstBlockSize;
    // Eight doublings lead from 64 KiB to 16 MiB, so the ninth block is the first of full size and
    // the last two rounds show that growth stops there.
    for (int block = 0; block < 11; ++block) {
        auto* start = static_cast<uint8_t*>(arena.Allocate(8));
        EXPECT_NE(start, end) << "block " << block;
        auto* rest = static_cast<uint8_t*>(arena.Allocate(expected - 8));
        EXPECT_EQ(rest, start + 8) << "block " << block;
        // Writes the last byte of the block, so that a block smaller than expected shows up under
        // a memory checker.
        rest[expected - 9] = 1;
        end = rest + (expected - 8);
        expected = std::min(expected * 2, TArena::kMinBlockSize);
    }
    EXPECT_EQ(expected, TArena::kMinBlockSize);
}

TEST(MapDataBase, ArenaResetKeepsItsNewestBlock) {
    TArena arena(64);
    auto* first = static_cast<uint8_t*>(arena.Allocate(48));
    // A second and a third block: the one that does not fit and one larger than a block.
    auto* second = static_cast<uint8_t*>(arena.Allocate(40));
    // 48 and 40 bytes make 88, more than the 64 of the first block, so the second request cannot
    // follow the first.
    EXPECT_NE(second, first + 48);
    auto* big = static_cast<uint8_t*>(arena.Allocate(200));
    big[199] = 1;
    // After a reset the allocations start again at the front of the newest block (the
    // large one); the older blocks are freed, which AddressSanitizer checks.
    arena.Reset();
    EXPECT_EQ(arena.Allocate(8), big);
    // 8 and 192 bytes fill the 200 of the kept block exactly, which shows that its full size is
    // available again.
    auto* next = static_cast<uint8_t*>(arena.Allocate(192));
    EXPECT_EQ(next, big + 8);
    next[191] = 2;
    // A second reset with nothing allocated in between must not lose the kept block.
    arena.Reset();
    arena.Reset();
    EXPECT_EQ(arena.Allocate(1), big);
    // A block of more than four times the least size is freed (which AddressSanitizer
    // checks), and the arena starts a block of the least size again.
    auto* huge = static_cast<uint8_t*>(arena.Allocate(257));
    // Four times the least size is 256, so a block of 257 bytes is just over the limit of what a
    // reset keeps.
    huge[256] = 3;
    arena.Reset();
    auto* fresh = static_cast<uint8_t*>(arena.Allocate(64));
    fresh[63] = 4;
    EXPECT_NE(arena.Allocate(8), fresh + 64);  // the new block held only 64 bytes
    TArena empty;
    empty.Reset();  // nothing to keep
    EXPECT_NE(empty.Allocate(8), nullptr);
}
