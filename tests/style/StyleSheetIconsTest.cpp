// Icons and paint servers of style sheets: svg icons recorded from the sheet's bytes (the
// recorded text checked by xmllint and drawn like rsvg-convert draws it, within
// RsvgReference.h's tolerance and a mean difference below 2), their sizes and hot spots,
// icons found by name, hachures, patterns and gradients with and without a style to fill.
// Text icons need a typeface: tests/engine/StyleSheetTextIconTest.cpp.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "ExternalTool.h"
#include "RsvgReference.h"
#include "StyleSheetTestReader.h"
#include "StyleTestParts.h"
#include "graphics/Bitmap.h"
#include "graphics/Gradient.h"
#include "graphics/Hachure.h"
#include "style/BitmapIcon.h"
#include "style/ThreadSafeIconList.h"

using namespace OrvalisCore;
using OrvalisTest::ReadSheet;
using OrvalisTest::Sheet;
using OrvalisTest::TStubMapView;
using OrvalisTest::WithoutPlace;

namespace {

// An arrow with a group and an inner svg, so that the recorded text must run past nested
// ends to the icon's own.
const std::string kArrow =
    "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='12'><g fill='#c03'>"
    "<path d='M 1 4 H 11 V 1 L 19 6 L 11 11 V 8 H 1 Z' stroke='#036'/></g>"
    "<svg width='4' height='4'><rect width='4' height='4' fill='#0a0'/></svg>";

// The text a reader records for the svg that starts at the first "<svg" after from: up to
// its end tag, which is put back.
std::string RecordedText(const std::string& sheet, size_t from = 0) {
    const size_t start = sheet.find("<svg", from);
    size_t end = start, depth = 0;
    for (size_t i = start; i < sheet.size(); ++i) {
        if (sheet.compare(i, 4, "<svg") == 0) ++depth;
        if (sheet.compare(i, 6, "</svg>") == 0 && --depth == 0) {
            end = i;
            break;
        }
    }
    return sheet.substr(start, end - start) + "</svg>";
}

struct Read {
    CMapStyle style;
    TStubMapView map;
    uint32_t code = 0;

    explicit Read(const std::string& sheet, std::shared_ptr<CThreadSafeIconList> shared = nullptr) {
        map.iconList = std::move(shared);
        code = ReadSheet(sheet, style, map);
    }
    const TObjectStyle& Own(size_t layer = 0) const { return style.layers.at(layer)->style; }
};

}  // namespace

// An icon in defs is named for references; in a layer it becomes the style's icon. The
// recorded text is well-formed and draws as rsvg-convert draws it.
TEST(StyleSheetIcons, SvgIconFromRecordedText) {
    const std::string sheet = Sheet("<defs><icon id='arrow'>" + kArrow + "</svg></icon></defs>" +
                                    "<layer name='a'><icon ref='arrow'/></layer>"
                                    "<layer name='b'><icon width='40' height='24'>" +
                                    kArrow + "</svg></icon></layer>");
    Read read(sheet);
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(read.style.icons.size(), 2u);
    const std::shared_ptr<CIcon>& named = read.style.icons[0];
    EXPECT_EQ(named->Id().View(), u"arrow");
    EXPECT_EQ(read.Own(0).icon, named);
    EXPECT_EQ(read.Own(1).icon, read.style.icons[1]);
    ASSERT_TRUE(named->BitmapIcon());

    const std::string first = RecordedText(sheet);
    const std::string second = RecordedText(sheet, sheet.find("<icon width"));
    for (const std::string& text : {first, second}) {
        SCOPED_TRACE(text);
        EXPECT_NO_THROW(OrvalisTest::RunTool({"xmllint", "--noout", "-"}, text));
    }
    // The named icon takes the document's size, the other the icon's.
    std::shared_ptr<Bitmap> bitmap = named->Bitmap();
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), 20u);
    ASSERT_EQ(bitmap->Height(), 12u);
    OrvalisTest::CompareWithRsvg(*bitmap, first, 20, 12, 2, 0.25);
    bitmap = read.style.icons[1]->Bitmap();
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), 40u);
    ASSERT_EQ(bitmap->Height(), 24u);
    OrvalisTest::CompareWithRsvg(*bitmap, second, 40, 24, 2, 0.25);
}

// An svg icon played from a macro is made from the macro's text after substitution: a
// range of the played buffer, not of the sheet.
TEST(StyleSheetIcons, SvgIconFromMacro) {
    const std::string sheet = Sheet(
        "<defs><macro id='badge'><icon width='12' height='12'><svg xmlns='http://www.w3.org/2000/svg' width='12' "
        "height='12'><circle cx='6' cy='6' r='5' fill='~fill~'/></svg></icon></macro></defs>"
        "<layer name='a'><macro ref='badge' fill='#0a0'/></layer><layer name='b'><label/></layer>");
    Read read(sheet);
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(read.style.layers.size(), 2u);  // reading goes on after the call
    ASSERT_EQ(read.style.icons.size(), 1u);
    EXPECT_EQ(read.Own(0).icon, read.style.icons[0]);
    const std::string text =
        "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='12'><circle cx='6' "
        "cy='6' r='5' fill='#0a0'/></svg>";
    EXPECT_NO_THROW(OrvalisTest::RunTool({"xmllint", "--noout", "-"}, text));
    const std::shared_ptr<Bitmap> bitmap = read.style.icons[0]->Bitmap();
    ASSERT_TRUE(bitmap);
    OrvalisTest::CompareWithRsvg(*bitmap, text, 12, 12, 2, 0.25);
}

// Sizes: the icon's own are kept over the svg's; without them the svg's first size only.
// Hot-spot texts keep 8 code units: "000000005" reads as 0, "00000005" as 5.
TEST(StyleSheetIcons, SizesAndHotSpots) {
    struct Case {
        const char* icon;
        const char* svg;
        uint32_t width, height;
        Rect bounds;
    } cases[] = {
        {"width='30' height='18'", "width='20' height='12'", 30, 18, {-15, -9, 15, 9}},
        {"", "width='20' height='12'", 20, 12, {-10, -6, 10, 6}},
        {"hotSpotX='000000005' hotSpotY='00000005'", "width='20' height='12'", 20, 12, {0, -5, 20, 7}},
        {"hotSpotX='100%' hotSpotY='0'", "width='20' height='12'", 20, 12, {-20, 0, 0, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.icon) + " / " + c.svg);
        Read read(Sheet(std::string("<defs><icon id='i' ") + c.icon + "><svg xmlns='http://www.w3.org/2000/svg' " +
                        c.svg + "><rect width='20' height='12'/></svg></icon></defs>"));
        ASSERT_EQ(read.code, 0u);
        ASSERT_EQ(read.style.icons.size(), 1u);
        const std::shared_ptr<Bitmap> bitmap = read.style.icons[0]->Bitmap();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->Width(), c.width);
        EXPECT_EQ(bitmap->Height(), c.height);
        const Rect b = read.style.icons[0]->Bounds();
        EXPECT_EQ(b.minX, c.bounds.minX);
        EXPECT_EQ(b.minY, c.bounds.minY);
        EXPECT_EQ(b.maxX, c.bounds.maxX);
        EXPECT_EQ(b.maxY, c.bounds.maxY);
    }
    // An empty svg element records nothing; an svg with no icon is not read as one.
    Read empty(Sheet("<defs><icon id='i'><svg width='3' height='3' /></icon><svg width='3'><rect/></svg></defs>"));
    ASSERT_EQ(empty.code, 0u);
    EXPECT_TRUE(empty.style.icons.empty());
    // Icons larger than any picture a document may size (10, which the reader places).
    Read huge(Sheet("<defs><icon id='i' width='40000' height='2'><svg><rect/></svg></icon></defs>"));
    EXPECT_EQ(WithoutPlace(huge.code), StyleSheetError);
}

// References look in the map's shared icons first, then the style's own, by exact name.
TEST(StyleSheetIcons, IconLookUp) {
    auto shared = std::make_shared<CThreadSafeIconList>();
    auto mapIcon = std::make_unique<OrvalisTest::TRectIcon>(Rect(-1, -1, 1, 1), 2);
    mapIcon->SetId(String("dot"));
    const CIcon* mapIconPointer = mapIcon.get();
    shared->Add(std::move(mapIcon));
    const std::string sheet = Sheet(
        "<defs><icon id='dot'><svg width='2' height='2'><rect/></svg></icon>"
        "<icon id='square'><svg width='2' height='2'><rect/></svg></icon></defs>"
        "<layer name='a'><icon ref='dot'/></layer><layer name='b'><icon ref='square'/></layer>"
        "<layer name='c'><icon ref='Square'/></layer>");
    Read read(sheet, shared);
    ASSERT_EQ(read.code, 0u);
    EXPECT_EQ(read.Own(0).icon.get(), mapIconPointer);
    EXPECT_EQ(read.Own(1).icon, read.style.icons.at(1));
    EXPECT_FALSE(read.Own(2).icon);

    Read alone(sheet);  // without shared icons the style's own is found
    ASSERT_EQ(alone.code, 0u);
    EXPECT_EQ(alone.Own(0).icon, alone.style.icons.at(0));
}

// The icon's attributes that change the current style; with no layer open they change
// nothing.
TEST(StyleSheetIcons, StyleAttributes) {
    Read read(
        Sheet("<icon canOverlap='yes' priority='3'/><layer name='a'><icon canOverlap='true' canCombine='no' "
              "refAttrib='r' color='red' colorAttrib='c' priority='9'/></layer>"));
    ASSERT_EQ(read.code, 0u);
    const TObjectStyle& own = read.Own();
    EXPECT_TRUE(own.canOverlap);
    EXPECT_FALSE(own.canCombine);
    EXPECT_EQ(own.iconNameAttribute.View(), u"r");
    EXPECT_EQ(own.iconColor, TColor(0xFF0000FF));
    EXPECT_EQ(own.iconColorAttribute.View(), u"c");
    EXPECT_EQ(own.priority, 9);
}

// Hachures: their values and defaults; in defs they are only named, in a layer outside defs
// they also fill the style (its fill colour kept), and outside both they fill nothing. A
// paint url(#hatch) is opaque black with the hachure.
TEST(StyleSheetIcons, Hachures) {
    Read read(
        Sheet("<defs><hachure id='hatch'/></defs>"
              "<hachure id='loose' color='blue' opacity='50%' width='2' interval='10' angle='90'/>"
              "<layer name='a'><hachure id='filled' angle='400' width='0.5,1,3'/></layer>"
              "<OrvalisStyleSheet background='url(#hatch)' border='url(#nothing)'/>"));
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(read.style.paintServers.size(), 3u);
    struct Case {
        const char16_t* name;
        TColor color;
        double width, spacing, degrees;
    } cases[] = {
        {u"hatch", 0xFF000000, 1, 4, 45},
        {u"loose", 0x80FF0000, 2, 10, 90},
        {u"filled", 0xFF000000, 1, 4, 360},
    };
    for (size_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        const PaintServer& server = *read.style.paintServers[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(server.Name().View(), std::u16string_view(c.name));
        ASSERT_TRUE(server.HachureParam());
        EXPECT_EQ(server.HachureParam()->color, c.color);
        EXPECT_EQ(server.HachureParam()->width, c.width);
        EXPECT_EQ(server.HachureParam()->spacing, c.spacing);
        EXPECT_DOUBLE_EQ(server.HachureParam()->angle, c.degrees * std::numbers::pi / 180);
    }
    EXPECT_EQ(read.Own().fill.server, read.style.paintServers[2]);
    EXPECT_EQ(read.Own().fill.color, TColor(0));
    EXPECT_EQ(read.style.background.server, read.style.paintServers[0]);
    EXPECT_EQ(read.style.background.color, TColor(0xFF000000));
    EXPECT_FALSE(read.style.border.server);
}

// A pattern repeats a bitmap icon's picture; a missing icon, or one of another kind,
// defines nothing.
TEST(StyleSheetIcons, Patterns) {
    auto shared = std::make_shared<CThreadSafeIconList>();
    auto rect = std::make_unique<OrvalisTest::TRectIcon>(Rect(-1, -1, 1, 1), 2);
    rect->SetId(String("rect"));
    shared->Add(std::move(rect));
    Read read(Sheet("<defs><icon id='tile'><svg width='4' height='4'><rect width='2' height='2'/></svg></icon>"
                    "<pattern icon='missing' id='p1'/><pattern icon='rect' id='p2'/></defs>"
                    "<layer name='a'><pattern id='p3' icon='tile'/></layer>"),
              shared);
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(read.style.paintServers.size(), 1u);
    const PaintServer& pattern = *read.style.paintServers[0];
    EXPECT_EQ(pattern.Name().View(), u"p3");
    EXPECT_EQ(pattern.TileBitmap(), read.style.icons.at(0)->Bitmap());
    EXPECT_EQ(read.Own().fill.server, read.style.paintServers[0]);
}

// Gradients are made at their end over a 256-pixel square, from their stops or ranges; a
// second one started inside the first is refused, stops outside any are ignored.
TEST(StyleSheetIcons, Gradients) {
    Read read(
        Sheet("<stop offset='0' stop-color='red'/><defs>"
              "<linearGradient id='g' x2='100%'><stop offset='0' stop-color='red'/>"
              "<stop offset='1' stop-color='blue'/></linearGradient></defs>"
              "<layer name='a'><rampGradient id='r'><range start='0' end='255' stop-color='white'/>"
              "</rampGradient></layer>"));
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(read.style.paintServers.size(), 2u);
    const PaintServer& linear = *read.style.paintServers[0];
    EXPECT_EQ(linear.Name().View(), u"g");
    ASSERT_TRUE(linear.GradientColors());
    // Pure red on the left of the square, pure blue on the right.
    EXPECT_EQ(linear.ColorAt(0, 128), TColor(0xFF0000FF));
    const TColor right = linear.ColorAt(255, 128);
    EXPECT_LE(right.Red(), 3u);
    EXPECT_GE(right.Blue(), 252u);
    EXPECT_EQ(read.style.paintServers[1]->Name().View(), u"r");
    EXPECT_EQ(read.Own().fill.server, read.style.paintServers[1]);

    Read nested(Sheet("<defs><linearGradient id='a'><radialGradient id='b'/></linearGradient></defs>"));
    EXPECT_EQ(WithoutPlace(nested.code), StyleSheetError);
    Read bad(Sheet("<defs><linearGradient id='a'><stop offset='1qq'/></linearGradient></defs>"));
    EXPECT_NE(bad.code, 0u);
}

// Gradients of style sheets keep the sheet's own rules, whatever SVG documents do: plain
// numbers are pixels of the 256-pixel square, the end points are whole pixels, stop
// offsets stay as written (a later stop may move back) and colours take only the sheet's
// grammar. Each table and pixel equals that of a gradient made directly from the points.
TEST(StyleSheetIcons, GradientsKeepTheSheetRules) {
    Read read(Sheet("<defs>"
                    "<linearGradient id='a' x1='0' x2='1'><stop offset='0' stop-color='red'/>"
                    "<stop offset='1' stop-color='blue'/></linearGradient>"
                    "<linearGradient id='b' x1='10' x2='200.4' y2='30' gradientTransform='translate(10,0)'>"
                    "<stop offset='0.6' stop-color='red'/><stop offset='0.2' stop-color='lime'/>"
                    "<stop offset='1' stop-color='blue+50#fff'/></linearGradient>"
                    "<radialGradient id='c' r='40' cx='100' cy='90'><stop offset='0' stop-color='red'/>"
                    "<stop offset='1' stop-color='blue' stop-opacity='0.5'/></radialGradient>"
                    "</defs>"));
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(read.style.paintServers.size(), 3u);
    const TGradientStop redBlue[] = {{0, 0xFF0000FF}, {1, 0xFFFF0000}};
    TColor mixed(0xFFFFFFFF);  // white moved towards blue by 255 - 50
    mixed.Mix(0xFFFF0000, 205);
    const TGradientStop backwards[] = {{0.6, 0xFF0000FF}, {0.2, 0xFF00FF00}, {1, mixed}};
    const TGradientStop fading[] = {{0, 0xFF0000FF}, {1, 0x80FF0000}};
    CLinearGradient a(Point(0, 0), Point(1, 0));
    a.SetStops(redBlue, 2);
    CLinearGradient b(Point(20, 0), Point(210, 30));
    b.SetStops(backwards, 3);
    CRadialGradient c(Point(100, 90), 40);
    c.SetStops(fading, 2);
    const PaintServer* expected[] = {&a, &b, &c};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PaintServer& server = *read.style.paintServers[i];
        for (int k = 0; k < 256; ++k) ASSERT_EQ(server.GradientColors()[k], expected[i]->GradientColors()[k]) << k;
        for (int y = -20; y < 280; y += 7) {
            for (int x = -20; x < 280; x += 3) ASSERT_EQ(server.ColorAt(x, y), expected[i]->ColorAt(x, y)) << x << "," << y;
        }
    }
    // The document colour forms are no colours of a sheet.
    for (const char* colour : {"GREEN", "rgb(1,2,3)"}) {
        SCOPED_TRACE(colour);
        Read bad(Sheet(std::string("<defs><linearGradient id='a'><stop stop-color='") + colour +
                       "'/></linearGradient></defs>"));
        EXPECT_NE(bad.code, 0u);
    }
}
