/*
 * Runs TTokenizer over a table of texts and compares the tokens with literal lists, then checks
 * its end behaviour and where its views point. Next hands out one token per call and an empty one
 * at the end, while Count and All give the number and the list. Delimiters separate and vanish,
 * single tokens separate and are returned themselves, and quotes keep delimiters inside a token.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Result.h"
#include "base/Tokenizer.h"

using namespace OrvalisCore;

namespace {

// The tokens up to the first empty one, as UTF-8, each marked with * when quoted.
std::vector<std::string> Tokens(TTokenizer& tokenizer) {
    std::vector<std::string> out;
    // LastWasQuoted describes the latest token, so it is asked before the loop calls Next again.
    for (Text t = tokenizer.Next(); !t.IsEmpty(); t = tokenizer.Next())
        out.push_back(t.ToUtf8() + (tokenizer.LastWasQuoted() ? "*" : ""));
    return out;
}

TEST(Tokenizer, SplitsAtDelimitersAndSingleTokens) {
    struct Case {
        const char16_t* text;
        const char16_t* delimiters;
        const char16_t* singles;
        bool quotes;
        std::vector<std::string> tokens;
    } cases[] = {
        {u"a,b;;c", u",;", nullptr, false, {"a", "b", "c"}},
        {u"  a  b ", nullptr, nullptr, false, {"a", "b"}},
        {u"f(x y)", nullptr, u"()", false, {"f", "(", "x", "y", ")"}},
        {u"((a", nullptr, u"(", false, {"(", "(", "a"}},
        {u"a, (b)", u" ,", u"(),", false, {"a", ",", "(", "b", ")"}},  // a single token is never skipped
        {u"'a b' c", nullptr, nullptr, true, {"a b*", "c"}},
        {u"'a b' c", nullptr, nullptr, false, {"'a", "b'", "c"}},
        {u"\"x\\\"y\\\\z\\n\"", nullptr, nullptr, true, {"x\"y\\z\\n*"}},
        {u"'it\\'s' \"it\\'s\"", nullptr, nullptr, true, {"it's*", "it\\'s*"}},
        {u"'open to the end", nullptr, nullptr, true, {"open to the end*"}},
        {u"'a'b", nullptr, nullptr, true, {"a*", "b"}},
        {u"a '' b", nullptr, nullptr, true, {"a"}},  // an empty quoted token ends the list
        {u"", nullptr, nullptr, true, {}},
        {u"   ", nullptr, nullptr, false, {}},
    };
    for (const Case& c : cases) {
        Text text(c.text);
        TTokenizer tokenizer(text, c.delimiters, c.singles, c.quotes);
        // Count comes first on purpose: Tokens must still find the whole list afterwards, so
        // counting may not consume anything.
        EXPECT_EQ(tokenizer.Count(), c.tokens.size()) << text.ToUtf8();
        EXPECT_EQ(Tokens(tokenizer), c.tokens) << text.ToUtf8();
        // The first tokenizer is used up by now, so All gets a fresh one.
        TTokenizer again(text, c.delimiters, c.singles, c.quotes);
        EXPECT_EQ(again.All().size(), c.tokens.size());
    }
    Text text(u"a,b;;c"), delimiters(u",;");
    // This constructor takes the delimiters as a Text by pointer instead of a zero-terminated
    // string.
    TTokenizer tokenizer(text, &delimiters);
    EXPECT_EQ(tokenizer.Count(), 3u);
    EXPECT_TRUE(tokenizer.More());
    // All consumes the tokens: More is false afterwards and Next returns an empty text.
    std::vector<String> all = tokenizer.All();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[2] == "c");
    EXPECT_FALSE(tokenizer.More());
    EXPECT_TRUE(tokenizer.Next().IsEmpty());
}

TEST(Tokenizer, NextNonEmptyThrowsAtTheEnd) {
    Text text(u"x");
    TTokenizer tokenizer(text);
    EXPECT_TRUE(tokenizer.NextNonEmpty() == "x");
    try {
        tokenizer.NextNonEmpty();
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
    }
    // Views point into the text, except for quoted tokens that had escapes.
    Text quoted(u"'a\\'b' 'cd'");
    // The first token loses its backslash and so cannot be a plain view; the second has no escape
    // and starts at unit 8, just behind its opening quote.
    TTokenizer q(quoted, nullptr, nullptr, true);
    Text first = q.Next();
    EXPECT_TRUE(first == "a'b");
    Text second = q.Next();
    EXPECT_EQ(second.Data(), quoted.Data() + 8);
}

}  // namespace
