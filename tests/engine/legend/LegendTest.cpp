#include "engine/legend/Legend.h"

#include <gtest/gtest.h>

#include "MapLegendFramework.h"

namespace {

using namespace OrvalisCore;
using OrvalisTest::CMapLegendFramework;
using OrvalisTest::LegendFrameworkSettings;

TEST(Legend, Builds) {
    LegendFrameworkSettings settings;
    settings.styleSheet = "<?xml version=\"1.0\"?><OrvalisStyleSheet/>";
    CMapLegendFramework framework(settings);
    Legend legend(framework);
    EXPECT_EQ(legend.Margin(), 11);
}

}  // namespace
