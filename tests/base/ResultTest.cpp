/*
 * Tests the engine's 32-bit error codes: how they are packed, turned into text, and carried by the
 * Result exception. Small numbers index a general table, while higher ranges hold XML errors, bad
 * coordinates and SQLite errors. XML and coordinate codes also carry a line and column, which
 * ErrorString prints and what() leaves out.
 */
#include "base/Result.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace OrvalisCore;

TEST(ErrorString, GeneralTable) {
    EXPECT_EQ(ErrorString(0), "no error");
    EXPECT_EQ(ErrorString(3), "end of data");
    EXPECT_EQ(ErrorString(15), "invalid function parameter");
    EXPECT_EQ(ErrorString(16), "unable to handle this data version");
    EXPECT_EQ(ErrorString(57), "error in the PROJ.4 library other than overflow");
    // Codes 58 and 69 have no text of their own, so they show the fallback just before and after
    // the block from 59 to 68.
    EXPECT_EQ(ErrorString(58), "unknown error code 58");
    EXPECT_EQ(ErrorString(59), "routing failed: no roads found near start of route");
    EXPECT_EQ(ErrorString(67), "cannot set non-route attribute on route feature info");
    EXPECT_EQ(ErrorString(68), "KML reader not installed: call InstallKmlReader() once at start-up");
    EXPECT_EQ(ErrorString(69), "unknown error code 69");
    EXPECT_EQ(ErrorString(uint32_t(-1)), "unknown error code 4294967295");
}

TEST(ErrorString, XmlCodes) {
    struct Case {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x14070005, "XML error: invalid token at line 5, column 7"},
        {0x10000000, "XML error: semantic error such as missing or invalid attribute at line 0, column 0"},
        {0x2AFFFFFF, "XML error: can't change feature once parsing at line 65535, column 255"},
        {0x2B000000, "XML error: unbound prefix at line 0, column 0"},
        {0x2F000001, "XML error: text declaration not well-formed at line 1, column 0"},
        {0x30000000 - 1, "XML error: text declaration not well-formed at line 65535, column 255"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorString(c.code), c.text) << std::hex << c.code;
}

TEST(ErrorString, XmlPackingWrapsLineAndColumn) {
    EXPECT_EQ(XmlErrorCode(4, 5, 7), 0x14070005u);
    uint32_t code = XmlErrorCode(2, 70000, 300);
    // The line keeps 16 bits and the column 8: 70000 - 65536 = 4464 and 300 - 256 = 44. The excess
    // must not spill into the neighbouring fields or the kind.
    EXPECT_EQ(code & 0xFFFF, 4464u);
    EXPECT_EQ((code >> 16) & 0xFF, 44u);
    EXPECT_EQ(code >> 24, 0x12u);
}

// Coordinates that are not numbers or lie outside the map have a top byte of their own (the
// XML kinds are all taken), with the place packed in as for XML errors.
TEST(ErrorString, BadCoordinatesWithTheirPlace) {
    EXPECT_EQ(BadCoordinatesCode(70000, 300), 0x402C1170u);
    EXPECT_EQ(ErrorString(BadCoordinatesCode(12, 7)),
              "invalid coordinates (not numbers, or outside the map) at line 12, column 7");
    EXPECT_EQ(ErrorString(0x40FFFFFF), "invalid coordinates (not numbers, or outside the map) at line 65535, column 255");
    EXPECT_EQ(ErrorString(0x41000000), "unknown error code 1090519040");
}

// SQLite's code sits in the low 16 bits, so the extended code 0x10A prints as 266. One more bit,
// as in 0x30010000, makes the code unknown, and 0x0FFFFFFF lies just below the XML range.
TEST(ErrorString, SqliteAndUnknown) {
    EXPECT_EQ(ErrorString(0x30000005), "SQLite error 5");
    EXPECT_EQ(ErrorString(0x3000010A), "SQLite error 266");
    EXPECT_EQ(ErrorString(0x30010000), "unknown error code 805371904");
    EXPECT_EQ(ErrorString(0x0FFFFFFF), "unknown error code 268435455");
}

TEST(Result, CurrentExceptionCode) {
    // CurrentExceptionCode looks at the exception being handled, so it is called inside the catch
    // block. 0xDEAD comes back only if nothing was thrown, and no case expects it.
    auto codeOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return CurrentExceptionCode();
        }
        return uint32_t(0xDEAD);
    };
    EXPECT_EQ(codeOf([] { throw Result(42); }), 42u);
    // Running out of memory has its own code, 2; the other standard exception tried here maps to
    // 1.
    EXPECT_EQ(codeOf([] { throw std::bad_alloc(); }), 2u);
    EXPECT_EQ(codeOf([] { throw std::runtime_error("x"); }), 1u);
    EXPECT_EQ(Result().Code(), 0u);
}

// An application's ordinary catch block sees the engine's errors, with their message.
TEST(Result, CaughtAsStandardException) {
    struct Case {
        uint32_t code;
        const char* what;
    } cases[] = {
        {15, "invalid function parameter"},
        {63, "map file was not found"},
        {58, "unknown error code"},
        {0x14070005, "XML error"},
        {0x30000005, "SQLite error"},
        {0x40030002, "invalid coordinates (not numbers, or outside the map)"},
    };
    // what() gives fixed text without the number or place, so 58 reads just "unknown error code"
    // and 0x14070005 just "XML error".
    for (const auto& c : cases) {
        try {
            throw Result(c.code);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.what) << c.code;
            // Catching by reference keeps the Result whole, so its code can be recovered. The
            // pointer cast gives null on a mismatch and ends the test before the reference cast
            // could throw.
            ASSERT_NE(dynamic_cast<const Result*>(&e), nullptr);
            EXPECT_EQ(dynamic_cast<const Result&>(e).Code(), c.code);
        }
    }
}
