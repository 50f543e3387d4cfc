// Raised areas under a camera: the walls that face the camera and the roof land where the
// camera's projection puts the box's corners. The corners are projected here, apart from
// the drawer, and the faces drawn from them by rsvg-convert as the reference picture.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../ColorContextFixture.h"
#include "MapDrawFixture.h"
#include "RsvgReference.h"
#include "graphics/Color.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PerspectiveCamera.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;
using OrvalisTest::TDrawTestMap;

namespace {

constexpr int kSize = 128;
constexpr uint32_t kGrey = 0xFF404040;

struct TCorner {
    double x, y;  // screen pixels
    double depth;
};

// A ground point (flat-map pixels) at a height, projected by the camera alone.
TCorner Projected(const TPerspectiveTransform& camera, double x, double y, double h) {
    double z = h;
    EXPECT_EQ(camera.Project(x, y, z), 0);
    return {x, y, z};
}

// The colour of a face turned towards white by its shade, as "#rrggbb".
std::string Shaded(int32_t shade) {
    TColor c(kGrey);
    c.Mix(TColor(kGrey | 0xFFFFFF), shade);
    return fmt::format("#{:02x}{:02x}{:02x}", c.Red(), c.Green(), c.Blue());
}

std::string SvgPolygon(const std::vector<TCorner>& corners, const std::string& fill) {
    std::string points;
    for (const TCorner& c : corners) points += fmt::format("{},{} ", c.x, c.y);
    return fmt::format(R"(<polygon points="{}" fill="{}"/>)", points, fill);
}

// Every pixel of the two pictures equal.
bool SamePixels(const std::vector<OrvalisTest::Rgba>& a, const std::vector<OrvalisTest::Rgba>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
        return std::equal(std::begin(p.c), std::end(p.c), std::begin(q.c));
    });
}

}  // namespace

TEST(MapDrawerPerspective, RaisedBoxWhereTheCameraPutsIt) {
    // A 32-pixel square (x 48..80, y 56..88 on the flat map) with "_t" metres of height at a
    // pixel per metre, seen from a camera south-west of it and above it. Raised, the west
    // and south walls face the camera (shades 255 x 0.3 and 255 x 0.6 of the way to white
    // from the light (-0.3, 0.6, 0.74)), the north and east walls do not and are left out,
    // and the roof goes over them at 255 x 0.74. Against rsvg-convert's drawing of the
    // faces from corners projected here: no channel beyond 32 outside the reference's 3 x 3
    // range widened by 32, mean difference under 1, the ink's centre within 0.1 pixel. Not
    // raised, the picture is the flat square's exactly.
    struct Case {
        const char16_t* heights;
        double base, top;
        double cameraHeight, cameraDeclination;  // degrees below level
        bool raised;
        double east = 0;  // box and camera moved east by so many pixels
    };
    const Case cases[] = {
        {u"_t=30 m", 0, 30, 110, 40, true},
        // The ground seen lies far from the screen's own rectangle on the flat map.
        {u"_t=30 m", 0, 30, 110, 40, true, 5000},
        {u"_t=30 m|_b=10 m", 10, 30, 110, 40, true},
        {u"_t=0.8 m", 0, 0.8, 110, 40, false},  // a wall under a pixel
        // Looking level at a box taller than the camera: its tops lie as deep as its bases;
        // the roof still goes last.
        {u"_t=60 m", 0, 60, 20, 0, true},
        // Looking up: its tops lie deeper than its bases.
        {u"_t=60 m", 0, 60, 20, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("base {} top {} declination {} east {}", c.base, c.top, c.cameraDeclination, c.east));
        TPerspectiveCamera camera;
        camera.x = 36 + c.east;
        camera.y = 190;
        camera.z = c.cameraHeight;
        camera.declination = c.cameraDeclination;
        camera.fieldOfView = 60;
        camera.viewport = RectFP(0, 0, kSize, kSize);
        const TPerspectiveTransform projection(camera);

        auto draw = [&](bool threeDimensional) {
            TDrawTestMap map(kSize, kSize);
            map.lightVector = {-0.3, 0.6, 0.74};
            TObjectStyle& s = map.AddLayer(u"houses", 1);
            s.fill = TPaint{kGrey, nullptr};
            s.height = true;
            const int32_t e = int32_t(c.east);
            map.Add(MapObjectType::Polygon, u"houses", {{48 + e, 56}, {80 + e, 56}, {80 + e, 88}, {48 + e, 88}},
                    c.heights);
            CMapDrawParam param;
            param.threeDimensional = threeDimensional;
            OrvalisTest::ColorContext screen(kSize, kSize);
            CPerspectiveGraphicsContext target(screen, camera);
            map.Draw(target, &param);
            return std::make_unique<Bitmap>(*screen.Bitmap());
        };
        const auto raised = draw(true), flat = draw(false);
        const auto flatPixels = OrvalisTest::PixelsOf(*flat, kSize, kSize);
        EXPECT_TRUE(std::any_of(flatPixels.begin(), flatPixels.end(), [](const auto& p) { return p.c[3] == 255; }));
        const bool same = SamePixels(OrvalisTest::PixelsOf(*raised, kSize, kSize), flatPixels);
        EXPECT_EQ(same, !c.raised);
        if (!c.raised) continue;

        const double xs[] = {48 + c.east, 80 + c.east, 80 + c.east, 48 + c.east}, ys[] = {56, 56, 88, 88};
        std::array<TCorner, 4> low, high;
        for (int i = 0; i < 4; ++i) {
            low[size_t(i)] = Projected(projection, xs[i], ys[i], c.base);
            high[size_t(i)] = Projected(projection, xs[i], ys[i], c.top);
            for (const TCorner& p : {low[size_t(i)], high[size_t(i)]}) {
                ASSERT_TRUE(p.x > 2 && p.x < kSize - 2 && p.y > 2 && p.y < kSize - 2) << p.x << " " << p.y;
            }
        }
        // Corner 3 is the south-west one: the west wall runs from it to corner 0, the south
        // wall from corner 2 to it. The farther wall (by its nearer top corner) goes first.
        const std::vector<TCorner> west = {low[3], low[0], high[0], high[3]};
        const std::vector<TCorner> south = {low[2], low[3], high[3], high[2]};
        const double westDepth = std::min(high[3].depth, high[0].depth);
        const double southDepth = std::min(high[2].depth, high[3].depth);
        std::string faces = westDepth > southDepth ? SvgPolygon(west, Shaded(76)) + SvgPolygon(south, Shaded(153))
                                                   : SvgPolygon(south, Shaded(153)) + SvgPolygon(west, Shaded(76));
        faces += SvgPolygon({high.begin(), high.end()}, Shaded(188));
        const std::string svg = fmt::format(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" viewBox="0 0 {0} {0}">{1}</svg>)",
            kSize, faces);
        OrvalisTest::CompareWithRsvg(*raised, svg, kSize, kSize, 1.0, 0.1);
    }
}
