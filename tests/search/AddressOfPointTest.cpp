// The address of a point or object: which nearby object describes a point, the regional
// fields from postcodes and places, the attribute-only address and the search bounds.
// Outside references: cs2cs for the fixture's degrees, Planimeter for polygon areas,
// geod for great-circle distances and iso-codes for country names.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "ResultCode.h"
#include "SearchTestMap.h"
#include "base/Result.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataBase.h"
#include "search/AddressBuilder.h"
#include "search/AddressOfPoint.h"

using namespace OrvalisCore;
using namespace OrvalisSearchTest;
using OrvalisCore::RoadTypes::ResidentialRoad;

namespace {

constexpr int32_t M = 32;  // map units per metre of the fixture's projection

constexpr FeatureType kBuilding = FeatureTypeFromLetters('b', 'u', 'i');
constexpr FeatureType kPark = FeatureTypeFromLetters('p', 'a', 'r');
constexpr FeatureType kVillage = FeatureTypeFromLetters('v', 'i', 'l');

// Geometry in metres from (X0, Y0).
Outline Box(double x0, double y0, double x1, double y1) {
    return Outline(Rect(X0 + int32_t(x0 * M), Y0 + int32_t(y0 * M), X0 + int32_t(x1 * M), Y0 + int32_t(y1 * M)));
}
Outline EastWest(double y, double x0 = -1000, double x1 = 1000) {
    return Line({{X0 + int32_t(x0 * M), Y0 + int32_t(y * M)}, {X0 + int32_t(x1 * M), Y0 + int32_t(y * M)}});
}
Outline PointAt(double x, double y) { return At(int32_t(x * M), int32_t(y * M)); }

void AddRoad(StreetMap& m, double y, const char* name) {
    m.Add(1, "road", EastWest(y), String(name), FeatureInfo(ResidentialRoad));
}

Address Describe(StreetMap& m, double x, double y, bool full = false) {
    return GetAddressOfPoint(m.Map(), X0 + x * M, Y0 + y * M, CoordinateType::MapUnits, nullptr, nullptr, full);
}

std::string U8(const MString& s) { return s.ToUtf8(); }

// The degrees of a point of the fixture's Web Mercator metres, as PROJ gives them.
PointFP DegreesByCs2cs(double xMetres, double yMetres) {
    const std::string out = OrvalisTest::RunTool({"cs2cs", "-f", "%.12f", "+proj=merc", "+a=6378137", "+b=6378137",
                                                  "+units=m", "+to", "+proj=longlat", "+datum=WGS84"},
                                                 std::to_string(xMetres) + " " + std::to_string(yMetres) + "\n");
    const auto lines = OrvalisTest::ParseNumberLines(out);
    return PointFP(lines.at(0).at(0), lines.at(0).at(1));
}

// The corners of a box of map units as (lon, lat) through the map's projection.
std::vector<PointFP> CornerDegrees(const CMap& map, const Outline& box) {
    std::vector<PointFP> corners;
    const ContourView c = box.Contour(0);
    for (size_t i = 0; i < c.PointCount(); ++i) {
        PointFP d;
        map.MapUnitsToDegrees(PointFP(c.Point(i).x, c.Point(i).y), d.x, d.y);
        corners.push_back(d);
    }
    return corners;
}

// The English name that iso-codes gives a two-letter code.
std::string IsoCountryName(const std::string& code) {
    std::ifstream in("/usr/share/iso-codes/json/iso_3166-1.json");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = json.find("\"alpha_2\": \"" + code + "\"");
    if (at == std::string::npos) return {};
    const size_t end = json.find('}', at);
    const size_t name = json.find("\"name\": \"", at);
    if (name == std::string::npos || name > end) return {};
    const size_t start = name + 9;
    return json.substr(start, json.find('"', start) - start);
}

}  // namespace

TEST(AddressOfPoint, NamedRoadAndTheBoundsOfTheFirstFind) {
    // The point is given in degrees, as PROJ converts the fixture's origin.
    const PointFP origin = DegreesByCs2cs(X0 / double(M), Y0 / double(M));
    struct Case {
        double roadY;      // the named road's distance north of the point
        double buildingY;  // a numbered point building's distance north (0: none)
        const char* street;
        const char* building;
    } cases[] = {
        {0, 120, "High Street", ""},  // a building beyond 100 m is not the address
        {0, 90, "High Street", "5"},  // within 100 m it is, on the road nearest to it
        {240, 0, "High Street", ""},  // roads within 250 m give the street
        {260, 0, "", ""},             // farther ones are not searched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roadY << " " << c.buildingY);
        StreetMap m;
        AddRoad(m, c.roadY, "High Street");
        if (c.buildingY) m.Add(0, "building", PointAt(0, c.buildingY), Attributes("", {"addr:housenumber=5"}),
                               FeatureInfo(kBuilding));
        EXPECT_EQ(MapUnitsPerMeter(m.Map()), M);
        const Address a =
            GetAddressOfPoint(m.Map(), origin.x, origin.y, CoordinateType::Degrees, nullptr, nullptr, false);
        EXPECT_EQ(U8(a.Street), c.street);
        EXPECT_EQ(U8(a.Building), c.building);
        EXPECT_TRUE(a.Locality.IsEmpty());
    }
}

TEST(AddressOfPoint, ABuildingNeedsToBeNearerThanTheSecondRoad) {
    // Roads 20 m and 40 m south of the point: a numbered building east of the point is its
    // address when it is not farther than the second road, whatever order the roads come in.
    struct Case {
        double buildingX;
        bool reversed;  // the roads added in the other order
        const char* building;
    } cases[] = {{30, false, "5"}, {40, true, "5"}, {50, false, ""}, {50, true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buildingX << " " << c.reversed);
        StreetMap m;
        AddRoad(m, c.reversed ? -40 : -20, c.reversed ? "Low Road" : "High Street");
        AddRoad(m, c.reversed ? -20 : -40, c.reversed ? "High Street" : "Low Road");
        m.Add(0, "building", PointAt(c.buildingX, 0), Attributes("", {"addr:housenumber=5"}), FeatureInfo(kBuilding));
        const Address a = Describe(m, 0, 0);
        EXPECT_EQ(U8(a.Building), c.building);
        EXPECT_EQ(U8(a.Street), "High Street");
    }
}

TEST(AddressOfPoint, UnnamedRoadNearANamedOne) {
    StreetMap m;
    m.Add(1, "road", EastWest(-30), String(""), FeatureInfo(ResidentialRoad));
    AddRoad(m, 80, "Oak Avenue");
    EXPECT_EQ(U8(Describe(m, 0, 0).Street), "[unnamed residential road] near Oak Avenue");
}

TEST(AddressOfPoint, AddressPointInsideABuilding) {
    StreetMap m;
    m.Add(2, "building", Box(-15, -15, 15, 15), String(""), FeatureInfo(kBuilding));
    m.Add(0, "address", PointAt(3, 4),
          Attributes("", {"addr:housenumber=12", "addr:street=Elm Road", "addr:postcode=AB1 2CD"}));
    AddRoad(m, -40, "High Street");
    const Address a = Describe(m, 0, 0);
    EXPECT_EQ(U8(a.Building), "12");
    EXPECT_EQ(U8(a.Street), "Elm Road");  // the address point's postcode became the address's
    EXPECT_EQ(U8(a.PostCode), "AB1 2CD");

    // An address point and a point building within 20 m of each other are partners: the
    // building's number wins, though the address point is nearer to the point.
    m.Add(0, "building", PointAt(-5, -8), Attributes("", {"addr:housenumber=14"}), FeatureInfo(kBuilding));
    m.Add(0, "address", PointAt(-2, -2), Attributes("", {"addr:housenumber=99", "addr:street=Elm Road"}));
    const Address b = Describe(m, 0, 0);
    EXPECT_EQ(U8(b.Building), "14");
    EXPECT_EQ(U8(b.Street), "Elm Road");
}

TEST(AddressOfPoint, BuildingOnAnotherStreet) {
    // The point lies 20 m south of a building on Mill Lane; High Street, 30 m south of the
    // point, is the nearest named road, but Back Lane runs 5 m north of the building.
    StreetMap m;
    m.Add(2, "building", Box(-10, 20, 10, 40), Attributes("", {"addr:housenumber=7", "addr:street=Mill Lane"}),
          FeatureInfo(kBuilding));
    AddRoad(m, -30, "High Street");
    AddRoad(m, 45, "Back Lane");
    struct Case {
        double y;
        const char* building;
        const char* street;
    } cases[] = {{0, "", "High Street"}, {30, "7", "Mill Lane"}};
    for (const Case& c : cases) {
        const Address a = Describe(m, 0, c.y);
        EXPECT_EQ(U8(a.Building), c.building) << c.y;
        EXPECT_EQ(U8(a.Street), c.street) << c.y;
    }
}

TEST(AddressOfPoint, LargeAreasDoNotDescribeAPointAgainstPlanimeter) {
    // Parks around the point just below and just above 100,000 square metres; a named road
    // 60 m away. A small park describes the point; a large one gives way to the road.
    struct Case {
        double half;  // half side in projected metres
        bool large;
        const char* feature;
    } cases[] = {{208, false, "Green"}, {210.5, true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        StreetMap m;
        const Outline park = Box(-c.half, -c.half, c.half, c.half);
        m.Add(2, "land", park, String("Green"), FeatureInfo(kPark));
        AddRoad(m, -60, "High Street");

        std::string input;
        for (const PointFP& p : CornerDegrees(m.Map(), park)) input += fmt::format("{:.12f} {:.12f}\n", p.y, p.x);
        const auto out = OrvalisTest::ParseNumberLines(OrvalisTest::RunTool({"Planimeter"}, input));
        const double area = std::fabs(out.at(0).at(2));
        EXPECT_EQ(area > 100000, c.large) << area;
        EXPECT_GT(std::fabs(area - 100000), 500);  // clear of the threshold

        const Address a = Describe(m, 0, 0, true);
        EXPECT_EQ(U8(a.Feature), c.feature);
        EXPECT_EQ(U8(a.Street), "High Street");
    }
}

TEST(AddressOfPoint, RegionsFromPostcodesAndPlaces) {
    struct Case {
        const char* country;
        double villageY;  // a village point's distance north; counted 250 m nearer
        const char* locality;
        const char* subLocality;
        const char* subAdminArea;
    } cases[] = {
        // The postcode's place replaces the village, which becomes the sub-locality...
        {"DE", 3100, "Neustadt", "Altdorf", "Nord County"},
        // ...but not in Great Britain, where " County" is dropped from the county.
        {"GB", 3100, "Altdorf", "", "Kent County"},
        {"DE", 3300, "Neustadt", "", "Nord County"},  // 3050 m counted: too far
        // Without a village the postcode's own place name fills the locality, in Britain too.
        {"GB", 3300, "Neustadt", "", "Kent County"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.country << " " << c.villageY);
        const bool gb = std::string(c.country) == "GB";
        StreetMap m;
        const std::string county = gb ? "_a2=Kent County" : "_a2=Nord County";
        const std::string country = std::string("_c=") + c.country;
        m.Add(0, "postcode", PointAt(200, 0),
              Attributes("", {"pco=12345", country.c_str(), "_p=Neustadt", "_a1=Land", county.c_str()}));
        m.Add(0, "place", PointAt(0, c.villageY), String("Altdorf"), FeatureInfo(kVillage));
        const Address a = Describe(m, 0, 0, true);
        EXPECT_EQ(U8(a.Locality), c.locality);
        EXPECT_EQ(U8(a.SubLocality), c.subLocality);
        EXPECT_EQ(U8(a.SubAdminArea), gb ? "Kent" : c.subAdminArea);
        EXPECT_EQ(U8(a.AdminArea), "Land");
        EXPECT_EQ(U8(a.PostCode), "12345");
        EXPECT_EQ(U8(a.Country), gb ? "Great Britain" : IsoCountryName("DE"));
    }
    EXPECT_EQ(IsoCountryName("DE"), "Germany");
}

TEST(AddressOfPoint, PostcodeSquaresEndAt512000Units) {
    for (auto [dx, found] : {std::pair{500000, true}, {530000, false}}) {
        StreetMap m;
        m.Add(0, "postcode", At(dx, 0), Attributes("", {"pco=99999"}));
        EXPECT_EQ(Describe(m, 0, 0, true).PostCode.IsEmpty(), !found) << dx;
    }
    // Squares at the edge of the coordinate range search what exists of them.
    StreetMap m;
    AddRoad(m, 0, "High Street");
    EXPECT_NO_THROW(GetAddressOfPoint(m.Map(), 2147483000.0, -2147483000.0, CoordinateType::MapUnits, nullptr,
                                      nullptr, true));
    EXPECT_EQ(OrvalisTest::CodeOf([&] {
                  GetAddressOfPoint(m.Map(), 3e9, 0, CoordinateType::MapUnits, nullptr, nullptr, false);
              }),
              ErrorCode::InvalidArgument);
}

TEST(AddressBuilder, PostcodesListingSeveralAreNeverUsed) {
    StreetMap m;
    struct Case {
        const char* postcode;
        const char* result;
    } cases[] = {{"AB1 2CD", "AB1 2CD"}, {"AB1,AB2", ""}, {"AB1;AB2", ""}, {"A;B,C", ""}};
    for (const Case& c : cases) {
        Address address;
        TAddressBuilder builder(m.Map(), nullptr, address, nullptr);
        TGeoCodeItem item;
        item.kind = 3;
        item.postcode = String(c.postcode);
        builder.AddItem(item, 0, false);
        EXPECT_EQ(U8(address.PostCode), c.result) << c.postcode;
    }
    // A postcode of a smaller kind, or of the same kind but nearer, replaces the current one.
    Address address;
    TAddressBuilder builder(m.Map(), nullptr, address, nullptr);
    const auto offer = [&](int32_t kind, const char* postcode, double d) {
        TGeoCodeItem item;
        item.kind = kind;
        item.postcode = String(postcode);
        builder.AddItem(item, d, false);
        return U8(address.PostCode);
    };
    EXPECT_EQ(offer(27, "P1", 100), "P1");
    EXPECT_EQ(offer(27, "P2", 200), "P1");
    EXPECT_EQ(offer(27, "P3", 50), "P3");
    EXPECT_EQ(offer(3, "P4", 500), "P4");
    EXPECT_EQ(offer(27, "P5", 0), "P4");
}

TEST(AddressFromAttributes, SpecificEnoughNeedsARegion) {
    StreetMap m;
    struct Case {
        FeatureType type;
        std::vector<const char*> attributes;
        bool specific;
    } cases[] = {
        {ResidentialRoad, {"addr:street=Mill Lane", "addr:city=Ely"}, false},
        {ResidentialRoad, {"addr:street=Mill Lane", "addr:city=Ely", "_c=GB"}, true},
        {ResidentialRoad, {"addr:city=Ely", "_c=GB"}, false},  // a road needs a street
        {kVillage, {"addr:city=Ely", "_a1=Cambridgeshire"}, true},
        {kVillage, {"_a1=Cambridgeshire"}, false},  // a place needs a locality
        {FeatureTypeFromLetters('c', 'r', 'y'), {"_c=DE"}, true},
        {FeatureTypeFromLetters('c', 'r', 'y'), {}, false},
    };
    for (const Case& c : cases) {
        CBasicMapObject object(std::make_shared<String>("road"), MapObjectType::Line);
        object.AppendContour().AppendContour(EastWest(0).Contour(0));
        String attributes;
        for (const char* a : c.attributes) {
            attributes.Append(uint16_t(0));
            attributes.Append(std::string_view(a));
        }
        object.SetStringAttributes(attributes);
        object.SetFeatureInfo(FeatureInfo(c.type));
        bool specific = !c.specific;
        const Address a = GetAddressFromAttributes(m.Map(), object, nullptr, specific);
        EXPECT_EQ(specific, c.specific) << U8(a.ToKeyValueString());
    }
    CBasicMapObject road(std::make_shared<String>("road"), MapObjectType::Line);
    road.SetStringAttributes(Attributes("", {"addr:street=Mill Lane", "addr:city=Ely", "_c=GB"}));
    road.SetFeatureInfo(FeatureInfo(ResidentialRoad));
    bool specific = false;
    const Address a = GetAddressFromAttributes(m.Map(), road, nullptr, specific);
    EXPECT_EQ(U8(a.ToKeyValueString()), "street=Mill Lane, locality=Ely, country=Great Britain");
}

TEST(AddressOfObject, RoadsAreLookedForOnlyAroundSmallObjects) {
    // Parks whose bounds' corners lie just under and just over 1000 m apart on the sphere
    // of radius 6378137 m, a named road 30 m south of each.
    struct Case {
        double half;  // half side in projected metres
        const char* street;
    } cases[] = {{462, "Park Road"}, {474, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        StreetMap m;
        const Outline box = Box(-c.half, -c.half, c.half, c.half);
        m.Add(2, "land", box, String("Green"), FeatureInfo(kPark));
        AddRoad(m, -c.half - 30, "Park Road");

        const std::vector<PointFP> corners = CornerDegrees(m.Map(), box);
        const Rect b = box.Bounds();
        PointFP sw, ne;
        m.Map().MapUnitsToDegrees(PointFP(b.minX, b.minY), sw.x, sw.y);
        m.Map().MapUnitsToDegrees(PointFP(b.maxX, b.maxY), ne.x, ne.y);
        const auto out = OrvalisTest::ParseNumberLines(
            OrvalisTest::RunTool({"geod", "+a=6378137", "+b=6378137", "-I", "-f", "%.12f"},
                                 fmt::format("{:.12f} {:.12f} {:.12f} {:.12f}\n", sw.y, sw.x, ne.y, ne.x)));
        const double metres = out.at(0).at(2);
        EXPECT_EQ(metres <= 1000, *c.street != 0) << metres;
        EXPECT_GT(std::fabs(metres - 1000), 5);

        auto park = std::make_unique<CBasicMapObject>(std::make_shared<String>("land"), MapObjectType::Polygon,
                                                      m.db->Projection());
        Outline copy = box;
        park->TakeContours(std::move(copy));
        park->SetLabel(String("Green"));
        park->SetFeatureInfo(FeatureInfo(kPark));
        const Address a = GetAddressOfObject(m.Map(), *park, nullptr);
        EXPECT_EQ(U8(a.Street), c.street);
        EXPECT_EQ(U8(a.Feature), "Green");
    }
}

TEST(AddressOfObject, NearbyAddressPointsRoadsAndPlacesInsideTheCounty) {
    // A café with an address point 8 m away and a named road 30 m away, in a county whose
    // border runs 600 m west of it: a village outside the county, though nearer, is not its
    // locality.
    StreetMap m;
    m.Add(2, "boundary", Box(-600, -5000, 5000, 5000), String("Kent"),
          FeatureInfo(FeatureTypeFromLetters('b', 'o', 'u'), 6));
    m.Add(0, "address", PointAt(8, 0), Attributes("", {"addr:housenumber=4", "addr:street=Elm Road"}));
    AddRoad(m, -30, "High Street");
    m.Add(0, "place", PointAt(-1000, 0), String("Outside"), FeatureInfo(kVillage));
    m.Add(0, "place", PointAt(1500, 0), String("Inside"), FeatureInfo(kVillage));

    auto cafe = std::make_unique<CBasicMapObject>(Point(X0, Y0), std::make_shared<String>("amenity"),
                                                  m.db->Projection(), 0, 0);
    cafe->SetLabel(String("Cafe Blue"));
    cafe->SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('c', 'a', 'f')));
    const Address a = GetAddressOfObject(m.Map(), *cafe, nullptr);
    EXPECT_EQ(U8(a.Building), "Cafe Blue");
    EXPECT_EQ(U8(a.Street), "Elm Road");  // the address point's street wins over the road's name
    EXPECT_EQ(U8(a.Locality), "Inside");
    EXPECT_EQ(U8(a.SubAdminArea), "Kent");
}
