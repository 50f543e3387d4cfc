// The guide to reading KML (docs/kml.md) as a new user follows it: its code is the example
// program's (examples/draw-kml, which CI builds, runs and checks), its style sheet the
// sample's own, and the sample's placemarks become the objects and layers its table lists,
// in the projection it gives and not in the ones it warns of.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GuidePages.h"
#include "ResultCode.h"
#include "base/FileInputStream.h"
#include "base/Utf.h"
#include "formats/kml/KmlReader.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

const std::string kSource = ORVALIS_SOURCE_DIR;
// The definition that the engine knows as Web Mercator, which the guide gives.
const std::string kWebMercator = Utf16ToUtf8(kWebMercatorDefinition);

// The sample KML file read into the database as the guide reads it.
void ReadSample(CMemoryMapDataBase& dataBase) {
    FileInputStream file(kSource + "/data/walk.kml", 65536, 4);
    LoadKml(dataBase, file);
}

std::unique_ptr<CMemoryMapDataBase> DataBaseIn(const std::string& projection) {
    TDataBaseCreateParam create;
    create.projection = String(projection.c_str());
    return std::make_unique<CMemoryMapDataBase>(create);
}

}  // namespace

TEST(KmlGuide, ItsCodeIsTheExamplesAndItsStyleSheetTheSamples) {
    const std::string page = ReadTextFile(kSource + "/docs/kml.md");
    const std::string program = ReadTextFile(kSource + "/examples/draw-kml/main.cpp");
    const std::vector<std::string> code = FencedBlocks(page, "cpp");
    EXPECT_EQ(code.size(), 2u);
    for (const std::string& block : code) EXPECT_TRUE(IsPieceOf(block, program)) << block;
    EXPECT_NE(page.find("create.projection = String(\"" + kWebMercator + "\");"), std::string::npos);
    const std::vector<std::string> sheets = FencedBlocks(page, "xml");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0], ReadTextFile(kSource + "/data/styles/walk.xml"));
}

TEST(KmlGuide, TheSamplesPlacemarksBecomeTheObjectsOfItsTable) {
    const std::unique_ptr<CMemoryMapDataBase> dataBase = DataBaseIn(kWebMercator);
    ReadSample(*dataBase);
    const struct {
        std::u16string attributes;  // the label, then each key=value after a zero unit
        std::u16string layer;
        MapObjectType type;
        size_t contours;
    } objects[] = {
        {std::u16string(u"Harbour steps\0desc=Start and finish", 35), u"viewpoint", MapObjectType::Point, 1},
        {u"Chapel Point", u"viewpoint", MapObjectType::Point, 1},  // no styleUrl: the layer before
        {std::u16string(u"Coast path\0length=2.4 km", 24), u"walk", MapObjectType::Line, 1},
        {u"Chapel Green", u"green", MapObjectType::Polygon, 2},   // with its hole
        {u"Cliff meadows", u"green", MapObjectType::Polygon, 1},  // the union of two Polygons
        {u"Car park", u"pushpin", MapObjectType::Point, 1},       // #m_ylw-pushpin
    };
    ASSERT_EQ(dataBase->ObjectCount(), std::size(objects));
    for (size_t i = 0; i < std::size(objects); ++i) {
        const std::unique_ptr<MapObject> object = dataBase->LoadObject(CMemoryMapDataBase::FirstNewId + i);
        ASSERT_NE(object, nullptr) << i;
        EXPECT_EQ(object->StringAttributes().View(), objects[i].attributes) << i;
        EXPECT_EQ(object->LayerNameText().View(), objects[i].layer) << i;
        EXPECT_EQ(object->Type(), objects[i].type) << i;
        EXPECT_EQ(object->ContourCount(), objects[i].contours) << i;
    }
    // Loading the file again adds nothing.
    ReadSample(*dataBase);
    EXPECT_EQ(dataBase->ObjectCount(), std::size(objects));
}

// Without a projection the file cannot be read; in a geographic one a map unit is 1/32
// degree, and the walk's eight points fall on three; an EPSG code is refused.
TEST(KmlGuide, TheProjectionItGivesAndTheOnesItWarnsOf) {
    CMemoryMapDataBase none;
    EXPECT_EQ(CodeOf([&] { ReadSample(none); }), ErrorCode::NoProjection);
    const auto walkPoints = [](const std::string& projection) {
        const std::unique_ptr<CMemoryMapDataBase> dataBase = DataBaseIn(projection);
        ReadSample(*dataBase);
        return dataBase->LoadObject(CMemoryMapDataBase::FirstNewId + 2)->Contour(0).PointCount();
    };
    EXPECT_EQ(walkPoints(kWebMercator), 8u);
    EXPECT_LE(walkPoints("+proj=longlat +datum=WGS84 +no_defs"), 3u);
    EXPECT_EQ(CodeOf([] { DataBaseIn("EPSG:3857"); }), ErrorCode::Unimplemented);
}
