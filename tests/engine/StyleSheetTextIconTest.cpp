// Text icons of style sheets, which need a typeface: an icon's text makes a text icon
// (after any svg icon, which stays listed), its colour falls back to the style's icon
// colour and then to black, and an icon with neither text nor svg only sets attributes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../graphics/text/FontTestSupport.h"
#include "../style/StyleSheetTestReader.h"
#include "FreeTypeEngine.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/BitmapIcon.h"
#include "style/TextIcon.h"

using namespace OrvalisCore;

namespace {

struct Read {
    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({OrvalisTest::kDejaVuSans});
    OrvalisTest::TStubMapView map;
    CMapStyle style;
    uint32_t code = 0;

    explicit Read(const std::string& content) {
        map.drawingResources = engine;
        map.textEngine = engine.get();
        code = OrvalisTest::ReadSheet("<OrvalisStyleSheet>" + content + "</OrvalisStyleSheet>", style, map);
    }
    const TObjectStyle& Own() const { return style.layers.at(0)->style; }
    const CTextIcon* TextIcon(size_t i) const { return dynamic_cast<const CTextIcon*>(style.icons.at(i).get()); }
};

}  // namespace

TEST(StyleSheetTextIcon, TextAfterSvgAndAlone) {
    Read read(
        "<layer name='a'><icon id='p' text='P'><svg width='4' height='4'><rect width='4' height='4'/></svg>"
        "</icon></layer><layer name='b'><icon text='Q' font-size='20'/></layer><layer name='c'><icon "
        "ref='p'/></layer>");
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(read.style.icons.size(), 3u);
    EXPECT_TRUE(read.style.icons[0]->BitmapIcon());
    const CTextIcon* first = read.TextIcon(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->CurrentText().View(), u"P");
    EXPECT_EQ(first->Id().View(), u"p");
    EXPECT_EQ(read.Own().icon, read.style.icons[1]);  // the text icon ends the element
    EXPECT_EQ(read.Own().iconText.View(), u"P");
    ASSERT_TRUE(read.TextIcon(2));
    EXPECT_EQ(read.style.layers.at(1)->style.icon, read.style.icons[2]);
    // The first icon of the name is found: the svg one.
    EXPECT_EQ(read.style.layers.at(2)->style.icon, read.style.icons[0]);
    const Rect small = read.style.icons[1]->Bounds(), large = read.style.icons[2]->Bounds();
    EXPECT_GT(large.maxY - large.minY, small.maxY - small.minY);  // 20 against 12 pixels
}

// The text colour comes from the font, else the style's icon colour, else black; an icon
// given only a text attribute name makes an icon of an empty text; one with neither makes
// none. A pattern of a text icon defines nothing.
TEST(StyleSheetTextIcon, ColourFallbackAndAttributesOnly) {
    Read read(
        "<layer name='a'><icon text='H' font-size='24' text-color='blue' color='red'/></layer>"
        "<layer name='b'><icon text='H' font-size='24' color='red'/></layer>"
        "<layer name='c'><icon text='H' font-size='24'/></layer>"
        "<layer name='d'><icon textAttrib='t'/></layer>"
        "<layer name='e'><icon color='red'/></layer>"
        "<defs><icon id='t' text='T'/><pattern id='pt' icon='t'/></defs>");
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(read.style.icons.size(), 5u);
    EXPECT_TRUE(read.style.paintServers.empty());  // a text icon makes no pattern
    const TColor colours[] = {0xFFFF0000, 0xFF0000FF, 0xFF000000};  // blue, red, black
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(read.TextIcon(i));
        EXPECT_EQ(read.style.layers.at(i)->style.icon, read.style.icons[i]);
        // Drawn in its own colour, the icon's inked pixels are that colour (premultiplied).
        C32BitColorBitmapGraphicsContext context(read.engine, 48, 48);
        ASSERT_EQ(read.style.icons[i]->Draw(context, {24, 24}, 0), 0);
        const Bitmap& bitmap = *context.Bitmap();
        const PixelReader pixel = bitmap.TiledPixelReader();
        int inked = 0;
        for (uint32_t y = 0; y < 48; ++y) {
            for (uint32_t x = 0; x < 48; ++x) {
                const TColor c = pixel(bitmap, x, y);
                if (c.Alpha() < 128) continue;
                ++inked;
                const TColor e = colours[i];
                EXPECT_NEAR(c.Red(), e.Red() * c.Alpha() / 255.0, 2);
                EXPECT_NEAR(c.Green(), e.Green() * c.Alpha() / 255.0, 2);
                EXPECT_NEAR(c.Blue(), e.Blue() * c.Alpha() / 255.0, 2);
            }
        }
        EXPECT_GT(inked, 20);
    }
    ASSERT_TRUE(read.TextIcon(3));
    EXPECT_EQ(read.TextIcon(3)->CurrentText().View(), u"");
    EXPECT_FALSE(read.style.layers.at(4)->style.icon);
}
