/*
 * Checks the values that expressions work with: how a text becomes a number, how a value becomes a
 * truth, an integer or a text, and how two values compare. A value holds a number and, optionally,
 * a text; NaN marks a missing number. Comparisons use the texts when both sides have one and the
 * numbers otherwise, so many cases pair a text with a number to show which rule applies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Result.h"
#include "mapdata/ExpressionValue.h"

using namespace OrvalisCore;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Makes a value with letter codes switched on, so that "cit" gets the number 3380 instead of 0.
TExpressionValue Str(const char16_t* text) { return TExpressionValue(Text(text), true); }

// Returns the thrown code, or 0 if the text was accepted; the parsed number is dropped.
uint32_t ErrorOf(const char16_t* text, bool lenient, bool names) {
    try {
        ParseNumericValue(Text(text), lenient, names);
        return 0;
    } catch (const Result& r) {
        return r.Code();
    }
}

}  // namespace

TEST(ParseNumericValue, Forms) {
    struct Case {
        const char16_t* text;
        // Allows letter codes, which use the first three letters: "city" gives the same 3380 as
        // "cit".
        bool names;
        // Hexadecimal numbers are read as signed 32-bit values, so #FFFFFFFF is -1. Nine digits
        // after '#' give 0, while 0x100000001 keeps its low 32 bits and gives 1. A comma must be
        // followed by groups of three digits: 1,234 is 1234 but 1,23 is 0. Parsing is lenient
        // here, so a malformed text gives 0 instead of throwing.
        double value;
    } cases[] = {
        {u"12", false, 12},
        {u"-3.5", false, -3.5},
        {u"#ff", false, 255},
        {u"#FFFFFFFF", false, -1},
        {u"#-10", false, -16},
        {u"#", false, 0},
        {u"0x1F", false, 31},
        {u"0X1f", false, 31},
        {u"0x", false, 0},
        {u"1,234", false, 1234},
        {u"1 234", false, 1234},
        {u"1,234,567", false, 1234567},
        {u"1,23", false, 0},
        {u"12,34", false, 0},
        {u"abc", false, 0},
        {u".5", false, 0.5},
        {u"cit", true, 3380},
        {u"city", true, 3380},
        {u"cit", false, 0},
        {u"", false, 0},
        {u"", true, 0},
        {u"1e3", false, 1000},
        {u"5.", false, 5},
        {u"-", false, 0},
        {u"#100000000", false, 0},
        {u"0x100000001", false, 1},
        {u" 12", false, 0},
        {u"xyz!", true, 0},
        {u"#fg", false, 0},
        {u"1 2 3", false, 123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumericValue(Text(c.text), true, c.names), c.value) << String(c.text).ToUtf8();
    // A number too large for a double becomes infinity and is not an error, even in strict mode.
    EXPECT_TRUE(std::isinf(ParseNumericValue(Text(u"1e999"), false, false)));
}

TEST(ParseNumericValue, StrictFailures) {
    // These texts start like a number and then go wrong, which strict parsing reports.
    for (const char16_t* text : {u"1,23", u"#fg", u"0x", u"0xg1", u"12abc", u"-", u".", u"1e"})
        EXPECT_EQ(ErrorOf(text, false, false), ErrorCode::Corrupt) << String(text).ToUtf8();
    EXPECT_EQ(ErrorOf(u"xyz!", false, true), ErrorCode::Corrupt);
    // A text that does not start like a number is no error even in strict mode, and neither is a
    // lone '#'. So "abc" is accepted while "12abc" is not.
    for (const char16_t* text : {u"abc", u"", u"#", u"1,234", u"cit", u" 12"})
        EXPECT_EQ(ErrorOf(text, false, false), 0u);
}

TEST(ExpressionValue, Construction) {
    TExpressionValue none;
    EXPECT_TRUE(std::isnan(none.number));
    EXPECT_FALSE(none.HasText());
    // An empty text counts as no text, which makes this value the same as a default one.
    TExpressionValue empty(Text(u""), true);
    EXPECT_TRUE(std::isnan(empty.number));
    EXPECT_FALSE(empty.HasText());
    TExpressionValue city = Str(u"cit");
    EXPECT_EQ(city.number, 3380);
    EXPECT_EQ(city.text->View(), u"cit");
    // With letter codes off, the same text has the number 0.
    EXPECT_EQ(TExpressionValue(Text(u"cit"), false).number, 0);
    EXPECT_EQ(TExpressionValue(Text(u"42"), false).number, 42);
}

TEST(ExpressionValue, TruthIntegerAndText) {
    // Having a text is enough to be true, even if that text reads as 0.
    EXPECT_TRUE(IsTrue(Str(u"0")));
    EXPECT_FALSE(IsTrue(TExpressionValue(0.0)));
    EXPECT_FALSE(IsTrue(TExpressionValue(-0.0)));
    EXPECT_FALSE(IsTrue(TExpressionValue(kNaN)));
    EXPECT_FALSE(IsTrue(TExpressionValue()));
    EXPECT_TRUE(IsTrue(TExpressionValue(0.001)));

    struct IntCase {
        double number;
        // The fraction is cut off before the range is checked, so 2147483647.9 still fits while
        // 2147483648.0 does not. Numbers outside the range give INT32_MIN, and a missing number
        // gives 0.
        int32_t value;
    } ints[] = {{kNaN, 0},
                {2.9, 2},
                {-2.9, -2},
                {2147483647.9, 2147483647},
                {-2147483648.9, INT32_MIN},
                {2147483648.0, INT32_MIN},
                {-2147483649.0, INT32_MIN},
                {1e300, INT32_MIN},
                {-INFINITY, INT32_MIN}};
    for (const IntCase& c : ints) EXPECT_EQ(ToInt(TExpressionValue(c.number)), c.value) << c.number;

    struct TextCase {
        TExpressionValue value;
        const char16_t* text;
    } texts[] = {{TExpressionValue(3.0), u"3"},
                 {TExpressionValue(0.5), u"0.5"},
                 {TExpressionValue(1e20), u"1e+20"},
                 {TExpressionValue(-0.1), u"-0.1"},
                 {TExpressionValue(1.0 / 3), u"0.3333333333333333"},
                 {TExpressionValue(), u""},
                 {Str(u"cit"), u"cit"}};
    for (const TextCase& c : texts) {
        // ToText appends: the leading x must still be there afterwards, and a missing value adds
        // nothing to it.
        String out(u"x");
        ToText(c.value, out);
        EXPECT_EQ(out.View(), u"x" + std::u16string(c.text));
    }
}

TEST(ExpressionValue, EqualityAndOrder) {
    EXPECT_TRUE(Equal(Str(u"cit"), TExpressionValue(3380.0)));
    // Both have the number 3380, but with two texts only the texts count.
    EXPECT_FALSE(Equal(Str(u"cit"), Str(u"city")));
    // Two missing values are equal, unlike two NaNs compared with ==.
    EXPECT_TRUE(Equal(TExpressionValue(), TExpressionValue(kNaN)));
    EXPECT_FALSE(Equal(TExpressionValue(), TExpressionValue(0.0)));
    // As texts, "10" comes before "9" because '1' sorts before '9'. The next check has only one
    // text, so there 10 and 9 are compared as numbers.
    EXPECT_TRUE(Compare(Str(u"10"), Str(u"9")) < 0);
    EXPECT_TRUE(Compare(TExpressionValue(10.0), Str(u"9")) > 0);
    // Unordered means that <, <=, > and >= are all false, so a missing value also lies in no
    // range.
    EXPECT_TRUE(Compare(TExpressionValue(), TExpressionValue(1.0)) == std::partial_ordering::unordered);
    EXPECT_TRUE(InRange(Str(u"b"), Str(u"a"), Str(u"c")));
    EXPECT_FALSE(InRange(TExpressionValue(), TExpressionValue(0.0), TExpressionValue(1.0)));
}

TEST(ExpressionValue, OperatorsRejectOtherOpcodes) {
    TExpressionValue one(1.0);
    // The set operator needs a count and a varying number of operands, so it cannot pass through
    // functions that take one or two values. The cast adds an opcode given by number alone.
    for (TExpressionOpcode op : {TExpressionOpcode::Constant, TExpressionOpcode::InSet, TExpressionOpcode(28)}) {
        EXPECT_THROW(ApplyBinary(op, one, one), Result);
        EXPECT_THROW(ApplyUnary(op, one), Result);
    }
}
