/*
 * Checks the string classes against literal results: String, which keeps short texts inline and
 * longer ones in a heap block, TextBuffer with a fixed capacity, and Text, a view that ignores
 * edits. The same editing calls, such as Set, Append and Replace, run on all three, so the tests
 * differ in what happens when the text grows, is full or may not be written. Capacities and data
 * addresses are compared as well as contents, because they show where the units are stored.
 */
#include "base/String.h"

#include <gtest/gtest.h>

#include <map>

using namespace OrvalisCore;

namespace {

// Appends unit by unit, so the capacity seen afterwards is the one reached by growing step by
// step.
String Repeat(char16_t c, size_t n) {
    String s;
    for (size_t i = 0; i < n; ++i) s.Append(uint16_t(c));
    return s;
}

}  // namespace

TEST(String, InlineGrowsToPowersOfTwoAndShrinksBack) {
    String s = Repeat(u'a', 32);
    EXPECT_EQ(s.Capacity(), 32u);
    // The 33rd unit no longer fits the 32 inline ones, so the capacity doubles to 64.
    s.Append(uint16_t('b'));
    EXPECT_EQ(s.Capacity(), 64u);
    EXPECT_EQ(s.Length(), 33u);
    // A null text of length 0 deletes the range; back at 32 units, the string returns to its
    // inline storage.
    s.Replace(32, 33, static_cast<const uint16_t*>(nullptr), 0);
    EXPECT_EQ(s.Capacity(), 32u);
    EXPECT_EQ(s, Repeat(u'a', 32));

    String t = Repeat(u'x', 100);
    EXPECT_EQ(t.Capacity(), 128u);
    // Shrinking picks the smallest power of two that holds the text, but not less than 32: 60
    // units need 64, 20 units get 32.
    t.ResizeBuffer(60);
    EXPECT_EQ(t.Capacity(), 64u);
    EXPECT_EQ(t, Repeat(u'x', 60));
    t.ResizeBuffer(20);
    EXPECT_EQ(t.Capacity(), 32u);
    EXPECT_EQ(t, Repeat(u'x', 20));
}

TEST(String, MoveTakesHeapBlockAndCopiesInline) {
    String heap = Repeat(u'h', 100);
    // The address is kept to prove that the move hands over the block instead of copying it.
    const uint16_t* block = heap.Data();
    String moved(std::move(heap));
    EXPECT_EQ(moved.Data(), block);
    EXPECT_EQ(heap.Length(), 0u);
    EXPECT_EQ(heap.Capacity(), 32u);

    String small(u"abc");
    String moved2(std::move(small));
    EXPECT_NE(moved2.Data(), small.Data());
    EXPECT_EQ(moved2, Text(u"abc"));
    EXPECT_TRUE(small.IsEmpty());

    String target = Repeat(u'z', 70);
    target = std::move(moved);
    EXPECT_EQ(target.Data(), block);
    String& alias = target;  // a self-move the compiler does not see
    target = std::move(alias);
    EXPECT_EQ(target.Length(), 100u);
}

TEST(String, Utf8ConstructionAndConversion) {
    // Four units for café, one for the space and a surrogate pair for the emoji make 7.
    String s("caf\xC3\xA9 \xF0\x9F\x98\x80");
    ASSERT_EQ(s.Length(), 7u);
    EXPECT_EQ(s[3], 0xE9);
    EXPECT_EQ(s[5], 0xD83D);
    EXPECT_EQ(s[6], 0xDE00);
    EXPECT_EQ(s.ToUtf8(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(String(std::string("x\0y", 3)).Length(), 3u);
}

TEST(TextBuffer, CutsAtCapacity) {
    TextBuffer<8> b;
    b.Set(u"abcde");
    // Five of eight units are taken, so 012 is all that fits.
    b.Append(u"0123456789");
    EXPECT_EQ(b, Text(u"abcde012"));
    b.Set(u"abcdefghijklmnopqrst");
    EXPECT_EQ(b, Text(u"abcdefgh"));

    // A full buffer keeps the tail whole and loses the end of the inserted text.
    b.Replace(2, 4, u"WXYZ", 4);
    EXPECT_EQ(b, Text(u"abWXefgh"));
    EXPECT_EQ(b.Length(), 8u);

    TextBuffer<8> c;
    c.Set(u"abcdef");
    // Six units leave room for two, so 12 goes in and 3 is lost.
    c.Replace(3, 3, u"123", 3);
    EXPECT_EQ(c, Text(u"abc12def"));
}

TEST(MString, ReplaceClampsItsRange) {
    String s(u"hello");
    // Both ends are cut to the length 5, which turns the call into an append.
    s.Replace(99, 120, u"!", 1);
    EXPECT_EQ(s, Text(u"hello!"));
    // An end before the start counts as an empty range at 2, so nothing is removed.
    s.Replace(2, 1, u"__", 2);
    EXPECT_EQ(s, Text(u"he__llo!"));
    s.Replace(0, 4, static_cast<const uint16_t*>(nullptr), 0);
    EXPECT_EQ(s, Text(u"llo!"));
    s.Replace(1, 3, u"XYZ", npos);
    EXPECT_EQ(s, Text(u"lXYZ!"));
}

TEST(MString, EditingOwnTextIsSafe) {
    String s = Repeat(u'q', 40);
    // Growing from 40 to 80 units changes the storage while the source lies in the old one, so the
    // source must outlive the change.
    s.Append(s);
    EXPECT_EQ(s, Repeat(u'q', 80));
    String t(u"abcdef");
    t.Set(t.Last(3));
    EXPECT_EQ(t, Text(u"def"));
    String u(u"xyz");
    u.Replace(1, 1, u.Data(), 3);
    EXPECT_EQ(u, Text(u"xxyzyz"));
}

TEST(MString, CompareFiveValued) {
    // The sign gives the order; the size is 1 when one text is the start of the other and 2 when a
    // unit differs.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t expected;
    } cases[] = {
        {u"ab", u"abc", -1}, {u"abc", u"ab", 1}, {u"abd", u"abc", 2}, {u"abc", u"abd", -2}, {u"", u"", 0},
        {u"abc", u"abc", 0}, {u"", u"a", -1},    {u"b", u"abc", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.a).Compare(Text(c.b)), c.expected);

    std::map<String, int> ordered{{String(u"b"), 2}, {String(u"ab"), 1}, {String(u"a"), 0}};
    int i = 0;
    for (const auto& [key, value] : ordered) EXPECT_EQ(value, i++);
}

TEST(MString, FirstLastAndAffixes) {
    Text t(u"abcd");
    EXPECT_EQ(t.First(10), t);
    EXPECT_TRUE(t.Last(0).IsEmpty());
    EXPECT_EQ(t.Last(2), Text(u"cd"));

    String s(u"prefix-body-suffix");
    s.RemovePrefix(Text(u"prefix-"));
    s.RemoveSuffix(Text(u"-suffix"));
    EXPECT_EQ(s, Text(u"body"));
    s.RemovePrefix(Text(u"longer than the body"));
    s.RemoveSuffix(Text(u"x"));
    EXPECT_EQ(s, Text(u"body"));
    EXPECT_EQ(s.ToUtf16String(), u"body");
}

TEST(Text, IsNeverWritten) {
    const char16_t data[] = u"fixed";
    Text t(data);
    t.Set(u"other");
    t.Append(u"more");
    t.Clear();
    t.Replace(0, 2, u"zz", 2);
    EXPECT_EQ(t, Text(u"fixed"));
    EXPECT_EQ(t.Data(), reinterpret_cast<const uint16_t*>(data));
}

TEST(String, FromPackedChars) {
    // The number is read as 16-bit units from the top, and leading zero units are skipped, except
    // that 0 itself gives one zero unit.
    EXPECT_EQ(StringFromPackedChars(0x410042), Text(u"AB"));
    EXPECT_EQ(String(uint64_t{0x41}), Text(u"A"));
    String zero(uint64_t{0});
    ASSERT_EQ(zero.Length(), 1u);
    EXPECT_EQ(zero[0], 0);
    String gap(uint64_t{0x0041'0000'0043});
    const uint16_t expected[] = {0x41, 0, 0x43};
    EXPECT_EQ(gap, Text(expected, 3));
    EXPECT_EQ(StringFromPackedChars(0x0041004200430044), Text(u"ABCD"));
}
