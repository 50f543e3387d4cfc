// The framework's finds over Springfield: the output emptied first, rectangles in any
// coordinate type, buildings along a street in house order, address searches, the nearest
// road shown on the map, and the finds on the worker thread (also run under
// ThreadSanitizer).

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "SpringfieldFixture.h"
#include "routing/route/NearestRoad.h"
#include "search/Address.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Keeps the order of the objects, and gives an empty string for an object without a label, so
// callers can check the order or sort the result first.
std::vector<std::string> Labels(const std::vector<std::unique_ptr<MapObject>>& objects) {
    std::vector<std::string> labels;
    for (const auto& object : objects) labels.push_back(Utf8(object->Label()));
    return labels;
}

// Waits for the callbacks of the worker thread.
struct TWaiter {
    // Guards the counter. A callback stores its results before it calls Called, and the test reads
    // them after WaitFor, so passing through this mutex also makes those results visible to the
    // test's thread.
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    void Called() {
        std::lock_guard lock(mutex);
        ++calls;
        done.notify_all();
    }
    // The count is the total since the waiter was made, not the number of new calls. Because the
    // condition looks at the counter, a callback that ran before the wait began is not missed.
    // After 60 seconds the test fails instead of hanging.
    void WaitFor(int count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return calls >= count; }));
    }
};

}  // namespace

TEST_F(SpringfieldTest, FindsReplaceTheOutputAndAgreeAcrossCoordinateTypes) {
    std::vector<std::unique_ptr<MapObject>> found;
    ASSERT_EQ(framework->Find(found, 100, String("Main Street"), TCompareFlags::Fold, String("road/"), String()), 0u);
    // Two streets share this name and the search is not limited to an area, so both come back. The
    // rectangle below takes in only one of them.
    EXPECT_EQ(Labels(found), (std::vector<std::string>{"Main Street", "Main Street"}));

    // The same rectangle around Springfield's streets in map units and in degrees.
    const double x1 = kWest - 3200, y1 = kSouth - 3200, x2 = kWest + 40000, y2 = kNorth + 3200;
    ASSERT_EQ(framework->Find(found, 100, String("road/"), x1, y1, x2, y2, CoordinateType::MapUnits), 0u);
    std::vector<std::string> inMapUnits = Labels(found);
    // Sorted because the test makes no claim about the order in which a rectangle search returns
    // its objects.
    std::sort(inMapUnits.begin(), inMapUnits.end());
    EXPECT_EQ(inMapUnits, (std::vector<std::string>{"Elm Lane", "Main Street", "Oak Road"}));
    // The conversion overwrites its arguments, so it works on copies of the corners.
    double dx1 = x1, dy1 = y1, dx2 = x2, dy2 = y2;
    framework->Map()->ConvertPoint(dx1, dy1, CoordinateType::MapUnits, CoordinateType::Degrees);
    framework->Map()->ConvertPoint(dx2, dy2, CoordinateType::MapUnits, CoordinateType::Degrees);
    ASSERT_EQ(framework->Find(found, 100, String("road/"), dx1, dy1, dx2, dy2, CoordinateType::Degrees), 0u);
    std::vector<std::string> inDegrees = Labels(found);
    std::sort(inDegrees.begin(), inDegrees.end());
    EXPECT_EQ(inDegrees, inMapUnits);

    // A failing find leaves the output empty, not holding the last results.
    EXPECT_EQ(framework->FindInDisplay(found, 10, 1e300, 0, 2.2), 15u);
    EXPECT_TRUE(found.empty());
}

// Looks up a street, asks for the buildings along it and checks their order, then checks that
// wrong input is refused with 15 and leaves no results behind.
TEST_F(SpringfieldTest, BuildingsAlongAStreetComeNamedFirstThenByHouseNumber) {
    std::vector<std::unique_ptr<MapObject>> streets;
    ASSERT_EQ(framework->FindAddressPart(streets, 10, String("Main Street"), int32_t(AddressPart::Street), false,
                                         false), 0u);
    const MapObject* springfieldMain = nullptr;
    // The name alone fits more than one street, so the one in Springfield is picked by its western
    // edge, which lies exactly at kWest.
    for (const auto& street : streets)
        if (street->Bounds().minX == kWest) springfieldMain = street.get();
    ASSERT_NE(springfieldMain, nullptr);

    std::vector<std::unique_ptr<MapObject>> buildings;
    ASSERT_EQ(framework->FindBuildingsNearStreet(buildings, *springfieldMain), 0u);
    std::vector<std::string> order;
    for (const auto& building : buildings) {
        const std::string name = Utf8(building->Label());
        // Buildings with a label are listed by it and the others by house number, so one list
        // shows both parts of the order.
        order.push_back(name.empty() ? Attribute(*building, u"addr:housenumber") : name);
    }
    // House numbers are compared as numbers: 2 comes before 10, where a comparison as text would
    // put 10 and 14 ahead of 2.
    EXPECT_EQ(order, (std::vector<std::string>{"Town Hall", "1", "2", "3", "4", "8", "10", "14"}));

    // A building is no street.
    const std::unique_ptr<MapObject> building = std::move(buildings.at(1));
    // The building was moved out of the vector beforehand because the find empties its output
    // first, which would destroy an object still held there while it is being used as the input.
    EXPECT_EQ(framework->FindBuildingsNearStreet(buildings, *building), 15u);
    EXPECT_TRUE(buildings.empty());
    // 10 is not accepted as a part of an address, so the call is refused whatever the text.
    EXPECT_EQ(framework->FindAddressPart(buildings, 10, String("x"), 10, false, false), 15u);
}

TEST_F(SpringfieldTest, AddressSearchesFindTheHouse) {
    Address address;
    address.Building = String("4");
    address.Street = String("Main Street");
    address.Locality = String("Springfield");
    std::vector<std::unique_ptr<MapObject>> found;
    ASSERT_EQ(framework->FindAddress(found, 10, address, false), 0u);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(Attribute(*found[0], u"addr:housenumber"), "4");

    // The stepwise search must lead to the same house. It writes to the same vector, so the
    // earlier results are replaced.
    ASSERT_EQ(framework->FindAddressStepwise(found, 10, address, nullptr), 0u);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(Attribute(*found[0], u"addr:housenumber"), "4");
}

// Finds the nearest road twice with display switched on, and checks the answer, the view and the
// two objects that mark the position.
TEST_F(SpringfieldTest, NearestRoadShownCentresTheViewAndReplacesThePositionObjects) {
    TNearestRoadInfo info;
    // The point is 300 metres east and 20 metres north of the corner where Main Street begins. The
    // street runs along kSouth, so the nearest point on it has the same x and kSouth as its y.
    const double x = kWest + 300 * kMetre, y = kSouth + 20 * kMetre;
    ASSERT_EQ(framework->FindNearestRoad(info, x, y, CoordinateType::MapUnits, -1, true), 0u);
    EXPECT_EQ(Utf8(info.name), "Main Street");
    EXPECT_EQ(info.nearestPoint, Point(int32_t(x), kSouth));
    // The view centres on the point on the road, not on the point asked about, which lies 20
    // metres further north.
    const Point2<double> centre = framework->Map()->ViewCenter();
    EXPECT_NEAR(centre.x, x, 1);
    EXPECT_NEAR(centre.y, kSouth, 1);
    EXPECT_NEAR(framework->ScaleDenominator(), 10000, 1e-6);
    // The heading is in degrees and the map turns against it, in radians: a heading of 90 would
    // give a rotation of minus half pi.
    EXPECT_NEAR(framework->Map()->RotationRadians(), -info.heading * M_PI / 180, 1e-9);

    const auto positions = DisplayObjects(u"route-position");
    const auto vectors = DisplayObjects(u"route-vector");
    ASSERT_EQ(positions.size(), 1u);
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(positions[0]->GetFeatureInfo().Value(), 2076u);
    // Kept to tell replaced objects from added ones after the second call.
    const uint64_t positionId = positions[0]->Id(), vectorId = vectors[0]->Id();

    // A second display replaces both under the same ids.
    ASSERT_EQ(framework->FindNearestRoad(info, kWest + 5 * kMetre, kSouth + 200 * kMetre, CoordinateType::MapUnits,
                                         -1, true), 0u);
    EXPECT_EQ(Utf8(info.name), "Elm Lane");
    const auto positions2 = DisplayObjects(u"route-position");
    const auto vectors2 = DisplayObjects(u"route-vector");
    ASSERT_EQ(positions2.size(), 1u);
    ASSERT_EQ(vectors2.size(), 1u);
    EXPECT_EQ(positions2[0]->Id(), positionId);
    EXPECT_EQ(vectors2[0]->Id(), vectorId);
    // This query is 5 metres from Elm Lane, which runs along kWest, and 200 metres from Main
    // Street. The marker must have moved to the point on Elm Lane level with the query.
    EXPECT_EQ(positions2[0]->Contour(0).Point(0).ToPoint(), Point(kWest, kSouth + 200 * kMetre));
}

// Starts three searches one after another and waits for each before checking it. The callbacks
// write to local variables by reference, so the test must not read those or return until the
// callback has run.
TEST_F(SpringfieldTest, AsynchronousFindsAnswerOnTheWorker) {
    TWaiter waiter;
    std::vector<std::string> first, second;
    TFindParam param;
    param.layers = String("road/");
    param.text = String("Oak Road");
    param.flags = TCompareFlags::Fold;
    param.timeOut = 10;

    // Grouped: named by the attribute that matched (the label), joined by name.
    std::vector<std::string> groupNames;
    ASSERT_EQ(framework->FindAsync(
                  [&](std::unique_ptr<std::vector<TMapObjectGroup>> groups) {
                      for (const TMapObjectGroup& group : *groups) groupNames.push_back(Utf8(group.name));
                      waiter.Called();
                  },
                  param, false),
              0u);
    waiter.WaitFor(1);
    EXPECT_EQ(groupNames, (std::vector<std::string>{"Oak Road"}));

    // A failing address search answers with nothing.
    Address nowhere;
    nowhere.Street = String("Nowhere Street");
    nowhere.Locality = String("Atlantis");
    // Two flags, so that an answer holding no objects can be told from no answer at all.
    bool answered = false, empty = false;
    // The 0 returned here says only that the search was started. That nothing was found shows
    // later, in the empty list given to the callback.
    ASSERT_EQ(framework->FindAddressAsync(
                  [&](std::unique_ptr<TFoundObjects> objects) {
                      answered = true;
                      empty = objects->empty();
                      waiter.Called();
                  },
                  10, nowhere, false, false),
              0u);
    // Waits for 2 because the first search has already counted one call.
    waiter.WaitFor(2);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(empty);

    // Plain objects.
    ASSERT_EQ(framework->FindAsync(
                  [&](std::unique_ptr<TFoundObjects> objects) {
                      first = Labels(*objects);
                      waiter.Called();
                  },
                  param, false),
              0u);
    waiter.WaitFor(3);
    EXPECT_EQ(first, (std::vector<std::string>{"Oak Road"}));
}

// A location of one point is searched around in whatever type it is given: the one
// building found near Shelbyville's is that building, not one of Springfield's, which lie
// nearer the origin of map units. Both on the caller's thread and on the worker.
TEST_F(SpringfieldTest, OnePointLocationsAreSearchedAroundInEveryCoordinateType) {
    const Point shelbyville(1999600, 2000320);
    // The view is moved to the building first, as display pixels depend on the view and the point
    // then falls at its centre.
    ASSERT_EQ(framework->SetViewCenter(shelbyville.x, shelbyville.y, CoordinateType::MapUnits), 0u);
    TWaiter waiter;
    int calls = 0;
    for (const int32_t type : {CoordinateType::MapUnits, CoordinateType::Degrees, CoordinateType::DisplayPixels,
                               CoordinateType::MapMetres}) {
        // Set afresh in each round, because the conversion replaces the values with those of the
        // round's type.
        double x = shelbyville.x, y = shelbyville.y;
        ASSERT_EQ(framework->ConvertCoords(x, y, CoordinateType::MapUnits, type), 0u);
        TFindParam param;
        param.layers = String("building");
        // With room for one result only, a location read in the wrong type would bring back some
        // other building, and the comparison of its corner would show it.
        param.maxCount = 1;
        param.timeOut = 10;
        param.location = TContourSet(type, false);
        // Replaces the contour with a single point, so the location has no area of its own and can
        // only be searched around.
        param.location.contours[0] = {{x, y}};

        std::vector<std::unique_ptr<MapObject>> found;
        ASSERT_EQ(framework->Find(found, param), 0u);
        ASSERT_EQ(found.size(), 1u) << type;
        EXPECT_EQ(found[0]->Contour(0).Point(0).ToPoint(), shelbyville) << type;

        // Filled in only if the worker finds exactly one object. Otherwise it keeps its initial
        // value and the comparison below fails.
        Point onWorker;
        ASSERT_EQ(framework->FindAsync(
                      [&](std::unique_ptr<TFoundObjects> objects) {
                          if (objects->size() == 1) onWorker = (*objects)[0]->Contour(0).Point(0).ToPoint();
                          waiter.Called();
                      },
                      param, false),
                  0u);
        // The waiter serves all rounds, so the number waited for grows with them: 1 for map units,
        // 2 for degrees and so on. Waiting here also keeps onWorker alive until the callback has
        // written to it.
        waiter.WaitFor(++calls);
        EXPECT_EQ(onWorker, shelbyville) << type;
    }
}

// Runs three searches that differ in what matched, since that decides the name of a group, and
// objects with the same name are joined into one group.
TEST_F(SpringfieldTest, GroupsAreNamedByAttributeLabelOrFeatureType) {
    std::vector<TMapObjectGroup> groups;
    TFindParam param;
    param.layers = String("building");
    param.text = String("Town Hall");
    param.flags = TCompareFlags::Fold;
    param.timeOut = 10;
    ASSERT_EQ(framework->FindGroups(groups, param), 0u);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Utf8(groups[0].name), "Town Hall");

    // Found by an attribute, without a town in their attributes to make an address:
    // "[key=value]", the twenty buildings of Springfield joined in one group.
    param.text = String("12345");
    // The layer and the flags stay as set for the first search; only the text and the attribute to
    // look in change.
    param.attributes = String("addr:postcode");
    ASSERT_EQ(framework->FindGroups(groups, param), 0u);
    // The vector still held the Town Hall group, so a count of one also shows that the earlier
    // groups were dropped.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Utf8(groups[0].name), "[addr:postcode=12345]");
    EXPECT_EQ(groups[0].objects.size(), 20u);

    // Unnamed objects found without a text: "{feature type}", all in one group.
    TFindParam towns;
    towns.layers = String("boundary");
    towns.timeOut = 10;
    ASSERT_EQ(framework->FindGroups(groups, towns), 0u);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(Utf8(groups[0].name), "Iceland");
}
