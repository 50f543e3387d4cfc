// The style variables of a map as expression variables.

#include "framework/VariableDictionary.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OrvalisCore;

// A variable is stored as text, and a lookup gives both that text and a number read from it. "#1F"
// is read as hexadecimal, 31. Names differ by case, so n and N are two variables.
TEST(VariableDictionary, TextsWithTheirNumericReading) {
    VariableDictionary variables;
    variables.SetVariable(String("n"), String("12.5"));
    variables.SetVariable(String("h"), String("#1F"));
    variables.SetVariable(String("w"), String("night"));
    variables.SetVariable(String("N"), String("2"));
    struct Case {
        const char* name;
        bool found;
        double number;  // NaN: the lenient reading of the text
        const char* text;
    };
    const Case cases[] = {{"n", true, 12.5, "12.5"}, {"h", true, 31, "#1F"}, {"N", true, 2, "2"},
                          {"w", true, NAN, "night"}, {"x", false, 0, nullptr}};
    for (const Case& c : cases) {
        // Starts at -1 so that a failed lookup can be seen to leave the value untouched.
        TExpressionValue value(-1.0);
        EXPECT_EQ(variables.FindByName(String(c.name), value, nullptr, 0), c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(value.number, -1.0);  // left alone
            continue;
        }
        // NaN only marks the row here. The expected number comes from the parser itself, and it
        // must not be NaN, since EXPECT_EQ would then fail.
        const double number = std::isnan(c.number) ? ParseNumericValue(String(c.text), true, true) : c.number;
        EXPECT_EQ(value.number, number) << c.name;
        ASSERT_TRUE(value.HasText());
        EXPECT_EQ(value.text->ToUtf8(), c.text);
    }
    TExpressionValue value;
    EXPECT_FALSE(variables.FindById(0, value, nullptr, 0));
    // An empty value removes the variable; names are in code-unit order.
    variables.SetVariable(String("n"), String(""));
    EXPECT_EQ(variables.Find(String("n")), nullptr);
    std::string order;
    for (const auto& [name, text] : variables.Variables()) order += name.ToUtf8();
    // Capitals sort before small letters, and n is gone.
    EXPECT_EQ(order, "Nhw");
}
