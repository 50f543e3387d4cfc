// The application's objects in writable databases: kinds from geometry, circles, points
// out of range, pushpins, deletions, the edit layer, GPX files read in, and the recorded
// track shown on the map and written as GPX (checked by xmllint against the GPX 1.1
// schema, by ogrinfo and by date).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "engine/EditLayer.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisCore {

// Sets the recorded track, which only tracking fills otherwise.
struct FrameworkTestProbe {
    // Replaces only the recorded track: the displayed flag and the object id stay as they were,
    // and a track object already on the map is not redrawn. Tests therefore call DisplayTrack
    // after it.
    static void SetTrack(Framework& framework, TTrackGeometry track) { framework.iTrack = std::move(track); }
    static const TTrackGeometry& Track(const Framework& framework) { return framework.iTrack; }
    static bool TrackDisplayed(const Framework& framework) { return framework.iTrackDisplayed; }
    static uint64_t TrackObjectId(const Framework& framework) { return framework.iTrackObjectId; }
};

}  // namespace OrvalisCore

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

using FrameworkObjects = FrameworkTest;

// Counts what handle 0, the in-memory database, holds. The cast is to a reference, so a database
// of another class throws std::bad_cast instead of giving a wrong count. Tests compare the count
// before and after a call to show that a refusal stored nothing.
size_t MemoryObjects(const Framework& framework) {
    return dynamic_cast<const CMemoryMapDataBase&>(*framework.MapDataSet()->MapDataBase(0, false)).ObjectCount();
}

// The closed flag belongs to the whole set and not to a contour, so a mixture of closed and open
// contours cannot be written this way; the test of that case builds an Outline instead.
TContourSet Set(std::vector<std::vector<OutlinePointFP>> contours, bool closed) {
    TContourSet set(CoordinateType::MapUnits, closed);
    set.contours = std::move(contours);
    return set;
}

// A file that cannot be opened gives an empty string and no error, so a missing file shows up only
// in the caller's comparison with the expected text.
std::string ReadFile(const std::string& name) {
    std::ifstream file(name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The last argument "-" makes xmllint read the document from standard input, so no file is needed.
// The check rests on RunTool throwing when the tool reports a failure, and the whole document is
// printed with it.
void ExpectValidGpx(const std::string& gpx) {
    EXPECT_NO_THROW(RunTool(
        {"xmllint", "--noout", "--quiet", "--schema", ORVALIS_SOURCE_DIR "/tests/schemas/gpx-1.1.xsd", "-"}, gpx))
        << gpx;
}

}  // namespace

TEST_F(FrameworkObjects, KindFollowsTheGeometry) {
    struct Case {
        const char* name;
        TContourSet set;
        uint32_t code;
        // For refused input this is -1 and is not compared, because the loop goes on to the next
        // case before loading an object.
        int32_t kind;
    };
    const OutlinePointFP a(1000, 1000), b(2000, 1000), c(2000, 2000);
    TContourSet openAfterClosed = Set({{a, b, c}}, true);
    // One contour of one point makes a point (0), open contours of two points a line (1), a closed
    // contour of three a polygon (2). Geometry that fits none of these is refused with 15: several
    // single points, a closed contour of two, or no contour.
    const std::vector<Case> cases = {
        {"one point", Set({{a}}, false), 0, 0},
        {"two one-point contours", Set({{a}, {b}}, false), 15, -1},
        {"open line", Set({{a, b}, {b, c}}, false), 0, 1},
        {"closed of three", Set({{a, b, c}}, true), 0, 2},
        {"closed of two", Set({{a, b}}, true), 15, -1},
        {"no contours", Set({}, false), 15, -1},
    };
    for (const Case& test : cases) {
        uint64_t id = 0;
        // The recorder appends to one string, so without clearing it a second successful case
        // would read "dd" instead of "d".
        recorder->heard.clear();
        EXPECT_EQ(framework->InsertMapObject(0, String("mine"), test.set, String(), 2048, id, false), test.code)
            << test.name;
        // A refused insertion must tell the observers nothing, and it leaves no object to load for
        // the checks below.
        if (test.code != 0) {
            EXPECT_EQ(recorder->heard, "") << test.name;
            continue;
        }
        EXPECT_EQ(recorder->heard, "d") << test.name;
        EXPECT_EQ(framework->DrawnState(), 0);
        uint32_t code = 0;
        const std::unique_ptr<MapObject> object = framework->LoadMapObject(code, 0, id);
        ASSERT_NE(object, nullptr) << test.name;
        EXPECT_EQ(int32_t(object->Type()), test.kind) << test.name;
    }

    // An open contour after a closed one, in the path form of the data set.
    Outline mixed;
    // This contour is filled and closed before the next one is appended, so the reference is not
    // used after the outline has grown.
    Contour& closed = mixed.AppendContour();
    for (const Point& p : {Point(0, 0), Point(10, 0), Point(10, 10)}) closed.AppendPoint(OutlinePoint(p.x, p.y));
    closed.SetClosed(true);
    Contour& open = mixed.AppendContour();
    for (const Point& p : {Point(0, 0), Point(10, 0)}) open.AppendPoint(OutlinePoint(p.x, p.y));
    uint64_t id = 0;
    EXPECT_EQ(framework->MapDataSet()->InsertMapObject(0, String("mine"), mixed, String(), 2048, id, false), 15u);
    EXPECT_EQ(framework->MapDataSet()->InsertMapObject(12345, String("mine"), Outline(), String(), 2048, id, false),
              15u);
    // The main map answers with a code of its own, 56, the same that EditSetMap gives for this
    // handle, so callers can tell it from refused geometry (15).
    EXPECT_EQ(framework->MapDataSet()->InsertPointMapObject(framework->MainMapHandle(), String("mine"), Point(),
                                                            String(), 2048, id, false),
              56u);
}

TEST_F(FrameworkObjects, PointsCirclesAndRanges) {
    const size_t before = MemoryObjects(*framework);
    uint64_t id = 0;
    // A circle needs a radius above zero; 0 is refused and does not turn into a point.
    EXPECT_EQ(framework->InsertCircleMapObject(0, String("c"), 1000, 1000, CoordinateType::MapUnits, 0,
                                               CoordinateType::MapUnits, String(), 2048, id, false),
              15u);
    // 3e9 is beyond 2147483647, the largest signed 32-bit integer. Such a coordinate must be
    // refused, not wrapped or clamped to some other place.
    EXPECT_EQ(
        framework->InsertPointMapObject(0, String("p"), 3e9, 0, CoordinateType::MapUnits, String(), 2048, id, false),
        15u);
    EXPECT_EQ(MemoryObjects(*framework), before);
    EXPECT_EQ(recorder->heard, "");

    // A circle of 10 m in map metres about a point in map units: 320 map units across.
    ASSERT_EQ(framework->InsertCircleMapObject(0, String("c"), 100000, 100000, CoordinateType::MapUnits, 10,
                                               CoordinateType::MapMetres, String(), 2048, id, false),
              0u);
    uint32_t code = 0;
    std::unique_ptr<MapObject> circle = framework->LoadMapObject(code, 0, id);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(int32_t(circle->Type()), 2);
    const Rect bounds = circle->Bounds();
    // The 10 m are the radius: at 32 map units to the metre they make 320, so the bounds are 640
    // wide and begin at 99680. The tolerances leave room for rounding.
    EXPECT_NEAR(bounds.maxX - bounds.minX, 640, 2);
    EXPECT_NEAR(bounds.minX, 100000 - 320, 1);

    // Rounded half away from zero.
    id = 0;
    ASSERT_EQ(
        framework->InsertPointMapObject(0, String("p"), 2.5, -2.5, CoordinateType::MapUnits, String(), 2048, id, false),
        0u);
    std::unique_ptr<MapObject> point = framework->LoadMapObject(code, 0, id);
    // Both signs are needed to pin the rule down: truncation or rounding to even would give 2 and
    // -2, and adding a half and taking the floor would give 3 and -2.
    EXPECT_EQ(point->Contour(0).Point(0).x, 3);
    EXPECT_EQ(point->Contour(0).Point(0).y, -3);

    // The envelope of a copy, and the deletion of both by range.
    uint64_t copy = 0;
    // Copying with a distance of 100 stores the area around the point, so the copy of a point is a
    // polygon.
    ASSERT_EQ(framework->InsertCopyOfMapObject(0, String("copy"), *point, 100, CoordinateType::MapUnits, copy, false),
              0u);
    std::unique_ptr<MapObject> envelope = framework->LoadMapObject(code, 0, copy);
    EXPECT_EQ(int32_t(envelope->Type()), 2);
    recorder->heard.clear();
    uint64_t count = 0;
    // The range includes both of its ends: the point has the lowest id in it and the copy the
    // highest, and both are counted. The circle inserted earlier lies outside.
    EXPECT_EQ(framework->DeleteObjects(0, id, copy, count, String()), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(recorder->heard, "d");
    // Deleting an empty range succeeds with a count of 0 and sends no notice, so the recorder
    // still holds the single "d" of the first deletion.
    EXPECT_EQ(framework->DeleteObjects(0, id, copy, count, String()), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(recorder->heard, "d");
}

TEST_F(FrameworkObjects, PushPins) {
    uint64_t plain = 0;
    ASSERT_EQ(framework->InsertPushPin(500, 600, CoordinateType::MapUnits, String(), String(), 0, plain), 0u);
    uint32_t code = 0;
    std::unique_ptr<MapObject> pin = framework->LoadMapObject(code, 0, plain);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(String(pin->LayerNameText()), String("pushpin"));
    EXPECT_EQ(String(pin->StringAttributes()), String());

    uint64_t marked = 0;
    // The character code of "A" is 0x41, the low byte of 0x10041, and the pin stores it as the
    // text _iconText. The pin above, given 0, gets no such attribute.
    ASSERT_EQ(
        framework->InsertPushPin(500, 600, CoordinateType::MapUnits, String("Home"), String("red"), 0x10041, marked),
        0u);
    pin = framework->LoadMapObject(code, 0, marked);
    // The label and the named attributes are compared as one string, so an unexpected extra
    // attribute fails the test as well as a missing one.
    String expected("Home");
    expected.SetAttribute(String("_color"), String("red"));
    expected.SetAttribute(String("_iconText"), String("A"));
    EXPECT_EQ(String(pin->StringAttributes()), expected);
}

TEST_F(FrameworkObjects, GpxFilesReadIn) {
    const std::string gpx =
        "<?xml version='1.0'?><gpx version='1.1' creator='t' xmlns='http://www.topografix.com/GPX/1/1'>"
        "<wpt lat='0.1' lon='0.1'><name>W</name></wpt></gpx>";
    TempFile good(Bytes(gpx.begin(), gpx.end()), ".gpx");
    // Cutting eight characters leaves the text ending in "</wp". The waypoint's position and name
    // have been read by then, yet nothing may be stored: a file goes in whole or not at all.
    const std::string bad = gpx.substr(0, gpx.size() - 8);
    TempFile broken(Bytes(bad.begin(), bad.end()), ".gpx");
    const size_t before = MemoryObjects(*framework);
    EXPECT_EQ(framework->LoadGpx(0, String(broken.Path())), 10u);
    EXPECT_EQ(MemoryObjects(*framework), before);
    EXPECT_EQ(recorder->heard, "");
    EXPECT_NE(framework->LoadGpx(0, String("/nonexistent/x.gpx")), 0u);
    ASSERT_EQ(framework->LoadGpx(0, String(good.Path())), 0u);
    EXPECT_EQ(MemoryObjects(*framework), before + 1);
    EXPECT_EQ(recorder->heard, "d");
}

TEST_F(FrameworkObjects, EditLayer) {
    // Without a current object, editing calls answer 6; the same code comes back after the commit
    // below.
    EXPECT_EQ(framework->EditAppendPoint(), 6u);
    EXPECT_EQ(framework->EditSetMap(12345), 15u);
    EXPECT_EQ(framework->EditSetMap(framework->MainMapHandle()), 56u);
    EXPECT_EQ(framework->EditSetMap(0), 0u);
    EXPECT_EQ(recorder->heard, "");

    // A new line has two points from the start, which is why the deletion that follows is refused.
    // With the one point appended later, the committed road has three.
    ASSERT_EQ(framework->EditStartLine(100, 100), 0u);
    EXPECT_EQ(recorder->heard, "d");
    // A line keeps two points.
    EXPECT_EQ(framework->EditDeletePoint(), 1u);
    ASSERT_EQ(framework->EditMovePoint(150, 100), 0u);
    ASSERT_EQ(framework->EditAppendPoint(), 0u);
    ASSERT_EQ(framework->EditMovePoint(150, 150), 0u);
    ASSERT_EQ(framework->EditSetAttribute(String("name"), String("Edited")), 0u);
    // The area starts at -1 so that the 0 expected of a line must have been written by the call.
    double area = -1;
    double length = 0;
    ASSERT_EQ(framework->EditObjectAreaAndLength(area, length), 0u);
    EXPECT_EQ(area, 0);
    EXPECT_GT(length, 0);

    uint64_t id = 0;
    // The layer name "edit" is refused for a commit, and the object stays current, so the caller
    // can commit it again under another name.
    EXPECT_EQ(framework->EditCommitObject(String("edit"), id, false), 15u);
    EXPECT_TRUE(framework->EditLayer()->HasCurrentObject());
    ASSERT_EQ(framework->EditCommitObject(String("roads"), id, false), 0u);
    uint32_t code = 0;
    std::unique_ptr<MapObject> road = framework->LoadMapObject(code, 0, id);
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(String(road->LayerNameText()), String("roads"));
    EXPECT_EQ(road->Contour(0).PointCount(), 3u);
    EXPECT_EQ(framework->EditObjectAreaAndLength(area, length), 6u);

    // A polygon keeps three points; objects of "edit" are selected near their points (the
    // committed line is no longer one of them).
    ASSERT_EQ(framework->EditStartPolygon(50, 50), 0u);
    EXPECT_EQ(framework->EditDeletePoint(), 1u);
    ASSERT_EQ(framework->EditMovePoint(80, 80), 0u);
    ASSERT_EQ(framework->EditAppendPoint(), 0u);
    ASSERT_EQ(framework->EditMovePoint(50, 80), 0u);
    // The committed line had a point at (150, 100), right beside this position. Finding nothing
    // here shows that the commit took the line out of the edit layer.
    EXPECT_EQ(framework->EditSelectNearestPoint(150, 101, 2), 6u);
    // (51, 65) lies 1 from the middle of the side between (50, 80) and (50, 50) and about 15 from
    // either corner, so a selection need not be made at a corner.
    EXPECT_EQ(framework->EditSelectNearestPoint(51, 65, 2), 0u);
    EXPECT_TRUE(framework->EditLayer()->HasCurrentObject());
    EXPECT_EQ(framework->EditSelectNearestPoint(250, 250, 0), 6u);
    EXPECT_EQ(framework->EditDeleteObject(), 0u);
    EXPECT_FALSE(framework->EditLayer()->HasCurrentObject());
}

TEST_F(FrameworkObjects, TrackShownAndDeleted) {
    // Not shown: hiding it touches nothing.
    EXPECT_EQ(framework->DisplayTrack(false), 0u);
    EXPECT_EQ(recorder->heard, "");

    TTrackGeometry track;
    // Each point is longitude, latitude and time, in degrees and seconds; a time of 0 means that
    // none is known.
    track.contours = {{{0.01, 0.01, 0}, {0.02, 0.01, 0}, {0.02, 0.02, 0}}};
    FrameworkTestProbe::SetTrack(*framework, track);
    ASSERT_EQ(framework->DisplayTrack(true), 0u);
    EXPECT_TRUE(FrameworkTestProbe::TrackDisplayed(*framework));
    EXPECT_EQ(recorder->heard, "d");
    const uint64_t id = FrameworkTestProbe::TrackObjectId(*framework);
    ASSERT_NE(id, 0u);
    uint32_t code = 0;
    std::unique_ptr<MapObject> object = framework->LoadMapObject(code, 0, id);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(String(object->LayerNameText()), String("track"));
    EXPECT_EQ(object->GetFeatureInfo().Value(), 2072u);

    // Deleting keeps the id for the next display.
    ASSERT_EQ(framework->DeleteTrack(), 0u);
    EXPECT_EQ(framework->LoadMapObject(code, 0, id), nullptr);
    EXPECT_EQ(FrameworkTestProbe::TrackObjectId(*framework), id);
    // Clearing leaves one empty contour instead of none, so code that takes the last contour of
    // the track still has one.
    EXPECT_EQ(FrameworkTestProbe::Track(*framework).contours.size(), 1u);
    EXPECT_TRUE(FrameworkTestProbe::Track(*framework).contours[0].empty());
    ASSERT_EQ(framework->DisplayTrack(false), 0u);
    EXPECT_FALSE(FrameworkTestProbe::TrackDisplayed(*framework));

    // A one-point segment among others is left out of the line.
    track.contours = {{{0.01, 0.01, 0}, {0.02, 0.01, 0}}, {{0.03, 0.03, 0}}};
    FrameworkTestProbe::SetTrack(*framework, track);
    ASSERT_EQ(framework->DisplayTrack(true), 0u);
    object = framework->LoadMapObject(code, 0, FrameworkTestProbe::TrackObjectId(*framework));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ContourCount(), 1u);
    EXPECT_EQ(object->Contour(0).PointCount(), 2u);
    ASSERT_EQ(framework->DisplayTrack(false), 0u);

    // A display that fails (a point the projection cannot take into map units) is not in
    // force.
    track.contours = {{{0.01, 0.01, 0}, {0.02, 89.9999, 0}}};
    FrameworkTestProbe::SetTrack(*framework, track);
    // One point that cannot be converted fails the whole display; it is not left out as a
    // one-point contour is.
    EXPECT_EQ(framework->DisplayTrack(true), 13u);
    EXPECT_FALSE(FrameworkTestProbe::TrackDisplayed(*framework));
}

TEST_F(FrameworkObjects, TrackAsGpx) {
    TTrackGeometry track;
    FrameworkTestProbe::SetTrack(*framework, track);
    // The old text shows that the output is replaced, not appended to.
    std::string gpx = "old";
    ASSERT_EQ(framework->TrackAsGpx(gpx), 0u);
    const std::string root =
        "<gpx creator='Orvalis' version='1.1' xmlns='http://www.topografix.com/GPX/1/1' "
        "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
        "xsi:schemaLocation='http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd'>\n";
    // An empty track still gives a complete document with one empty segment, which the schema
    // accepts.
    EXPECT_EQ(gpx, root + "<trk>\n<trkseg>\n</trkseg>\n</trk>\n</gpx>\n");
    ExpectValidGpx(gpx);

    const double time = 1700000000;
    // The values try the number format: 51.0000000001 needs all ten decimals, while 2e-11 is below
    // them and is written as 0. The first point has no time and so gets no time element.
    track.contours = {{{-1.5, 51.25, 0}, {-1.25, 51.0000000001, time}}, {{2e-11, -0.5, time + 61}}};
    FrameworkTestProbe::SetTrack(*framework, track);
    ASSERT_EQ(framework->TrackAsGpx(gpx), 0u);
    ExpectValidGpx(gpx);
    EXPECT_NE(gpx.find("<trkpt lat='51.25' lon='-1.5'>\n</trkpt>\n"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<trkpt lat='51.0000000001' lon='-1.25'>\n"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<trkpt lat='-0.5' lon='0'>\n"), std::string::npos) << gpx;
    // The schema's coordinates are XML decimals, which do not allow an exponent, so small values
    // must be written out in plain digits.
    EXPECT_EQ(gpx.find("e-"), std::string::npos);
    // The expected text comes from the date tool, independently of the framework's own conversion:
    // 1700000000 is 2023-11-14T22:13:20Z, and 61 seconds later, 22:14:21, carries into the next
    // minute.
    for (const double t : {time, time + 61}) {
        std::string date = RunTool({"date", "-u", "-d", "@" + std::to_string(int64_t(t)), "+%Y-%m-%dT%TZ"}, "");
        date.erase(date.find_last_not_of('\n') + 1);
        EXPECT_NE(gpx.find("<time>" + date + "</time>\n"), std::string::npos) << date << "\n" << gpx;
    }

    EXPECT_EQ(framework->WriteTrackAsGpx(String()), 15u);
    const std::string name = ::testing::TempDir() + "framework-track.gpx";
    ASSERT_EQ(framework->WriteTrackAsGpx(String(name)), 0u);
    EXPECT_EQ(ReadFile(name), gpx);
    // A second reader takes the file back in, which checks that positions and times mean what was
    // intended and not just that the XML is valid.
    const std::string info = RunTool({"ogrinfo", "-ro", "-al", "-q", name, "track_points"}, "");
    EXPECT_NE(info.find("POINT (-1.25 51.0000000001)"), std::string::npos) << info;
    EXPECT_NE(info.find("2023/11/14 22:13:20+00"), std::string::npos) << info;
    std::remove(name.c_str());

    // Positions at the edges of the world stay in the schema's ranges: a longitude of 180
    // (or one that rounds to it) is written short of it, never beyond.
    track.contours = {{{180, 90, 0}, {-180, -90, 0}, {179.99999999999, 0, 0}, {-180.00000000001, 90.00000000001, 0}}};
    FrameworkTestProbe::SetTrack(*framework, track);
    std::string edges;
    ASSERT_EQ(framework->TrackAsGpx(edges), 0u);
    ExpectValidGpx(edges);
    // The schema allows a longitude of -180 but not 180. 179.99999999999 has eleven decimals and
    // would round to 180 at ten, so it becomes 179.9999999999 like 180 itself; -180.00000000001
    // and 90.00000000001 round back to -180 and 90, which are allowed.
    for (const char* point : {"<trkpt lat='90' lon='179.9999999999'>", "<trkpt lat='-90' lon='-180'>",
                              "<trkpt lat='0' lon='179.9999999999'>", "<trkpt lat='90' lon='-180'>"})
        EXPECT_NE(edges.find(point), std::string::npos) << point << "\n" << edges;
}
