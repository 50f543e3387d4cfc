// The drawing options: maps and layers switched off, and the flags' defaults.
#include <gtest/gtest.h>

#include "style/MapDrawParam.h"

using namespace OrvalisCore;

// Checks the options that decide what a map drawing includes. Disabled layers are held as a set of
// names and disabled maps by handle; whatever was not disabled counts as enabled, so a fresh
// object switches nothing off. The enabling calls return how many entries they removed, which
// tells a real change from a call without effect.
TEST(MapDrawParam, Defaults) {
    const CMapDrawParam param;
    EXPECT_TRUE(param.drawBackground);
    EXPECT_TRUE(param.clearFirst);
    EXPECT_FALSE(param.backgroundWithinViewLimits);
    EXPECT_TRUE(param.drawObjects);
    EXPECT_TRUE(param.drawLabels);
    EXPECT_FALSE(param.wideSearch);
    EXPECT_FALSE(param.threeDimensional);
    EXPECT_FALSE(param.navigationRedraw);
    EXPECT_EQ(param.pointIconMode, 1);
    EXPECT_EQ(param.drawValue, 2.0);
    EXPECT_TRUE(param.DisabledMaps().empty());
    EXPECT_TRUE(param.DisabledLayers().empty());
}

// Names match whole and by case: disabling "roads" leaves "Roads", "road" and "roads/minor" on.
// Disabling a name twice stores it once, so one EnableLayer call undoes both.
TEST(MapDrawParam, LayersAreSwitchedOffByExactName) {
    CMapDrawParam param;
    for (const char16_t* name : {u"", u"roads", u"anything"}) EXPECT_TRUE(param.LayerIsEnabled(Text(name)));
    EXPECT_EQ(param.EnableLayer(Text(u"roads")), 0u);  // never disabled

    param.DisableLayer(Text(u"roads"));
    param.DisableLayer(Text(u"roads"));
    param.DisableLayer(Text(u"water/"));
    EXPECT_EQ(param.DisabledLayers().size(), 2u);
    struct Case {
        const char16_t* name;
        bool enabled;
    } cases[] = {{u"roads", false}, {u"Roads", true}, {u"roads/minor", true}, {u"road", true},
                 {u"water/", false}, {u"water", true}, {u"", true}};
    for (const Case& c : cases) EXPECT_EQ(param.LayerIsEnabled(Text(c.name)), c.enabled);

    // Copies are independent.
    CMapDrawParam copy = param;
    EXPECT_EQ(copy.EnableLayer(Text(u"roads")), 1u);
    EXPECT_EQ(copy.EnableLayer(Text(u"roads")), 0u);
    EXPECT_TRUE(copy.LayerIsEnabled(Text(u"roads")));
    EXPECT_FALSE(param.LayerIsEnabled(Text(u"roads")));

    // The names are kept in code-unit order.
    param.DisableLayer(Text(u"Zebra"));
    param.DisableLayer(Text(u"\u00e9cole"));
    std::vector<String> order(param.DisabledLayers().begin(), param.DisabledLayers().end());
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], Text(u"Zebra"));
    EXPECT_EQ(order[3], Text(u"\u00e9cole"));
}

// Handles 0 and 0xFFFFFFFF get no special treatment: both start enabled, and the latter can be
// disabled like 7.
TEST(MapDrawParam, MapsAreSwitchedOffByHandle) {
    CMapDrawParam param;
    EXPECT_TRUE(param.MapIsEnabled(0));
    EXPECT_TRUE(param.MapIsEnabled(0xFFFFFFFF));
    EXPECT_EQ(param.EnableMap(7), 0u);
    param.DisableMap(7);
    param.DisableMap(0xFFFFFFFF);
    EXPECT_FALSE(param.MapIsEnabled(7));
    EXPECT_FALSE(param.MapIsEnabled(0xFFFFFFFF));
    EXPECT_TRUE(param.MapIsEnabled(8));
    EXPECT_EQ(param.EnableMap(7), 1u);
    EXPECT_TRUE(param.MapIsEnabled(7));
}
