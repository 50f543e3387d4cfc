// Line-break positions and trimming.
#include <gtest/gtest.h>

#include "base/String.h"

using namespace OrvalisCore;

namespace {

TEST(LineBreak, PermittedPositions) {
    String word("well-known");
    // The search includes its starting position, so 5 finds itself and 6 goes on to the end of the
    // text.
    EXPECT_EQ(word.NextLineBreak(0), 5u);  // after the hyphen
    EXPECT_EQ(word.NextLineBreak(5), 5u);
    EXPECT_EQ(word.NextLineBreak(6), 10u);  // the length
    EXPECT_EQ(word.NextLineBreak(10), 10u);
    EXPECT_EQ(word.NextLineBreak(11), npos);
    EXPECT_EQ(word.PreviousLineBreak(4), npos);
    EXPECT_EQ(word.PreviousLineBreak(9), 5u);
    EXPECT_EQ(word.PreviousLineBreak(100), 10u);
    EXPECT_EQ(word.PreviousLineBreak(0), npos);

    // Before a space, not after it.
    String words("ab cd  ef");
    std::string breaks;
    // The loop runs one past the length to show that position 10 is no break, while the length, 9,
    // is one.
    for (size_t p = 0; p <= words.Length() + 1; ++p) breaks += words.IsLineBreak(p) ? '|' : '.';
    EXPECT_EQ(breaks, "..|..||..|.");

    // Breaks fall between the Chinese characters (1 and 2), but not between the last of them and
    // the letter a. They also fall after the line feed (6), after U+2028 (9) and at the length
    // (10).
    String mixed(u"中文字ab\ncd\u2028e");
    breaks.clear();
    for (size_t p = 0; p <= mixed.Length(); ++p) breaks += mixed.IsLineBreak(p) ? '|' : '.';
    EXPECT_EQ(breaks, ".||...|..||");

    String empty;
    EXPECT_EQ(empty.NextLineBreak(0), npos);
    EXPECT_EQ(empty.PreviousLineBreak(0), npos);
}

TEST(Trim, KeepsStyleCodesAtTheEnds) {
    struct Case {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"\t\uF001 ab c \uF002\n", u"\uF001ab c\uF002"},
        {u"  a  ", u"a"},
        {u" \r\n\t ", u""},
        {u" \uF000 \uF200 ", u"\uF000\uF200"},
        // U+F201 and other white space (no-break space) are content.
        {u" \uF201\u00A0", u"\uF201\u00A0"},
        {u"\uF001a\uF002 b", u"\uF001a\uF002 b"},
        {u"", u""},
    };
    // White space goes from both sides of a style code at either end, while the code stays; in the
    // first case the blank after U+F001 is removed too.
    for (const Case& c : cases) {
        String text(c.text);
        text.Trim();
        EXPECT_EQ(text.ToUtf16String(), c.expected);
    }
    // Unlike the String above, a Text keeps its length of 4 after Trim.
    Text view(u"  a ");
    view.Trim();
    EXPECT_EQ(view.Length(), 4u);
}

}  // namespace
