#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../support/DateLineMaps.h"
#include "../support/ExternalTool.h"
#include "base/Result.h"
#include "geometry/Projection.h"
#include "geometry/ProjectionParameters.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::ParseNumberLines;
using OrvalisTest::RunTool;

namespace {

using OrvalisTest::CodeOf;

Projection Make(std::u16string_view definition, TProjectionUnits units = {}) {
    return Projection(units, Text(definition));
}

const std::string kWgs84 = "+proj=latlong +datum=WGS84 +ellps=WGS84";

// Splits a definition into the separate arguments that cs2cs takes.
std::vector<std::string> Cs2csArguments(bool inverse, const std::string& definition) {
    std::vector<std::string> argv = {"cs2cs", "-f", "%.17g"};
    if (inverse) argv.push_back("-I");
    for (const std::string& text : {kWgs84, std::string("+to"), definition}) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = std::min(text.find(' ', start), text.size());
            if (end > start) argv.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return argv;
}

std::string PointLines(const std::vector<PointFP>& points) {
    std::string text;
    for (const PointFP& p : points) text += fmt::format("{} {}\n", p.x, p.y);
    return text;
}

}  // namespace

TEST(Projection, WebMercatorWorkedValues) {
    // Counted from here: projections other tests keep alive (caches) are not this test's.
    const int32_t before = Projection::ProjBackedCount();
    Projection p = Make(kWebMercatorDefinition);
    EXPECT_TRUE(p.IsFast());
    EXPECT_FALSE(p.IsGeographic());
    EXPECT_TRUE(p.SourceIsGeographic());
    PointFP m;
    p.DegreesToProjected({180, 0}, m);
    EXPECT_DOUBLE_EQ(m.x, 20037508.342789244);
    EXPECT_NEAR(m.y, 0, 1e-9);
    PointFP d;
    p.ProjectedToDegrees({20037508.342789244, 20037508.342789244}, d);
    EXPECT_DOUBLE_EQ(d.x, 180);
    EXPECT_NEAR(d.y, 85.0511287798066, 1e-12);

    EXPECT_EQ(CodeOf([&] { p.DegreesToProjected({0, 89.999}, m); }), ErrorCode::ProjectionOverflow);
    EXPECT_EQ(CodeOf([&] { p.DegreesToProjected({0, -89.999}, m); }), ErrorCode::ProjectionOverflow);
    EXPECT_EQ(CodeOf([&] { p.DegreesToProjected({0, 89.998}, m); }), 0u);
    EXPECT_EQ(CodeOf([&] { p.DegreesToProjected({0, std::nan("")}, m); }), ErrorCode::ProjectionOverflow);
    EXPECT_EQ(Projection::ProjBackedCount(), before);
}

// Only the exact Web Mercator definition without a source is computed here; every
// near-copy goes through PROJ, which agrees with the formula.
TEST(Projection, WebMercatorNearCopiesGoThroughProj) {
    const int32_t before = Projection::ProjBackedCount();
    const std::u16string exact(kWebMercatorDefinition);
    const Text source(kDefaultGeographicDefinition);
    std::vector<std::unique_ptr<Projection>> projections;
    projections.push_back(std::make_unique<Projection>(TProjectionUnits(), Text(u" " + exact)));
    projections.push_back(std::make_unique<Projection>(TProjectionUnits(), Text(exact + u" ")));
    projections.push_back(std::make_unique<Projection>(TProjectionUnits(), Text(exact.substr(0, exact.size() - 9))));
    projections.push_back(std::make_unique<Projection>(Text(exact), &source, nullptr, nullptr));
    EXPECT_EQ(Projection::ProjBackedCount(), before + 4);
    Projection fast = Make(kWebMercatorDefinition);
    for (auto& p : projections) {
        EXPECT_FALSE(p->IsFast());
        for (PointFP d : {PointFP(-179.5, 85), PointFP(13.4, 52.5), PointFP(0, -60)}) {
            PointFP a, b, back;
            p->DegreesToProjected(d, a);
            fast.DegreesToProjected(d, b);
            EXPECT_NEAR(a.x, b.x, 1e-7);
            EXPECT_NEAR(a.y, b.y, 1e-7);
            fast.ProjectedToDegrees(a, back);
            EXPECT_NEAR(back.x, d.x, 1e-12);
            EXPECT_NEAR(back.y, d.y, 1e-12);
        }
    }
    projections.clear();
    EXPECT_EQ(Projection::ProjBackedCount(), before);
}

// Every definition a map file can name converts as PROJ's cs2cs converts, both ways.
TEST(Projection, AgreesWithCs2cs) {
    struct Case {
        std::string definition;
        std::vector<PointFP> points;  // degrees
    };
    const std::vector<PointFP> world = {{0, 0}, {-179.9, -80}, {179.9, 80}, {12.5, 41.9}, {-74, -33}, {151.2, 33.9}};
    std::vector<Case> cases = {
        {"+proj=merc +lon_0=15 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs", world},
        {"+proj=mill +lon_0=0 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs", world},
        {std::string(Text(kNationalGridDefinition).ToUtf8()), {{-1.5, 52.3}, {-5.7, 50.05}, {-3.2, 58.6}, {1.7, 52.6}}},
        {std::string(Text(kPlateCarreeDefinition).ToUtf8()), world},  // types 4 and 9
        // The PROJ.4 init form that older map files carry in type-10 entries.
        {"+init=epsg:27700", {{-1.5, 52.3}, {-5.7, 50.05}, {-3.2, 58.6}, {1.7, 52.6}}},
        {"+init=epsg:3857", world},
        {"+init=epsg:4326", world},
    };
    // Files that PROJ reads (through the engine's file streams): a datum-shift grid found on
    // its search path, and an init file that names the same projection.
    const std::string lambert =
        "+proj=lcc +lat_1=46.8 +lat_0=46.8 +lon_0=0 +k_0=0.99987742 +x_0=600000 +y_0=2200000 +ellps=clrk80ign "
        "+pm=paris +nadgrids=ntf_r93.gsb +units=m +no_defs";
    const std::vector<PointFP> france = {{2.35, 48.85}, {-1.55, 47.22}, {5.37, 43.3}, {7.75, 48.58}};
    const std::string initFile = ::testing::TempDir() + "orvalis-projection-init-" + std::to_string(::getpid());
    {
        std::FILE* init = std::fopen(initFile.c_str(), "w");
        ASSERT_NE(init, nullptr);
        std::fputs(("# a projection of our own\n<lambert> " + lambert + "\n").c_str(), init);
        std::fclose(init);
    }
    cases.push_back({lambert, france});
    cases.push_back({"+init=" + initFile + ":lambert", france});
    const char* ellipsoids[] = {"WGS84", "WGS72", "WGS66"};
    for (int e = 0; e < 3; ++e) {
        cases.push_back({fmt::format("+proj=utm +zone=33 +ellps={} +no_defs", ellipsoids[e]),
                         {{15, 0.5}, {12.1, 47.3}, {17.9, 70.2}, {15, 84}}});
        cases.push_back({fmt::format("+proj=utm +zone=7 +south +ellps={} +no_defs", ellipsoids[e]),
                         {{-141, -0.5}, {-143.9, -45.5}, {-138.2, -79.9}}});
    }
    // Our own results are the input of the inverse runs, so that all runs of cs2cs can go
    // at once; the forward comparison pins those inputs to cs2cs's own.
    struct Run {
        std::unique_ptr<Projection> projection;
        std::vector<PointFP> projected;
        std::future<std::string> forward, inverse;
    };
    std::vector<Run> runs(cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        runs[k].projection = std::make_unique<Projection>(TProjectionUnits(), String(c.definition));
        EXPECT_FALSE(runs[k].projection->IsFast());
        for (const PointFP& d : c.points) {
            PointFP m;
            runs[k].projection->DegreesToProjected(d, m);
            runs[k].projected.push_back(m);
        }
        runs[k].forward =
            std::async(std::launch::async, RunTool, Cs2csArguments(false, c.definition), PointLines(c.points));
        runs[k].inverse =
            std::async(std::launch::async, RunTool, Cs2csArguments(true, c.definition), PointLines(runs[k].projected));
    }
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.definition);
        const Projection& p = *runs[k].projection;
        const std::vector<PointFP>& projected = runs[k].projected;
        auto forward = ParseNumberLines(runs[k].forward.get());
        auto inverse = ParseNumberLines(runs[k].inverse.get());
        ASSERT_EQ(forward.size(), c.points.size());
        ASSERT_EQ(inverse.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(projected[i].x, forward[i][0]) << i;
            EXPECT_EQ(projected[i].y, forward[i][1]) << i;
            PointFP d;
            p.ProjectedToDegrees(projected[i], d);
            // cs2cs passes degrees through radians, which may change the last bit.
            EXPECT_NEAR(d.x, inverse[i][0], 1e-13) << i;
            EXPECT_NEAR(d.y, inverse[i][1], 1e-13) << i;
            EXPECT_NEAR(d.x, c.points[i].x, 1e-7);
            EXPECT_NEAR(d.y, c.points[i].y, 1e-7);
        }
    }
    std::remove(initFile.c_str());
}

// The built-in Web Mercator agrees with PROJ's spherical Mercator on the same string to
// a nanometre or the last few bits.
TEST(Projection, WebMercatorAgreesWithCs2cs) {
    const std::vector<PointFP> points = {{0, 0}, {-179.9, -85}, {179.9, 85}, {12.5, 41.9}, {-74, -33}, {151.2, 89.99}};
    const Projection p = Make(kWebMercatorDefinition);
    const std::string definition = Text(kWebMercatorDefinition).ToUtf8();
    std::vector<PointFP> projected;
    for (const PointFP& d : points) {
        PointFP m;
        p.DegreesToProjected(d, m);
        projected.push_back(m);
    }
    auto forward = ParseNumberLines(RunTool(Cs2csArguments(false, definition), PointLines(points)));
    auto inverse = ParseNumberLines(RunTool(Cs2csArguments(true, definition), PointLines(projected)));
    ASSERT_EQ(forward.size(), points.size());
    ASSERT_EQ(inverse.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(projected[i].x, forward[i][0], 1e-9 + 1e-12 * std::abs(forward[i][0])) << i;
        EXPECT_NEAR(projected[i].y, forward[i][1], 1e-9 + 1e-12 * std::abs(forward[i][1])) << i;
        PointFP d;
        p.ProjectedToDegrees(projected[i], d);
        EXPECT_NEAR(d.x, inverse[i][0], 1e-12) << i;
        EXPECT_NEAR(d.y, inverse[i][1], 1e-12) << i;
    }
}

// Map units per metre on the ground agree with PROJ's scale factors along the meridian
// and the parallel (h and k of proj -S, the larger of them): the built-in Web Mercator
// with PROJ's Web Mercator on WGS84, 1 / cos(latitude) near enough, also beside the
// antimeridian and near a pole; the national grid through PROJ with its transverse
// Mercator, to the difference between its ellipsoid and WGS84, on which ground is measured.
TEST(Projection, MapUnitsPerMetreAgreesWithProj) {
    struct Case {
        std::u16string_view definition;
        std::string reference;        // for proj -S
        std::vector<PointFP> points;  // degrees
        double tolerance;             // relative
    };
    const Case cases[] = {
        {kWebMercatorDefinition,
         "+proj=webmerc +datum=WGS84",
         {{0, 0}, {12.5, 50}, {-5, 65}, {151.2, -33.9}, {179.99999, 70}, {-179.99999, -20}, {-40, -85}},
         1e-5},
        {kNationalGridDefinition,
         "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161",
         {{-1.5, 52.3}, {-5.7, 50.05}, {-3.2, 58.6}, {1.7, 52.6}},
         1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const Projection p = Make(c.definition, {0, 5});
        std::vector<std::string> argv = {"proj", "-S"};
        for (size_t start = 0; start < c.reference.size();) {
            const size_t end = std::min(c.reference.find(' ', start), c.reference.size());
            argv.push_back(c.reference.substr(start, end - start));
            start = end + 1;
        }
        // proj writes the factors as "<h k s omega a b>".
        std::string text = RunTool(argv, PointLines(c.points));
        for (char& ch : text)
            if (ch == '<' || ch == '>') ch = ' ';
        const auto lines = ParseNumberLines(text);
        ASSERT_EQ(lines.size(), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            ASSERT_GE(lines[i].size(), 4u);
            const double expected = 32 * std::max(lines[i][2], lines[i][3]);
            PointFP map;
            p.DegreesToMapUnits(c.points[i], map);
            EXPECT_NEAR(p.MapUnitsPerMetreAt(map), expected, c.tolerance * expected)
                << c.points[i].x << " " << c.points[i].y;
        }
    }
    // Where a metre from the point leaves the projection's domain.
    const Projection merc = Make(kWebMercatorDefinition);
    EXPECT_EQ(CodeOf([&] { merc.MapUnitsPerMetreAt({0, 8e7}); }), ErrorCode::ProjectionOverflow);
}

TEST(Projection, RefusedDefinitions) {
    const int32_t before = Projection::ProjBackedCount();
    const std::u16string_view refused[] = {
        u"",
        u"+proj=nonsense",
        u"+proj=utm +zone=61 +ellps=WGS84 +no_defs",
        u"+proj=utm +zone=0 +ellps=WGS84",
        u"+proj=tmerc +ellps=nonsense",
        u"+proj=merc +a=-1",
    };
    for (std::u16string_view definition : refused) {
        EXPECT_EQ(CodeOf([&] { Make(definition); }), ErrorCode::Unimplemented) << Text(definition).ToUtf8();
    }
    const Text bad(u"+proj=nonsense");
    EXPECT_EQ(CodeOf([&] { Projection(Text(kPlateCarreeDefinition), &bad, nullptr, nullptr); }),
              ErrorCode::Unimplemented);
    EXPECT_EQ(Projection::ProjBackedCount(), before);
}

// A map point at the east or west edge of a map whose edges are the date line converts to
// a longitude on its own side, whichever way its map units were rounded, and converts back
// to the same map point (within the rounding); PROJ's inverse wraps those beyond the edge to the other side.
// Longitudes away from the date line, and maps on which the date line is no edge, keep
// PROJ's values.
TEST(Projection, MapPointsAtTheDateLineKeepTheirSide) {
    const std::u16string_view definitions[] = {
        u"+proj=eqc +datum=WGS84",  u"+proj=merc +datum=WGS84", u"+proj=sinu +datum=WGS84",
        u"+proj=eck4 +datum=WGS84", u"+proj=eqc +lon_0=10 +datum=WGS84",
        u"+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs",
    };
    const PointFP places[] = {{180, 10},   {-180, 10},          {179.9999999, -60}, {-179.9999999, -60},
                              {180, 85},   {-180, 85},          {179.95, 10},       {-179.95, 10}};
    for (const std::u16string_view definition : definitions) {
        const bool edgeAtDateLine = definition.find(u"lon_0=10") == std::u16string_view::npos;
        for (const int8_t shift : {0, 5}) {
            const Projection p = Make(definition, {0, shift});
            SCOPED_TRACE(fmt::format("{} {}", Text(definition).ToUtf8(), shift));
            for (const PointFP& place : places) {
                PointFP projected, degrees, again;
                p.DegreesToMapUnits(place, projected);
                const PointFP map(std::round(projected.x), std::round(projected.y));
                p.MapUnitsToDegrees(map, degrees);
                p.DegreesToMapUnits(degrees, again);
                // Beside the pole the sinusoidal edge slants: a rounded latitude moves it.
                EXPECT_LE(std::abs(again.x - map.x), 2) << place.x << " " << place.y << " " << degrees.x;
                EXPECT_LE(std::abs(again.y - map.y), 1) << place.x << " " << place.y << " " << degrees.y;
                if (std::abs(place.x) < 179.99) {
                    EXPECT_NEAR(degrees.x, place.x, 1e-4);
                } else if (edgeAtDateLine) {
                    EXPECT_EQ(degrees.x > 0, place.x > 0) << place.x << " " << place.y << " " << degrees.x;
                    Point map32(int32_t(map.x), int32_t(map.y)), fixed;
                    p.MapPointToIntDegrees(map32, fixed);
                    EXPECT_EQ(fixed.x > 0, place.x > 0) << place.x << " " << place.y << " " << fixed.x;
                }
            }
        }
    }
}

// Places within 0.1 degree of the date line, converted to map points (of 1/32 m or degree)
// and back, get the longitudes PROJ's cs2cs gives those map points, on maps the date line
// runs through (where 180 and -180 are one place, and a place at the date line may come
// back as either) and on world maps whose edges it is, for places not at an edge. So each
// place off the date line comes back on its own side.
TEST(Projection, PlacesBesideTheDateLineComeBackAsProjGivesThem) {
    struct Map {
        std::string definition;
        bool dateLineIsEdge;
    };
    std::vector<Map> maps;
    for (const char16_t* definition : OrvalisTest::kMapsAcrossTheDateLine)
        maps.push_back({Text(definition).ToUtf8(), false});
    for (const char16_t* definition : OrvalisTest::kDateLineMaps) maps.push_back({Text(definition).ToUtf8(), true});
    std::vector<PointFP> places;
    for (const double latitude : {-16.5, 0.0, 45.0, 70.0})
        for (const double longitude : {179.91, 179.95, 179.999, 179.9999999, 180.0})
            for (const double side : {1, -1}) places.emplace_back(side * longitude, latitude);

    struct Run {
        std::unique_ptr<Projection> projection;
        std::vector<PointFP> places, projected;
        std::future<std::string> inverse;
    };
    std::vector<Run> runs(maps.size());
    for (size_t k = 0; k < maps.size(); ++k) {
        Run& run = runs[k];
        run.projection = std::make_unique<Projection>(TProjectionUnits{0, 5}, String(maps[k].definition));
        for (const PointFP& place : places) {
            // The edges of world maps are another test's.
            if (maps[k].dateLineIsEdge && std::abs(place.x) > 179.999) continue;
            PointFP map;
            run.projection->DegreesToMapUnits(place, map);
            run.places.push_back(place);
            run.projected.emplace_back(std::round(map.x) / 32, std::round(map.y) / 32);
        }
        run.inverse = std::async(std::launch::async, RunTool, Cs2csArguments(true, maps[k].definition),
                                 PointLines(run.projected));
    }
    for (size_t k = 0; k < maps.size(); ++k) {
        SCOPED_TRACE(maps[k].definition);
        Run& run = runs[k];
        const auto inverse = ParseNumberLines(run.inverse.get());
        ASSERT_EQ(inverse.size(), run.places.size());
        for (size_t i = 0; i < run.places.size(); ++i) {
            const PointFP& place = run.places[i];
            PointFP degrees;
            run.projection->MapUnitsToDegrees(PointFP(run.projected[i].x * 32, run.projected[i].y * 32), degrees);
            // cs2cs passes degrees through radians, which may change the last bits.
            EXPECT_NEAR(degrees.x, inverse[i][0], 1e-11) << place.x << " " << place.y;
            EXPECT_NEAR(degrees.y, inverse[i][1], 1e-11) << place.x << " " << place.y;
            if (std::abs(place.x) <= 179.999) {
                EXPECT_EQ(degrees.x > 0, place.x > 0) << place.x << " " << place.y << " " << degrees.x;
            }
        }
    }
}

TEST(Projection, ConversionErrors) {
    Projection merc = Make(u"+proj=merc +lon_0=15 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs");
    Projection utm = Make(u"+proj=utm +zone=33 +ellps=WGS84 +no_defs");
    PointFP out;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(CodeOf([&] { merc.DegreesToProjected({0, 91}, out); }), ErrorCode::ProjectionOverflow);
    EXPECT_EQ(CodeOf([&] { merc.DegreesToProjected({nan, 10}, out); }), ErrorCode::ProjectionOverflow);
    EXPECT_EQ(CodeOf([&] { utm.DegreesToProjected({15, 91}, out); }), ErrorCode::ProjectionOverflow);
    EXPECT_EQ(CodeOf([&] { utm.ProjectedToDegrees({1e30, 1e30}, out); }), ErrorCode::ProjectionOverflow);
    Point q;
    EXPECT_EQ(CodeOf([&] { merc.MapPointToIntDegrees({0, INT32_MAX}, q); }), 0u);
    // An error leaves the projection usable.
    merc.DegreesToProjected({15, 0}, out);
    EXPECT_EQ(out, PointFP(0, 0));

    // A missing datum-shift grid is a failure of the library, not of the point.
    Projection grid = Make(u"+proj=longlat +ellps=clrk66 +nadgrids=orvalis-missing-grid.gsb +no_defs");
    EXPECT_EQ(CodeOf([&] { grid.DegreesToProjected({-100, 40}, out); }), ErrorCode::ProjLibrary);
}

TEST(Projection, UnitsAndRounding) {
    // 1 degree is 65536 integer units; with map-unit shift 5 one metre is 32 map units.
    Projection plate = Make(kPlateCarreeDefinition, {0, 5});
    EXPECT_EQ(plate.DegreeScale(), 65536.0);
    EXPECT_EQ(plate.MapScale(), 32.0);
    Point map, degrees;
    plate.IntDegreesToMapPoint({65536, 0}, map);
    PointFP metres;
    plate.DegreesToProjected({1, 0}, metres);
    EXPECT_EQ(map, Point(int32_t(std::lround(metres.x * 32)), 0));
    plate.MapPointToIntDegrees(map, degrees);
    EXPECT_EQ(degrees, Point(65536, 0));
    plate.SetUnits({3, 0});
    EXPECT_EQ(plate.DegreeScale(), 65536.0 * 8);
    EXPECT_EQ(plate.MapScale(), 1.0);
    EXPECT_EQ(plate.Units(), (TProjectionUnits{3, 0}));

    // A geographic projection with a shifting transform and unit degree scale makes exact
    // halves: they round away from zero, and values must round into int32.
    struct Case {
        int32_t degrees;
        double shift;
        int32_t map;  // 0: Result 13
    };
    const Case cases[] = {
        {-3, 0.5, -3},
        {2, 0.5, 3},
        {INT32_MAX, 0.4, INT32_MAX},
        {INT32_MAX, 0.6, 0},
        {INT32_MIN, -0.4, INT32_MIN},
        {INT32_MIN, -0.5, 0},
        {INT32_MAX, 0.5, 0},
        {INT32_MAX - 1, 0.5, INT32_MAX},
    };
    for (const Case& c : cases) {
        const TAffineTransform shift(1, 0, 0, 1, c.shift, 0);
        const TProjectionUnits units{-16, 0};
        Projection p(Text(kDefaultGeographicDefinition), nullptr, &shift, &units);
        EXPECT_TRUE(p.IsGeographic());
        EXPECT_EQ(p.DegreeScale(), 1.0);
        Point out;
        uint32_t code = CodeOf([&] { p.IntDegreesToMapPoint({c.degrees, 0}, out); });
        if (c.map == 0) {
            EXPECT_EQ(code, ErrorCode::ProjectionOverflow) << c.degrees << " " << c.shift;
        } else {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(out.x, c.map) << c.degrees << " " << c.shift;
        }
    }
}

TEST(Projection, TransformsAndSetUp) {
    const int32_t before = Projection::ProjBackedCount();
    const TAffineTransform rotate(0, 1, -1, 0, 5, -7);
    Projection p(Text(kPlateCarreeDefinition), nullptr, &rotate, nullptr);
    Projection plain = Make(kPlateCarreeDefinition);
    PointFP a, b, back;
    p.DegreesToProjected({10, 20}, a);
    plain.DegreesToProjected({-20 + 5, 10 - 7}, b);
    EXPECT_EQ(a, b);
    p.ProjectedToDegrees(a, back);
    EXPECT_NEAR(back.x, 10, 1e-12);
    EXPECT_NEAR(back.y, 20, 1e-12);
    EXPECT_EQ(p.ForwardTransform(), rotate);

    const TAffineTransform singular(2, 0, 0, 0, 0, 0);
    EXPECT_EQ(CodeOf([&] { Projection(Text(kPlateCarreeDefinition), nullptr, &singular, nullptr); }),
              ErrorCode::NoInverse);

    // A failed set-up leaves the projection as it was.
    EXPECT_EQ(CodeOf([&] { p.Set(Text(u"+proj=nonsense"), nullptr, nullptr); }), ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { p.Set(Text(kWebMercatorDefinition), nullptr, &singular); }), ErrorCode::NoInverse);
    EXPECT_EQ(p.Definition().View(), kPlateCarreeDefinition);
    p.DegreesToProjected({10, 20}, b);
    EXPECT_EQ(a, b);

    // Set-up again, from PROJ to the built-in projection and back.
    EXPECT_EQ(Projection::ProjBackedCount(), before + 2);
    p.Set(Text(kWebMercatorDefinition), nullptr, nullptr);
    EXPECT_TRUE(p.IsFast());
    EXPECT_EQ(Projection::ProjBackedCount(), before + 1);
    const Text source(u"+proj=longlat +ellps=clrk66 +no_defs");
    p.Set(Text(kPlateCarreeDefinition), &source, nullptr);
    EXPECT_EQ(Projection::ProjBackedCount(), before + 2);
    EXPECT_EQ(p.SourceDefinition(), source);
    EXPECT_TRUE(p.SourceIsGeographic());
    EXPECT_FALSE(p.IsGeographic());
}

TEST(Projection, CopyAndRects) {
    const TAffineTransform shift(1, 0, 0, 1, 0.25, 0);
    const TProjectionUnits units{2, 5};
    const Text source(u"+proj=longlat +ellps=WGS84 +no_defs");
    Projection p(Text(u"+proj=mill +lon_0=0 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs"), &source, &shift,
                 &units);
    std::unique_ptr<Projection> copy = p.Copy();
    EXPECT_EQ(copy->Definition(), p.Definition());
    EXPECT_EQ(copy->SourceDefinition(), p.SourceDefinition());
    EXPECT_EQ(copy->ForwardTransform(), shift);
    EXPECT_EQ(copy->Units(), units);
    EXPECT_EQ(copy->MapScale(), 32.0);
    Point a, b;
    p.IntDegreesToMapPoint({65536 * 4 * 10, 65536 * 4 * 50}, a);
    copy->IntDegreesToMapPoint({65536 * 4 * 10, 65536 * 4 * 50}, b);
    EXPECT_EQ(a, b);

    Projection merc = Make(kWebMercatorDefinition);
    Rect degrees;
    merc.MapRectToIntDegrees(Rect(-20037508, -1000, 20037508, 20037508), degrees);
    EXPECT_EQ(degrees.minX, -180 * 65536);
    EXPECT_EQ(degrees.maxX, 180 * 65536);
    Point corner;
    merc.MapPointToIntDegrees({0, -1000}, corner);
    EXPECT_EQ(degrees.minY, corner.y);
    Rect back;
    merc.IntDegreesRectToMap(degrees, back);
    EXPECT_NEAR(back.minY, -1000, 1);
    EXPECT_NEAR(back.maxX, 20037508, 1);
    EXPECT_EQ(CodeOf([&] { merc.IntDegreesRectToMap(Rect(0, 0, 10, 90 * 65536), back); }),
              ErrorCode::ProjectionOverflow);
}

TEST(Projection, NationalGrid) {
    const Projection* grid = NationalGridProjection().Get();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid, NationalGridProjection().Get());
    EXPECT_EQ(grid->Definition().View(), kNationalGridDefinition);
    EXPECT_EQ(grid->Units(), TProjectionUnits());
    // Made once however many threads ask at the same time, and each thread's conversions
    // hold the holder's lock, so that they give what one thread alone gets.
    PointFP expected;
    NationalGridProjection()->DegreesToMapUnits({-1.5, 52.3}, expected);
    std::vector<std::thread> threads;
    std::vector<const Projection*> seen(4);
    std::vector<int> wrong(4, 0);
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, &wrong, &expected, i] {
            for (int k = 0; k < 200; ++k) {
                const TNationalGrid held = NationalGridProjection();
                seen[i] = held.Get();
                PointFP metres;
                held->DegreesToMapUnits({-1.5, 52.3}, metres);
                if (!(metres.x == expected.x && metres.y == expected.y)) ++wrong[i];
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const Projection* p : seen) EXPECT_EQ(p, grid);
    for (int w : wrong) EXPECT_EQ(w, 0);
    PointFP metres, degrees;
    NationalGridProjection()->DegreesToMapUnits({-1.5, 52.3}, metres);
    EXPECT_NEAR(metres.x, 434193.19, 0.01);
    EXPECT_NEAR(metres.y, 266993.07, 0.01);
    NationalGridProjection()->MapUnitsToDegrees(metres, degrees);
    EXPECT_NEAR(degrees.x, -1.5, 1e-7);  // PROJ's inverse of the datum shift is not exact
    EXPECT_NEAR(degrees.y, 52.3, 1e-7);
}

// Each projection owns its PROJ context, so projections convert on several threads at once.
TEST(Projection, ConcurrentProjections) {
    const Text utm(u"+proj=utm +zone=33 +ellps=WGS84 +no_defs");
    std::vector<PointFP> expected;
    {
        Projection p(TProjectionUnits(), utm);
        for (int i = 0; i < 200; ++i) {
            PointFP m;
            p.DegreesToProjected({12 + i * 0.03, 40 + i * 0.1}, m);
            expected.push_back(m);
        }
    }
    std::vector<std::unique_ptr<Projection>> projections;
    for (int t = 0; t < 4; ++t) projections.push_back(std::make_unique<Projection>(TProjectionUnits(), utm));
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (int i = 0; i < 200; ++i) {
                    PointFP m;
                    projections[t]->DegreesToProjected({12 + i * 0.03, 40 + i * 0.1}, m);
                    if (!(m == expected[i])) ++mismatches[t];
                }
        });
    for (auto& t : threads) t.join();
    for (int count : mismatches) EXPECT_EQ(count, 0);
}

// PROJ's part of a projection that went serves the next projection of the same
// definitions: it converts as the first did, never for other definitions (another source),
// never for two live projections at once, and a refused definition stays refused.
TEST(Projection, MadeAgainAfterOthersWent) {
    const Text merc(u"+proj=merc +lon_0=15 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs");
    const Text projectedSource(u"+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs");
    const PointFP degrees(20, 45);
    PointFP first;
    {
        Projection p(TProjectionUnits(), merc);
        p.DegreesToProjected(degrees, first);
    }
    const int32_t before = Projection::ProjBackedCount();
    {
        Projection other(merc, &projectedSource, nullptr, nullptr);
        EXPECT_FALSE(other.SourceIsGeographic());
        PointFP m;
        other.DegreesToProjected(degrees, m);  // 20 m and 45 m in the source system
        EXPECT_GT(std::abs(m.x - first.x), 1e5);
    }
    {
        Projection a(TProjectionUnits(), merc);
        Projection b(TProjectionUnits(), merc);
        EXPECT_EQ(Projection::ProjBackedCount(), before + 2);
        EXPECT_TRUE(a.SourceIsGeographic());
        PointFP ma, mb;
        a.DegreesToProjected(degrees, ma);
        b.DegreesToProjected(degrees, mb);
        EXPECT_EQ(ma, first);
        EXPECT_EQ(mb, first);
        // Set up again to another definition and back.
        a.Set(Text(kPlateCarreeDefinition), nullptr, nullptr);
        a.Set(merc, nullptr, nullptr);
        a.DegreesToProjected(degrees, ma);
        EXPECT_EQ(ma, first);
        EXPECT_EQ(a.Definition(), merc);
    }
    EXPECT_EQ(Projection::ProjBackedCount(), before);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CodeOf([&] { Make(u"+proj=nonsense"); }), ErrorCode::Unimplemented) << i;
    EXPECT_EQ(Projection::ProjBackedCount(), before);
}
