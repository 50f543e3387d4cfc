/*
 * Builds whole OVM1 files in memory from constants: a small map to draw, a map of a town with
 * streets and addresses, and a set of seeds that vary version, position width, string format and
 * projection. Coordinates start as degrees or ground metres, are projected to 32nds of a metre and
 * become object records; the records go into tile trees or an address map, and a builder turns the
 * tables into bytes. Some seeds skip the projection step and give file units directly. The
 * functions share only constants, so each result is independent of the others.
 */
#include "Ovm1Samples.h"

#include <cmath>
#include <string>

#include "Ovm1AddressMap.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1Writer.h"

namespace OrvalisTest {

namespace {

using MapPoint = std::array<int32_t, 2>;
using Line = std::vector<MapPoint>;

// Spherical Web Mercator in 32nds of a metre.
MapPoint Mercator32(double longitude, double latitude) {
    // The latitude is halved on its way to radians, hence 360 where the longitude has 180. The
    // result grows without bound towards the poles. Longitude 180 gives about 641,200,000 units,
    // well within int32_t.
    const double radius = 6378137, pi = 3.14159265358979323846;
    double x = longitude * pi / 180 * radius * 32;
    double y = std::log(std::tan(pi / 4 + latitude * pi / 360)) * radius * 32;
    return {int32_t(std::lround(x)), int32_t(std::lround(y))};
}

// Each pair is longitude first, then latitude, the reverse of the usual spoken order.
Line Mercator32(const std::vector<std::array<double, 2>>& degrees) {
    Line line;
    for (const auto& p : degrees) line.push_back(Mercator32(p[0], p[1]));
    return line;
}

// Degrees in steps of 1/65536, the unit of the global info's extent in degrees: -4.20 becomes
// -275251.
int32_t Fixed16(double degrees) { return int32_t(std::lround(degrees * 65536)); }

// A small square building around a point.
Bytes Building(double longitude, double latitude) {
    // Half the side in degrees along both axes. Mercator stretches latitude by 1 / cos(latitude),
    // so near 50.34 degrees the stored shape is about 1.57 times as tall as it is wide. The
    // corners go round once without repeating the first.
    const double h = 0.0004;
    return Ovm1ContourRecord(Mercator32({{longitude - h, latitude - h},
                                         {longitude + h, latitude - h},
                                         {longitude + h, latitude + h},
                                         {longitude - h, latitude + h}}),
                             true);
}

std::vector<Ovm1Point> Points(const Line& line) {
    std::vector<Ovm1Point> points;
    for (const MapPoint& p : line) points.push_back({p[0], p[1]});
    return points;
}

// The feature words the file format packs: a route of a road type (route kind 3 in the
// low two bits, the type in bits 6-10, bit 12 for driving on the left, as the sample's
// header says), and a place of a three-letter feature type.
uint32_t RoadWord(uint32_t roadType) { return 1u << 12 | roadType << 6 | 3; }
// Five bits a letter, with a as 1, so only lower-case letters work. For "tow" the values 20, 15
// and 23 give 20 * 1024 + 15 * 32 + 23 = 20983, and the shift by 6 leaves the low bits zero. The
// array type admits only literals of three letters and their terminator.
uint32_t PlaceWord(const char (&letters)[4]) {
    const uint32_t type = uint32_t(letters[0] - 96) << 10 | uint32_t(letters[1] - 96) << 5 | uint32_t(letters[2] - 96);
    return type << 6;
}

// A named road of a type: its label, then the attributes given as key=value.
Bytes Road(const std::vector<std::array<double, 2>>& degrees, uint32_t roadType, const std::u16string& labelAndAttributes) {
    // The units are passed on as given, so the caller puts the label first and a zero unit before
    // each attribute. A road without attributes passes just its name.
    return Ovm1ObjectRecord(
        Ovm1Object::Line(Points(Mercator32(degrees))).WithFeature(RoadWord(roadType)).WithAttributes(labelAndAttributes));
}

Bytes Place(double longitude, double latitude, const char (&type)[4], const std::u16string& name) {
    const MapPoint p = Mercator32(longitude, latitude);
    return Ovm1ObjectRecord(Ovm1Object::Point(p[0], p[1]).WithFeature(PlaceWord(type)).WithLabel(name));
}

// The bound is the child's upper edge along the split axis, in file units; the lower edge is the
// bound of the child before it or the parent's own edge. The node is moved into the result.
Ovm1TileChild Child(int32_t bound, Ovm1TileNodePtr node) { return {bound, std::move(node), std::nullopt}; }

// Road types of the sample's roads.
constexpr uint32_t kSecondary = 6, kTertiary = 8, kUnclassified = 9, kResidential = 10, kTrack = 11;

}  // namespace

Bytes Ovm1SampleMap() {
    const double west = -4.20, south = 50.33, east = -4.10, north = 50.40;
    // Two corners are enough because x depends on longitude alone and y on latitude alone. The box
    // is 0.10 degrees wide and 0.07 high, yet after projection it is about 356,200 units wide and
    // 390,900 high, which makes y the longer side.
    MapPoint min = Mercator32(west, south), max = Mercator32(east, north);
    // The tiles split along y, the longer side; the middle is the first child's bound.
    int32_t middle = Mercator32(west, 50.365)[1];

    Ovm1Builder b({.major = 8, .minor = 1, .flags = Ovm1Header::kDrivingSideKnown | Ovm1Header::kDriveOnLeft});
    Ovm1GlobalInfo info;
    info.dataSetName = "Little Harbour (Orvalis sample map)";
    info.copyright = "made-up data, free to use";
    info.extent = {min[0], min[1], max[0], max[1]};
    info.pointFormat = 8;
    info.extentInDegrees = {{Fixed16(west), Fixed16(south), Fixed16(east), Fixed16(north)}};
    b.AddGlobalInfo(info);

    Bytes coast = Ovm1ContourRecord(Mercator32({{-4.185, 50.340},
                                                {-4.150, 50.334},
                                                {-4.115, 50.345},
                                                {-4.105, 50.370},
                                                {-4.120, 50.392},
                                                {-4.160, 50.397},
                                                {-4.192, 50.380},
                                                {-4.196, 50.355}}),
                                    true);
    // Every road and place has a name as its label; the main road has a reference number
    // too. The style sheet in data/styles draws them by type.
    using namespace std::string_literals;
    // The s suffix keeps the zero unit inside the literal; a plain pointer would end the string at
    // the label. The road runs from latitude 50.350 to 50.380 and so crosses the split at 50.365,
    // which is why the split tile holds it instead of a child. A road moved in the lists below
    // must likewise lie wholly on its child's side.
    Bytes mainRoad = Road({{-4.180, 50.350}, {-4.150, 50.362}, {-4.118, 50.380}}, kSecondary,
                          u"Harbour Road\0ref=B3247"s);
    // The order of the layers matters: the low-resolution table further down has its entries in
    // the same order, land, roads, buildings, places.
    Ovm1LayerTable layers;
    layers.layers = {
        {"land", Ovm1Leaf({coast}), std::nullopt, {}},
        {"roads",
         Ovm1Split({Child(middle, Ovm1Leaf({Road({{-4.150, 50.362}, {-4.140, 50.340}}, kTertiary, u"Quay Street"),
                                            Road({{-4.185, 50.345}, {-4.165, 50.340}, {-4.150, 50.337}},
                                                 kUnclassified, u"Cliff Lane")})),
                    Child(max[1], Ovm1Leaf({Road({{-4.160, 50.370}, {-4.170, 50.385}, {-4.150, 50.392}},
                                                 kResidential, u"Chapel Hill"),
                                            Road({{-4.130, 50.375}, {-4.125, 50.388}}, kTrack,
                                                 u"Lighthouse Track")}))},
                   {mainRoad}),
         std::nullopt,
         {{"name"}, {"ref"}}},
        {"buildings",
         Ovm1Split({Child(middle, Ovm1Leaf({Building(-4.142, 50.342), Building(-4.145, 50.344),
                                            Building(-4.138, 50.345)})),
                    Child(max[1], Ovm1Leaf({Building(-4.155, 50.367)}))}),
         std::nullopt,
         {}},
        {"places",
         Ovm1Leaf({Place(-4.145, 50.343, "tow", u"Little Harbour"), Place(-4.165, 50.383, "vil", u"Trewint"),
                   Place(-4.106, 50.371, "ham", u"Penhallow")}),
         std::nullopt,
         {{"name"}}},
    };
    b.AddLayerTable(layers);
    // The coordinates above were projected by Mercator32 already, so this type has to agree with
    // that formula.
    b.AddProjection(Ovm1Projection::Type(6));

    Ovm1LowResolutionTable low;
    low.fullResolution = {{200, 0}, {40, 2}, {5, 0}, {200, 0}};
    // Four of the coast's eight corners, so the coarse outline touches the detailed one at those
    // points.
    Bytes island = Ovm1ContourRecord(
        Mercator32({{-4.185, 50.340}, {-4.115, 50.345}, {-4.120, 50.392}, {-4.192, 50.380}}), true);
    // One entry for each layer, in layer order. The buildings have no tile here, the roads keep
    // only the main road and the places only the town.
    low.resolutions = {{40,
                        {{0, Ovm1Leaf({island}), std::nullopt},
                         {2, Ovm1Leaf({mainRoad}), std::nullopt},
                         {0, nullptr, std::nullopt},
                         {0, Ovm1Leaf({Place(-4.145, 50.343, "tow", u"Little Harbour")}), std::nullopt}}}};
    b.AddLowResolutionTable(low);
    return b.Build();
}

namespace {

// The routing sample's origin and its ground metres in degrees (on the sphere of Web
// Mercator, whose metres are 1 / cos(latitude) ground metres).
constexpr double kSampleWest = -5.06, kSampleSouth = 50.15, kPi = 3.14159265358979323846;
// About 111,319 m, the length of a degree on the equator of the sphere that Mercator32 uses.
constexpr double kMetresPerDegree = 6378137 * kPi / 180;
// About 0.6408, taken once at the southern origin for the whole sample. At 1300 m north the true
// cosine differs by only some 0.025%, so the streets stay close to square.
double SampleCosine() { return std::cos(kSampleSouth * kPi / 180); }
// Meridians draw together away from the equator, so an eastward distance needs the cosine: 1000 m
// is about 0.01402 degrees. The northward conversion below does without it, and 1000 m is about
// 0.00898 degrees.
double SampleLongitude(double x) { return kSampleWest + x / (kMetresPerDegree * SampleCosine()); }
double SampleLatitude(double y) { return kSampleSouth + y / kMetresPerDegree; }

}  // namespace

// Visible outside this source, so that callers can name a place in the same ground metres as the
// map and get the very units stored for it. 100 m come out as about 4994 units.
Ovm1Point Ovm1RoutingSamplePoint(double x, double y) {
    const MapPoint p = Mercator32(SampleLongitude(x), SampleLatitude(y));
    return {p[0], p[1]};
}

// The town and the postcode area are added before the streets, because each street is given their
// indexes. The forbidden turn in its turn needs the indexes of two streets.
Bytes Ovm1RoutingSampleMap() {
    const auto at = Ovm1RoutingSamplePoint;
    const auto line = [&](const std::vector<std::array<double, 2>>& metres) {
        std::vector<Ovm1Point> points;
        for (const auto& m : metres) points.push_back(at(m[0], m[1]));
        return points;
    };
    const auto square = [&](double x, double y, double half) {
        return line({{x - half, y - half}, {x - half, y + half}, {x + half, y + half}, {x + half, y - half}});
    };

    Ovm1AddressMap m({"place", "boundary", "postcode", "road", "building"});
    const auto land = m.AddLayer("land");
    Ovm1TestMap& file = m.File();
    file.header = {.major = 8, .minor = 1, .flags = Ovm1Header::kDrivingSideKnown | Ovm1Header::kDriveOnLeft};
    file.info.dataSetName = "Kellan Cove (Orvalis routing sample)";
    file.info.copyright = "made-up data, free to use";
    // The margins leave room around the land, which spans -300 to 1700 by -80 to 1200 m, and
    // around the postcode area, which reaches down to -200. An object placed outside these corners
    // needs a larger extent, here and in the degrees below.
    const Ovm1Point low = at(-400, -300), high = at(1800, 1300);
    file.info.extent = {low.x, low.y, high.x, high.y};
    file.info.extentInDegrees = {{Fixed16(SampleLongitude(-400)), Fixed16(SampleLatitude(-300)),
                                  Fixed16(SampleLongitude(1800)), Fixed16(SampleLatitude(1300))}};
    // A unit is 1/32 of a Mercator metre, which is about 0.02 m on the ground at this latitude.
    m.SetMetresPerMapUnit(SampleCosine() / 32);

    m.Add(land, Ovm1Object::Polygon(line({{-300, -20}, {-300, 1200}, {1700, 1200}, {1700, 200}, {1500, -30},
                                           {1100, -80}, {700, -40}, {300, -60}})));
    const size_t town = m.Add(Ovm1AddressMap::kPlaces, Ovm1Object::Point(at(600, 550).x, at(600, 550).y)
                                                           .WithLabel(u"Kellan Cove")
                                                           .WithFeature(Ovm1FeatureWord("tow")));
    // The postcode serves as label and as pco value. The zero unit between them is appended as a
    // single character, since a literal starting with zero would append nothing.
    const std::u16string postcode = u"KC1 4QT";
    m.Add(Ovm1AddressMap::kPostcodes, Ovm1Object::Point(at(600, 400).x, at(600, 400).y)
                                          .WithAttributes(postcode + u'\0' + u"pco=" + postcode)
                                          .WithFeature(Ovm1FeatureWord("pco")));
    // Covers -100 to 1300 by -200 to 1200 m, so all the buildings lie inside. Its index is kept
    // for the streets, unlike that of the postcode point above.
    const size_t area = m.Add(Ovm1AddressMap::kPostcodes, Ovm1Object::Polygon(square(600, 500, 700))
                                                              .WithAttributes(postcode + u'\0' + u"pco=" + postcode)
                                                              .WithFeature(Ovm1FeatureWord("pco")));

    // Road words with the bit of driving on the left, as the header says; bit 11 one-way.
    constexpr uint32_t kSecondary = 6, kTertiary = 8, kUnclassified = 9, kResidential = 10, kTrack = 11,
                       kCycleway = 17, kFootway = 19, kSteps = 21, kLeft = 1u << 12, kOneWay = 1u << 11;
    // Returns the street's index. The left-hand bit goes into each word here so that it cannot
    // differ from the header's flag; extra adds further bits, such as one-way.
    const auto street = [&](const std::u16string& name, uint32_t type, const std::vector<std::array<double, 2>>& metres,
                            uint32_t extra = 0) {
        return m.Street(Ovm1Object::Line(line(metres)).WithLabel(name).WithFeature(Ovm1RoadWord(type) | kLeft | extra),
                        town, int64_t(area));
    };
    // Where two streets meet, both list the meeting point with the same metres, so both get
    // identical units after rounding. Harbour Road has a point at x = 600 for Quay Steps, for
    // instance. A moved street must keep such points in both lists.
    const size_t harbourRoad = street(u"Harbour Road", kSecondary, {{0, 100}, {400, 100}, {600, 100}, {800, 100}, {1200, 100}});
    street(u"Fore Street", kTertiary, {{0, 400}, {400, 400}, {600, 400}, {800, 400}, {1200, 400}});
    street(u"Church Road", kUnclassified, {{0, 700}, {400, 700}, {600, 700}, {800, 700}, {1200, 700}});
    street(u"Station Road", kResidential, {{0, 100}, {0, 400}, {0, 700}});
    street(u"Chapel Street", kResidential, {{400, 100}, {400, 400}, {400, 700}});
    const size_t millLane = street(u"Mill Lane", kResidential, {{800, 100}, {800, 400}, {800, 700}});
    street(u"Market Street", kResidential, {{1200, 100}, {1200, 400}, {1200, 700}}, kOneWay);
    street(u"Church Path", kFootway, {{600, 400}, {600, 700}});
    street(u"Quay Steps", kSteps, {{600, 100}, {600, 30}});
    street(u"Old Railway", kCycleway, {{1200, 700}, {1450, 950}, {1600, 1100}});
    street(u"Lighthouse Track", kTrack, {{0, 700}, {-200, 1000}});
    // The two roads share just the point (800, 100), which leaves one junction for the ban.
    m.ForbidTurn(harbourRoad, millLane);

    // Buildings: squares of 14 m whose attributes name their number and street.
    const auto building = [&](double x, double y, int number, const std::u16string& streetName) {
        // Digits come out lowest first and are put in front: 11 gives "1", then "11". A number of
        // 0 would give an empty text, but the rows below start at 1 or 2.
        const std::u16string digits(u"0123456789");
        std::u16string text;
        for (int n = number; n > 0; n /= 10) text.insert(text.begin(), digits[size_t(n % 10)]);
        // The leading zero unit leaves the label empty. The parentheses matter: without them, the
        // zero would be added to the literal's pointer as an offset and vanish from the text.
        m.Add(Ovm1AddressMap::kBuildings,
              Ovm1Object::Polygon(square(x, y, 7))
                  .WithAttributes(u'\0' + (u"addr:housenumber=" + text) + u'\0' + u"addr:street=" + streetName +
                                  u'\0' + u"addr:postcode=" + postcode)
                  .WithFeature(Ovm1FeatureWord("bui")));
    };
    // Each row stands 20 m from its street's line, so with a half side of 7 m the near walls are
    // 13 m away. The names repeat the street labels above and must change with them. The fourth
    // house on Harbour Road, at x = 500, gets 1 + 2 * 3 = 7.
    const struct {
        const char16_t* street;
        double y;
        int first;  // numbers rise by 2 along x
        std::vector<double> x;
    } rows[] = {{u"Harbour Road", 120, 1, {100, 200, 300, 500, 600, 700}},
                {u"Fore Street", 420, 2, {100, 200, 300}},
                {u"Church Road", 680, 1, {850, 900, 1000, 1050, 1100}}};
    for (const auto& row : rows)
        for (size_t i = 0; i < row.x.size(); ++i) building(row.x[i], row.y, row.first + 2 * int(i), row.street);
    return m.Build(true, true);
}

// Pairs of file name and content. Each block has its own builder, so a table or setting in one
// seed never reaches the next.
std::vector<std::pair<std::string, Bytes>> Ovm1SeedFiles() {
    std::vector<std::pair<std::string, Bytes>> files;
    files.emplace_back("sample.ovm1", Ovm1SampleMap());

    // Version 2, UTF-16 strings, the national grid in whole metres.
    {
        Ovm1Builder b({.major = 2, .minor = 0});
        Ovm1GlobalInfo info;
        info.stringFormat = 0;
        // The text is given in UTF-8 bytes although the file holds UTF-16: the three escaped bytes
        // are one character and one UTF-16 unit, so the two lengths differ. The space after the
        // last escape also ends it, as a hex escape takes in all hex digits that follow.
        info.dataSetName = "Grid \xE2\x80\x93 test";
        info.copyright = "\xC2\xA9 nobody";
        info.builderVersion = 99;
        // Plain metres without the factor 32 of the other metric seeds; the unit byte set on the
        // projection below belongs to this choice.
        info.extent = {400000, 100000, 410000, 110000};
        info.pointFormat = 2;
        b.AddGlobalInfo(info);
        Ovm1LayerTable layers;
        layers.layers = {{"roads", Ovm1Leaf({Ovm1ContourRecord({{401000, 101000}, {409000, 108000}}, false)}),
                          std::nullopt, {{"name"}}}};
        b.AddLayerTable(layers);
        Ovm1Projection p = Ovm1Projection::Type(8);
        p.unitByte = 0;
        b.AddProjection(p);
        files.emplace_back("v2-utf16-national-grid.ovm1", b.Build());
    }
    // Version 3.5, Universal Transverse Mercator zone 30 north.
    {
        Ovm1Builder b({.major = 3, .minor = 5});
        Ovm1GlobalInfo info;
        info.dataSetName = "utm";
        info.builderVersion = 305;
        info.builderBuild = 12;
        // Easting 500000 is the central meridian of a zone, so the western edge lies on it.
        info.extent = {500000 * 32, 5500000 * 32, 520000 * 32, 5520000 * 32};
        b.AddGlobalInfo(info);
        Ovm1Projection p = Ovm1Projection::Type(5);
        p.utmZone = 30;
        b.AddProjection(p);
        files.emplace_back("v3-utm.ovm1", b.Build());
    }
    // Version 4.1: no extent in degrees; Web Mercator.
    {
        Ovm1Builder b({.major = 4, .minor = 1});
        Ovm1GlobalInfo info;
        info.dataSetName = "mercator";
        info.extent = {-1000000 * 32, -500000 * 32, 1000000 * 32, 500000 * 32};
        b.AddGlobalInfo(info);
        b.AddProjection(Ovm1Projection::Type(6));
        // Two ways for a layer to be empty: no root at all, and a leaf whose count is 0.
        Ovm1LayerTable layers;
        // The first layer has no root: its data is measured from the table start.
        layers.layers = {{"a", nullptr, std::nullopt, {}}, {"b", Ovm1LeafWithCount(0), std::nullopt, {}}};
        b.AddLayerTable(layers);
        files.emplace_back("v4-1-mercator.ovm1", b.Build());
    }
    // Version 5.1 with 5-byte positions and UTF-16 strings; the file ends with a node
    // header, so that every byte of it is read by the layer report.
    {
        Ovm1Builder b({.major = 5, .minor = 1, .positionWidth = 5});
        Ovm1GlobalInfo info;
        info.stringFormat = 0;
        info.dataSetName = "width five";
        info.copyright = "\xE2\x82\xAC";
        info.builderVersion = 1203;
        info.builderBuild = 7;
        info.extent = {-3200, -3200, 3200, 3200};
        info.extentInDegrees = {{-1, -1, 1, 1}};
        b.AddGlobalInfo(info);
        b.AddProjection(Ovm1Projection::Type(6));
        // The leaves of x have counts 2 and 3, that of y has 1 and the low-resolution one 4, so a
        // count tells which tile it was read from. The bounds 0 and 3200 cut x's extent into two
        // halves.
        Ovm1LayerTable layers;
        layers.layers = {
            {"x", Ovm1Split({Child(0, Ovm1LeafWithCount(2)), Child(3200, Ovm1LeafWithCount(3))}), std::nullopt,
             {{"k"}}},
            {"y", Ovm1LeafWithCount(1), std::nullopt, {}},
        };
        b.AddLayerTable(layers);
        // Both levels list both layers. At 100 only x has a tile and at 1000 only y, whose count
        // of 0 means that no records follow the last node header.
        Ovm1LowResolutionTable low;
        low.fullResolution = {{10, 0}, {10, 1}};
        low.resolutions = {{100, {{0, Ovm1LeafWithCount(4), std::nullopt}, {0, nullptr, std::nullopt}}},
                           {1000, {{0, nullptr, std::nullopt}, {0, Ovm1LeafWithCount(0), std::nullopt}}}};
        b.AddLowResolutionTable(low);
        files.emplace_back("v5-width5.ovm1", b.Build());
    }
    // Version 6.0: Miller with a central meridian, a duplicated id, an entry at position
    // 0, an unknown id and palettes.
    {
        Ovm1Builder b({.major = 6, .minor = 0});
        b.AddEntry(0, 3);
        Ovm1GlobalInfo info;
        info.dataSetName = "miller";
        info.extent = {0, 0, 32000, 32000};
        // In 1/65536 degrees: west 1, south 0, east 2, north 0.5.
        info.extentInDegrees = {{0x10000, 0, 0x20000, 0x8000}};
        b.AddGlobalInfo(info);
        Ovm1Projection p = Ovm1Projection::Type(7);
        p.centralLongitude = 100000000;
        b.AddProjection(p);
        b.AddEntry(5, 0);
        // The return value is kept because the next call makes an entry with id 31 for this same
        // table, so the table has to be added first. One palette has two colours, the other none.
        size_t palettes = b.AddPaletteTable({{{0xFF0000FF, 0xFF00FF00}, {}}});
        b.AddEntryFor(31, palettes);
        files.emplace_back("v6-miller.ovm1", b.Build());
    }
    // Version 7.2 with gradients and a projection given as a PROJ string in UTF-16.
    {
        Ovm1Builder b({.major = 7, .minor = 2, .flags = Ovm1Header::kGradients});
        Ovm1GlobalInfo info;
        info.stringFormat = 0;
        info.dataSetName = "laea";
        // The south-western corner equals x_0 and y_0 of the projection string, which is its
        // centre at 10 degrees east and 52 north; the degrees below start with the same point, as
        // 10 * 65536 = 655360.
        info.extent = {4321000 * 32, 3210000 * 32, 4331000 * 32, 3220000 * 32};
        info.extentInDegrees = {{655360, 3407872, 661914, 3414426}};
        b.AddGlobalInfo(info);
        // The space that ends the first literal keeps the two joined parts separate words.
        b.AddProjection(
            Ovm1Projection::Proj("+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80 +units=m "
                                 "+no_defs"));
        files.emplace_back("v7-proj-string.ovm1", b.Build());
    }
    // Version 8.0 with 5-byte positions, every header flag, and Web Mercator given as a
    // PROJ string.
    {
        Ovm1Builder b({.major = 8,
                       .minor = 0,
                       .positionWidth = 5,
                       .flags = Ovm1Header::kDrivingSideKnown | Ovm1Header::kGradients | Ovm1Header::kDriveOnLeft});
        Ovm1GlobalInfo info;
        info.dataSetName = "web mercator";
        info.extent = {-32000, -32000, 32000, 32000};
        // 32000 units are 1000 m, or about 589 of these steps at the equator, so 590 encloses the
        // extent.
        info.extentInDegrees = {{-590, -590, 590, 590}};
        b.AddGlobalInfo(info);
        // Equal a and b describe a sphere, with the radius Mercator32 uses; that makes this
        // Mercator the web one.
        b.AddProjection(
            Ovm1Projection::Proj("+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs"));
        Ovm1LayerTable layers;
        layers.layers = {{"points", Ovm1Leaf({Ovm1PointRecord(0, 0), Ovm1PointRecord(100, -100)}), std::nullopt,
                          {}}};
        b.AddLayerTable(layers);
        files.emplace_back("v8-web-mercator-string.ovm1", b.Build());
    }
    return files;
}

}  // namespace OrvalisTest
