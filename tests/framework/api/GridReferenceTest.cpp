// National grid references both ways: the letter squares of the grid's published layout,
// cut digits, refused texts, and the conversions from degrees checked against cs2cs on the
// grid's own definition and on EPSG:27700.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "base/String.h"
#include "framework/api/GridReference.h"
#include "geometry/Projection.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

std::string FromEN(double e, double n, int32_t digits) {
    return UKGridReferenceFromEastingNorthing({e, n}, digits).ToUtf8();
}

const char* kGridDefinition =
    "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 "
    "+towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs";

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while ((i = text.find_first_not_of(' ', i)) != std::string::npos) {
        const size_t end = text.find(' ', i);
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

}  // namespace

TEST(GridReference, FromEastingNorthing) {
    struct Case {
        double e, n;
        int32_t digits;
        const char* expected;
    };
    const Case cases[] = {
        {530000.7, 180000.2, 3, "TQ 300 800"},
        {530000.7, 180000.2, 0, "TQ"},
        {530000.7, 180000.2, 7, "TQ 30000 80000"},
        {530000.7, 180000.2, -2, "TQ"},
        {530099.99, 180099.99, 3, "TQ 300 800"},  // cut, not rounded
        {0, 0, 5, "SV 00000 00000"},
        {10000, 0, 1, "SV 1 0"},
        // The 100 km squares of places as the grid's layout letters them.
        {325000, 673000, 0, "NT"},    // Edinburgh
        {623000, 308000, 0, "TG"},    // Norwich
        {442000, 112000, 0, "SU"},    // Southampton
        {445000, 1210000, 0, "HP"},   // Unst, Shetland
        {230000, 480000, 0, "SC"},    // Isle of Man
        {216600, 771200, 3, "NN 166 712"},  // Ben Nevis
        {699999, 1299999, 0, "JM"},
        // Off the grid, or squares without a name.
        {700000, 180000, 3, ""},
        {100000, 1300000, 3, ""},
        {-0.5, 10, 3, ""},
        {0, 400000, 3, ""},  // SA
        {650000, 10000, 3, ""},  // TW
        {NAN, 10, 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FromEN(c.e, c.n, c.digits), c.expected) << c.e << " " << c.n;
}

TEST(GridReference, ToRectAndPoint) {
    struct Case {
        const char16_t* text;
        RectFP expected;
    };
    const RectFP refused(-1, -1, -1, -1);
    const Case cases[] = {
        {u"tq 300 800", {530000, 180000, 530100, 180100}},
        {u"TQ300800", {530000, 180000, 530100, 180100}},
        {u"TQ", {500000, 100000, 600000, 200000}},
        {u"TQ3008", {530000, 108000, 531000, 109000}},
        {u"hp 1 2", {410000, 1220000, 420000, 1230000}},
        {u"SV0000000000", {0, 0, 1, 1}},
        {u"TQ30080", refused},
        {u"TI 30 80", refused},
        {u"IQ 30 80", refused},
        {u"T", refused},
        {u"", refused},
        {u"TQ3x", refused},
        {u"TQ\uff13\uff10", refused},  // full-width digits are not digits here
    };
    for (const Case& c : cases) {
        const RectFP r = UKGridReferenceToRect(Text(c.text));
        EXPECT_EQ(r.minX, c.expected.minX) << String(c.text).ToUtf8();
        EXPECT_EQ(r.minY, c.expected.minY);
        EXPECT_EQ(r.maxX, c.expected.maxX);
        EXPECT_EQ(r.maxY, c.expected.maxY);
    }
    const Point2<double> centre = UKGridReferenceToPoint(Text(u"TQ 300 800"));
    EXPECT_EQ(centre, Point2<double>(530050, 180050));
    EXPECT_EQ(UKGridReferenceToDegrees(Text(u"TI 30 80")), Point2<double>(0, 0));
    // Every reference written reads back as the square holding the point.
    for (double e = 1234.5; e < 700000; e += 77777) {
        for (double n = 4321.5; n < 1300000; n += 99999) {
            const String text = UKGridReferenceFromEastingNorthing({e, n}, 4);
            if (text.IsEmpty()) continue;
            const RectFP r = UKGridReferenceToRect(text);
            EXPECT_TRUE(r.minX <= e && e < r.maxX && r.minY <= n && n < r.maxY) << text.ToUtf8();
            EXPECT_EQ(r.maxX - r.minX, 10);
        }
    }
}

// Degrees to the grid as cs2cs converts them with the grid's definition (within a
// centimetre) and with EPSG:27700 (within a metre), and back.
TEST(GridReference, DegreesAgainstCs2cs) {
    const std::vector<Point2<double>> places = {
        {-0.1276, 51.5072}, {-3.1883, 55.9533}, {1.2974, 52.6309}, {-5.05, 50.07}, {-2.24, 53.48}, {-0.9, 60.75}};
    std::string input;
    std::string inputLatLon;
    for (const Point2<double>& p : places) {
        input += fmt::format("{} {}\n", p.x, p.y);
        inputLatLon += fmt::format("{} {}\n", p.y, p.x);
    }
    std::vector<std::string> own = {"cs2cs", "-f", "%.4f", "+proj=longlat", "+datum=WGS84", "+to"};
    for (const std::string& word : Split(kGridDefinition)) own.push_back(word);
    const auto reference = ParseNumberLines(RunTool(own, input));
    const auto epsg = ParseNumberLines(RunTool({"cs2cs", "-f", "%.4f", "EPSG:4326", "EPSG:27700"}, inputLatLon));
    ASSERT_EQ(reference.size(), places.size());
    ASSERT_EQ(epsg.size(), places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        PointFP metres;
        NationalGridProjection()->DegreesToMapUnits(places[i], metres);
        EXPECT_NEAR(metres.x, reference[i][0], 0.01);
        EXPECT_NEAR(metres.y, reference[i][1], 0.01);
        EXPECT_NEAR(metres.x, epsg[i][0], 1.0);
        EXPECT_NEAR(metres.y, epsg[i][1], 1.0);
        EXPECT_EQ(UKGridReferenceFromDegrees(places[i], 5).ToUtf8(),
                  FromEN(reference[i][0], reference[i][1], 5));
        // The centre of the 1 m square goes back to within a metre of the place.
        const Point2<double> back = UKGridReferenceToDegrees(UKGridReferenceFromDegrees(places[i], 5));
        EXPECT_NEAR(back.x, places[i].x, 2e-5);
        EXPECT_NEAR(back.y, places[i].y, 1e-5);
    }
    // Outside the longitude and latitude box, even where the grid reaches.
    EXPECT_EQ(UKGridReferenceFromDegrees({5, 52}, 3).ToUtf8(), "");
    EXPECT_EQ(UKGridReferenceFromDegrees({-1, 48.9}, 3).ToUtf8(), "");
    EXPECT_EQ(UKGridReferenceFromDegrees({-11, 55}, 3).ToUtf8(), "");
    EXPECT_EQ(UKGridReferenceFromDegrees({-1, 62.1}, 3).ToUtf8(), "");
    EXPECT_EQ(UKGridReferenceFromDegrees({NAN, 52}, 3).ToUtf8(), "");
}
