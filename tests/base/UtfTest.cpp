/*
 * Checks the conversions between UTF-8, UTF-16, UTF-32 and code pages, with iconv as the reference
 * where it has an answer and literal values where the handling of bad input is the point.
 * Whole-text conversions go through String and Text, while the iterators are stepped by hand or
 * drained by Points. The iterators return 0 for an item and 3 at the end, and Back lets the last
 * item be read again.
 */
#include "base/Utf.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <vector>

#include "base/CodePages.h"

using namespace OrvalisCore;

namespace {

// glibc's converter as the reference.
std::string Iconv(const char* to, const char* from, const std::string& in, bool* ok = nullptr) {
    // Converts the whole input in one call; ok, when given, tells whether iconv accepted it, and
    // the output written before a failure is still returned.
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, iconv_t(-1));
    // Four bytes of output per input byte are more than the conversions used here need, so the
    // buffer does not run full.
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (ok) *ok = r != size_t(-1);
    iconv_close(cd);
    // dstLeft is what iconv left unused, so this cuts the buffer to the bytes written.
    out.resize(out.size() - dstLeft);
    return out;
}

// Joins byte pairs with the low byte first, whatever the byte order of the machine; an odd last
// byte is ignored.
std::u16string FromLE(const std::string& bytes) {
    std::u16string s;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        s.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return s;
}

std::string ToLE(const std::u16string& s) {
    std::string bytes;
    for (char16_t c : s) bytes.push_back(char(c & 0xFF)), bytes.push_back(char(c >> 8));
    return bytes;
}

std::u16string Decode(const std::string& utf8) { return String(utf8).ToUtf16String(); }

// Collects items until Next reports something other than 0, which leaves the iterator at its end.
std::vector<int> Points(MIter<int>& it) {
    std::vector<int> v;
    int c;
    while (it.Next(c) == 0) v.push_back(c);
    return v;
}

}  // namespace

TEST(Utf, AgreesWithIconvOnEveryBmpScalarAndRandomSupplementary) {
    // Zero and the surrogates are left out: a surrogate by itself is not a scalar value, and iconv
    // would reject it.
    std::u16string all;
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) all.push_back(char16_t(c));
    // The fixed seed gives the same sample in each run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> sup(0x10000, 0x10FFFF);
    for (int i = 0; i < 20000; ++i) {
        // Splits a code point into its surrogate pair: for 0x1F600 the rest is 0xF600, its upper
        // bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        uint32_t c = sup(rng) - 0x10000;
        all.push_back(char16_t(0xD800 + (c >> 10)));
        all.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
    std::string utf8 = Utf16ToUtf8(all);
    EXPECT_EQ(utf8, Iconv("UTF-8", "UTF-16LE", ToLE(all)));
    EXPECT_EQ(Decode(utf8), FromLE(Iconv("UTF-16LE", "UTF-8", utf8)));
    EXPECT_EQ(Decode(utf8), all);
    EXPECT_EQ(Text(all).ToUtf8(), utf8);
}

TEST(Utf, IllFormedBytesBecomeOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        // The example of the Unicode Standard's chapter on U+FFFD substitution.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {"\x80\x41", u"\uFFFDA"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF5\x41", u"\uFFFDA"},
        {"\xE2\x82\x41", u"\uFFFDA"},  // a lead byte is never a continuation byte
        {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},
        {"ab\xC3", u"ab"},              // cut off by the end: dropped
        {"\xF0\x9F\x98", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.in), c.out) << c.in;
        // The iterator is a second way to decode the same bytes and must replace and drop exactly
        // what String does.
        Utf8ToUtf32 it(c.in.data(), c.in.size());
        std::vector<int> points = Points(it);
        std::u16string fromIterator;
        for (int p : points) {
            if (p < 0x10000) fromIterator.push_back(char16_t(p));
            else fromIterator += {char16_t(0xD800 + ((p - 0x10000) >> 10)), char16_t(0xDC00 + ((p - 0x10000) & 0x3FF))};
        }
        EXPECT_EQ(fromIterator, c.out) << c.in;
    }
}

TEST(Utf, TruncatedInputReportsEndOfData) {
    // The lone lead byte at the end is dropped, but Error keeps the 3 so that a caller can tell a
    // cut text from a complete one.
    Utf8ToUtf16Buffer b("ab\xC3", 3);
    EXPECT_EQ(b.Count(), 2u);
    EXPECT_EQ(b.Error(), 3u);
    // The third argument adds spare room: 2 units of text and 5 more make a capacity of 7.
    Utf8ToUtf16Buffer ok("ab", 2, 5);
    EXPECT_EQ(ok.Error(), 0u);
    EXPECT_EQ(ok.Capacity(), 7u);
    Utf8ToUtf16Buffer zeroTerminated("xyz", npos);
    EXPECT_EQ(zeroTerminated.Count(), 3u);
}

TEST(Utf8ToUtf32, BackStepsOverTheLastItem) {
    const char text[] = "a\xC3\xA9\x80z";
    Utf8ToUtf32 it(text, 5);
    int c = 0;
    ASSERT_EQ(it.Next(c), 0u);
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0xE9);
    // Back must step over both bytes of é, not just one.
    it.Back();
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0xE9);
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0xFFFD);
    // The stray byte 0x80 was one item of one byte, so Back moves by one here.
    it.Back();
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0xFFFD);
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 'z');
    // A marker value shows that Next leaves c alone at the end.
    c = -7;
    EXPECT_EQ(it.Next(c), 3u);
    EXPECT_EQ(c, -7);
    it.Back();  // only clears the end flag
    EXPECT_EQ(it.Next(c), 3u);
    // After a failed Next the first Back takes back the end, and the second one moves over a
    // character.
    it.Back();
    it.Back();  // back over 'z'
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 'z');
}

TEST(Utf16ToUtf32, SurrogatesAndBack) {
    const uint16_t pair[] = {0xD83D, 0xDE00, 0xDC00, 0xDC01};
    Utf16ToUtf32 it(pair, 4);
    int c;
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0x1F600);
    // The pair was read as one item, so Back returns over two units.
    it.Back();
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0x1F600);
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0xDC00);
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0xDC01);
    it.Back();
    it.Back();  // two lone low surrogates: one unit each
    ASSERT_EQ(it.Next(c), 0u);
    EXPECT_EQ(c, 0xDC00);
}

TEST(Utf, WritingCodePoints) {
    // A lone surrogate is written as three bytes like any other unit of its size, not replaced.
    const uint16_t lone[] = {0xD800};
    EXPECT_EQ(Text(lone, 1).ToUtf8(), "\xED\xA0\x80");
    // Values outside 0 to 0x10FFFF, here -1 and 0x110000, are written as U+FFFF.
    const int32_t values[] = {0x41, -1, 0x110000, 0x10FFFF};
    Utf32Iter it(values, 4);
    char buffer[16];
    size_t n = WriteUtf8(buffer, it);
    EXPECT_EQ(std::string(buffer, n), "A\xEF\xBF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
    Utf32Iter again(values, 4);
    // With a null buffer nothing is stored and the length needed is returned.
    EXPECT_EQ(WriteUtf8(nullptr, again), n);
}

TEST(MString, ReplaceFromIteratorFlushesAcrossTheBuffer) {
    // Each of the 200 values takes a surrogate pair, so 400 units go between the two brackets and
    // the length becomes 402.
    std::vector<int32_t> values;
    for (int i = 0; i < 200; ++i) values.push_back(0x10000 + i * 97);
    Utf32Iter it(values.data(), values.size());
    String s(u"<>");
    EXPECT_EQ(s.Replace(1, 1, it), 0u);
    ASSERT_EQ(s.Length(), 402u);
    Utf16ToUtf32 back(s.Data() + 1, 400);
    std::vector<int> decoded = Points(back);
    EXPECT_EQ(decoded, std::vector<int>(values.begin(), values.end()));
    EXPECT_EQ(s[401], '>');

    const int32_t three[] = {'x', 0x7FFFFFFF, 'y'};
    Utf32Iter limited(three, 3);
    String t(u"abc");
    // The limit 2 ends the reading before y, so the result has two new units and the old c.
    t.Replace(0, 2, limited, 2);
    const uint16_t expected[] = {'x', 0xFFFF, 'c'};
    EXPECT_EQ(t, Text(expected, 3));
}

TEST(MString, ReplaceFromCodePagesAgreesWithIconv) {
    struct Page {
        int32_t number;
        const char* iconvName;
    } pages[] = {{1251, "CP1251"}, {1252, "CP1252"}, {1256, "CP1256"}};
    for (const auto& page : pages) {
        const uint16_t* table = CodePageTable(page.number);
        ASSERT_NE(table, nullptr);
        // Bytes that iconv rejects as undefined must map to themselves in the table, and
        // CodePageDefines must tell them apart from the defined ones.
        for (int b = 0; b < 256; ++b) {
            bool ok;
            std::u16string ref = FromLE(Iconv("UTF-16LE", page.iconvName, std::string(1, char(b)), &ok));
            if (ok) EXPECT_EQ(table[b], ref.at(0)) << page.number << " byte " << b;
            else EXPECT_EQ(table[b], b) << page.number << " undefined byte " << b;
            EXPECT_EQ(CodePageDefines(page.number, uint8_t(b)), ok) << page.number << " byte " << b;
        }
    }
    String s(u"[]");
    s.Replace(1, 1, "\x80", 1, 1252);
    EXPECT_EQ(s, Text(u"[\u20AC]"));
    s.Replace(1, 2, "\x80", 1, 1253);
    EXPECT_EQ(s, Text(u"[\u20AC]"));
    // Page 0 reads the bytes as UTF-8, and npos takes them up to the terminating zero.
    s.Replace(1, 2, "caf\xC3\xA9", npos, 0);
    EXPECT_EQ(s, Text(u"[caf\u00E9]"));
    s.Replace(1, 5, "", npos, 0);
    EXPECT_EQ(s, Text(u"[]"));
}
