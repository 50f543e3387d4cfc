// Icons of a map: the application's icons by name, lists shared between maps, and the
// icon, colour and text each object gets from its style.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StyledMap.h"
#include "mapdata/MapObject.h"
#include "style/Icon.h"
#include "style/MapStyle.h"
#include "style/ThreadSafeIconList.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// An icon that draws nothing and remembers the text it was given.
class NamedIcon final : public CIcon {
public:
    explicit NamedIcon(const char* name) { SetId(String(name)); }
    int32_t Draw(GraphicsContext&, const Point&, TColor) override { return 0; }
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return Rect(-2, -2, 2, 2); }
    void SetText(const MString& text) override { this->text = text.ToUtf8(); }
    int32_t DrawTransformed(const TIconDrawParam&, const TAffineTransform&) override { return 0; }
    double PathStartOffset() override { return 0; }

    std::string text = "<never set>";
};

std::unique_ptr<CIcon> Icon(const char* name) { return std::make_unique<NamedIcon>(name); }

const std::string kSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/>";

}  // namespace

TEST(MapIcons, AddDeleteAndShare) {
    StyledMap a, b;
    CThreadSafeIconList& list = *a.map->IconList();
    a.map->AddIcon(Icon("pin"));
    a.map->AddIcon(nullptr);
    EXPECT_EQ(list.Count(), 1u);
    // A name added again replaces the icon of that name.
    auto second = std::make_unique<NamedIcon>("pin");
    const CIcon* replacement = second.get();
    a.map->AddIcon(std::move(second));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Find(Text(u"pin")).get(), replacement);
    a.map->DeleteIcon(Text(u"pi"));
    a.map->DeleteIcon(Text(u"pins"));
    EXPECT_EQ(list.Count(), 1u);
    a.map->DeleteIcon(Text(u"pin"));
    EXPECT_EQ(list.Count(), 0u);

    // Maps sharing a list see each other's icons.
    b.map->AddIcon(Icon("own"));
    b.map->ShareIconList(*a.map);
    EXPECT_EQ(b.map->IconList(), a.map->IconList());
    EXPECT_FALSE(b.map->IconList()->Find(Text(u"own")));
    b.map->AddIcon(Icon("from b"));
    a.map->AddIcon(Icon("from a"));
    for (const StyledMap* m : {&a, &b}) {
        EXPECT_TRUE(m->map->IconList()->Find(Text(u"from a")));
        EXPECT_TRUE(m->map->IconList()->Find(Text(u"from b")));
    }
}

TEST(MapIcons, IconColourAndTextOfAnObject) {
    StyledMap m;
    const auto sheets =
        Sheets({Sheet("<defs><icon id='own'>" + kSvg + "</svg></icon><icon id='star'>" + kSvg +
                      "</svg></icon><icon id='styled'>" + kSvg + "</svg></icon></defs>"
                      // An unnamed icon is listed in the style too.
                      "<layer name='unnamed'><icon width='4' height='4'>" + kSvg + "</svg></icon></layer>"
                      "<layer name='poi'><icon ref='own' refAttrib='kind' color='#123456' textAttrib='t'/></layer>"
                      "<layer name='tinted'><icon ref='own' colorAttrib='tint' color='#123456'/></layer>"
                      "<layer name='bare'><icon refAttrib='kind'/></layer>")});
    m.map->SetStyleSheets(&sheets, nullptr, nullptr);
    auto listed = std::make_unique<NamedIcon>("star");
    const NamedIcon* star = listed.get();
    m.map->AddIcon(std::move(listed));
    const CMapStyle& style = m.map->MapStyle();
    auto styleIcon = [&](const char* id) {
        for (const auto& icon : style.icons)
            if (icon->Id().ToUtf8() == id) return icon.get();
        return static_cast<CIcon*>(nullptr);
    };
    ASSERT_TRUE(styleIcon("own") && styleIcon("star") && styleIcon("styled") && styleIcon(""));

    struct Case {
        const char* layer;
        std::u16string attributes;  // key=value pairs, each ended by a zero unit
        const CIcon* icon;
        TColor color;
    };
    const TColor given(0xFF00FF00), styleColor(Text(u"#123456"));
    // The layer style's own icon (in "poi" a text icon made for its text attribute).
    const CIcon* const own = reinterpret_cast<const CIcon*>(&given);
    const Case cases[] = {
        // The map's list before the style's icons; names the list lacks from the style.
        {"poi", u"kind=star", star, styleColor},
        {"poi", u"kind=styled", styleIcon("styled"), styleColor},
        // Unknown names and objects without the attribute get the style's own icon, never
        // the style's unnamed one.
        {"poi", u"kind=nothing", own, styleColor},
        {"poi", u"", own, styleColor},
        // "_color" unless the style names the colour attribute.
        {"poi", u"_color=red", own, TColor(Text(u"red"))},
        {"tinted", u"_color=red", styleIcon("own"), styleColor},
        {"tinted", u"tint=#00f", styleIcon("own"), TColor(Text(u"#00f"))},
        {"tinted", u"tint=", styleIcon("own"), styleColor},
        // Without an icon the colour stays as given.
        {"bare", u"kind=nothing", nullptr, given},
        {"bare", u"kind=star", star, TColor(0)},
    };
    for (const Case& c : cases) {
        CBasicMapObject object(std::make_shared<String>(c.layer), MapObjectType::Point);
        for (size_t start = 0; start < c.attributes.size();) {
            size_t end = c.attributes.find(u' ', start);
            if (end == std::u16string::npos) end = c.attributes.size();
            const std::u16string pair = c.attributes.substr(start, end - start);
            const size_t equals = pair.find(u'=');
            object.SetStringAttribute(Text(pair.data(), equals), Text(pair.data() + equals + 1, pair.size() - equals - 1));
            start = end + 1;
        }
        const TObjectStyle* objectStyle = m.map->FindObjectStyle(nullptr, 1, 0, String(c.layer), 2048, object.StringAttributes());
        ASSERT_TRUE(objectStyle) << c.layer;
        const CIcon* expected = c.icon == own ? objectStyle->icon.get() : c.icon;
        ASSERT_TRUE(c.icon != own || (expected && expected != styleIcon(""))) << c.layer;
        TColor color = given;
        const std::shared_ptr<CIcon> icon = m.map->GetIconForObject(*objectStyle, object, color);
        EXPECT_EQ(icon.get(), expected) << c.layer << " " << String(Text(c.attributes.data(), c.attributes.size())).ToUtf8();
        EXPECT_EQ(color, c.color) << c.layer;
        // The drawing's look-up against the built style answers the same.
        TColor drawn = given;
        EXPECT_EQ(static_cast<const MMapView&>(*m.map).IconForObject(object, *objectStyle, drawn).get(), expected);
        EXPECT_EQ(drawn, color);
    }

    // The text attribute's value goes to the icon, empty when the object has none.
    CBasicMapObject object(std::make_shared<String>("poi"), MapObjectType::Point);
    object.SetStringAttribute(Text(u"kind"), Text(u"star"));
    object.SetStringAttribute(Text(u"t"), Text(u"42"));
    const TObjectStyle* poi = m.map->FindObjectStyle(nullptr, 1, 0, Text(u"poi"), 2048, object.StringAttributes());
    TColor color;
    m.map->GetIconForObject(*poi, object, color);
    EXPECT_EQ(star->text, "42");
    object.SetStringAttribute(Text(u"t"), Text(u""));
    m.map->GetIconForObject(*poi, object, color);
    EXPECT_EQ(star->text, "");
}
