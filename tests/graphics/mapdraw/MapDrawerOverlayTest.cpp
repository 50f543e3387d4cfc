// Overlays and repeated symbols of lines: overlay casings of a whole run before any overlay
// centre, centre-line overlays of tunnels faded towards white, and symbols along lines
// (one-way arrows only on one-way routes, turned round on routes marked wrong way), on
// the line itself and on its overlays.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../ColorContextFixture.h"
#include "MapDrawFixture.h"
#include "base/String.h"
#include "style/LineStyle.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"
#include "style/PathIcon.h"

using namespace OrvalisCore;
using OrvalisTest::Bytes;
using OrvalisTest::ColorContext;
using OrvalisTest::TDrawTestMap;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kBlue = 0xFFFF0000;
constexpr Bytes kClear{0, 0, 0, 0};

// Bytes of an opaque colour in the context's order (alpha, blue, green, red).
Bytes Opaque(uint32_t c) { return {0xFF, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }

// Every channel within the tolerance: anti-aliased edges and rounding of blends.
::testing::AssertionResult Near(const Bytes& got, const Bytes& expected, int tolerance = 8) {
    for (size_t k = 0; k < 4; ++k) {
        if (std::abs(int(got[k]) - int(expected[k])) > tolerance)
            return ::testing::AssertionFailure()
                   << "ABGR " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]) << " " << int(got[3])
                   << " against " << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]) << " "
                   << int(expected[3]);
    }
    return ::testing::AssertionSuccess();
}

constexpr uint32_t kPlainRoute = FeatureInfo::DefaultRouteValue;  // route kind 3
constexpr uint32_t kTunnel = (FeatureInfo::DefaultRouteValue & ~3u) | 2;

uint32_t AtLevel(uint32_t info, int32_t level) { return info | (uint32_t(level & 15) << 2); }

// An overlay 10 pixels wide: red centre of 6 inside a blue casing of 2 a side.
std::shared_ptr<TLineOverlay> CasedOverlay() {
    auto overlay = std::make_shared<TLineOverlay>();
    overlay->line.width = 10;
    overlay->line.borderWidth = 2;
    overlay->line.fill = TPaint{kRed, nullptr};
    overlay->line.border = TPaint{kBlue, nullptr};
    return overlay;
}

// A white line 4 pixels wide carrying the overlay, the same for tunnels and bridges.
void SetLineWithOverlay(TObjectStyle& s, std::shared_ptr<TLineOverlay> overlay) {
    s.line.width = 4;
    s.line.fill = TPaint{kWhite, nullptr};
    s.line.firstOverlay = std::move(overlay);
    s.tunnel.line = s.line;
    s.bridge.line = s.line;
}

}  // namespace

TEST(MapDrawerOverlays, CasingsOfARunBeforeAnyOverlayCentre) {
    // Road a across (y = 32) in layer a, road b down (x = 32) in layer b, each with a cased
    // overlay. The pixel (27, 32) lies on a's overlay centre inside b's overlay casing: red
    // when the run draws both overlay casings first, blue when b's overlays come in a later
    // run (another group, or a higher level).
    struct Case {
        int32_t groupA, groupB, levelA, levelB;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, kRed},   // one run
        {1, 2, 0, 0, kBlue},  // two groups: a complete, then b
        {0, 0, 0, 1, kBlue},  // b a level up
        {0, 0, 1, 0, kRed},   // a a level up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.groupA << c.groupB << c.levelA << c.levelB);
        TDrawTestMap map(64, 64);
        SetLineWithOverlay(map.AddLayer(u"a", c.groupA), CasedOverlay());
        SetLineWithOverlay(map.AddLayer(u"b", c.groupB), CasedOverlay());
        map.Add(MapObjectType::Line, u"a", {{0, 32}, {64, 32}}, u"", AtLevel(kPlainRoute, c.levelA));
        map.Add(MapObjectType::Line, u"b", {{32, 0}, {32, 64}}, u"", AtLevel(kPlainRoute, c.levelB));
        ColorContext target(64, 64);
        map.Draw(target, nullptr);
        EXPECT_TRUE(Near(target.At(27, 32), Opaque(c.expected)));
        // Away from the crossing: overlay casing outside, overlay centre over the white line.
        EXPECT_TRUE(Near(target.At(10, 28), Opaque(kBlue)));
        EXPECT_TRUE(Near(target.At(10, 32), Opaque(kRed)));
        EXPECT_TRUE(Near(target.At(32, 54), Opaque(kRed)));
    }
}

TEST(MapDrawerOverlays, CentreLinesOfTunnelsFade) {
    // A cased overlay (red centre, blue casing) on a line that is a tunnel or not, the
    // overlay a centre line or not, with the tunnel's fade at 64: only a centre line of a
    // tunnel goes a quarter of the way to opaque white, casing and centre alike.
    struct Case {
        uint32_t info;
        bool centreLine;
        uint32_t fill, border;
    };
    const Case cases[] = {
        {kTunnel, true, 0xFF4040FF, 0xFFFF4040},
        {kTunnel, false, kRed, kBlue},
        {kPlainRoute, true, kRed, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.info << " " << c.centreLine);
        TDrawTestMap map(64, 64);
        TObjectStyle& s = map.AddLayer(u"roads", 1);
        auto overlay = CasedOverlay();
        overlay->centreLine = c.centreLine;
        SetLineWithOverlay(s, overlay);
        s.tunnel.fade = 64;
        map.Add(MapObjectType::Line, u"roads", {{0, 32}, {64, 32}}, u"", c.info);
        ColorContext target(64, 64);
        map.Draw(target, nullptr);
        EXPECT_TRUE(Near(target.At(32, 32), Opaque(c.fill), 2));
        EXPECT_TRUE(Near(target.At(32, 28), Opaque(c.border), 2));
        EXPECT_TRUE(Near(target.At(32, 36), Opaque(c.border), 2));
        EXPECT_EQ(target.At(32, 26), kClear);
    }
}

TEST(MapDrawerOverlays, SymbolsAlongOneWayRoutes) {
    // A red arrow pointing along +x (base 8 pixels high at -4, tip at +4) every 20 pixels
    // along a line from (0, 32) to (64, 32), held by the line or by an overlay on it. The
    // first arrow lies 4 pixels in (its reach back) plus half the gap: hot spots at x = 14,
    // 34 and 54, turned round in place on a route marked wrong way. A one-way arrow goes
    // only on one-way routes; another symbol on every line; a symbol that counts as a label
    // is left to the label pass.
    using namespace LineSymbol;
    constexpr uint32_t oneWay = kPlainRoute | FeatureInfo::OneWayBit;
    constexpr uint32_t wrongWay = FeatureInfo::WrongWayBit;
    struct Case {
        int32_t flags;
        uint32_t info;
        int32_t direction;  // +1 along the line, -1 turned round, 0 none drawn
    };
    const Case cases[] = {
        {OneWayArrow, FeatureInfo::DefaultValue, 0},  // not a route (its bit 11 is a type bit)
        {OneWayArrow, kPlainRoute, 0},
        {OneWayArrow, oneWay, 1},
        {OneWayArrow, oneWay | wrongWay, -1},
        {0, FeatureInfo::DefaultValue, 1},
        {0, kPlainRoute | wrongWay, -1},
        {OneWayArrow | CountsAsLabel, oneWay, 0},
    };
    auto arrow = std::make_shared<CPathIcon>(String("M -4 -4 L 4 0 L -4 4 Z"), 1, TPaint{kRed, nullptr},
                                             TPaint{0, nullptr}, 0, false);
    for (const bool onOverlay : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.flags << " " << c.info << (onOverlay ? " overlay" : " line"));
            TDrawTestMap map(64, 64);
            TObjectStyle& s = map.AddLayer(u"roads", 1);
            s.line.width = 2;
            s.line.fill = TPaint{kWhite, nullptr};
            TLineStyle* holder = &s.line;
            if (onOverlay) {
                s.line.firstOverlay = std::make_shared<TLineOverlay>();
                holder = &s.line.firstOverlay->line;
            }
            holder->symbol = arrow;
            holder->symbolFlags = c.flags;
            holder->symbolGap = 20;
            s.tunnel.line = s.line;
            s.bridge.line = s.line;
            map.Add(MapObjectType::Line, u"roads", {{0, 32}, {64, 32}}, u"", c.info);
            ColorContext target(64, 64);
            CMapDrawParam objectsOnly;
            objectsOnly.drawLabels = false;
            map.Draw(target, &objectsOnly);
            // Above the line, 2 to 3 pixels off the hot spot: inside the arrow's wide end,
            // outside its narrow end.
            for (const int32_t x : {14, 34, 54}) {
                const Bytes behind = target.At(x - 3, 29), ahead = target.At(x + 2, 29);
                const Bytes behindBelow = target.At(x - 3, 34), aheadBelow = target.At(x + 2, 34);
                const Bytes wide = Opaque(kRed);
                EXPECT_TRUE(Near(behind, c.direction == 1 ? wide : kClear)) << x;
                EXPECT_TRUE(Near(behindBelow, c.direction == 1 ? wide : kClear)) << x;
                EXPECT_TRUE(Near(ahead, c.direction == -1 ? wide : kClear)) << x;
                EXPECT_TRUE(Near(aheadBelow, c.direction == -1 ? wide : kClear)) << x;
            }
            EXPECT_TRUE(Near(target.At(4, 32), Opaque(kWhite)));
        }
    }
}
