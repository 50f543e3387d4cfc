/*
 * Checks the inspector's option parser and its number formatting without opening a map file. Text
 * that the parser would print is collected in a string output and compared together with the error
 * code, which ParseExtent returns and ParseCommandLine throws as a Result. Tile extents and number
 * formats are measured against outside references, PROJ's cs2cs and the C library's snprintf, so
 * the tile test needs that tool to be installed.
 */
#include "tools/ovm1_info/CommandLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include "ExternalTool.h"
#include "base/Result.h"
#include "base/Version.h"
#include "tools/ovm1_info/AddressSearch.h"
#include "tools/ovm1_info/TextOutput.h"

using namespace OrvalisCore;

namespace {

// Has no line end because the parser prints none after it; the comparisons are exact, so adding
// one here would break them.
const char kEmptyExtent[] =
    "empty or missing extent after -e; the correct order is W, S, E, N, with W < E and S < N";
// Expected when the text holds three numbers, which are taken as a tile; other counts of numbers
// are answered with the extent message.
const char kBadTile[] = "incorrect tile spec after -e; the correct format is zoom,x,y";

// What one call of ParseExtent leaves behind: its return code, the extent it filled in and the
// text it printed.
struct Parsed {
    uint32_t code;
    TDegreeExtent extent;
    std::string printed;
};

Parsed Extent(const char* text) {
    TStringTextOutput out;
    // The nines mark an extent the parser has not touched. The failing cases expect zeros, so they
    // also prove that a refused text resets the caller's extent instead of leaving the old one.
    TDegreeExtent extent{9, 9, 9, 9};
    uint32_t code = ParseExtent(text, extent, out);
    return {code, extent, out.Text()};
}

// West, south, east, north of Web Mercator tiles from PROJ: each tile's corners in metres
// of EPSG:3857 converted to EPSG:4326 (latitude first).
std::vector<TDegreeExtent> TilesFromProj(const std::vector<std::array<int, 3>>& tiles) {
    std::string input;
    for (auto [zoom, x, y] : tiles) {
        // The size is the width of the whole Web Mercator square divided by 2^zoom. Columns count
        // from the west edge and rows downwards from the north edge, hence x * size - half but
        // half - y * size. For 3,2,5 the size is 5009377.09 m and the west edge 2 * 5009377.09 -
        // 20037508.34 = -10018754.17 m, which is 90 degrees west.
        double size = 40075016.68557844 / std::pow(2.0, zoom), half = 20037508.34278922;
        char line[256];
        std::snprintf(line, sizeof line, "%.17g %.17g\n%.17g %.17g\n", x * size - half, half - y * size,
                      (x + 1) * size - half, half - (y + 1) * size);
        input += line;
    }
    // One run of the tool converts the corners of all tiles, as starting it for each would be
    // slow.
    auto lines = OrvalisTest::ParseNumberLines(
        OrvalisTest::RunTool({"cs2cs", "-f", "%.15f", "EPSG:3857", "EPSG:4326"}, input));
    std::vector<TDegreeExtent> extents;
    for (size_t i = 0; i < tiles.size(); i++) {
        const auto &nw = lines.at(2 * i), &se = lines.at(2 * i + 1);
        extents.push_back({nw.at(1), se.at(0), se.at(1), nw.at(0)});
    }
    return extents;
}

}  // namespace

// Four numbers are read as W, S, E, N and three as a tile. Spaces and letters after a number are
// ignored, as in "40x", but an extent without width or height is refused. All refusals share code
// 15, so the printed text tells which rule failed.
TEST(ParseExtent, DegreesAndErrors) {
    struct Case {
        const char* text;
        uint32_t code;
        TDegreeExtent extent;
        const char* printed;
    } cases[] = {
        {"-10,40,5.5,50", 0, {-10, 40, 5.5, 50}, ""},
        {" -10 , 40x,5.5e0,5e1", 0, {-10, 40, 5.5, 50}, ""},
        {"1,2", 15, {}, kEmptyExtent},
        {"1,2,3,4,5", 15, {}, kEmptyExtent},
        {"5,40,5,50", 15, {}, kEmptyExtent},   // W = E
        {"-10,50,5,40", 15, {}, kEmptyExtent},  // S above N
        {"", 15, {}, kEmptyExtent},
        {",", 15, {}, kEmptyExtent},
        {"a,b,c,d", 15, {}, kEmptyExtent},
        {"22,0,0", 15, {}, kBadTile},  // zoom above 21
        {"1,2,3", 15, {}, kBadTile},   // x + 1 beyond the grid
        {"-1,0,0", 15, {}, kBadTile},
        {"1e999,0,0", 15, {}, kBadTile},
        {"3,-1,0", 15, {}, kBadTile},
    };
    for (const auto& c : cases) {
        Parsed p = Extent(c.text);
        EXPECT_EQ(p.code, c.code) << c.text;
        EXPECT_EQ(p.printed, c.printed) << c.text;
        EXPECT_EQ(p.extent.west, c.extent.west) << c.text;
        EXPECT_EQ(p.extent.south, c.extent.south) << c.text;
        EXPECT_EQ(p.extent.east, c.extent.east) << c.text;
        EXPECT_EQ(p.extent.north, c.extent.north) << c.text;
    }
}

// Fractions are cut towards zero before the range check: 3.9 becomes zoom 3, and -0.5 becomes zoom
// 0 and passes, whereas -1 is refused in the test above. The last tile of zoom 21, 2^21 - 1 =
// 2097151, must still be accepted.
TEST(ParseExtent, TilesAgainstProj) {
    struct Case {
        const char* text;
        int zoom, x, y;
    } cases[] = {
        {"0,0,0", 0, 0, 0},
        {"3.9,2,5", 3, 2, 5},          // the zoom is truncated
        {"3,2.7,5.2,", 3, 2, 5},       // a trailing comma starts no fourth number
        {"10,511,340", 10, 511, 340},
        {"21,2097151,2097151", 21, 2097151, 2097151},
        {"-0.5,0,0", 0, 0, 0},
    };
    std::vector<std::array<int, 3>> tiles;
    for (const auto& c : cases) tiles.push_back({c.zoom, c.x, c.y});
    auto expected = TilesFromProj(tiles);
    for (size_t i = 0; i < std::size(cases); i++) {
        const auto& c = cases[i];
        Parsed p = Extent(c.text);
        ASSERT_EQ(p.code, 0u) << c.text;
        EXPECT_EQ(p.printed, "") << c.text;
        // 1e-9 degrees is about a tenth of a millimetre on the ground, enough room for rounding in
        // two separate calculations.
        EXPECT_NEAR(p.extent.west, expected[i].west, 1e-9) << c.text;
        EXPECT_NEAR(p.extent.south, expected[i].south, 1e-9) << c.text;
        EXPECT_NEAR(p.extent.east, expected[i].east, 1e-9) << c.text;
        EXPECT_NEAR(p.extent.north, expected[i].north, 1e-9) << c.text;
    }
}

// An -e applies to the dumps after it until the next -e. So the first dump gets 1,2,3,4, the
// second none, and the third -1,-2,3,4. The faulty lone -e prints its message but does not end the
// parsing. Of two file names the later wins, and -V switches on verbose as well.
TEST(ParseCommandLine, SettingsInOrder) {
    const char* argv[] = {"ovm1_info", "first.ovm1", "-e1,2,3,4", "-dRoads", "-e", "-Droads,Type==1", "-e-1,-2,3,4",
                          "-aparks", "-i", "-V", "second", "-n"};
    TStringTextOutput out;
    InspectorSettings s = ParseCommandLine(int(std::size(argv)), argv, out);
    EXPECT_EQ(out.Text(), kEmptyExtent);  // from the lone -e, without a line end
    EXPECT_EQ(s.fileName, "second");
    EXPECT_FALSE(s.info);
    EXPECT_FALSE(s.metric);
    EXPECT_TRUE(s.verbose);
    EXPECT_TRUE(s.moreVerbose);
    ASSERT_EQ(s.dumps.size(), 3u);
    EXPECT_EQ(s.dumps[0].text.ToUtf8(), "Roads");
    EXPECT_EQ(s.dumps[0].extent.east, 3);
    EXPECT_FALSE(s.dumps[0].coordinates || s.dumps[0].areaOnly);
    EXPECT_EQ(s.dumps[1].text.ToUtf8(), "roads,Type==1");
    EXPECT_TRUE(s.dumps[1].coordinates);
    EXPECT_TRUE(s.dumps[1].extent.IsWhole());  // the lone -e cleared the extent
    EXPECT_EQ(s.dumps[2].extent.west, -1);
    EXPECT_TRUE(s.dumps[2].areaOnly);
    EXPECT_EQ(s.extent.south, -2);
}

// Each case follows an earlier -f9,9,9,9, so a field left out must come back empty and not as 9: a
// later -f replaces the whole address. A fifth field is dropped. A postcode by itself does not
// count as a search.
TEST(ParseCommandLine, Address) {
    struct Case {
        const char* option;
        const char* building;
        const char* street;
        const char* locality;
        const char* postcode;
        bool search;
    } cases[] = {
        {"-f12,High Street,Oxford,OX1 4AA", "12", "High Street", "Oxford", "OX1 4AA", true},
        {"-f,High Street", "", "High Street", "", "", true},
        {"-f,,,OX1", "", "", "", "OX1", false},
        {"-f1,2,3,4,5", "1", "2", "3", "4", true},
        {"-f", "", "", "", "", false},
    };
    for (const auto& c : cases) {
        const char* argv[] = {"ovm1_info", "-f9,9,9,9", c.option, "map"};
        TStringTextOutput out;
        InspectorSettings s = ParseCommandLine(4, argv, out);
        EXPECT_EQ(s.address.Building.ToUtf8(), c.building) << c.option;
        EXPECT_EQ(s.address.Street.ToUtf8(), c.street) << c.option;
        EXPECT_EQ(s.address.Locality.ToUtf8(), c.locality) << c.option;
        EXPECT_EQ(s.address.PostCode.ToUtf8(), c.postcode) << c.option;
        EXPECT_EQ(IsAddressSearch(s.address), c.search) << c.option;
    }
}

// A refusal throws code 15 after printing its reason, or nothing at all when just the file name is
// missing. A lone "-" is an option and not a file name, and -d does not take the next argument as
// its layer, so "-d", "map" is refused.
TEST(ParseCommandLine, Refusals) {
    struct Case {
        std::vector<const char*> args;
        const char* printed;
    } cases[] = {
        {{"-x", "map"}, "illegal option -x\n"},
        {{"map", "-", "-v"}, "illegal option -\n"},
        {{"-xyz"}, "illegal option -xyz\n"},
        {{"-d", "map"}, "-d must be followed by the name of a layer\n"},
        {{"-D", "map"}, "-D must be followed by the name of a layer\n"},
        {{"map", "-a"}, "-a must be followed by the name of a layer\n"},
        {{"-v", "-n"}, ""},  // no file name
        {{""}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"ovm1_info"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        TStringTextOutput out;
        // Stays 0 when nothing is thrown, so the check for 15 below fails for a command line that
        // was wrongly accepted.
        uint32_t code = 0;
        try {
            ParseCommandLine(int(argv.size()), argv.data(), out);
        } catch (const Result& r) {
            code = r.Code();
        }
        EXPECT_EQ(code, 15u) << c.printed;
        EXPECT_EQ(out.Text(), c.printed);
    }
}

TEST(PrintUsage, Text) {
    TStringTextOutput out;
    PrintUsage("./bin/ovm1_info", out);
    // The first line repeats the program path as it was given, while the usage line has the fixed
    // name ovm1_info.
    std::string expected = "\n./bin/ovm1_info built using Orvalis " + EngineVersion() + "." + EngineBuild() +
                           "\n"
                           "\n"
                           "usage : ovm1_info { -option1 ... -optionN } <ovm1 file name>\n"
                           "    options:\n"
                           "        -d<layer>{,<condition>}: dumps all map objects in a layer,\n"
                           "            optionally using a condition to select objects\n"
                           "        -D<layer>{,<condition>}: like -d but also dumps coordinates\n"
                           "        -a<layer>{,<condition>}: like -d but gives combined area and length of "
                           "objects only\n"
                           "        -e<W,S,E,N> or <zoom,X,Y>: applies an extent to following -d or -D options\n"
                           "        -f<building>,<street>,<city>{,<postcode>}: finds addresses\n"
                           "        -i: uses imperial units (miles, yards, acres) instead of metric units "
                           "(kilometres, metres, hectares)\n"
                           "        -n: no info (for use with -d, etc.) does not list global information, "
                           "tables or layers\n"
                           "        -v: verbose: lists layers\n"
                           "        -V: more verbose: lists layers and low-res layers\n";
    EXPECT_EQ(out.Text(), expected);
    // The expected text takes the version from the same function, so an empty version would match
    // there unnoticed.
    EXPECT_FALSE(EngineVersion().empty());
}

// Separators start at five digits: 1234 stays as it is and 12345 becomes 12,345. The unit gains an
// "s" except for a count of 1, and a null unit adds nothing. The last value is the largest 64-bit
// count.
TEST(CountText, Groups) {
    struct Case {
        uint64_t count;
        const char* unit;
        const char* text;
    } cases[] = {
        {0, "byte", "0 bytes"},
        {1, "byte", "1 byte"},
        {2, "map object", "2 map objects"},
        {1234, nullptr, "1234"},
        {12345, nullptr, "12,345"},
        {123456, "byte", "123,456 bytes"},
        {1234567, nullptr, "1,234,567"},
        {18446744073709551615ull, nullptr, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(CountText(c.count, c.unit), c.text);
}

// The default double format against the C library's %g.
TEST(FormatDouble, MatchesPrintfG) {
    // Covers the places where %g changes form: 1e-4 is still written out, 9.99999e-5 gets an
    // exponent, and 999999.5 rounds to six digits as 1e+06. Negative zero keeps its sign, and the
    // last two are the smallest and largest positive doubles.
    std::vector<double> values{0.0, -0.0, 1, -180, 85.0511287798066, 1e-4, 9.99999e-5, 1e-5, 123456, 999999.5,
                               1234567, 0.1 + 0.2, 5e-324, 1.7976931348623157e308};
    // The fixed seed repeats the same values in each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-12, 12), mantissa(-10, 10);
    for (int i = 0; i < 2000; i++) {
        // Drawn in a statement of its own, because C++ leaves open which operand of a product is
        // evaluated first, and the order of draws decides the values.
        const double m = mantissa(random);
        values.push_back(m * std::pow(10.0, exponent(random)));
    }
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", v);
        EXPECT_EQ(FormatDouble(v), expected);
    }
}
