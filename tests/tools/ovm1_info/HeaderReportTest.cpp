// The header, table and layer report on files made by the test writer.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "ExternalTool.h"
#include "InspectorRun.h"
#include "Ovm1Samples.h"

using namespace OrvalisTest;

namespace {

// Starts with a line end because a successful report begins with an empty line. Sizes follow from
// the starting positions: table 1 runs from 146 to table 4 at 1000, which gives 854 bytes, and
// table 6 from 1040 to the end of the file at 1286, which gives 246. The layers work the same way
// inside table 1, the last one ending where the table ends: 1000 - 910 = 90.
const std::string kSampleReport = R"(
OVM1 version: 8.1
file size = 1286 bytes
data set name: Little Harbour (Orvalis sample map)
copyright: made-up data, free to use
projection: Web Mercator
proj.4 parameters: +proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs
point format: 32nds of metres
extent (map coords) (-14961340,208115948) : (-14605117,208506853)
extent (degrees) (-4.2,50.33) : (-4.10001,50.4)
driving side known (drive on left)

Tables:
table 0: global information (107 bytes starting at 39, 0.00Mb)
table 1: layer data (854 bytes starting at 146, 0.00Mb)
table 4: projection table (40 bytes starting at 1000, 0.00Mb)
table 6: low-resolution layer data (246 bytes starting at 1040, 0.00Mb)

Number of layers: 4
layer 0: land, 1 map object (92 bytes starting at 225, 0.00Mb)
layer 1: roads, 5 map objects (343 bytes starting at 317, 0.00Mb)
layer 2: buildings, 4 map objects (250 bytes starting at 660, 0.00Mb)
layer 3: places, 3 map objects (90 bytes starting at 910, 0.00Mb)
)";

// Kept apart from the main report because -V adds it and -v does not. Layers keep their
// full-resolution numbers, so with no buildings at this resolution the list goes from layer 1 to
// layer 3. The last layer ends with the table: 1286 - 1248 = 38 bytes.
const std::string kSampleLowResolutions = R"(
Number of lower resolutions: 1

Layers at a resolution of 40 meters per pixel:
40-res layer 0: land, 1 map object (60 bytes starting at 1109, 0.00Mb)
40-res layer 1: roads, 1 map object (79 bytes starting at 1169, 0.00Mb)
40-res layer 3: places, 1 map object (38 bytes starting at 1248, 0.00Mb)
)";

// An unknown name marks the test as failed and gives an empty file, so the caller goes on and
// fails its own comparison too, with the missing name already in the log.
Bytes Seed(const std::string& name) {
    for (auto& [n, bytes] : Ovm1SeedFiles())
        if (n == name) return bytes;
    ADD_FAILURE() << "no seed " << name;
    return {};
}

// The extent line of a file whose degrees come from its projection, from PROJ's cs2cs.
std::string DegreesFromProj(const std::string& definition, int mapUnitShift, const std::array<double, 4>& extent) {
    // Map coordinates are stored as whole numbers in units of 1/2^mapUnitShift metres. With a
    // shift of 5 the UTM file's 16000000 becomes 16000000 / 32 = 500000 m; with 0 the coordinates
    // are metres already.
    double scale = std::ldexp(1.0, mapUnitShift);
    char input[200];
    std::snprintf(input, sizeof input, "%.17g %.17g\n%.17g %.17g\n", extent[0] / scale, extent[1] / scale,
                  extent[2] / scale, extent[3] / scale);
    std::vector<std::string> argv{"cs2cs", "-f", "%.17g"};
    // Splits the definition at its spaces, since cs2cs wants each +parameter as an argument of its
    // own. j is the end of the current word, and the next word starts at j + 1.
    for (size_t i = 0, j; i < definition.size(); i = j + 1) {
        j = definition.find(' ', i);
        if (j == std::string::npos) j = definition.size();
        argv.push_back(definition.substr(i, j - i));
    }
    // The target has longitude first, so item 0 of each result line is the longitude, in the order
    // the report prints. TilesFromProj in the command line test gets latitude first because it
    // names EPSG:4326 instead.
    for (const char* a : {"+to", "+proj=latlong", "+datum=WGS84", "+ellps=WGS84"}) argv.push_back(a);
    auto lines = ParseNumberLines(RunTool(argv, input));
    char text[200];
    // %g gives the six significant digits that the report uses for degrees, and the line end
    // belongs to the result because it replaces the placeholder together with its own line end.
    std::snprintf(text, sizeof text, "extent (degrees) (%g,%g) : (%g,%g)\n", lines.at(0).at(0), lines.at(0).at(1),
                  lines.at(1).at(0), lines.at(1).at(1));
    return text;
}

// A version 8 file with the global information and the projection, and the given extra.
Ovm1Builder Minimal(const Ovm1Projection& projection, bool utf8 = true) {
    Ovm1Builder b;
    Ovm1GlobalInfo info;
    // 1 stores the file's strings as UTF-8 and 0 as UTF-16.
    info.stringFormat = utf8 ? 1 : 0;
    info.dataSetName = "m";
    info.extent = {0, 0, 32, 32};
    info.extentInDegrees = {{0, 0, 0x10000, 0x10000}};
    b.AddGlobalInfo(info);
    b.AddProjection(projection);
    return b;
}

// Gives the first line that begins with start, without its line end, or an empty string if there
// is none. The search includes the line end before it, so words in the middle of a line do not
// match. This also finds the first line of a report, as reports open with an empty line. For
// "\nprojection: x\n" at is 0, the next line end is at 14, and 14 - 0 - 1 = 13 characters are
// returned.
std::string Line(const std::string& text, const std::string& start) {
    size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

}  // namespace

TEST_F(InspectorTest, SampleMap) {
    // The sample files in the source tree must equal what the writer makes now, so a change to the
    // writer or the samples has to be committed with remade files. A file that cannot be opened
    // reads as empty and fails here with the same advice.
    std::ifstream file(std::string(ORVALIS_SOURCE_DIR) + "/data/sample.ovm1", std::ios::binary);
    Bytes committed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(committed, Ovm1SampleMap()) << "remake data/sample.ovm1 with ovm1_write_samples";
    std::ifstream routing(std::string(ORVALIS_SOURCE_DIR) + "/data/routing-sample.ovm1", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(routing), std::istreambuf_iterator<char>()), Ovm1RoutingSampleMap())
        << "remake data/routing-sample.ovm1 with ovm1_write_samples";

    // One map at three levels of detail: -V gives everything, -v leaves out the lower resolutions,
    // and no option stops after the tables.
    auto run = Inspect(Ovm1SampleMap(), {"-V"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, kSampleReport + kSampleLowResolutions);
    run = Inspect(Ovm1SampleMap(), {"-v"});
    EXPECT_EQ(run.output, kSampleReport);
    run = Inspect(Ovm1SampleMap(), {});
    // Cuts at the line end before "Number of layers", so the empty line that separates the two
    // sections goes as well.
    EXPECT_EQ(run.output, kSampleReport.substr(0, kSampleReport.find("\nNumber of layers")));
    // Without the header report there is no directory for the layer list.
    run = Inspect(Ovm1SampleMap(), {"-n", "-V"});
    // Leaving out the report is no failure: the status stays 0 although -V asks for layers that
    // cannot be listed.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
}

// Whole reports of files of each major version; the degrees of files before version 4.2
// come from the projection and are checked against PROJ.
TEST_F(InspectorTest, Versions) {
    // The reports are whole texts, so they also fix which lines a version lacks. A lone "@" stands
    // in the place of the degrees line where the degrees have to be calculated, and definition is
    // null where the file stores them.
    struct Case {
        const char* seed;
        const char* report;
        const char* definition;  // for degrees through the projection
        int mapUnitShift;
    } cases[] = {
        {"v2-utf16-national-grid.ovm1", R"(
OVM1 version: 2.0
file size = 209 bytes
data set name: Grid – test
copyright: © nobody
projection: Ordnance Survey of Great Britain
proj.4 parameters: +proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 +towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs
point format: metres
extent (map coords) (400000,100000) : (410000,110000)
@

Tables:
table 0: global information (69 bytes starting at 28, 0.00Mb)
table 1: layer data (76 bytes starting at 97, 0.00Mb)
table 4: projection table (36 bytes starting at 173, 0.00Mb)

Number of layers: 1
layer 0: roads, 1 map object (44 bytes starting at 129, 0.00Mb)
)",
         "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 "
         "+towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs",
         0},
        {"v3-utm.ovm1", R"(
OVM1 version: 3.5
file size = 95 bytes
data set name: utm
created by atlasgen built using Orvalis 3.5.12
copyright: 
projection: Universal Transverse Mercator (Ellipsoidal)
proj.4 parameters: +proj=utm +zone=30 +ellps=WGS84 +no_defs
point format: 32nds of metres
extent (map coords) (16000000,176000000) : (16640000,176640000)
@

Tables:
table 0: global information (34 bytes starting at 22, 0.00Mb)
table 4: projection table (39 bytes starting at 56, 0.00Mb)
)",
         "+proj=utm +zone=30 +ellps=WGS84 +no_defs", 5},
        {"v4-1-mercator.ovm1", R"(
OVM1 version: 4.1
file size = 129 bytes
data set name: mercator
copyright: 
projection: Web Mercator
proj.4 parameters: +proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs
point format: 32nds of metres
extent (map coords) (-32000000,-16000000) : (32000000,16000000)
@

Tables:
table 0: global information (39 bytes starting at 28, 0.00Mb)
table 1: layer data (22 bytes starting at 107, 0.00Mb)
table 4: projection table (40 bytes starting at 67, 0.00Mb)

Number of layers: 2
layer 0: a, 0 map objects (16 bytes starting at 107, 0.00Mb)
layer 1: b, 0 map objects (6 bytes starting at 123, 0.00Mb)
)",
         "+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs", 5},
        {"v5-width5.ovm1", R"(
OVM1 version: 5.1
file size = 291 bytes
data set name: width five
created by atlasgen built using Orvalis 12.3.7
copyright: €
projection: Web Mercator
proj.4 parameters: +proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs
point format: 32nds of metres
extent (map coords) (-3200,-3200) : (3200,3200)
extent (degrees) (-1.52588e-05,-1.52588e-05) : (1.52588e-05,1.52588e-05)
large file support enabled: file positions stored in 5 bytes

Tables:
table 0: global information (69 bytes starting at 39, 0.00Mb)
table 1: layer data (70 bytes starting at 148, 0.00Mb)
table 4: projection table (40 bytes starting at 108, 0.00Mb)
table 6: low-resolution layer data (73 bytes starting at 218, 0.00Mb)

Number of layers: 2
layer 0: x, 5 map objects (36 bytes starting at 176, 0.00Mb)
layer 1: y, 1 map object (6 bytes starting at 212, 0.00Mb)

Number of lower resolutions: 2

Layers at a resolution of 100 meters per pixel:
100-res layer 0: x, 4 map objects (6 bytes starting at 279, 0.00Mb)

Layers at a resolution of 1000 meters per pixel:
)",
         nullptr, 0},
        {"v6-miller.ovm1", R"(
OVM1 version: 6.0
file size = 160 bytes
data set name: miller
copyright: 
projection: Miller Cylindrical
proj.4 parameters: +proj=mill +lon_0=10 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs
point format: 32nds of metres
extent (map coords) (0,0) : (32000,32000)
extent (degrees) (1,0) : (2,0.5)

Tables:
table 0: global information (53 bytes starting at 47, 0.00Mb)
table 4: projection table (40 bytes starting at 100, 0.00Mb)
table 7: table of palettes for raster images (20 bytes starting at 140, 0.00Mb)
table 31: unknown table (20 bytes starting at 140, 0.00Mb)
)",
         nullptr, 0},
        {"v7-proj-string.ovm1", R"(
OVM1 version: 7.2
file size = 294 bytes
data set name: laea
copyright: 
projection: proj.4
proj.4 parameters: +proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80 +units=m +no_defs
point format: 32nds of metres
extent (map coords) (138272000,102720000) : (138592000,103040000)
extent (degrees) (10,52) : (10.1,52.1)
route data has gradients

Tables:
table 0: global information (55 bytes starting at 27, 0.00Mb)
table 4: projection table (212 bytes starting at 82, 0.00Mb)
)",
         nullptr, 0},
        {"v8-web-mercator-string.ovm1", R"(
OVM1 version: 8.0
file size = 248 bytes
data set name: web mercator
copyright: 
projection: Web Mercator
proj.4 parameters: +proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs
point format: 32nds of metres
extent (map coords) (-32000,-32000) : (32000,32000)
extent (degrees) (-0.00900269,-0.00900269) : (0.00900269,0.00900269)
driving side known (drive on left)
route data has gradients
large file support enabled: file positions stored in 5 bytes

Tables:
table 0: global information (59 bytes starting at 36, 0.00Mb)
table 1: layer data (47 bytes starting at 201, 0.00Mb)
table 4: projection table (106 bytes starting at 95, 0.00Mb)

Number of layers: 1
layer 0: points, 2 map objects (32 bytes starting at 216, 0.00Mb)
)",
         nullptr, 0},
    };
    for (const auto& c : cases) {
        std::string expected = c.report;
        // Fills in the "@" line for the files of versions 2.0, 3.5 and 4.1. A report with a
        // definition must contain "@", since replace throws when find has no match.
        if (c.definition) {
            std::string mapLine = Line(expected, "extent (map coords)");
            std::array<double, 4> extent;
            // The corners are read back from the expected text, not from the program's output, so
            // a wrong map extent in the output cannot also shift the expected degrees.
            std::sscanf(mapLine.c_str(), "extent (map coords) (%lf,%lf) : (%lf,%lf)", &extent[0], &extent[1],
                        &extent[2], &extent[3]);
            std::string degrees = DegreesFromProj(c.definition, c.mapUnitShift, extent);
            expected.replace(expected.find("@\n"), 2, degrees);
        }
        auto run = Inspect(Seed(c.seed), {"-V"});
        EXPECT_EQ(run.status, 0) << c.seed;
        EXPECT_EQ(run.output, expected) << c.seed;
    }
}

// Checks the name and the PROJ string printed for projections given by type number and for those
// given as a string. A string is recognised by exact comparison: merc is called Web Mercator, but
// the same text with one more space is plain "proj.4". Types 4 and 9 share a string under
// different names, and that string on its own is reported as Plate Carree.
TEST_F(InspectorTest, ProjectionTypes) {
    // A north value other than 0 means the northern hemisphere, as the case with 9 shows; 0 adds
    // +south to the string.
    auto Utm = [](uint8_t zone, uint8_t north, uint8_t ellipsoid) {
        Ovm1Projection p = Ovm1Projection::Type(5);
        p.utmZone = zone, p.utmNorth = north, p.utmEllipsoid = ellipsoid;
        return p;
    };
    // The longitude is stored in units of 1e-7 degrees: 150000000 appears as +lon_0=15 and
    // -25000000 as +lon_0=-2.5.
    auto Cylindrical = [](uint32_t type, int32_t longitude) {
        Ovm1Projection p = Ovm1Projection::Type(type);
        p.centralLongitude = longitude;
        return p;
    };
    // These strings serve as expected output for the type numbers and as input for the string
    // projections, which ties the two ways of naming a projection together.
    const std::string os =
        "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 "
        "+towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs";
    const std::string merc = "+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs";
    const std::string mill = "+proj=mill +lon_0=0 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";
    const std::string plate = "+proj=eqc +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";
    struct Case {
        Ovm1Projection projection;
        std::string name, parameters;
    } cases[] = {
        {Ovm1Projection::Type(4), "Cylindrical Equidistant", plate},
        {Utm(33, 0, 7), "Universal Transverse Mercator (Ellipsoidal)", "+proj=utm +zone=33 +south +ellps=WGS66 +no_defs"},
        {Utm(1, 9, 1), "Universal Transverse Mercator (Ellipsoidal)", "+proj=utm +zone=1 +ellps=WGS72 +no_defs"},
        {Cylindrical(6, 0), "Web Mercator", merc},
        {Cylindrical(6, 150000000), "Web Mercator",
         "+proj=merc +lon_0=15 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs"},
        {Cylindrical(7, -25000000), "Miller Cylindrical",
         "+proj=mill +lon_0=-2.5 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs"},
        {Ovm1Projection::Type(8), "Ordnance Survey of Great Britain", os},
        {Ovm1Projection::Type(9), "Plate Carree", plate},
        {Ovm1Projection::Proj(merc), "Web Mercator", merc},
        {Ovm1Projection::Proj(mill), "Miller Cylindrical", mill},
        {Ovm1Projection::Proj(os), "Ordnance Survey of Great Britain", os},
        {Ovm1Projection::Proj(plate), "Plate Carree", plate},
        {Ovm1Projection::Proj(merc + " "), "proj.4", merc + " "},
        {Ovm1Projection::Proj("+proj=robin +datum=WGS84"), "proj.4", "+proj=robin +datum=WGS84"},
    };
    for (const auto& c : cases) {
        // Runs each projection with the file's strings in UTF-8 and in UTF-16; the report must be
        // the same, including for projections that are themselves stored as a string.
        for (bool utf8 : {true, false}) {
            Ovm1Builder b = Minimal(c.projection, utf8);
            auto run = Inspect(b.Build(), {});
            EXPECT_EQ(run.status, 0) << c.parameters;
            EXPECT_EQ(Line(run.output, "projection: "), "projection: " + c.name) << c.parameters;
            EXPECT_EQ(Line(run.output, "proj.4 "), "proj.4 parameters: " + c.parameters);
        }
    }
}

// A projection the program cannot use ends with code 7 and prints none of the header lines, as the
// whole output is compared. Types 2 and 3 are named as obsolete and other unknown numbers as
// illegal, while a string or a UTM zone that fails gets the bare message. The type is printed as a
// signed number, so 0xFFFFFFFF appears as -1.
TEST_F(InspectorTest, ProjectionRefusals) {
    struct Case {
        Ovm1Projection projection;
        const char* output;
        int status;
    } cases[] = {
        {Ovm1Projection::Type(2),
         "projection = Universal Transverse Mercator (Spherical) - obsolete and not supported by ovm1_info\n"
         "unimplemented\n",
         7},
        {Ovm1Projection::Type(3),
         "projection = Transverse Mercator (Spherical) - obsolete and not supported by ovm1_info\nunimplemented\n", 7},
        {Ovm1Projection::Type(1), "illegal projection type 1\nunimplemented\n", 7},
        {Ovm1Projection::Type(11), "illegal projection type 11\nunimplemented\n", 7},
        {Ovm1Projection::Type(0xFFFFFFFF), "illegal projection type -1\nunimplemented\n", 7},
        {Ovm1Projection::Proj("+proj=nonsense"), "unimplemented\n", 7},
        {[] {
             Ovm1Projection p = Ovm1Projection::Type(5);
             // UTM zones run from 1 to 60, so 61 is the first one past the end.
             p.utmZone = 61;
             return p;
         }(),
         "unimplemented\n", 7},
    };
    for (const auto& c : cases) {
        auto run = Inspect(Minimal(c.projection).Build(), {});
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.status, c.status);
    }
}

// Tries the lines that depend on the flags, builder version, point format and position width. Flag
// 1 says that the driving side is known: with flags 6 it is missing, so no side is printed
// although other bits are set. Builder versions below 100 give no "created by" line; from there
// the number splits at the hundreds, so 65535 reads 655.35.0.
TEST_F(InspectorTest, HeaderLines) {
    struct Case {
        Ovm1Header header;
        uint16_t builderVersion;
        uint8_t pointFormat;
        std::vector<std::string> lines;  // expected
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {{.major = 8, .flags = 1}, 99, 0,
         {"point format: unknown", "driving side known (drive on right)"},
         {"created by", "gradients", "large file"}},
        {{.major = 7, .flags = 6}, 100, 9,
         {"created by atlasgen built using Orvalis 1.0.0", "point format: unimplemented value 9",
          "route data has gradients"},
         {"driving side"}},
        {{.major = 7, .flags = 0xFFFFFFFF}, 65535, 255,
         {"created by atlasgen built using Orvalis 655.35.0", "point format: unimplemented value 255",
          "driving side known (drive on left)", "route data has gradients"},
         {"large file"}},
        {{.major = 6, .positionWidth = 5}, 0, 1,
         {"point format: degrees", "large file support enabled: file positions stored in 5 bytes"},
         {"created by", "driving"}},
        {{.major = 5, .minor = 65535}, 1, 5, {"OVM1 version: 5.65535", "point format: Ordnance Survey"}, {"created"}},
    };
    for (const auto& c : cases) {
        Ovm1Builder b(c.header);
        Ovm1GlobalInfo info;
        info.builderVersion = c.builderVersion;
        info.pointFormat = c.pointFormat;
        // Stored degrees are needed in all these files, since their versions are 5 or later and
        // the report takes the degrees from the file there.
        info.extentInDegrees = {{-0x10000, 0, 0, 0x10000}};
        b.AddGlobalInfo(info);
        b.AddProjection(Ovm1Projection::Type(6));
        auto run = Inspect(b.Build(), {});
        EXPECT_EQ(run.status, 0) << run.output;
        // Expected texts must be whole lines, hence the line ends on both sides. Absent texts are
        // fragments and may not occur anywhere in the output.
        for (const auto& line : c.lines) EXPECT_NE(run.output.find("\n" + line + "\n"), std::string::npos) << line;
        for (const auto& text : c.absent) EXPECT_EQ(run.output.find(text), std::string::npos) << text;
    }
}

// Sizes come from the positions in ascending order, the last table ending at the end of
// the file; a later entry of an id replaces an earlier one, entries at position 0 are
// absent, ids above 19 are unknown.
TEST_F(InspectorTest, TableList) {
    Ovm1Builder b;
    // Both entries are replaced further down: table 4 by the real projection, and table 19 by an
    // entry at position 0, which removes it from the list.
    b.AddEntry(19, 5);
    b.AddEntry(4, 12);
    // Ten bytes short of 1.5 * 1048576 = 1572864, so the size rounds to 1.50Mb.
    size_t big = b.AddBlock(Bytes(1572864 - 10, 0));
    Ovm1GlobalInfo info;
    info.extentInDegrees = {{0, 0, 1, 1}};
    b.AddGlobalInfo(info, 0);
    b.AddProjection(Ovm1Projection::Type(6));
    size_t small = b.AddBlock(Bytes(12345, 0));
    b.AddEntryFor(9, big);
    // Tables 65535 and 20 share one block and are entered in falling order. The list must still be
    // sorted by id, and both must get the full 12,345 bytes rather than a size of zero for one of
    // them.
    b.AddEntryFor(65535, small);
    b.AddEntryFor(20, small);
    b.AddEntry(19, 0);
    b.AddEntry(2, 0);
    auto run = Inspect(b.Build(), {});
    EXPECT_EQ(run.status, 0);
    // The positions add up without gaps: 69 + 1,572,854 = 1,572,923, then + 47 = 1,572,970 and +
    // 40 = 1,573,010, where the last block begins.
    EXPECT_EQ(run.output.substr(run.output.find("\nTables:")), R"(
Tables:
table 0: global information (47 bytes starting at 1,572,923, 0.00Mb)
table 4: projection table (40 bytes starting at 1,572,970, 0.00Mb)
table 9: routing network (A*: obsolete) (1,572,854 bytes starting at 69, 1.50Mb)
table 20: unknown table (12,345 bytes starting at 1,573,010, 0.01Mb)
table 65535: unknown table (12,345 bytes starting at 1,573,010, 0.01Mb)
)");
}

// Layer lists at their limits: an empty table, a tree with empty children, and a very large count
// under a name that UTF-16 needs two units for.
TEST_F(InspectorTest, Layers) {
    // No layers at all.
    {
        Ovm1Builder b = Minimal(Ovm1Projection::Type(6));
        b.AddLayerTable({});
        auto run = Inspect(b.Build(), {"-V"});
        EXPECT_EQ(run.status, 0);
        // Compared to the end of the output, so it also shows that -V adds no section on lower
        // resolutions when the file has no such table.
        EXPECT_EQ(run.output.substr(run.output.find("\nNumber")), "\nNumber of layers: 0\n");
    }
    // A low-resolution table at position 0, and empty children in a tree.
    {
        Ovm1Builder b = Minimal(Ovm1Projection::Type(6));
        Ovm1LayerTable layers;
        // The count covers the whole tree: one point held by the root itself and 7 in the single
        // filled leaf make 8. The two null children add nothing and must not be taken for nodes to
        // follow.
        layers.layers = {{"a",
                          Ovm1Split({{1, nullptr, {}}, {2, Ovm1LeafWithCount(7), {}}, {3, nullptr, {}}},
                                    {Ovm1PointRecord(1, 1)}),
                          std::nullopt,
                          {{"x"}, {"y"}}}};
        b.AddLayerTable(layers);
        // Position 0 marks the table as absent, so -V must neither read it nor print a heading for
        // it.
        b.AddEntry(6, 0);
        auto run = Inspect(b.Build(), {"-V"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output.substr(run.output.find("\nNumber")),
                  "\nNumber of layers: 1\nlayer 0: a, 8 map objects (49 bytes starting at 150, 0.00Mb)\n");
    }
    // A large count and a layer name in UTF-16 outside the basic plane.
    {
        // With false the file's strings are UTF-16, where this character takes the surrogate pair
        // D83D DDFA; the report has to turn it back into the four UTF-8 bytes.
        Ovm1Builder b = Minimal(Ovm1Projection::Type(6), false);
        Ovm1LayerTable layers;
        // 4000000000 is more than a signed 32-bit number can hold (2147483647) but fits an
        // unsigned one, so a count handled as signed would show up as negative here.
        layers.layers = {{"\xF0\x9F\x97\xBA", Ovm1LeafWithCount(4000000000u), std::nullopt, {}}};
        b.AddLayerTable(layers);
        auto run = Inspect(b.Build(), {"-v"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("\nlayer 0: \xF0\x9F\x97\xBA, 4,000,000,000 map objects (6 bytes"),
                  std::string::npos)
            << run.output;
    }
}
