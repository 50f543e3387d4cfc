#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkMapDataSet.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

TEST(FrameworkCreate, MapFontAndSheetAlone) {
    const auto map = WriteTestMap();
    uint32_t code = 99;
    const std::unique_ptr<Framework> framework = Framework::New(code, TestParam(*map));
    ASSERT_EQ(code, 0u);
    ASSERT_TRUE(framework);
    EXPECT_EQ(framework->Map()->Width(), 256);
    EXPECT_EQ(framework->Map()->Height(), 256);
    EXPECT_EQ(framework->MapCount(), 2u);
    EXPECT_EQ(framework->MainMapHandle(), 65536u);
    EXPECT_EQ(framework->MemoryMapHandle(), 65537u);
    EXPECT_TRUE(framework->EditLayer());
}
