/*
 * Loads map objects from serialised bytes, from object files and from KML into the framework's
 * default database, and checks the result codes, the object counts and what the recorder heard.
 * The tests start from SavedPoints, which fills the database, saves it to bytes, then empties
 * database and recorder, or they load files they write themselves. Handle 0 selects that default
 * database throughout. Codes and counts are compared as literal numbers, so a test's inserts and
 * its expectations have to change together.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "geometry/Path.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/WritableMapDataBase.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

struct FrameworkLoadObjects : FrameworkTest {
    // The cast is unchecked: it holds only while handle 0 yields a CMemoryMapDataBase. The tests
    // need that type for ObjectCount and DeleteAllObjects.
    CMemoryMapDataBase& Own() {
        return static_cast<CMemoryMapDataBase&>(*framework->MapDataSet()->MapDataBase(0, false));
    }
    // Serialised data of n points of the default database, which is emptied afterwards.
    std::vector<uint8_t> SavedPoints(int n) {
        // For n = 3 the points lie at x = 0, 1000 and 2000 on the line y = 2000. For n = 0 nothing
        // is inserted and the call just leaves an empty database and recorder.
        for (int i = 0; i < n; ++i) {
            uint64_t id = 0;
            Own().InsertPoint(Text(u"pin"), Point(1000 * i, 2000), Text(u"Pin"), FeatureInfo(), id, false);
        }
        std::vector<uint8_t> data;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // cannot stand in a function that returns the bytes.
        EXPECT_EQ(framework->SaveMap(0, data, TFindParam()), 0u);
        Own().DeleteAllObjects();
        // Cleared last, so that nothing heard during the inserts, the save or the emptying counts
        // in the caller's expectations.
        recorder->heard.clear();
        return data;
    }
};

}  // namespace

TEST_F(FrameworkLoadObjects, SavedDataLoadsBack) {
    const std::vector<uint8_t> data = SavedPoints(3);
    ASSERT_EQ(std::string(data.begin(), data.begin() + 4), "OVmS");
    EXPECT_EQ(framework->LoadMapObjects(0, data), 0u);
    EXPECT_EQ(Own().ObjectCount(), 3u);
    // One load gives one "d", though it brought in three objects.
    EXPECT_EQ(recorder->heard, "d");
    EXPECT_EQ(framework->DrawnState(), 0);

    // Handles that cannot take the data.
    EXPECT_EQ(framework->LoadMapObjects(65536, data), 56u);
    // The two refusals differ: 65536 is a map that exists but does not take objects (56), while
    // 12345 names no map (15).
    EXPECT_EQ(framework->LoadMapObjects(12345, data), 15u);
    EXPECT_EQ(framework->LoadMapObjects(0, Text(u"/nonexistent/objects.ovms"), 4), 6u);
    const std::string file = ::testing::TempDir() + "framework-objects.ovms";
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the loads below read it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // The same file is refused as type 3 and loads as type 4 below, so the code 7 comes from the
    // type argument and not from the content.
    EXPECT_EQ(framework->LoadMapObjects(0, String(file), 3), 7u);
    // Still the single "d" of the first load: none of the four failed loads told the observers
    // anything.
    EXPECT_EQ(recorder->heard, "d");
    EXPECT_EQ(framework->LoadMapObjects(0, String(file), 4), 0u);
    EXPECT_EQ(recorder->heard, "dd");
}

TEST_F(FrameworkLoadObjects, CorruptDataTellsOnlyWhenObjectsWereRead) {
    const std::vector<uint8_t> data = SavedPoints(3);
    std::vector<uint8_t> wrongMagic = data;
    wrongMagic[0] = 'X';
    EXPECT_EQ(framework->LoadMapObjects(0, wrongMagic), 10u);
    EXPECT_EQ(recorder->heard, "");

    // Cut inside the last object: the first ones stay, and observers hear of them.
    const std::vector<uint8_t> cut(data.begin(), data.end() - 3);
    // Only failure is required here, not a particular code, since the cut may fall in any field of
    // the last object.
    EXPECT_NE(framework->LoadMapObjects(0, cut), 0u);
    EXPECT_GT(Own().ObjectCount(), 0u);
    EXPECT_EQ(recorder->heard, "d");
}

// What LoadMapObjects answers for KML files, as Framework.h lists them: the file's own codes,
// and the place of malformed XML and of bad coordinates (as xmlwf reports the first).
TEST_F(FrameworkLoadObjects, KmlFilesAndTheirCodes) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::string folder = ::testing::TempDir() + "framework-kml-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Document>\n";
    const std::string tail = "\n</Document></kml>\n";
    const struct {
        const char* name;
        std::optional<std::string> text;  // none: no such file
        uint32_t code;
    } cases[] = {
        {"home.kml", head + "<Placemark><Point><coordinates>0.1,0.1</coordinates></Point></Placemark>" + tail, 0},
        {"missing.kml", std::nullopt, ErrorCode::NotFound},
        {"empty.kml", "", ErrorCode::EndOfData},
        {"malformed.kml", head + "<Placemark>" + tail, XmlErrorCode(7, 4, 2)},  // "mismatched tag" at 4:2
        {"bad.kml", head + "<Placemark><Point><coordinates>0.1,north</coordinates></Point></Placemark>" + tail,
         BadCoordinatesCode(3, 31)},
        {"nothing.kml", head + "<Placemark><name>no geometry</name></Placemark>" + tail, ErrorCode::Unimplemented},
    };
    for (const auto& c : cases) {
        // An empty text still creates a file, which is what separates empty.kml (EndOfData) from
        // missing.kml (NotFound).
        if (c.text) std::ofstream(folder + c.name) << *c.text;
        EXPECT_EQ(framework->LoadMapObjects(0, String(folder + c.name), FileType::Kml), c.code) << c.name;
    }
    // The database is not emptied between cases, so this one object is home.kml's and the failing
    // files added none.
    EXPECT_EQ(Own().ObjectCount(), 1u);
    EXPECT_EQ(framework->LoadMapObjects(0, String(folder), FileType::Kml), ErrorCode::Io);  // a folder
    std::filesystem::remove_all(folder);
}

// A map saved as KML loads back whole, with as many objects as GDAL reads in the file:
// points 20 units apart that share a label or are unnamed with one description, and a
// parcel beside its diagonal, which has the parcel's bounds. A second load adds nothing.
TEST_F(FrameworkLoadObjects, SavedKmlLoadsBackWhole) {
    // Called for its side effect alone: it empties the database and the recorder, and the returned
    // bytes are dropped.
    SavedPoints(0);
    // The third label needs its length, 1 + 10 = 11, because it begins with a null character that
    // would otherwise end the text at once.
    const Text labels[] = {Text(u""), Text(u"ATM"), Text(u"\0desc=Bench", 11)};
    // Each label goes to four points, and points with the same label lie 60 units apart. Loading
    // must keep these apart as different objects.
    for (int32_t i = 0; i < 12; ++i) {
        uint64_t id = 0;
        Own().InsertPoint(Text(u"pin"), Point(1600000 + 20 * i, 1600000), labels[i % 3], FeatureInfo(), id, false);
    }
    Outline parcel(Rect(1700000, 1700000, 1700400, 1700300));
    Outline diagonal;
    Contour& line = diagonal.AppendContour();
    line.AppendPoint(OutlinePoint(1700000, 1700000));
    line.AppendPoint(OutlinePoint(1700400, 1700300));
    uint64_t id = 0;
    // This insert and the next agree in layer, label and bounds. Just the leading number (2, then
    // 1) and the outline tell the two objects apart.
    Own().InsertMapObject(2, Text(u"parcels"), parcel, Text(u"Parcel 12"), FeatureInfo(), id, false);
    id = 0;
    Own().InsertMapObject(1, Text(u"parcels"), diagonal, Text(u"Parcel 12"), FeatureInfo(), id, false);
    const size_t saved = Own().ObjectCount();

    const std::string kml = ::testing::TempDir() + "framework-alike.kml";
    ASSERT_EQ(framework->SaveMap(0, String(kml), 5), 0u);
    size_t gdalCount = 0;
    const std::string listing = RunTool({"ogrinfo", "-ro", "-al", "-so", kml}, "");
    // ogrinfo prints one count for each layer, so the counts are added up. The 15 is the length of
    // "Feature Count: ", which puts stoul on the first digit.
    for (size_t at = listing.find("Feature Count: "); at != std::string::npos;
         at = listing.find("Feature Count: ", at + 1))
        gdalCount += std::stoul(listing.substr(at + 15));
    EXPECT_EQ(gdalCount, saved) << listing;

    Own().DeleteAllObjects();
    // The first pass fills the emptied database, the second meets objects that are already there
    // and must leave the count as it is.
    for (int load = 1; load <= 2; ++load) {
        EXPECT_EQ(framework->LoadMapObjects(0, String(kml), 5), 0u);
        EXPECT_EQ(Own().ObjectCount(), saved) << "load " << load;
    }
}

TEST_F(FrameworkLoadObjects, MemorySaveWritesTheSelection) {
    SavedPoints(0);
    for (int i = 0; i < 3; ++i) {
        uint64_t id = 0;
        Own().InsertPoint(Text(u"pin"), Point(1000 * i, 2000), Text(u"Pin"), FeatureInfo(), id, false);
    }
    TFindParam param;
    // The clip spans x from -10 to 1500, so it takes the points at 0 and 1000 and leaves out the
    // one at 2000: two objects are expected below.
    param.clip = TContourSet(RectFP(-10, 0, 1500, 3000), CoordinateType::MapUnits);
    // The bytes put in beforehand show that SaveMap replaces the contents. Had it appended, the
    // data would not begin with the format's magic and the load would fail.
    std::vector<uint8_t> data{1, 2, 3};
    ASSERT_EQ(framework->SaveMap(0, data, param), 0u);
    Own().DeleteAllObjects();
    ASSERT_EQ(framework->LoadMapObjects(0, data), 0u);
    EXPECT_EQ(Own().ObjectCount(), 2u);

    param.clip.coordinateType = 9;  // no such coordinate type
    EXPECT_EQ(framework->SaveMap(0, data, param), 15u);
    // A default parameter again, so that the 15 comes from the unknown handle and not from the
    // coordinate type set above.
    EXPECT_EQ(framework->SaveMap(12345, data, TFindParam()), 15u);
}
