// Finishing styles: thin borders merged into lines, extents, bridges and tunnels
// completed from the line, labels above the path.
#include <gtest/gtest.h>

#include <memory>

#include "style/LayerStyle.h"
#include "style/LineStyle.h"
#include "style/ObjectStyle.h"
#include "StyleTestParts.h"

using namespace OrvalisCore;
using OrvalisTest::TNoteServer;
using OrvalisTest::TRectIcon;

namespace {

// Checks how widths, paints and icons set on a style become its final borders and extents. The
// line tests call FinishWidths, Extent and MergeFrom directly; the object and layer tests set
// fields, call Finish once and read the results. Finish lets the bridge's and the tunnel's lines
// take from the road's line what they leave unset, and reach passes up from line to object to
// layer. Lengths are compared with exact equality, so new cases should use values whose halves and
// sums are exact in floating point.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// Black moved 85/256 of the way to white: ceil(255 * 85 / 256) in each colour channel.
constexpr uint32_t kBlackMergedWithWhite = 0xFF555555;

// The radius, not the rectangle, decides the extents tested here: the rectangle stays 2 by 2, yet
// a radius of 5 makes a line of width 4 reach 5.
std::shared_ptr<CIcon> IconOfRadius(double r) { return std::make_shared<TRectIcon>(Rect(-1, -1, 1, 1), r); }

TLineStyle Line(double width, double borderWidth, uint32_t fill = kBlack, uint32_t border = kWhite) {
    TLineStyle line;
    line.fill.color = fill;
    line.border.color = border;
    line.width = width;
    line.borderWidth = borderWidth;
    return line;
}

}  // namespace

// A border stays only if the line is at least 2 wide, the border at least 0.5, and the width at
// least three times the border. {2, 0.5} passes all three: 2 >= 2, 0.5 >= 0.5 and 2 >= 1.5. A
// border that fails is set to 0 and its colour mixed into the fill.
TEST(LineStyle, FinishWidthsMergesThinBorders) {
    struct Case {
        double width, borderWidth;
        bool kept;
    } cases[] = {
        {1.5, 0.5, false},  // too thin a line
        {6, 2, true},       // 6 >= 3 x 2
        {2, 0.5, true},     // every limit just met
        {6, 2.01, false},   // border above a third of the width
        {10, 0.49, false},  // border below half a pixel
        {1.99, 0.5, false},
        {8, 0, false},      // no border: nothing to mix, width stays 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.borderWidth);
        TLineStyle line = Line(c.width, c.borderWidth);
        line.FinishWidths();
        EXPECT_EQ(line.borderWidth, c.kept ? c.borderWidth : 0);
        const bool mixed = !c.kept && c.borderWidth > 0;
        EXPECT_EQ(line.fill.color.Value(), mixed ? kBlackMergedWithWhite : kBlack);
        // Dropping a border clears its width but not its colour. The extent is half the width
        // either way, as a line's border adds nothing to it.
        EXPECT_EQ(line.border.color.Value(), kWhite);
        EXPECT_EQ(line.extent, c.width / 2);
    }

    // With a paint server on either side the colours stay, but the border still goes.
    for (int side = 0; side < 2; ++side) {
        // This line is below the width limit of 2, so without a server its fill would become
        // 0xFF555555.
        TLineStyle line = Line(1.5, 0.5);
        (side ? line.border : line.fill).server = std::make_shared<TNoteServer>();
        line.FinishWidths();
        EXPECT_EQ(line.borderWidth, 0);
        EXPECT_EQ(line.fill.color.Value(), kBlack);
    }
}

TEST(LineStyle, ExtentReachesIconsAndOverlays) {
    auto overlay = [](double width, double offset, std::shared_ptr<TLineOverlay> next = nullptr) {
        auto o = std::make_shared<TLineOverlay>();
        o->line.width = width;
        o->offset = offset;
        o->next = std::move(next);
        return o;
    };
    // The extent is the largest of half the width, the icon radii and each overlay's own reach
    // plus the size of its offset, on whichever side: 2 / 2 + |-3| = 4. In the last case the first
    // overlay reaches 1 and the second 10 / 2 + 2.5 = 7.5, so the whole chain has to be walked.
    struct Case {
        const char* what;
        std::shared_ptr<CIcon> symbol, start, end;
        std::shared_ptr<TLineOverlay> overlays;
        double extent;
    } cases[] = {
        {"width only", nullptr, nullptr, nullptr, nullptr, 2},
        {"symbol", IconOfRadius(5), nullptr, nullptr, nullptr, 5},
        {"start icon", nullptr, IconOfRadius(6), nullptr, nullptr, 6},
        {"end icon", nullptr, nullptr, IconOfRadius(7), nullptr, 7},
        {"small icon", IconOfRadius(1), nullptr, nullptr, nullptr, 2},
        {"overlay offset to the left", nullptr, nullptr, nullptr, overlay(2, -3), 4},
        {"second overlay", nullptr, nullptr, nullptr, overlay(2, 0, overlay(10, 2.5)), 7.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLineStyle line = Line(4, 0);
        line.symbol = c.symbol;
        line.startIcon = c.start;
        line.endIcon = c.end;
        line.firstOverlay = c.overlays;
        EXPECT_EQ(line.Extent(), c.extent);
    }
    // An overlay's own icons and overlays count.
    TLineStyle line = Line(4, 0);
    // The inner overlay hangs on the outer one's line, not on its next pointer, so the offsets add
    // up. The inner reach of 5 beats the icon's 3 before the outer offset of 1 is added.
    line.firstOverlay = overlay(0, 1);
    line.firstOverlay->line.firstOverlay = overlay(6, 2);
    line.firstOverlay->line.endIcon = IconOfRadius(3);
    EXPECT_EQ(line.Extent(), 6);  // (6 / 2 + 2) + 1
}

// A field left at its default counts as unset. Icons, dashes and overlays are compared as
// pointers, so the merged style must share the source's objects, not hold equal copies.
TEST(LineStyle, MergeFromFillsOnlyUnsetFields) {
    TLineStyle source = Line(5, 1, 0xFF112233, 0xFF445566);
    source.symbol = IconOfRadius(1);
    source.symbolFlags = LineSymbol::OneWayArrow;
    source.symbolGap = 40;
    source.startIcon = IconOfRadius(2);
    source.endIcon = IconOfRadius(3);
    source.dashArray = std::make_shared<DashArray>(DashArray{4, 2});
    source.firstOverlay = std::make_shared<TLineOverlay>();
    source.extent = 9;
    source.truncateStart = 1;
    source.truncateEnd = 2;

    TLineStyle empty;
    empty.MergeFrom(source);
    EXPECT_EQ(empty.fill, source.fill);
    EXPECT_EQ(empty.border, source.border);
    EXPECT_EQ(empty.width, 5);
    EXPECT_EQ(empty.borderWidth, 1);
    EXPECT_EQ(empty.symbol, source.symbol);
    EXPECT_EQ(empty.symbolFlags, LineSymbol::OneWayArrow);
    EXPECT_EQ(empty.symbolGap, 40);
    EXPECT_EQ(empty.startIcon, source.startIcon);
    EXPECT_EQ(empty.endIcon, source.endIcon);
    EXPECT_EQ(empty.dashArray, source.dashArray);
    EXPECT_EQ(empty.firstOverlay, source.firstOverlay);
    EXPECT_EQ(empty.extent, 9);
    EXPECT_EQ(empty.truncateStart, 1);
    EXPECT_EQ(empty.truncateEnd, 2);

    // What is set stays; a symbol brings its flags and gap only with itself.
    TLineStyle own = Line(3, 0.5, 0x80000000, 0);
    own.border.server = std::make_shared<TNoteServer>();  // transparent, but not unset
    own.symbol = IconOfRadius(4);
    own.truncateEnd = 7;
    // MergeFrom changes the style in place, so its earlier values are saved for the comparisons.
    const TLineStyle before = own;
    own.MergeFrom(source);
    EXPECT_EQ(own.fill, before.fill);
    EXPECT_EQ(own.border, before.border);
    EXPECT_EQ(own.width, 3);
    EXPECT_EQ(own.borderWidth, 0.5);
    EXPECT_EQ(own.symbol, before.symbol);
    EXPECT_EQ(own.symbolFlags, 0);
    EXPECT_EQ(own.symbolGap, 0);
    EXPECT_EQ(own.truncateStart, 1);
    EXPECT_EQ(own.truncateEnd, 7);
}

// For AbovePath, Finish subtracts half the line's width from the baseline offset: 1 - 8 / 2 = -3.
// The other positions keep their 1.
TEST(ObjectStyle, FinishLiftsAbovePathLabels) {
    for (int32_t position : {LabelPosition::AbovePath, LabelPosition::Normal, LabelPosition::CentralPath}) {
        TObjectStyle style;
        style.line.width = 8;
        style.label.position = position;
        style.label.baselineOffset = 1;
        style.Finish();
        EXPECT_EQ(style.label.baselineOffset, position == LabelPosition::AbovePath ? -3 : 1) << position;
    }
}

// With its border kept, a bridge reaches half its width plus half the border plus the end icon's
// radius: 12 / 2 + 1 / 2 + 4 = 10.5. With the border dropped, neither the bridge's width nor its
// icon counts, which leaves its line's 6 / 2 = 3. The larger reach wins: the narrow bridge gets to
// 1 + 0.25 = 1.25, so 3 stands.
TEST(ObjectStyle, FinishCompletesBridges) {
    struct Case {
        const char* what;
        double bridgeWidth, bridgeBorder;
        double endIconRadius;  // 0: none
        double borderAfter, extent;
    } cases[] = {
        // The bridge's own line is the road's, width 6, reaching 3.
        {"thin border dropped", 12, 0.3, 0, 0, 3},
        {"thin border, end icon not counted", 12, 0.3, 20, 0, 3},
        {"border kept", 12, 1, 0, 1, 6.5},
        {"border and end icon", 12, 1, 4, 1, 10.5},
        {"narrow bridge: the line reaches farther", 2, 0.5, 0, 0.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TObjectStyle style;
        style.line = Line(6, 2);
        style.bridge.width = c.bridgeWidth;
        style.bridge.borderWidth = c.bridgeBorder;
        if (c.endIconRadius > 0) style.bridge.endIcon = IconOfRadius(c.endIconRadius);
        style.Finish();
        EXPECT_EQ(style.bridge.borderWidth, c.borderAfter);
        EXPECT_EQ(style.bridge.extent, c.extent);
        // Taken from the line: width, border and colours.
        EXPECT_EQ(style.bridge.line.width, 6);
        EXPECT_EQ(style.bridge.line.borderWidth, 2);
        EXPECT_EQ(style.bridge.line.fill.color.Value(), kBlack);
        // The road's own line reaches 3, so a bridge raises the object's extent only by going past
        // that.
        EXPECT_EQ(style.extent, std::max(3.0, c.extent));
    }
    // The bridge's own line keeps what it sets.
    TObjectStyle style;
    style.line = Line(6, 2);
    // No bridge width or border is set here, so the extent is that of the bridge's own line, 10 /
    // 2 = 5.
    style.bridge.line = Line(10, 3, 0xFF0000FF, 0xFF00FF00);
    style.Finish();
    EXPECT_EQ(style.bridge.line.fill.color.Value(), 0xFF0000FFu);
    EXPECT_EQ(style.bridge.line.width, 10);
    EXPECT_EQ(style.bridge.extent, 5);
}

// Fading rounds up: 255 x 128 / 256 = 127.5 gives 0x80, and 255 x 255 / 256, just above 254, gives
// 0xFF. A fade of 255 therefore turns black fully white although the divisor is 256.
TEST(ObjectStyle, FinishFadesTunnels) {
    struct Case {
        uint8_t fade;
        uint32_t fill, border;
    } cases[] = {
        // Each channel moved fade/256 of the way to 255.
        {128, 0xFF808080, 0xFF808080},
        {0, kBlack, kBlack},
        {255, kWhite, kWhite},
        {64, 0xFF404040, 0xFF404040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fade));
        TObjectStyle style;
        style.line = Line(6, 2, kBlack, kBlack);
        style.tunnel.fade = c.fade;
        style.Finish();
        EXPECT_EQ(style.tunnel.line.fill.color.Value(), c.fill);
        EXPECT_EQ(style.tunnel.line.border.color.Value(), c.border);
        EXPECT_EQ(style.tunnel.extent, 3);
        // The road itself keeps its colours.
        EXPECT_EQ(style.line.fill.color.Value(), kBlack);
    }
    TObjectStyle style;
    EXPECT_EQ(style.tunnel.fade, 128);
    style.line = Line(1, 0.5, kBlack, kWhite);  // merged: the tunnel takes the merged colour
    // The tunnel's own width outranks the road's 1, so it reaches 9 / 2 = 4.5.
    style.tunnel.line.width = 9;
    style.Finish();
    EXPECT_EQ(style.tunnel.extent, 4.5);
    EXPECT_EQ(style.line.fill.color.Value(), kBlackMergedWithWhite);
}

// The extent is a maximum, not a sum: the icon's 11 beats half the area border, 2.5, and half the
// line, 2. A tunnel width of 0 is unset, so the tunnel takes the line's width and reaches no
// farther than the line.
TEST(ObjectStyle, ExtentIsTheFarthestReach) {
    struct Case {
        const char* what;
        double borderWidth, iconRadius, lineWidth, tunnelWidth;
        double extent;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0},
        {"area border", 5, 0, 0, 0, 2.5},
        {"icon", 5, 11, 4, 0, 11},
        {"line", 1, 0, 8, 0, 4},
        {"tunnel", 0, 0, 4, 12, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TObjectStyle style;
        style.borderWidth = c.borderWidth;
        if (c.iconRadius > 0) style.icon = IconOfRadius(c.iconRadius);
        style.line.width = c.lineWidth;
        style.tunnel.line.width = c.tunnelWidth;
        style.Finish();
        EXPECT_EQ(style.extent, c.extent);
    }
}

// The conditions are built from styles not yet finished, so the layer's Finish has to finish each
// of them too. The layer's own style keeps 4 / 2 = 2, while largestExtent takes the second
// condition's 14 / 2 = 7.
TEST(LayerStyle, FinishTakesTheLargestExtent) {
    TLayerStyle layer(String("roads"));
    layer.style.line.width = 4;
    TObjectStyle wide;
    wide.line.width = 14;
    layer.AddCondition(std::make_unique<TConditionalStyle>(0, layer.style));
    layer.AddCondition(std::make_unique<TConditionalStyle>(1, wide));
    layer.Finish();
    EXPECT_EQ(layer.style.extent, 2);
    EXPECT_EQ(layer.Conditions()[0]->style.extent, 2);
    EXPECT_EQ(layer.Conditions()[1]->style.extent, 7);
    EXPECT_EQ(layer.largestExtent, 7);
}

// An object's label starts disabled although a TLabelStyle on its own starts enabled. Equal shared
// pointers mean the same object, so a copied style shares its icon and extra labels with the
// source, and a change made through one shows in the other.
TEST(ObjectStyle, DefaultsAndSharedCopies) {
    TObjectStyle style;
    EXPECT_FALSE(style.label.enabled);
    EXPECT_TRUE(TLabelStyle().enabled);
    EXPECT_EQ(style.label.color.Value(), 0xFF000000u);
    EXPECT_EQ(style.label.textCase, TextCase::Upper);
    EXPECT_EQ(style.label.flags, LabelFlag::Abbreviate | LabelFlag::Wrap);
    EXPECT_EQ(style.label.baseline, 8);
    EXPECT_EQ(style.label.leading, INT32_MIN);
    EXPECT_EQ(style.label.minimumAreaSize, 20);
    EXPECT_EQ(style.label.wrapLines, 2);
    EXPECT_TRUE(PaintIsUnset(style.fill));
    EXPECT_TRUE(PaintIsUnset(style.line.border));

    style.label.extra = std::make_shared<TLabelStyle>();
    style.bridge.label = std::make_shared<TLabelStyle>();
    style.icon = IconOfRadius(1);
    TObjectStyle copy = style;
    EXPECT_EQ(copy.label.extra, style.label.extra);
    EXPECT_EQ(copy.bridge.label, style.bridge.label);
    EXPECT_EQ(copy.icon, style.icon);
}
