// Drawing elements of style sheets (shape, line, highlight, centre lines, bridge, tunnel,
// the line symbols), read from small sheets through the sheet reader into a map style.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StyleSheetTestReader.h"
#include "style/BitmapIcon.h"
#include "style/MapStyle.h"
#include "style/PathIcon.h"

using namespace OrvalisCore;
using OrvalisTest::WithoutPlace;

namespace {

// Colours as stored: alpha, blue, green, red from the top byte down.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kHalfRed = 0x800000FF;
constexpr uint32_t kHalfBlue = 0x80FF0000;

class StyleSheetDrawing : public ::testing::Test {
protected:
    // Reads the body inside one layer of a sheet at 1:scale; the Result code, 0 when read.
    uint32_t Read(const std::string& body, double scale = 10000) {
        return ReadWhole(OrvalisTest::Sheet("<defs><def id='arrow' string='M 0 0 L 512 0'/></defs><layer name='road'>" +
                                            body + "</layer>"),
                         scale);
    }
    uint32_t ReadWhole(const std::string& sheet, double scale = 10000) {
        map.scaleDenominator = scale;
        return OrvalisTest::ReadSheet(sheet, style, map);
    }
    // The layer's own style, finished.
    const TObjectStyle& Layer() {
        EXPECT_FALSE(style.layers.empty());
        return style.layers.back()->style;
    }

    OrvalisTest::TStubMapView map;
    CMapStyle style;
};

const CPathIcon* PathIcon(const std::shared_ptr<CIcon>& icon) { return dynamic_cast<const CPathIcon*>(icon.get()); }

std::vector<double> Dashes(const std::shared_ptr<const DashArray>& dashes) {
    return dashes ? *dashes : std::vector<double>{};
}

}  // namespace

TEST_F(StyleSheetDrawing, ShapeBorderWidthDashesAndOpacity) {
    struct Case {
        const char* shape;
        double borderWidth;
        std::vector<double> dashes;
        uint32_t fill, border;
    } cases[] = {
        // A visible border is at least one pixel wide.
        {"<shape border='red'/>", 1, {}, 0, kRed},
        {"<shape fill='#00f'/>", 0, {}, kBlue, 0},
        // Dash arrays are written in units of the border width, whatever the order.
        {"<shape dashArray='4,2' border='red' borderWidth='3'/>", 3, {12, 6}, 0, kRed},
        {"<shape border='red' dashArray='4 2'/>", 1, {4, 2}, 0, kRed},
        // A transparent border without width keeps the lengths as written.
        {"<shape dashArray='4,2'/>", 0, {4, 2}, 0, 0},
        // "none" changes nothing; an empty list removes the dashes.
        {"<shape dashArray='none'/>", 0, {}, 0, 0},
        // The opacity scales what was read before it.
        {"<shape fill='#00f' border='red' opacity='0.5' borderWidth='2'/>", 2, {}, kHalfBlue, kHalfRed},
        {"<shape opacity='50%' fill='#00f'/>", 0, {}, kBlue, 0},
        // Border widths are clamped to 1..32767 pixels; "m" are metres at the map's scale.
        {"<shape border='red' borderWidth='0.5'/>", 1, {}, 0, kRed},
        {"<shape border='red' borderWidth='3m'/>", 3, {}, 0, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        style.layers.clear();
        ASSERT_EQ(Read(c.shape), 0u);
        const TObjectStyle& s = Layer();
        EXPECT_EQ(s.borderWidth, c.borderWidth);
        EXPECT_EQ(Dashes(s.borderDashArray), c.dashes);
        EXPECT_EQ(s.fill.color.Value(), c.fill);
        EXPECT_EQ(s.border.color.Value(), c.border);
    }

    // A dash array read earlier is scaled only by the element that sets it.
    style.layers.clear();
    ASSERT_EQ(Read("<shape border='red' borderWidth='2' dashArray='3 1'/><shape borderWidth='4' border='red'/>"), 0u);
    EXPECT_EQ(Dashes(Layer().borderDashArray), (std::vector<double>{6, 2}));
    // A length beyond the range of a double is malformed, as a piece that is no number is.
    for (const char* element : {"<shape border='red' borderWidth='2' dashArray='0.5,0,1e310'/>",
                                "<line width='2' dashArray='1e400'/>", "<line width='2'/><tunnel dashArray='2 -1e309'/>"}) {
        style.layers.clear();
        EXPECT_EQ(WithoutPlace(Read(element)), 0x10000000u) << element;
    }
    style.layers.clear();
    ASSERT_EQ(Read("<shape dashArray='3 1'/><shape dashArray=''/><shape smooth='yes' height='yes'/>"), 0u);
    EXPECT_EQ(Layer().borderDashArray, nullptr);
    EXPECT_EQ(Layer().flags, ObjectStyleFlag::SmoothShapes);
    EXPECT_TRUE(Layer().height);
}

TEST_F(StyleSheetDrawing, LineWidthIsReadFirst) {
    // A percentage of the border refers to the width of the same element, wherever it stands.
    for (const char* line :
         {"<line width='10' borderWidth='10%' border='red'/>", "<line borderWidth='10%' border='red' width='10'/>",
          "<line border='red' borderWidth='10%' fill='blue' width='10'/>"}) {
        SCOPED_TRACE(line);
        style.layers.clear();
        ASSERT_EQ(Read(line), 0u);
        EXPECT_EQ(Layer().line.width, 10);
        EXPECT_EQ(Layer().line.borderWidth, 1);
    }
    // Without a width there is nothing to take a percentage of: the value is malformed (an XML
    // error of kind 0 at its place).
    EXPECT_EQ(WithoutPlace(Read("<line borderWidth='10%'/>")), 0x10000000u);

    style.layers.clear();
    ASSERT_EQ(Read("<line width='4' dashArray='2,1' truncationAtStart='50%' truncationAtEnd='-3' fill='blue' "
                   "opacity='0.5' smooth='yes'/>"),
              0u);
    const TLineStyle& line = Layer().line;
    EXPECT_EQ(Dashes(line.dashArray), (std::vector<double>{8, 4}));
    EXPECT_EQ(line.truncateStart, 2);
    EXPECT_EQ(line.truncateEnd, -3);
    EXPECT_EQ(line.fill.color.Value(), kHalfBlue);
    EXPECT_EQ(Layer().flags, ObjectStyleFlag::SmoothLines);
    // Line widths are at least one pixel; clamp lists may raise them further.
    style.layers.clear();
    ASSERT_EQ(Read("<line width='0.2'/>"), 0u);
    EXPECT_EQ(Layer().line.width, 1);
    style.layers.clear();
    ASSERT_EQ(Read("<line width='1,3,5'/>"), 0u);
    EXPECT_EQ(Layer().line.width, 3);
}

TEST_F(StyleSheetDrawing, CentreLineNeedsRoom) {
    struct Case {
        const char* line;
        bool used;
    } cases[] = {
        {"<line width='5' centerLine='white' centerLineWidth='2'/>", false},  // 5 < 3 x 2
        {"<line width='6' centerLine='white' centerLineWidth='2'/>", true},
        {"<line width='1.5' centerLine='white' centerLineWidth='0.25'/>", false},  // narrower than 2
        {"<line width='3' centerLine='white' centerLineWidth='0.2'/>", false},     // thinner than 0.25
        {"<line width='3' centerLineWidth='1'/>", true},                           // made by either attribute
        {"<line width='9' centerLineWidth='50%' centerLine='yellow'/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        style.layers.clear();
        ASSERT_EQ(Read(c.line), 0u);
        const auto& overlay = Layer().line.firstOverlay;
        ASSERT_EQ(overlay != nullptr, c.used);
        if (!c.used) continue;
        EXPECT_TRUE(overlay->centreLine);
        EXPECT_EQ(overlay->next, nullptr);
        EXPECT_LE(3 * overlay->line.width, Layer().line.width);
    }
}

TEST_F(StyleSheetDrawing, HighlightsGoInFrontAndTakeSymbols) {
    ASSERT_EQ(Read("<line width='8'/>"
                   "<highlight width='50%' distance='-25%' fill='red'/>"
                   "<highlight width='2' distance='3' fill='blue' centerLine='white' centerLineWidth='0.5'>"
                   "<repeatedSymbol path='#arrow' width='4'/></highlight>"
                   "<startSymbol path='M 0 0 L 10 10'/>",
                   5000),
              0u);
    const TLineStyle& line = Layer().line;
    // The newest highlight comes first and holds the symbol read inside it.
    ASSERT_NE(line.firstOverlay, nullptr);
    const TLineOverlay& blue = *line.firstOverlay;
    EXPECT_EQ(blue.line.fill.color.Value(), kBlue);
    EXPECT_EQ(blue.line.width, 2);
    EXPECT_EQ(blue.offset, 3);
    EXPECT_FALSE(blue.centreLine);
    EXPECT_NE(blue.line.symbol, nullptr);
    EXPECT_EQ(blue.line.symbolGap, 4);
    // Its centre line goes on the highlight, not on the line.
    ASSERT_NE(blue.line.firstOverlay, nullptr);
    EXPECT_TRUE(blue.line.firstOverlay->centreLine);
    ASSERT_NE(blue.next, nullptr);
    const TLineOverlay& red = *blue.next;
    EXPECT_EQ(red.line.width, 4);
    EXPECT_EQ(red.offset, -2);
    EXPECT_EQ(red.line.symbol, nullptr);
    EXPECT_EQ(red.next, nullptr);
    // After the highlight symbols go on the line again.
    EXPECT_EQ(line.symbol, nullptr);
    EXPECT_NE(line.startIcon, nullptr);
    EXPECT_EQ(blue.line.startIcon, nullptr);
}

TEST_F(StyleSheetDrawing, BridgeAttributesAndScale) {
    ASSERT_EQ(Read("<line width='10' fill='gray'/>"
                   "<bridge border='black' borderWidth='20%' width='150%' shadow='#0008' shadowWidth='1' "
                   "shadowOffsetX='10%' shadowOffsetY='2' lineWidth='12' fill='white' lineBorder='red' "
                   "lineBorderWidth='1' endOpacity='0.5' maxScale='50001' unitsPerLineWidth='0'/>",
                   50000),
              0u);
    const TBridgeStyle& bridge = Layer().bridge;
    EXPECT_EQ(bridge.width, 15);
    EXPECT_EQ(bridge.borderWidth, 2);
    EXPECT_EQ(bridge.border.color.Value(), 0x80000000u);
    EXPECT_EQ(bridge.shadow.color.Value(), 0x88000000u);
    EXPECT_EQ(bridge.shadowWidth, 1);
    EXPECT_EQ(bridge.shadowOffsetX, 1);
    EXPECT_EQ(bridge.shadowOffsetY, 2);
    EXPECT_EQ(bridge.line.width, 12);
    EXPECT_EQ(bridge.line.fill.color.Value(), 0xFFFFFFFFu);
    EXPECT_EQ(bridge.line.border.color.Value(), kRed);
    EXPECT_EQ(bridge.line.borderWidth, 1);

    // At and beyond its maximum scale the bridge keeps (returns to) its defaults.
    for (const char* body : {"<line width='10'/><bridge border='black' borderWidth='2' width='12' maxScale='50000' "
                             "endPath='M 0 0 L 0 512'/>",
                             "<line width='10'/><bridge border='black' width='12' maxScale='50000'>"
                             "<svg width='4' height='4'><rect width='4' height='4'/></svg></bridge>"}) {
        SCOPED_TRACE(body);
        style.layers.clear();
        ASSERT_EQ(Read(body, 50000), 0u);
        const TBridgeStyle& plain = Layer().bridge;
        EXPECT_EQ(plain.width, 0);
        EXPECT_EQ(plain.borderWidth, 0);
        EXPECT_TRUE(PaintIsUnset(plain.border));
        EXPECT_EQ(plain.endIcon, nullptr);
    }
}

TEST_F(StyleSheetDrawing, BridgeEndPath) {
    // Ends are 1024 units per line width, stroked with the border read before the path, mirrored.
    ASSERT_EQ(Read("<line width='16'/>"
                   "<bridge borderWidth='2' border='black' endPath='M 128 0 L 512 256' maxScale='100000'/>"),
              0u);
    const CPathIcon* end = PathIcon(Layer().bridge.endIcon);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->HasBorder());
    EXPECT_EQ(end->HalfBorder(), 64);  // 2 pixels
    const Rect bounds = end->Path().Bounds();
    // 16 pixels per 1024 units: 1/64 pixel per unit.
    EXPECT_EQ(bounds.minX, -512);
    EXPECT_EQ(bounds.maxX, -128);
    EXPECT_EQ(bounds.minY, 0);
    EXPECT_EQ(bounds.maxY, 256);

    // A border given after the path does not reach the end icon.
    style.layers.clear();
    ASSERT_EQ(Read("<line width='16'/><bridge borderWidth='2' endPath='M 0 0 L 0 512' border='black'/>"), 0u);
    ASSERT_NE(PathIcon(Layer().bridge.endIcon), nullptr);
    EXPECT_FALSE(PathIcon(Layer().bridge.endIcon)->HasBorder());
    EXPECT_EQ(Layer().bridge.border.color.Value(), 0xFF000000u);

    // A named text stands for the path.
    style.layers.clear();
    ASSERT_EQ(Read("<line width='16'/><bridge endPath='#arrow'/>"), 0u);
    ASSERT_NE(PathIcon(Layer().bridge.endIcon), nullptr);
    EXPECT_EQ(PathIcon(Layer().bridge.endIcon)->Path().Bounds().minX, -512);

    // While the line has no width there is no end icon; the bridge is still read.
    style.layers.clear();
    ASSERT_EQ(Read("<bridge border='black' borderWidth='2' endPath='M 0 0 L 0 512' width='3'/><line width='4'/>"), 0u);
    EXPECT_EQ(Layer().bridge.endIcon, nullptr);
    EXPECT_EQ(Layer().bridge.width, 3);
}

TEST_F(StyleSheetDrawing, TunnelMouthAndDashes) {
    ASSERT_EQ(Read("<line width='16' fill='black'/>"
                   "<tunnel fade='25%' border='red' dashArray='1 0.5' mouth='blue' mouthOpacity='0.5' "
                   "mouthWidth='25%' mouthPath='M 0 0 L 0 1024' unitsPerLineWidth='7'/>"),
              0u);
    const TTunnelStyle& tunnel = Layer().tunnel;
    EXPECT_EQ(tunnel.fade, 64);
    EXPECT_EQ(Dashes(tunnel.line.dashArray), (std::vector<double>{16, 8}));
    // One mouth at both ends, stroked at the mouth width in pixels, not mirrored.
    const CPathIcon* mouth = PathIcon(tunnel.line.startIcon);
    ASSERT_NE(mouth, nullptr);
    EXPECT_EQ(tunnel.line.endIcon, tunnel.line.startIcon);
    EXPECT_TRUE(mouth->HasBorder());
    EXPECT_EQ(mouth->HalfBorder(), 128);  // 4 pixels
    EXPECT_EQ(mouth->Path().Bounds().maxY, 1024);

    // No line width, no mouth; at the maximum scale the tunnel keeps its defaults.
    style.layers.clear();
    ASSERT_EQ(Read("<tunnel mouthPath='M 0 0 L 0 1024' fade='0'/>"), 0u);
    EXPECT_EQ(Layer().tunnel.line.startIcon, nullptr);
    EXPECT_EQ(Layer().tunnel.fade, 0);
    style.layers.clear();
    ASSERT_EQ(Read("<line width='8'/><tunnel fade='0' mouthPath='M 0 0 L 0 1024' maxScale='20000'/>", 20000), 0u);
    EXPECT_EQ(Layer().tunnel.line.startIcon, nullptr);
    EXPECT_EQ(Layer().tunnel.fade, 128);
}

TEST_F(StyleSheetDrawing, SymbolsScaleGapsAndPaths) {
    struct Case {
        const char* symbol;
        double gap;
        int32_t flags;
        bool icon;
    } cases[] = {
        // The default gap of 1024 units is one symbol width.
        {"<repeatedSymbol width='8' path='#arrow'/>", 8, 0, true},
        {"<oneWayArrow width='8' gap='2048' unitsPerLineWidth='512' path='#arrow'/>", 32, 1, true},
        // The symbol's width defaults to the line's, percentages are of it.
        {"<oneWayArrow gap='512' path='#arrow'/>", 3, 1, true},
        {"<repeatedSymbol width='50%' isLabel='yes' gap='2048' path='#arrow'/>", 6, 2, true},
        // Every symbol sets the gap; only at scales below the maximum (10000 unless given) it
        // gets its path.
        {"<startSymbol width='4' maxScale='5000' path='#arrow'/>", 4, 0, false},
        {"<endSymbol width='4' maxScale='5001' path='#arrow'/>", 4, 0, true},
        {"<repeatedSymbol width='4'/>", 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        style.layers.clear();
        ASSERT_EQ(Read(std::string("<line width='6'/>") + c.symbol, 5000), 0u);
        const TLineStyle& line = Layer().line;
        EXPECT_EQ(line.symbolGap, c.gap);
        EXPECT_EQ(line.symbolFlags, c.flags);
        EXPECT_EQ((line.symbol || line.startIcon || line.endIcon), c.icon);
    }

    // A path icon at width / units per line width, in the symbol's paints; named when given an id.
    style.layers.clear();
    ASSERT_EQ(Read("<line width='16'/><oneWayArrow path='M 0 0 L 512 0 L 0 256 Z' fill='red' border='blue' "
                   "borderWidth='64' opacity='0.5' id='arrow-1'/><repeatedSymbol isLabel='no'/>",
                   5000),
              0u);
    const CPathIcon* arrow = PathIcon(Layer().line.symbol);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->Path().Bounds().maxX, 512);
    EXPECT_EQ(arrow->HalfBorder(), 32);  // 64 units of 1/64 pixel
    ASSERT_EQ(style.icons.size(), 1u);
    EXPECT_EQ(style.icons[0].get(), arrow);
    EXPECT_TRUE(style.icons[0]->Id() == "arrow-1");
    // repeatedSymbol clears the arrow flag and keeps the icon it did not replace.
    EXPECT_EQ(Layer().line.symbolFlags, 0);
}

TEST_F(StyleSheetDrawing, Rejections) {
    struct Case {
        const char* body;
        uint32_t code;
    } cases[] = {
        // Drawing elements need a layer.
        {"<shape fill='red'/>", 0x10000000},
        {"<line width='2'/>", 0x10000000},
        {"<highlight width='2'/>", 0x10000000},
        {"<bridge/>", 0x10000000},
        {"<tunnel/>", 0x10000000},
        {"<oneWayArrow/>", 0x10000000},
        {"<defs><repeatedSymbol/></defs>", 0x10000000},
        // Bridges and tunnels do not nest; nothing starts them while an icon is pending.
        {"<layer><bridge><bridge/></bridge></layer>", 0x10000000},
        {"<layer><bridge><tunnel/></bridge></layer>", 0x10000000},
        {"<layer><tunnel><bridge/></tunnel></layer>", 0x10000000},
        {"<layer><icon><bridge/></icon></layer>", 0x10000000},
        {"<layer><icon><tunnel/></icon></layer>", 0x10000000},
        {"<layer><icon><endSymbol/></icon></layer>", 0x10000000},
        {"<layer><tunnel><startSymbol/></tunnel></layer>", 0x10000000},
        // Units per line width below 1 would divide by nothing.
        {"<layer><repeatedSymbol width='8' unitsPerLineWidth='0'/></layer>", 17},
        {"<layer><startSymbol unitsPerLineWidth='-5'/></layer>", 17},
        // A border of more than 32767 pixels cannot be stroked.
        {"<layer><line width='8'/><oneWayArrow borderWidth='2000000000' border='red' "
         "path='M0 0 L 1 1' width='32767' unitsPerLineWidth='1' maxScale='20000'/></layer>",
         17},
        // Once a bridge or tunnel is closed the next may start.
        {"<layer><bridge/><tunnel/><bridge/></layer>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(WithoutPlace(ReadWhole(OrvalisTest::Sheet(c.body))), c.code);
    }
}

TEST_F(StyleSheetDrawing, SymbolRefs) {
    // ref takes a named icon at once, and empties the slot when there is none.
    style.layers.clear();
    ASSERT_EQ(Read("<line width='16'/><startSymbol path='#arrow' id='s'/><endSymbol ref='s'/>"
                   "<repeatedSymbol path='#arrow'/><repeatedSymbol ref='none' maxScale='1'/>",
                   5000),
              0u);
    EXPECT_NE(Layer().line.endIcon, nullptr);
    EXPECT_EQ(Layer().line.endIcon, Layer().line.startIcon);
    EXPECT_EQ(Layer().line.symbol, nullptr);
}

TEST_F(StyleSheetDrawing, SymbolsOfBitmapsCountAsLabelsUnderGl) {
    auto bitmap = std::make_shared<CBitmapIcon>(std::make_unique<Bitmap>(), Point{0, 0}, Point{0, 0});
    bitmap->SetId(Text(u"bmp"));
    style.icons.push_back(bitmap);
    struct Case {
        bool gl;
        const char* symbol;
        int32_t flags;
    } cases[] = {
        {true, "<repeatedSymbol ref='bmp'/>", LineSymbol::CountsAsLabel},
        {false, "<repeatedSymbol ref='bmp'/>", 0},
        // Path icons are drawn as paths.
        {true, "<repeatedSymbol path='#arrow'/>", 0},
        {true, "<oneWayArrow ref='bmp'/>", LineSymbol::CountsAsLabel | LineSymbol::OneWayArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        style.layers.clear();
        style.gl = c.gl;
        ASSERT_EQ(Read(std::string("<line width='8'/>") + c.symbol, 5000), 0u);
        EXPECT_EQ(Layer().line.symbolFlags, c.flags);
    }
}
