// Text icons without a typeface (with one: tests/engine/TextIconTest.cpp).
#include <gtest/gtest.h>

#include "ResultCode.h"
#include "graphics/text/Font.h"
#include "style/TextIcon.h"

using namespace OrvalisCore;

TEST(TextIcon, WithoutTypefaceFails) {
    EXPECT_EQ(OrvalisTest::CodeOf([] { CTextIcon(String("P"), Font()); }), ErrorCode::NullFont);
}
