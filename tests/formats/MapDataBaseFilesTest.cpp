/*
 * Checks that map objects survive loading from KML and saving to KML, serialised memory and
 * SQLite. A small KML text fills a memory database, which is saved, read back into a fresh store
 * and compared object by object in search order. Output is also checked with xmllint, GDAL and the
 * sqlite3 tool, so that an error shared by the writer and the reader can still show up. The KML
 * reader has to be installed before any KML stream is read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "FormatTestSupport.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/kml/KmlReader.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// The data set name matters beyond this helper: the save tests look for "files" in the KML
// document name and in the SQLite global table.
std::unique_ptr<CMemoryMapDataBase> NewMemoryDataBase() {
    TDataBaseCreateParam param;
    param.projection = String(kWebMercatorDefinition);
    param.dataSetName = String(u"files");
    return std::make_unique<CMemoryMapDataBase>(param);
}

// The search hands over ownership of each object through the callback, so the vector keeps them
// alive after the search ends. Returning true lets the search go on to the next object. The order
// is that of the search, and the tests index into it.
std::vector<std::unique_ptr<MapObject>> AllObjects(CMapDataBase& db) {
    std::vector<std::unique_ptr<MapObject>> objects;
    db.FindObjectsInAllLayers(TClipRegion(), [&](std::unique_ptr<MapObject> object) {
        objects.push_back(std::move(object));
        return true;
    });
    return objects;
}

// The stream gets the pointer and size of the caller's text, which stays alive for the whole call,
// even when the caller passes a literal that becomes a temporary string.
void ReadKmlText(CMemoryMapDataBase& db, const std::string& kml) {
    MemoryInputStream stream(kml.data(), kml.size());
    db.ReadStream(stream, FileType::Kml);
}

// Three layers: a line, a polygon with a hole and two points, one of them a sub-type.
void Fill(CMemoryMapDataBase& db) {
    // Reading with FileType::Kml depends on this, so a test that fills its database here needs no
    // installation of its own.
    InstallKmlReader();
    // The fourth placemark has no styleUrl and lands in the layer of the one before it, "pois".
    // The data item named Type becomes the sub-type, while other items such as ref are kept as
    // text attributes.
    ReadKmlText(db, R"(<kml><Document>
<Placemark><styleUrl>#roads</styleUrl><name>Main</name><ExtendedData><Data name='ref'><value>A1</value></Data>
</ExtendedData><LineString><coordinates>10.5,51.25 10.75,51.5 11,51.5</coordinates></LineString></Placemark>
<Placemark><styleUrl>#areas</styleUrl><name>Field</name><Polygon><outerBoundaryIs><LinearRing>
<coordinates>0,0 1,0 1,1 0,1 0,0</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing>
<coordinates>0.25,0.25 0.25,0.5 0.5,0.5 0.25,0.25</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark>
<Placemark><styleUrl>#pois</styleUrl><name>Hut</name><ExtendedData><Data name='Type'><value>9</value></Data>
</ExtendedData><Point><coordinates>-3.25,-0.5</coordinates></Point></Placemark>
<Placemark><name>Well</name><Point><coordinates>-3.5,-0.75</coordinates></Point></Placemark>
</Document></kml>)");
}

// Objects are paired by position, so both databases must return them in the same order. Geometry
// is compared by contour count and bounds. The size check has to be an ASSERT: it leaves this
// helper before the loop could index past the end of the shorter list.
void ExpectSameObjects(CMapDataBase& a, CMapDataBase& b) {
    const auto first = AllObjects(a);
    const auto second = AllObjects(b);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i]->LayerNameText().View(), second[i]->LayerNameText().View());
        EXPECT_EQ(first[i]->Type(), second[i]->Type());
        EXPECT_EQ(first[i]->StringAttributes().View(), second[i]->StringAttributes().View());
        EXPECT_EQ(first[i]->GetFeatureInfo(), second[i]->GetFeatureInfo());
        EXPECT_EQ(first[i]->ContourCount(), second[i]->ContourCount());
        EXPECT_EQ(first[i]->Bounds(), second[i]->Bounds());
    }
}

}  // namespace

TEST(LoadKml, PlacemarksGoIntoTheMemoryDataBase) {
    auto db = NewMemoryDataBase();
    Fill(*db);
    const auto objects = AllObjects(*db);
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0]->LayerNameText().View(), u"roads");
    // The name comes first, then a null character, then key=value. The explicit length is 4 + 1 +
    // 6 = 11; without it the view would end at the null, after "Main".
    EXPECT_EQ(objects[0]->StringAttributes().View(), std::u16string_view(u"Main\0ref=A1", 11));
    EXPECT_EQ(objects[1]->Type(), MapObjectType::Polygon);
    // The outer ring and the hole each count as one contour.
    EXPECT_EQ(objects[1]->ContourCount(), 2u);
    EXPECT_EQ(objects[2]->GetFeatureInfo().SubType(), 9u);
    EXPECT_EQ(objects[3]->LayerNameText().View(), u"pois");

    // The same placemark again is a duplicate that the database drops; one without geometry
    // fails, keeping what came before it.
    EXPECT_EQ(CodeOf([&] {
                  // Starting from 4 objects, "Well" is dropped as a duplicate, "New" makes 5, and
                  // the empty placemark then raises the error. Since "New" stays, a failed read
                  // does not roll back.
                  ReadKmlText(*db, "<kml><Placemark><styleUrl>#pois</styleUrl><name>Well</name><Point><coordinates>-3.5,-0.75</coordinates>"
                                   "</Point></Placemark><Placemark><name>New</name><Point><coordinates>5,5"
                                   "</coordinates></Point></Placemark><Placemark/></kml>");
              }),
              ErrorCode::Unimplemented);
    EXPECT_EQ(db->ObjectCount(), 5u);
}

// Placemarks that look alike but differ are all kept, as GDAL reads them: two ATMs 0.7 m
// apart, two unnamed points 0.8 m apart with other descriptions, a parcel and its
// diagonal (the same bounds, another kind) and two triangles of the same bounds. Loading
// the file a second time adds nothing.
TEST(LoadKml, PlacemarksThatOnlyLookAlikeAreAllKept) {
    // One degree of latitude is about 111 km, so the ATMs' difference of 0.0000063 degrees gives
    // 0.7 m and the 0.0000072 between the unnamed points gives 0.8 m. The "Field" triangles share
    // two corners and differ only in the third.
    const std::string kml = R"(<?xml version='1.0' encoding='UTF-8'?>
<kml xmlns='http://www.opengis.net/kml/2.2'><Document>
<Placemark><name>ATM</name><Point><coordinates>8.5417,47.3769</coordinates></Point></Placemark>
<Placemark><name>ATM</name><Point><coordinates>8.5417,47.3769063</coordinates></Point></Placemark>
<Placemark><description>Bench</description><Point><coordinates>8.5420,47.3770</coordinates></Point></Placemark>
<Placemark><description>Fountain</description><Point><coordinates>8.5420,47.3770072</coordinates></Point></Placemark>
<Placemark><name>Parcel 12</name><Polygon><outerBoundaryIs><LinearRing><coordinates>
8.5430,47.3780 8.5431,47.3780 8.5431,47.3781 8.5430,47.3781 8.5430,47.3780</coordinates></LinearRing>
</outerBoundaryIs></Polygon></Placemark>
<Placemark><name>Parcel 12</name><LineString><coordinates>8.5430,47.3780 8.5431,47.3781</coordinates></LineString>
</Placemark>
<Placemark><name>Field</name><Polygon><outerBoundaryIs><LinearRing><coordinates>
8.5440,47.3790 8.5442,47.3790 8.5440,47.3792 8.5440,47.3790</coordinates></LinearRing></outerBoundaryIs></Polygon>
</Placemark>
<Placemark><name>Field</name><Polygon><outerBoundaryIs><LinearRing><coordinates>
8.5440,47.3790 8.5442,47.3790 8.5442,47.3792 8.5440,47.3790</coordinates></LinearRing></outerBoundaryIs></Polygon>
</Placemark>
</Document></kml>
)";
    TScratchFolder folder;
    long featureCount = 0;
    // GDAL's count is the reference for the loads below; the check for 8 makes sure that GDAL
    // itself saw each placemark.
    OgrFeatures(folder.Write("alike.kml", kml), featureCount);
    EXPECT_EQ(featureCount, 8);
    InstallKmlReader();
    auto db = NewMemoryDataBase();
    // Both passes read into the same database, so the second meets only duplicates and the count
    // must stay at 8.
    for (int load = 1; load <= 2; ++load) {
        ReadKmlText(*db, kml);
        EXPECT_EQ(db->ObjectCount(), size_t(featureCount)) << "load " << load;
    }
}

TEST(SaveToFile, KmlAndSerialisedFilesLoadBackTheSameObjects) {
    auto db = NewMemoryDataBase();
    Fill(*db);
    TScratchFolder folder;

    SaveToFile(*db, String(folder.Path("saved.kml")), FileType::Kml);
    // Checks that the saved text is well-formed XML, independently of the project's own reader.
    RunTool({"xmllint", "--noout", folder.Path("saved.kml")}, "");
    long featureCount = 0;
    std::vector<std::string> types;
    // The features are compared as a list, so the order of the saved objects is tested along with
    // their kinds.
    for (const TOgrFeature& feature : OgrFeatures(folder.Path("saved.kml"), featureCount)) types.push_back(feature.type);
    EXPECT_EQ(featureCount, 4);
    EXPECT_EQ(types, (std::vector<std::string>{"LINESTRING", "POLYGON", "POINT", "POINT"}));
    const std::string kml = folder.ReadFile("saved.kml");
    // Only the start of the file is fixed: the data set name, then the first layer written as a
    // style, whose id lets the styleUrl of a placemark refer back to it.
    EXPECT_TRUE(kml.starts_with("<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'>"
                                "\n<Document>\n<name>files</name><Style id='roads'>"));
    auto fromKml = NewMemoryDataBase();
    ReadKmlText(*fromKml, kml);
    ExpectSameObjects(*db, *fromKml);

    SaveToFile(*db, String(folder.Path("saved.ovms")), FileType::SerializedMemory);
    const std::string ovms = folder.ReadFile("saved.ovms");
    ASSERT_FALSE(ovms.empty());
    auto fromOvms = NewMemoryDataBase();
    MemoryInputStream stream(ovms.data(), ovms.size());
    fromOvms->ReadStream(stream, FileType::SerializedMemory);
    ExpectSameObjects(*db, *fromOvms);

    // An unsupported file type and a folder that does not exist must give different error codes.
    EXPECT_EQ(CodeOf([&] { SaveToFile(*db, String(folder.Path("x")), 3); }), ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { SaveToFile(*db, String(folder.Path("missing/x.kml")), FileType::Kml); }),
              ErrorCode::NotFound);
}

TEST(SaveToFile, SqliteStoreHoldsEverythingButArrays) {
    auto db = NewMemoryDataBase();
    Fill(*db);
    TScratchFolder folder;
    const std::string path = folder.Path("saved.sqlite");
    SaveToFile(*db, String(path), FileType::Sqlite);
    // sqlite3 prints each result on its own line: four objects, a bounds row for each of the four,
    // and the data set name.
    EXPECT_EQ(RunTool({"sqlite3", path, "SELECT count(*) FROM orvalis_object; SELECT count(*) FROM orvalis_bounds; "
                                        "SELECT global_attrib_value FROM orvalis_global "
                                        "WHERE global_attrib_name = 'data_set_name';"},
                      ""),
              "4\n4\nfiles\n");
    std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(path);
    ExpectSameObjects(*db, *store);

    // Arrays are left out, and the objects after them still go in; a database of whole
    // metres cannot be saved.
    CTestMapDataBase test;
    test.SetProjection(DegreeProjection(16));
    test.Add("a", MapObjectType::Point, {Point(1, 1)}, u"first");
    // The array is stored between a point and a line, so the line can reach the file only if the
    // save carries on past the skipped object.
    auto array = MakeBasicArrayMapObject(test.LayerNamed(String(u"a")), test.Projection(), 0, 0);
    array->AppendContour().AppendPoint(OutlinePoint(2, 2));
    test.Store(std::move(array));
    test.Add("a", MapObjectType::Line, {Point(3, 3), Point(4, 4)}, u"after");
    SaveAsSqlite(test, String(folder.Path("arrays.sqlite")));
    // Type 0 is the point and 1 the line. Two rows from three stored objects show that just the
    // array was left out.
    EXPECT_EQ(RunTool({"sqlite3", folder.Path("arrays.sqlite"), "SELECT object_type FROM orvalis_object ORDER BY id;"},
                      ""),
              "0\n1\n");
    // Changing the point format comes last because the same database had to be saved successfully
    // first.
    test.SetPointFormat(2);
    EXPECT_EQ(CodeOf([&] { SaveAsSqlite(test, String(folder.Path("metres.sqlite"))); }), ErrorCode::Unimplemented);
}
