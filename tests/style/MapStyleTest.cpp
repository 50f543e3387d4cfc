// The map style: finding an object's style, named texts, blend styles, the route-vector
// symbol, and style layers as the conditions of database queries.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/BlendStyle.h"
#include "graphics/PaintServer.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"
#include "ResultCode.h"
#include "StyleTestParts.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::TNoteServer;
using OrvalisTest::TRectIcon;

namespace {

const Text kRoads(u"roads");
const Text kNoAttributes;

TLayerStyle& AddLayer(CMapStyle& style, const char* name, uint32_t fill) {
    style.layers.push_back(std::make_unique<TLayerStyle>(String(name)));
    style.layers.back()->style.fill.color = fill;
    return *style.layers.back();
}

TConditionalStyle& AddCondition(TLayerStyle& layer, int32_t level, const char* condition, uint32_t fill) {
    auto c = std::make_unique<TConditionalStyle>(level, layer.style);
    c->SetCondition(String(condition));
    c->style.fill.color = fill;
    return layer.AddCondition(std::move(c));
}

// The fill of the style found for a line or point of the layer, 0 for none.
uint32_t FoundFill(const CMapStyle& style, const CMapDrawParam* param, uint64_t id, int32_t kind,
                   const MString& layer = kRoads) {
    const TObjectStyle* found = style.FindObjectStyle(param, id, kind, layer, 2048, kNoAttributes);
    return found ? found->fill.color.Value() : 0;
}

// Two layers named roads: the first styles lines by their id under nested conditions, the
// second everything; a third layer of another name.
void MakeRoadStyle(CMapStyle& style) {
    TLayerStyle& first = AddLayer(style, "roads", 0xFF000001);
    AddCondition(first, 0, "@ == 1", 0xFF000010);
    AddCondition(first, 1, "@id >= 100", 0xFF000011);
    AddCondition(first, 2, "@id >= 200", 0xFF000012);
    AddCondition(first, 0, "@ == 2", 0xFF000020);
    AddLayer(style, "roads", 0xFF000002);
    AddLayer(style, "roads/minor", 0xFF000003);
}

}  // namespace

TEST(MapStyle, Defaults) {
    CMapStyle style;
    EXPECT_EQ(style.border.color.Value(), 0xFFD3D3D3u);
    EXPECT_EQ(style.background.color.Value(), 0xFFE6D8ADu);
    EXPECT_EQ(style.metresPerPixel, 1);
    EXPECT_EQ(style.firstRoadLayer, -1);
    EXPECT_EQ(style.landLayer, nullptr);
    EXPECT_FALSE(style.gl);
    EXPECT_TRUE(style.RouteVectorBitmap().IsEmpty());
}

TEST(MapStyle, FindObjectStyleTakesTheDeepestMatchAndFallsThrough) {
    CMapStyle style;
    MakeRoadStyle(style);
    struct Case {
        uint64_t id;
        int32_t kind;
        uint32_t fill;
    } cases[] = {
        {5, 1, 0xFF000010},    // a line
        {150, 1, 0xFF000011},  // one level deeper
        {250, 1, 0xFF000012},  // two
        {250, 2, 0xFF000020},  // the deeper tests refine lines only
        {250, 0, 0xFF000002},  // no condition: the next layer of the name
    };
    for (const Case& c : cases) EXPECT_EQ(FoundFill(style, nullptr, c.id, c.kind), c.fill) << c.id << " " << c.kind;

    // Names are compared exactly; a layer without conditions gives its own style.
    EXPECT_EQ(FoundFill(style, nullptr, 1, 1, Text(u"roads/minor")), 0xFF000003u);
    EXPECT_EQ(FoundFill(style, nullptr, 1, 1, Text(u"Roads")), 0u);
    EXPECT_EQ(FoundFill(style, nullptr, 1, 1, Text(u"road")), 0u);

    // Without the second layer a point has no style.
    style.layers.erase(style.layers.begin() + 1);
    EXPECT_EQ(FoundFill(style, nullptr, 1, 0), 0u);
}

TEST(MapStyle, FindObjectStyleUnderDrawParameters) {
    CMapStyle style;
    MakeRoadStyle(style);
    CMapDrawParam param;
    EXPECT_EQ(FoundFill(style, &param, 5, 1), 0xFF000010u);
    // A disabled name skips every layer of that name, and only those.
    param.DisableLayer(kRoads);
    EXPECT_EQ(FoundFill(style, &param, 5, 1), 0u);
    EXPECT_EQ(FoundFill(style, &param, 5, 1, Text(u"roads/minor")), 0xFF000003u);
    EXPECT_EQ(param.EnableLayer(kRoads), 1u);
    // Without drawing objects nothing has a style.
    param.drawObjects = false;
    EXPECT_EQ(FoundFill(style, &param, 5, 1), 0u);
    EXPECT_EQ(FoundFill(style, nullptr, 5, 1), 0xFF000010u);
}

TEST(MapStyle, FindObjectStyleReportsConditionsThatFail) {
    CMapStyle style;
    TLayerStyle& layer = AddLayer(style, "roads", 1);
    auto broken = std::make_unique<TConditionalStyle>(0, layer.style);
    EXPECT_EQ(CodeOf([&] { broken->SetCondition(Text(u"@id >")); }), 10u);
    layer.AddCondition(std::move(broken));
    EXPECT_EQ(CodeOf([&] { FoundFill(style, nullptr, 1, 1); }), 10u);
}

TEST(MapStyle, NamedTextsKeepTheFirst) {
    CMapStyle style;
    style.AddNamedText(Text(u"a"), Text(u"first"));
    style.AddNamedText(Text(u"a"), Text(u"second"));
    style.AddNamedText(Text(u"A"), Text(u"upper"));
    ASSERT_NE(style.FindNamedText(Text(u"a")), nullptr);
    EXPECT_EQ(*style.FindNamedText(Text(u"a")), Text(u"first"));
    EXPECT_EQ(*style.FindNamedText(Text(u"A")), Text(u"upper"));
    EXPECT_EQ(style.FindNamedText(Text(u"b")), nullptr);
    EXPECT_EQ(style.FindNamedText(Text(u"")), nullptr);
}

TEST(MapStyle, BlendTintsFillsBordersLabelsAndIcons) {
    // Half-opaque white moves each channel of black 128/256 of the way: 0x80; twice, 0xC0.
    constexpr uint32_t kHalfWhite = 0x80FFFFFF;
    constexpr uint32_t kOnce = 0xFF808080;

    CMapStyle style;
    TLayerStyle& water = AddLayer(style, "water", 0xFF000000);
    water.style.line.fill.color = 0xFF000000;
    water.style.line.border.color = 0xFF000000;
    water.style.border.color = 0xFF000000;
    water.style.bridge.shadow.color = 0xFF000000;
    water.style.tunnel.line.border.color = 0xFF000000;
    water.style.label.color = 0xFF000000;
    water.style.label.glow = 0xFF000000;
    water.style.label.triangleColor = 0xFF000000;
    water.style.label.extra = std::make_shared<TLabelStyle>();
    water.style.label.extra->extra = std::make_shared<TLabelStyle>();
    water.style.line.fill.server = std::make_shared<TNoteServer>();
    // Both conditions share the extra labels of the layer's style.
    AddCondition(water, 0, "@ == 1", 0xFF000000);
    AddCondition(water, 0, "@ == 2", 0xFF000000);
    TLayerStyle& land = AddLayer(style, "land", 0xFF000000);
    style.border.color = 0xFF000000;
    style.background.color = 0xFF000000;

    TBlendStyleSet set;
    set.push_back({String("map-border"), kHalfWhite, 0, 0, 0, 0});
    set.push_back({String("water"), kHalfWhite, 0xFFFFFFFF, kHalfWhite, 0x40FFFFFF, 0xFF00FF00});
    set.push_back({String("water"), 0xFFFF0000, 0, 0, 0, 0});  // only the first entry counts
    style.Blend(set);

    EXPECT_EQ(style.border.color.Value(), kOnce);
    EXPECT_EQ(style.background.color.Value(), 0xFF000000u);  // no "map-extent" entry
    EXPECT_EQ(land.style.fill.color.Value(), 0xFF000000u);   // not named
    const TObjectStyle& s = water.style;
    EXPECT_EQ(s.fill.color.Value(), kOnce);
    EXPECT_EQ(s.line.fill.color.Value(), kOnce);
    EXPECT_EQ(s.bridge.shadow.color.Value(), kOnce);
    EXPECT_EQ(s.border.color.Value(), 0xFFFFFFFFu);
    EXPECT_EQ(s.line.border.color.Value(), 0xFFFFFFFFu);
    EXPECT_EQ(s.tunnel.line.border.color.Value(), 0xFFFFFFFFu);
    EXPECT_EQ(s.iconColor.Value(), 0xFF00FF00u);
    // The paint server is replaced by its copy blended with the fill blend.
    auto server = std::dynamic_pointer_cast<const TNoteServer>(s.line.fill.server);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->blendedWith.Value(), kHalfWhite);
    // Labels: text, glow (a quarter: 0x40) and triangle; the box and text blends are set.
    EXPECT_EQ(s.label.color.Value(), kOnce);
    EXPECT_EQ(s.label.glow.Value(), 0xFF404040u);
    EXPECT_EQ(s.label.triangleColor.Value(), 0xFFFFFFFFu);
    EXPECT_EQ(s.label.boxFillBlend.Value(), kHalfWhite);
    EXPECT_EQ(s.label.boxBorderBlend.Value(), 0xFFFFFFFFu);
    EXPECT_EQ(s.label.textBlend.Value(), kHalfWhite);
    // Shared extra labels down the chain are blended once, however many styles hold them.
    EXPECT_EQ(s.label.extra->color.Value(), kOnce);
    EXPECT_EQ(s.label.extra->extra->color.Value(), kOnce);
    EXPECT_EQ(s.label.extra->extra->textBlend.Value(), kHalfWhite);
    for (const auto& c : water.Conditions()) {
        EXPECT_EQ(c->style.fill.color.Value(), kOnce);
        EXPECT_EQ(c->style.label.color.Value(), kOnce);  // its own copy of the label
        EXPECT_EQ(c->style.label.extra, s.label.extra);
    }
}

TEST(MapStyle, BlendWithTransparentColoursChangesOnlyIconColours) {
    CMapStyle style;
    TLayerStyle& layer = AddLayer(style, "poi", 0xFF102030);
    layer.style.line.fill.server = std::make_shared<TNoteServer>();
    const auto server = layer.style.line.fill.server;
    layer.style.iconColor = 0xFF0000FF;
    layer.style.label.color = 0xFF112233;

    TBlendStyleSet set;
    set.push_back({String("map-extent poi"), 0, 0, 0, 0, 0});
    style.Blend(set);
    EXPECT_EQ(layer.style.fill.color.Value(), 0xFF102030u);
    EXPECT_EQ(layer.style.line.fill.server, server);
    EXPECT_EQ(layer.style.label.color.Value(), 0xFF112233u);
    EXPECT_EQ(style.background.color.Value(), 0xFFE6D8ADu);
    EXPECT_EQ(layer.style.iconColor.Value(), 0u);  // replaced, even by transparent

    // An empty set changes nothing at all.
    layer.style.iconColor = 0xFF0000FF;
    style.Blend(TBlendStyleSet());
    EXPECT_EQ(layer.style.iconColor.Value(), 0xFF0000FFu);
}

TEST(MapStyle, LabelBlendEndsALoopedChain) {
    auto label = std::make_shared<TLabelStyle>();
    label->extra = std::make_shared<TLabelStyle>();
    label->extra->extra = label;
    label->color = 0xFF000000;
    label->Blend({String("x"), 0, 0, 0x80FFFFFF, 0, 0});
    EXPECT_EQ(label->color.Value(), 0xFF808080u);
    EXPECT_EQ(label->extra->color.Value(), 0xFF808080u);
    label->extra->extra.reset();  // break the loop for the shared pointers
}

TEST(MapStyle, RouteVectorIsDrawnIntoABitmapOfItsBounds) {
    CMapStyle style;
    AddLayer(style, "route", 0);
    TLayerStyle& layer = AddLayer(style, "route-vector", 0);
    // A condition that never matches hands the search on to the next layer of the name.
    AddCondition(layer, 0, "@ == 0", 0);
    TLayerStyle& second = AddLayer(style, "route-vector", 0);
    const Rect bounds(-3, -7, 5, 2);
    second.style.line.endIcon = std::make_shared<TRectIcon>(Rect(0, 0, 1, 1), 1);
    second.style.line.symbol = std::make_shared<TRectIcon>(bounds, 10, 0xFF00FF00, 0xFF0000FF);

    style.DrawRouteVector(nullptr);
    EXPECT_EQ(style.RouteVectorBounds(), bounds);
    const Bitmap& bitmap = style.RouteVectorBitmap();
    ASSERT_EQ(bitmap.Type(), Bitmap::kArgb);
    ASSERT_EQ(bitmap.Width(), 8u);
    ASSERT_EQ(bitmap.Height(), 9u);
    // Every pixel is the icon's opaque green (bytes alpha, blue, green, red) but the hot
    // spot's red one, 3 right of and 7 below the top left.
    for (uint32_t y = 0; y < bitmap.Height(); ++y)
        for (uint32_t x = 0; x < bitmap.Width(); ++x) {
            const uint8_t* p = bitmap.Row(y) + x * 4;
            const bool hot = x == 3 && y == 7;
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], hot ? 0 : 255) << x << " " << y;
            EXPECT_EQ(p[3], hot ? 255 : 0) << x << " " << y;
        }

    // Without a repeated symbol the start icon is drawn, else the end icon.
    second.style.line.symbol.reset();
    second.style.line.startIcon = std::make_shared<TRectIcon>(Rect(-1, -1, 1, 1), 1);
    style.DrawRouteVector(nullptr);
    EXPECT_EQ(style.RouteVectorBounds(), Rect(-1, -1, 1, 1));
    second.style.line.startIcon.reset();
    style.DrawRouteVector(nullptr);
    EXPECT_EQ(style.RouteVectorBounds(), Rect(0, 0, 1, 1));
    EXPECT_EQ(style.RouteVectorBitmap().Width(), 1u);

    // No icon, or no layer: nothing, and what was drawn before is gone.
    second.style.line.endIcon.reset();
    style.DrawRouteVector(nullptr);
    EXPECT_TRUE(style.RouteVectorBitmap().IsEmpty());
    EXPECT_EQ(style.RouteVectorBounds(), Rect());
}

TEST(MapStyle, RouteVectorRefusesHugeSymbols) {
    struct Case {
        Rect bounds;
        uint32_t code;
    } cases[] = {
        {Rect(0, 0, 32767, 1), 0},
        {Rect(0, 0, 32768, 1), 10},
        {Rect(-20000, 0, 20000, 1), 10},
        {Rect(0, 0, 8193, 8192), 10},  // more than 2^26 pixels
        {Rect(INT32_MIN, 0, INT32_MIN + 2, 2), 10},
        {Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 10},
        {Rect(5, 5, -5, -5), 0},  // empty: one transparent pixel
    };
    for (const Case& c : cases) {
        CMapStyle style;
        AddLayer(style, "route-vector", 0).style.line.symbol = std::make_shared<TRectIcon>(c.bounds, 1);
        EXPECT_EQ(CodeOf([&] { style.DrawRouteVector(nullptr); }), c.code) << c.bounds.maxX;
        if (c.code) {
            EXPECT_TRUE(style.RouteVectorBitmap().IsEmpty());
        } else {
            EXPECT_EQ(style.RouteVectorBounds(), c.bounds);
        }
    }
}

// A style layer given to a query selects the objects its conditions style and files each
// under its condition's index.
TEST(LayerStyle, QueriesFileObjectsByCondition) {
    TLayerStyle layer(String("roads"));
    TObjectStyle base;
    auto add = [&](int32_t level, const char* condition) {
        auto c = std::make_unique<TConditionalStyle>(level, base);
        c->SetCondition(String(condition));
        layer.AddCondition(std::move(c));
    };
    add(0, "@ == 1");       // 0
    add(1, "@id >= 100");   // 1
    add(0, "@ == 0");       // 2
    ASSERT_EQ(layer.ConditionTests().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layer.ConditionTests()[i], layer.Conditions()[i].get());
        EXPECT_EQ(layer.ConditionTests()[i]->UserValue(), int64_t(i));
    }
    EXPECT_EQ(layer.ConditionTests()[1]->Level(), 1);

    CMemoryMapDataBase db;
    auto insert = [&](int32_t kind, uint64_t id, Point p) {
        Outline path;
        Contour& c = path.AppendContour();
        c.AppendPoint(OutlinePoint(p));
        if (kind == 1) c.AppendPoint(OutlinePoint(p.x + 10, p.y));
        if (kind == 2) {
            c.AppendPoint(OutlinePoint(p.x + 10, p.y));
            c.AppendPoint(OutlinePoint(p.x, p.y + 10));
            c.SetClosed(true);
        }
        db.InsertMapObject(kind, kRoads, path, Text(), FeatureInfo(), id, true);
    };
    insert(1, 10, {0, 0});
    insert(1, 120, {20, 0});
    insert(0, 130, {40, 0});
    insert(2, 140, {60, 0});  // no condition: not found

    TMapDataQuery query;
    query.layer = &kRoads;
    query.styleLayer = &layer;
    auto context = db.CreateContext();
    ASSERT_TRUE(context->StartQuery(query));
    std::vector<std::pair<uint64_t, int64_t>> found;
    while (auto object = context->Next()) found.emplace_back(object->Id(), object->UserData());
    EXPECT_EQ(found, (std::vector<std::pair<uint64_t, int64_t>>{{10, 0}, {120, 1}, {130, 2}}));

    // A layer without conditions puts none in force: every object comes, unfiled.
    TLayerStyle plain(String("roads"));
    query.styleLayer = &plain;
    ASSERT_TRUE(context->StartQuery(query));
    size_t count = 0;
    while (auto object = context->Next()) {
        EXPECT_EQ(object->UserData(), -1);
        ++count;
    }
    EXPECT_EQ(count, 4u);
}
