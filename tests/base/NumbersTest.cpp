/*
 * Tests the parsing of floating-point numbers, integers and lengths with units from text that may
 * continue after the number. The cases pair a text with the expected value and the number of
 * characters used, which is 0 where no number was found. The UTF-8 and UTF-16 parsers and the
 * String members are run on the same cases and must agree.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "base/Numbers.h"

using namespace OrvalisCore;

namespace {

TEST(Numbers, Doubles) {
    struct Case {
        const char* text;
        double value;
        size_t used;
        // This follows the written exponent rather than the result: 1e400 gives HUGE_VAL without
        // the error, while 1e600 sets it. The zero in 0e99999999999999999999 sets it as well.
        bool range;  // sets ERANGE
    } cases[] = {
        {"  -12.5e3x", -12500, 9, false},
        {"1e", 1, 1, false},
        {"1e+", 1, 1, false},
        {"1E-2", 0.01, 4, false},
        {".5", 0.5, 2, false},
        {"5.", 5, 2, false},
        {"1.2.3", 1.2, 3, false},
        {"+7", 7, 2, false},
        {"\t\n\v\f\r 3", 3, 7, false},
        {".", 0, 0, false},
        {"abc", 0, 0, false},
        {"", 0, 0, false},
        {" - 1", 0, 0, false},
        {"\xC2\xA0"
         "1",
         0, 0, false},  // no-break space is not white space
        {"1234567890123456789012", 1234567890123456780000.0, 22, false},
        {"0.000000000000000000000012345", 1.2345e-23, 29, false},  // leading zeros are not significant
        {"0.0000000000000000000001e-500", 0, 29, true},            // 18 digits counted for the range
        {"0.0000000000000000000001e-480", 0, 29, false},  // 1e-502 underflows to zero
        {"1e-500", 0, 6, false},
        {"1e600", HUGE_VAL, 5, true},
        {"1e-600", 0, 6, true},
        {"0e99999999999999999999", 0, 22, true},
        {"1e400", HUGE_VAL, 5, false},
        {"1e-400", 0, 6, false},
        {"4.9e-324", 4.9e-324, 8, false},
        {"1.7976931348623157e308", 1.7976931348623157e308, 22, false},
        {"0.1", 0.1, 3, false},
        {"3.14159265358979323846", 3.14159265358979323846, 22, false},
    };
    for (const Case& c : cases) {
        String text(c.text);
        // The parsers report through errno, so it is cleared before each call; otherwise ERANGE
        // from an earlier case would still be there.
        errno = 0;
        const uint16_t* end16;
        double v16 = ParseDoubleUtf16(text.Data(), text.Length(), &end16);
        EXPECT_EQ(errno == ERANGE, c.range) << c.text;
        errno = 0;
        const char* end8;
        double v8 = ParseDoubleUtf8(c.text, std::strlen(c.text), &end8);
        EXPECT_EQ(errno == ERANGE, c.range) << c.text;
        size_t used;
        double member = text.ToDouble(&used);
        // The value is compared with a small tolerance, but the three ways of parsing must then
        // agree exactly.
        EXPECT_DOUBLE_EQ(v16, c.value) << c.text;
        EXPECT_EQ(v8, v16) << c.text;
        EXPECT_EQ(member, v16) << c.text;
        EXPECT_EQ(size_t(end16 - text.Data()), c.used) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
        // The offsets are comparable only when both encodings have the same length. The no-break
        // space is two bytes in UTF-8 but one UTF-16 unit, so that case is skipped here.
        if (text.Length() == std::strlen(c.text)) { EXPECT_EQ(size_t(end8 - c.text), c.used) << c.text; }
    }
    // A lone minus sign is negative zero using nothing; a count stops the parse.
    size_t used = 9;
    double v = String("-").ToDouble(&used);
    // Negative zero compares equal to 0, so the sign has to be tested separately.
    EXPECT_TRUE(v == 0 && std::signbit(v));
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(ParseDoubleUtf8("12345", 2), 12);
    EXPECT_EQ(ParseDoubleUtf8("12345", npos), 12345);
    // A null text gives 0 whatever length comes with it.
    EXPECT_EQ(ParseDoubleUtf8(nullptr, 5), 0);
}

// Values too large wrap round: 4294967297 is 2^32 + 1 and gives 1, and 2147483648 becomes the
// smallest int32_t. A minus is accepted, but a plus or a leading blank stops the parse at once. A
// lone minus counts as one character used, unlike in the parsing of doubles.
TEST(Numbers, Integers) {
    struct Case {
        const char* text;
        int32_t radix;
        int64_t value;
        size_t used;
    } cases[] = {
        {"ff", 16, 255, 2},   {"FFx", 16, 255, 2},
        {"-12x", 10, -12, 3}, {"-", 10, 0, 1},
        {"19", 8, 1, 1},      {"4294967297", 10, 1, 10},
        {"+5", 10, 0, 0},     {" 5", 10, 0, 0},
        {"", 10, 0, 0},       {"2147483648", 10, -2147483648LL, 10},
        {"z", 36, 0, 0},      {"101", 2, 5, 3},
        {"7", 0, 0, 0},
    };
    for (const Case& c : cases) {
        String text(c.text);
        size_t used;
        EXPECT_EQ(text.ToInt32(&used, c.radix), int32_t(c.value)) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
        EXPECT_EQ(ParseInt32Utf8(c.text, npos, &used, c.radix), int32_t(c.value)) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    size_t used;
    EXPECT_EQ(String("-9223372036854775808").ToInt64(&used), INT64_MIN);
    // This is 2^64 + 1, which wraps to 1 in 64 bits.
    EXPECT_EQ(String("18446744073709551617").ToInt64(&used), 1);
    EXPECT_EQ(String("4294967295").ToUint32(&used), 4294967295u);
    // The unsigned parser takes no minus sign, so nothing is used.
    EXPECT_EQ(String("-1").ToUint32(&used), 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(String("123").ToInt32(), 123);
}

// Parts add up, and a number without a unit is in metres: 5 ft 3 in is 1.524 + 0.0762, and 1 km
// 200 is 1200. An unknown unit after the first number voids the result, whereas after a complete
// part it merely ends the parse. Units are case-sensitive, so 3 KM gives 0.
TEST(Numbers, Lengths) {
    struct Case {
        const char* text;
        double metres;
        size_t used;
    } cases[] = {
        {"5 ft 3 in", 1.6002, 9}, {"5'3\"", 1.6002, 4}, {"10.5km", 10500, 6}, {"2 nmi", 3704, 5},
        {"100", 100, 3},          {"5 xyz", 0, 0},      {"5 m xyz", 5, 3},    {"3 KM", 0, 0},
        {"1 mi", 1609.344, 4},    {"2_m", 2, 3},        {"", 0, 0},           {"x", 0, 0},
        {"1 km 200", 1200, 8},    {"5 ", 5, 2},
    };
    for (const Case& c : cases) {
        size_t used = 99;
        // Converted and added units are not exact in binary, hence the tolerance.
        EXPECT_NEAR(ParseLength(String(c.text), &used), c.metres, 1e-9) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

}  // namespace
