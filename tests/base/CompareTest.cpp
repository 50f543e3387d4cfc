/*
 * Checks text comparison, search, fuzzy matching, match grading and wildcards, largely through
 * tables of inputs with their exact results. Random inputs from fixed seeds are also run against
 * simple references: a search in text without its blanks, std::u16string::find, a full
 * edit-distance matrix and fnmatch. Many cases go through several overloads, which have to agree.
 * The global operator new is replaced to count allocations, and the last test reads the counter
 * around its calls on long texts.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/Compare.h"
#include "base/Result.h"

using namespace OrvalisCore;

// Counts the allocations of this test program, to show that comparisons make none.
static std::atomic<size_t> gAllocations{0};

// Replaces the allocation function for the whole program, so what the library and the test
// framework take counts as well. A request for 0 bytes asks malloc for 1, because new must not
// return null.
void* operator new(size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Blocks come from malloc above, so both forms of delete must hand them to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using F = TCompareFlags;

// The sign tells the order and the size tells the reason: 1 when one text ends where the other
// goes on, 2 when two characters differ. "ab" against "abc" is -1, "abd" against "abc" is 2.
// Prefix turns the 1 into 0 but leaves -1 alone, so the argument is the one that may be shorter.
// Fuzzy lets "Main" and "Mxyn" pass with two replacements; "Mxyz" needs three and gives -2.
TEST(Compare, UnderFlags) {
    struct Case {
        const char* a;
        const char* b;
        TCompareFlags flags;
        int32_t expected;
    } cases[] = {
        {"Zürich", "ZURICH", F::Fold, 0},
        {"Zürich", "ZURICH", F::FoldCase, 2},
        {"Zürich", "zurich", F::FoldAccents, -2},
        {"St. Gallen", "stgallen", F::Loose, 0},
        {"St. Gallen", "stgallen", F::Fold, -2},
        {"Strasse", "Strase", F::Fuzzy, 0},
        {"Main", "Mian", F::Fuzzy, 0},
        {"Main", "Mxyn", F::Fuzzy, 0},
        {"Main", "Mxyz", F::Fuzzy, -2},
        {"Oxford Street", "oxford", F(F::Fold, F::Prefix), 0},
        {"Oxford Street", "oxford", F::Fold, 1},
        {"Oxford Street", "oxfort", F(F::Fuzzy, F::Prefix), 0},
        {"oxford", "Oxford Street", F(F::Fold, F::Prefix), -1},
        {"ab", "abc", F::Exact, -1},
        {"abc", "ab", F::Exact, 1},
        {"abc", "ab", F::Prefix, 0},
        {"abd", "abc", F::Exact, 2},
        {"abc", "abd", F::Fold, -2},
        {"", "", F::Loose, 0},
        {"a-b c", "A B-C", F::Loose, 0},
        {"a b", "ab", F::IgnoreWhiteSpace, 0},
        {"a.b", "a b", F::IgnorePunctuation, 2},  // white space is not punctuation
        {"Straße", "STRASSE", F::Fold, 2},        // one-to-one case folding only
        {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80X", F::FoldCase, 0},
    };
    for (const Case& c : cases) {
        String a(c.a), b(c.b);
        EXPECT_EQ(a.Compare(b, c.flags), c.expected) << c.a << " / " << c.b << " flags " << c.flags.Value();
        EXPECT_EQ(a.Compare(b.Data(), b.Length(), c.flags), c.expected) << c.a;
        EXPECT_EQ(a.Compare(c.b, npos, c.flags), c.expected) << c.a << " (UTF-8)";
        Utf16ToUtf32 ia(a), ib(b);
        EXPECT_EQ(CompareCodePoints(ia, ib, c.flags), c.expected) << c.a;
        // ib has already been handed to CompareCodePoints, so this overload gets an iterator that
        // still stands at the start.
        Utf16ToUtf32 other(b);
        EXPECT_EQ(a.Compare(other, c.flags), c.expected) << c.a;
    }
    // The named sets.
    EXPECT_EQ(F(F::Exact).Value(), 0);
    // 20 is 16 + 4, 54 adds 32 and 2, and 62 adds 8, so each of these sets contains the one
    // before. Prefix is the 1 in 21.
    EXPECT_EQ(F(F::Fold).Value(), 20);
    EXPECT_EQ(F(F::Loose).Value(), 54);
    EXPECT_EQ(F(F::Fuzzy).Value(), 62);
    EXPECT_EQ(F(F::Fold, F::Prefix).Value(), 21);
    EXPECT_TRUE(F(F::Loose).HasAny(F::Prefix, F::FoldCase));
    EXPECT_FALSE(F(F::Loose).HasAny(F::Prefix, F::FuzzyEdits));
}

// The two expected columns part where texts differ by case: "abc" against "ABC" is 2, since 'a'
// lies above 'A', and 0 when case is ignored. The row of U+007F against U+00E9 sits on the border
// between one-byte and two-byte UTF-8. A null pointer is expected to compare like an empty string.
TEST(Compare, WithUtf8Text) {
    struct Case {
        const char16_t* text;
        const char* utf8;
        int32_t exact, ignoringCase;
    } cases[] = {
        {u"abc", "abc", 0, 0},
        {u"abc", "ABC", 2, 0},
        {u"ab", "abc", -1, -1},
        {u"abc", "ab", 1, 1},
        {u"", "", 0, 0},
        {u"é", "\xC3\x89", 2, 0},
        {u"Zürich", "Zürich", 0, 0},
        {u"ZÜRICH", "zürich", -2, 0},
        {u"a\x7F", "a\xC3\xA9", -2, -2},
        {u"x", "\xC3\xA9", -2, -2},
        {u"\x00e9", "e", 2, 2},
        {u"a", nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        Text text(c.text);
        EXPECT_EQ(text.Compare(c.utf8), c.exact) << c.utf8;
        EXPECT_EQ(text.Compare(c.utf8, npos, F::Exact), c.exact) << c.utf8;
        EXPECT_EQ(text.CompareIgnoringCase(c.utf8), c.ignoringCase) << c.utf8;
        EXPECT_EQ(text.Compare(c.utf8, npos, F::FoldCase), c.ignoringCase) << c.utf8;
        EXPECT_EQ(text == c.utf8, c.exact == 0) << c.utf8;
        EXPECT_EQ(text.EqualsIgnoringCase(c.utf8), c.ignoringCase == 0) << c.utf8;
    }
    EXPECT_EQ(Text(u"abc").Compare("abcdef", 3), 0);
    // Ill-formed UTF-8 decodes to U+FFFD, never past the given length.
    EXPECT_EQ(Text(u"a\xFFFD").Compare("a\xFF", 2), 0);
}

TEST(Compare, FoldingIterator) {
    Text text(u"Ä ß-É");
    Utf16ToUtf32 source(text);
    // Loose folds case and accents and drops the blank and the hyphen, so five characters come out
    // as three.
    FoldingIterator folded(source, F::Loose);
    std::vector<int> values;
    int v;
    while (folded.Next(v) == 0) values.push_back(v);
    EXPECT_EQ(values, (std::vector<int>{'a', 0xDF, 'e'}));
    EXPECT_EQ(folded.Next(v), ErrorCode::EndOfData);
    EXPECT_EQ(v, -1);
    try {
        folded.Back();
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Unimplemented);
    }

    // The columns stand for IgnorePunctuation, IgnoreWhiteSpace and Loose, which joins the two.
    // The combining accent U+0301 counts as punctuation here.
    struct Ignored {
        int32_t c;
        bool punctuation, whiteSpace, both;
    } ignored[] = {{'a', false, false, false},  {'5', false, false, false},  {' ', false, true, true},
                   {'.', true, false, true},    {0x301, true, false, true},  {0xA0, false, true, true},
                   {0x3000, false, true, true}, {0x2019, true, false, true}, {0x4E00, false, false, false}};
    for (const Ignored& i : ignored) {
        EXPECT_FALSE(IsIgnoredCharacter(F::Exact, i.c));
        EXPECT_EQ(IsIgnoredCharacter(F::IgnorePunctuation, i.c), i.punctuation) << std::hex << i.c;
        EXPECT_EQ(IsIgnoredCharacter(F::IgnoreWhiteSpace, i.c), i.whiteSpace) << std::hex << i.c;
        EXPECT_EQ(IsIgnoredCharacter(F::Loose, i.c), i.both) << std::hex << i.c;
    }
    // Digits are not word characters, while the apostrophe, the colon and U+2019 are. In Latin-1,
    // 0x80 and 0xBF are outside, 0xC0 and even the multiplication sign 0xD7 inside.
    for (int32_t c :
         {int32_t('\''), int32_t(':'), int32_t('A'), int32_t('z'), 0xC0, 0xD7, 0x17F, 0x2019, 0x391, 0x301, 0x4E00})
        EXPECT_TRUE(IsWordCharacter(c)) << std::hex << c;
    for (int32_t c : {int32_t('0'), int32_t('-'), int32_t(' '), 0x80, 0xBF, 0x2018, 0x660, 0x10000})
        EXPECT_FALSE(IsWordCharacter(c)) << std::hex << c;
}

// Where flags ignore characters, a match takes in the ignored ones on both sides. In "Bad Zürich,
// Hbf" the letters stand at 4 to 9, but the match runs from the blank at 3 up to the 'H' at 12,
// end exclusive. A needle that is empty, or has nothing left once characters are ignored, is not
// found.
TEST(Compare, Find) {
    struct Case {
        const char* text;
        const char* sought;
        TCompareFlags flags;
        size_t start, end;
    } cases[] = {
        {"a b", "b", F::IgnoreWhiteSpace, 1, 3}, {"abcabc", "cab", F::Exact, 2, 5},
        {"abcabc", "cab", F::Prefix, 2, 5},      {"abc", "abcd", F::Exact, npos, npos},
        {"abc", "", F::Exact, npos, npos},       {"abc", "", F::Loose, npos, npos},
        {"abc", " ", F::Loose, npos, npos},  // nothing left to seek
        {"Zürich Hbf", "zurich", F::Fold, 0, 6}, {"Bad Zürich, Hbf", "ZURICH", F::Loose, 3, 12},
        {"x -- y", "y", F::Loose, 1, 6},         {"St. Gallen", "stgallen", F::Loose, 0, 10},
        {"aaab", "aab", F::Fold, 1, 4},          {"Hauptstraße", "strasse", F::Loose, npos, npos},
    };
    for (const Case& c : cases) {
        String text(c.text), sought(c.sought);
        // A value that no row expects, so that a Find which leaves end unset on failure is
        // noticed.
        size_t end = 12345;
        EXPECT_EQ(text.Find(sought, c.flags, &end), c.start) << c.text << " / " << c.sought;
        EXPECT_EQ(end, c.end) << c.text << " / " << c.sought;
    }
    // Searching with white space ignored, against a search over the text without it: a
    // match takes in the spaces before it and those after it.
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::u16string hay, needle, squeezed;
        std::vector<size_t> at;  // position in hay of each unit of squeezed
        for (size_t n = rng() % 30; n--;) hay.push_back(u"ab  "[rng() % 4]);
        for (size_t n = 1 + rng() % 5; n--;) needle.push_back(u"ab "[rng() % 3]);
        for (size_t i = 0; i < hay.size(); ++i)
            if (hay[i] != ' ') squeezed.push_back(hay[i]), at.push_back(i);
        std::u16string key = needle;
        key.erase(std::remove(key.begin(), key.end(), u' '), key.end());
        size_t expectedStart = npos, expectedEnd = npos;
        // An empty key is not searched: the standard find would report it at 0, where Find reports
        // npos.
        size_t k = key.empty() ? std::u16string::npos : squeezed.find(key);
        if (k != std::u16string::npos) {
            // The match begins right after the unit before it and ends at the unit after it. For
            // hay "a  b a" and needle "b", squeezed is "aba", at is {0, 3, 5} and k is 1, so the
            // match runs from at[0] + 1 = 1 to at[2] = 5.
            expectedStart = k == 0 ? 0 : at[k - 1] + 1;
            expectedEnd = k + key.size() < at.size() ? at[k + key.size()] : hay.size();
        }
        size_t end;
        ASSERT_EQ(Text(hay).Find(Text(needle), F::IgnoreWhiteSpace, &end), expectedStart)
            << Utf16ToUtf8(hay) << " / " << Utf16ToUtf8(needle);
        ASSERT_EQ(end, expectedEnd) << Utf16ToUtf8(hay) << " / " << Utf16ToUtf8(needle);
    }
    // The exact search against the standard library on small alphabets, where partial
    // matches and periodic patterns abound.
    for (int round = 0; round < 20000; ++round) {
        std::u16string hay, needle;
        int alphabet = 1 + int(rng() % 3);
        for (size_t n = rng() % 40; n--;) hay.push_back(char16_t('a' + rng() % alphabet));
        for (size_t n = 1 + rng() % 8; n--;) needle.push_back(char16_t('a' + rng() % alphabet));
        size_t expected = hay.find(needle);
        ASSERT_EQ(Text(hay).Find(Text(needle)), expected == std::u16string::npos ? npos : expected)
            << Utf16ToUtf8(hay) << " / " << Utf16ToUtf8(needle);
    }
}

// The optimal-string-alignment distance, for reference.
int Distance(const std::u32string& a, const std::u32string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b. Against an
    // empty text it is the length of the other, which fills the borders.
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = int(i);
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            int cost = a[i - 1] != b[j - 1];
            d[i][j] = std::min({d[i - 1][j - 1] + cost, d[i - 1][j] + 1, d[i][j - 1] + 1});
            // Two neighbours exchanged count as one edit: for "ab" and "ba", d[2][2] becomes
            // d[0][0] + 1 = 1 instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + cost);
        }
    }
    return d[a.size()][b.size()];
}

TEST(Compare, FuzzyAgreesWithTheEditDistance) {
    std::mt19937 rng(11);
    // Up to 4 edits in the sliding window, more in the plain bounded distance.
    for (int round = 0; round < 30000; ++round) {
        // The first 20,000 rounds make up to 3 edits with k from 1 to 4, the rest up to 11 edits
        // with k from 5 to 12, so distances can fall on both sides of k.
        const bool many = round >= 20000;
        std::u32string a, b;
        for (size_t n = rng() % 24; n--;) a.push_back(U'a' + rng() % 3);
        b = a;
        for (int edits = rng() % (many ? 12 : 4); edits--;) {
            size_t at = b.empty() ? 0 : rng() % b.size();
            switch (rng() % 4) {
                case 0:
                    b.insert(b.begin() + at, U'a' + rng() % 4);
                    break;
                case 1:
                    if (!b.empty()) b.erase(at, 1);
                    break;
                case 2:
                    if (!b.empty()) b[at] = U'a' + rng() % 4;
                    break;
                default:
                    if (at + 1 < b.size()) std::swap(b[at], b[at + 1]);
            }
        }
        // Cuts b to a random length in about one round of eight, to get texts that are close to a
        // beginning of the other.
        if (rng() % 8 == 0) b.resize(rng() % (b.size() + 1));
        const int k = many ? 5 + int(rng() % 8) : 1 + int(rng() % 4);
        std::vector<int32_t> va(a.begin(), a.end()), vb(b.begin(), b.end());
        Utf32Iter ia(va.data(), va.size()), ib(vb.data(), vb.size());
        int32_t r = FuzzyCompare(ia, ib, k);
        const int distance = Distance(a, b);
        // prefixA tells whether a is within k edits of a proper beginning of b that is at least as
        // long as a; prefixB asks the same with the roles exchanged.
        bool prefixA = false, prefixB = false;
        for (size_t j = a.size(); j < b.size() && !prefixA; ++j) prefixA = Distance(a, b.substr(0, j)) <= k;
        for (size_t i = b.size(); i < a.size() && !prefixB; ++i) prefixB = Distance(a.substr(0, i), b) <= k;
        std::string where =
            "k " + std::to_string(k) + " " + std::string(a.begin(), a.end()) + " / " + std::string(b.begin(), b.end());
        ASSERT_EQ(r == 0, distance <= k) << where;
        // Such a beginning forces -1 or 1. The converse is checked more loosely: after -1 or 1
        // only the lengths have to agree with the sign.
        if (distance > k && prefixA) { ASSERT_EQ(r, -1) << where; }
        if (distance > k && prefixB) { ASSERT_EQ(r, 1) << where; }
        if (r == -1) { ASSERT_LT(a.size(), b.size()) << where; }
        if (r == 1) { ASSERT_GT(a.size(), b.size()) << where; }
    }
    // Every k answers, whatever its size.
    EXPECT_TRUE(FuzzyMatch("abcdef", "", 6));
    EXPECT_FALSE(FuzzyMatch("abcdef", "", 5));
    // The reversed text is 7 edits away, not 8: the middle pair "de" is one exchange and the other
    // six letters are replaced.
    EXPECT_TRUE(FuzzyMatch("abcdefgh", "hgfedcba", 7));
    EXPECT_FALSE(FuzzyMatch("abcdefgh", "hgfedcba", 6));
    EXPECT_TRUE(FuzzyMatch("x", "yyyyyyyyyyyyyyyyyyyyyyyy", INT32_MAX));
    EXPECT_TRUE(FuzzyMatch("Hauptstrasse", "Hauptstraße", 2));
    EXPECT_FALSE(FuzzyMatch("Hauptstrasse", "Hauptstraße", 1));
    EXPECT_TRUE(FuzzyMatch("abc", "abc", 0));
    EXPECT_FALSE(FuzzyMatch("abc", "abd", 0));
    EXPECT_TRUE(FuzzyMatch(nullptr, "", 1));
    // A transposition where the window slides.
    EXPECT_TRUE(FuzzyMatch("abcedfghijklmnop", "abcdefghijklmnop", 1));
    EXPECT_TRUE(FuzzyMatch("abcdefghijklmnpo", "abcdefghijklmnop", 1));
}

// Grades go from 4 for the whole text, 3 for its beginning and 2 for a near match down to 1 for a
// match further in and 0 for none. A range of house numbers takes in the sought number, so 14 fits
// "12-20" and 21 does not, and 12 does not find 123. The tolerance varies: "Hauptstraße" and
// "hauptstrasse" are two edits apart and get 2, "Mainz" and "Manx" are also two apart and get 0.
TEST(Compare, MatchQuality) {
    struct Case {
        const char* found;
        const char* sought;
        int32_t grade;
    } cases[] = {
        {"Main Street", "Main Street", 4},
        {"Main Street", "main-street", 4},
        {"Main Street", "Main", 3},
        {"Germain Street", "main", 1},
        {"12-20 High Street", "14 High Street", 3},
        {"12-20 High Street", "21 High Street", 0},
        {"0-20 High Street", "14 High Street", 0},
        {"123 Main", "23", 0},
        {"123 Main", "12", 0},
        {"123 Main", "123", 3},
        {"Hauptstraße", "hauptstrasse", 2},
        {"Hauptstraße", "Hauptstrase", 2},
        {"Mainz", "Mainx", 2},
        {"Mainz", "Manx", 0},
        {"Main Street", "", 0},
        {"Rue d'Alsace", "alsace", 1},  // the apostrophe is a word character
        {"Rue de l'Alsace", "rue", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchQuality(String(c.found), String(c.sought)), c.grade) << c.found << " / " << c.sought;
    }
}

// The pattern has to cover the whole name, and case counts. '*' takes in zero or more characters
// and '?' exactly one, so "a*?" does not match "a".
TEST(Compare, WildMatch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"road*", "road", true}, {"road*", "roads", true}, {"*way", "motorway", true}, {"?oad", "road", true},
        {"?oad", "load", true},  {"?oad", "oad", false},   {"a*b*c", "abc", true},     {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false}, {"", "", true},           {"", "a", false},           {"*", "", true},
        {"**", "abc", true},     {"a*a", "a", false},      {"a*?", "a", false},        {"*a?c*", "xxabcyy", true},
        {"ab", "abc", false},    {"Road", "road", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.name).WildMatch(String(c.pattern)), c.matches) << c.pattern << " / " << c.name;
        EXPECT_EQ(String(c.name).WildMatch(c.pattern), c.matches) << c.pattern << " / " << c.name;
    }
    EXPECT_TRUE(String("").WildMatch(static_cast<const char*>(nullptr)));

    // glibc's fnmatch as the reference, on patterns of literals, '*' and '?'.
    std::mt19937 rng(5);
    const char pieces[] = "abc*?";
    for (int round = 0; round < 50000; ++round) {
        std::string pattern, name;
        for (size_t n = rng() % 8; n--;) pattern.push_back(pieces[rng() % 5]);
        for (size_t n = rng() % 10; n--;) name.push_back(pieces[rng() % 3]);
        // fnmatch returns 0 for a match. The patterns here hold no brackets or backslashes, which
        // it would treat specially, and the names hold no wildcards.
        ASSERT_EQ(String(name).WildMatch(String(pattern)), fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            << pattern << " / " << name;
    }
}

// A trailing '/' makes the pattern match the named directory itself and what lies below it, so
// "road?/" matches "roads/a/b". "roadsx" is a different name and fails, and without the slash
// "roads" does not reach "roads/minor".
TEST(Compare, WildMatchPath) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"roads/", "roads", true},
        {"roads/", "roads/minor", true},
        {"roads/", "roads/", true},
        {"roads/", "roadsx", false},
        {"road?/", "roads/a/b", true},
        {"roads", "roads/minor", false},
        {"r*/", "rail", true},
        {"/", "", true},
        {"/", "/x", true},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.name).WildMatchPath(String(c.pattern)), c.matches) << c.pattern << " / " << c.name;
        EXPECT_EQ(String(c.name).WildMatchPath(c.pattern), c.matches) << c.pattern << " / " << c.name;
    }
    EXPECT_FALSE(String("x").WildMatchPath(static_cast<const char*>(nullptr)));
}

// Texts of 100,000 units: every operation stays linear, whatever repeats in them.
TEST(Compare, LongTextsTakeLinearTime) {
    const auto start = std::chrono::steady_clock::now();
    // The second text ends up with one unit replaced and one removed, two edits, which Fuzzy and
    // MatchQuality still accept. It is 99,999 units long.
    std::u16string as(100000, u'a'), almost = as;
    almost[50000] = u'b';
    almost.erase(70000, 1);
    // A long run of 'a' with a 'b' at its end: a plain search in the first text would compare
    // 50,000 units at each start before failing.
    std::u16string needle(50000, u'a');
    needle.push_back(u'b');
    std::u16string pattern = u"*" + needle + u"*";
    Text a(as), b(almost), n(needle);
    // Taken after the strings are built. From here to the check of the counter nothing may
    // allocate, and that includes code added to this test.
    const size_t allocations = gAllocations;
    EXPECT_EQ(a.Compare(b, F::Fuzzy), 0);
    EXPECT_NE(a.Compare(b, F::Loose), 0);
    EXPECT_EQ(a.Find(n), npos);
    EXPECT_EQ(b.Find(n), 0u);
    EXPECT_FALSE(a.WildMatch(Text(pattern)));
    EXPECT_TRUE(b.WildMatch(Text(pattern)));
    EXPECT_EQ(MatchQuality(a, b), 2);
    Utf16ToUtf32 ia(a), ib(b);
    EXPECT_EQ(FuzzyCompare(ia, ib, 2), 0);
    size_t end;
    EXPECT_EQ(a.Find(b.First(60000), F::Loose, &end), npos);
    // The last 60,000 of 99,999 units begin at 39,999 and hold the single 'b', so there can be no
    // earlier match.
    EXPECT_EQ(b.Find(b.Last(60000), F::Loose, &end), 39999u);
    EXPECT_EQ(end, b.Length());
    EXPECT_EQ(gAllocations, allocations);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
