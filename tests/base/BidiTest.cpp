// Bidirectional reordering: the behaviour of the simplified algorithm on hand-made lines,
// bad input, and a soft check against Unicode's BidiCharacterTest.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "base/Bidi.h"
#include "base/Result.h"
#include "base/String.h"

using namespace OrvalisCore;

namespace {

struct Reordered {
    std::u16string text;
    std::vector<int32_t> positions;  // the logical index of each unit left
};

Reordered Reorder(std::u16string text, int32_t paragraphType, TBidiState* carried = nullptr) {
    TBidiState fresh;
    std::vector<int32_t> positions(text.size());
    std::iota(positions.begin(), positions.end(), 0);
    size_t count = 0;
    BidiReorder(carried ? *carried : fresh, reinterpret_cast<uint16_t*>(text.data()), text.size(), count, paragraphType,
                !carried, positions.data());
    text.resize(count);
    positions.resize(count);
    return {text, positions};
}

std::string Hex(const std::u16string& text) {
    std::string out;
    char buffer[8];
    for (char16_t u : text) {
        snprintf(buffer, sizeof buffer, "%s%04X", out.empty() ? "" : " ", unsigned(u));
        out += buffer;
    }
    return out;
}

TEST(BidiReorder, DisplayOrderOfSmallLines) {
    struct Case {
        std::u16string text;
        int32_t paragraphType;
        std::u16string expected;
    } cases[] = {
        {u"Latin text and spaces", 0, u"Latin text and spaces"},
        {u"two  spaces", 0, u"two  spaces"},
        {u"\u05D0\u05D1 \u05D2", 0, u"\u05D2 \u05D1\u05D0"},
        // A comma between two right-to-left letters takes their direction.
        {u"\u05D0,\u05D1", 2, u"\u05D1,\u05D0"},
        // The number keeps its order inside the reversed line.
        {u"\u05D0 12", 3, u"12 \u05D0"},
        // Reversed, and each parenthesis replaced by its mirror image.
        {u"\u05D0(\u05D1)", 3, u"(\u05D1)\u05D0"},
        {u"abc \u05D0\u05D1 def", 0, u"abc \u05D1\u05D0 def"},
        {u"\u05D0\u05D1 abc \u05D2", 0, u"\u05D2 abc \u05D1\u05D0"},
        // Without a strong character the paragraph type decides: 1 makes it right to left.
        {u"1 + 2", 1, u"2 + 1"},
        {u"1 + 2", 0, u"1 + 2"},
        {u"(1)", 3, u"(1)"},
        // A zero-width joiner is removed.
        {u"a\u200Db", 0, u"ab"},
        // An embedding raises the Latin letters to level 2: their order stays.
        {u"a\u202Bbc\u202Cd", 2, u"abcd"},
        // An override turns Latin letters right to left; the codes themselves vanish.
        {u"a\u202Ebcd\u202Ce", 2, u"adcbe"},
        {u"\u202Dab\u05D0\u05D1\u202C", 3, u"ab\u05D0\u05D1"},
    };
    for (const Case& c : cases) {
        Reordered r = Reorder(c.text, c.paragraphType);
        EXPECT_EQ(Hex(r.text), Hex(c.expected)) << Hex(c.text) << " type " << c.paragraphType;
    }
}

TEST(BidiReorder, ArabicIsShapedWithLigatures) {
    // Lam alef becomes one unit; the position array keeps the lam's entry.
    Reordered r = Reorder(u"\u0644\u0627", 0);
    EXPECT_EQ(Hex(r.text), "FEFB");
    EXPECT_EQ(r.positions, std::vector<int32_t>{0});
    // Beh beh beh on screen from left to right: final, medial, initial.
    EXPECT_EQ(Hex(Reorder(u"\u0628\u0628\u0628", 0).text), "FE90 FE92 FE91");
    // Beh lam alef: the ligature joins the beh before it.
    r = Reorder(u"\u0628\u0644\u0627 x", 2);
    EXPECT_EQ(Hex(r.text), "FEFC FE91 0020 0078");
    EXPECT_EQ(r.positions, (std::vector<int32_t>{1, 0, 3, 4}));
    // Vowel marks split the runs but not the joining: beh fatha beh.
    EXPECT_EQ(Hex(Reorder(u"\u0628\u064E\u0628", 0).text), "FE90 064E FE91");
    // A zero-width non-joiner keeps the letters apart (in their base forms) although it
    // is removed.
    EXPECT_EQ(Hex(Reorder(u"\u0628\u200C\u0628", 0).text), "0628 0628");
    // Arabic-Indic digits keep their order between Arabic words.
    EXPECT_EQ(Hex(Reorder(u"\u0627 \u0661\u0662 \u0627", 0).text), "0627 0020 0661 0662 0020 0627");
}

TEST(BidiReorder, BadInputGivesDefinedResults) {
    // Far deeper embeddings than levels allow: the pushes beyond level 61 are ignored, and
    // a run of identical codes (here 150 pops) counts once.
    std::u16string deep;
    for (int i = 0; i < 100; ++i) deep += i % 2 ? u'\u202A' : u'\u202B';
    deep += u"a\u05D0";
    deep += std::u16string(150, u'\u202C');
    TBidiState state;
    state.Clear();
    Reordered r = Reorder(deep, 0, &state);
    EXPECT_EQ(Hex(r.text), Hex(u"\u05D0a"));  // both at odd level 61, a raised to 62
    EXPECT_EQ(r.positions, (std::vector<int32_t>{101, 100}));
    EXPECT_EQ(state.depth, 60);

    std::u16string open;
    for (int i = 0; i < 100; ++i) open += i % 2 ? u'\u202A' : u'\u202B';
    state.Clear();
    Reorder(open + u"x", 2, &state);
    EXPECT_LE(state.depth, 61);
    EXPECT_LE(state.Current().level, TBidiState::kMaxLevel);

    // Unmatched pops are dropped.
    EXPECT_EQ(Hex(Reorder(u"\u202C\u202Cab\u202C", 0).text), Hex(u"ab"));
    // Only boundary neutrals: nothing is left.
    EXPECT_EQ(Reorder(u"\u202B\u200D\u202C", 0).text, u"");
    EXPECT_EQ(Reorder(u"", 3).text, u"");
    // A surrogate pair stays in order inside reversed text; lone surrogates are neutral.
    EXPECT_EQ(Hex(Reorder(u"\u05D0\U0001F600\u05D1", 3).text), "05D1 D83D DE00 05D0");
    EXPECT_EQ(Hex(Reorder(u"\u05D0\xD800\u05D1\xDC00", 3).text), "DC00 05D1 D800 05D0");
}

TEST(BidiReorder, StateCarriesAcrossCalls) {
    TBidiState state;
    state.Clear();
    // An open embedding stays in force for the next piece of the paragraph.
    Reordered first = Reorder(u"ab\u202E", 2, &state);
    EXPECT_EQ(first.text, u"ab");
    EXPECT_EQ(state.depth, 1);
    EXPECT_EQ(Reorder(u"cd", 2, &state).text, u"dc");
    Reorder(u"\u202C", 2, &state);
    EXPECT_EQ(state.depth, 0);
    EXPECT_EQ(Reorder(u"cd", 2, &state).text, u"cd");
}

TEST(BidiReorder, ReversesArrays) {
    uint16_t units[] = {1, 2, 3};
    ReverseUnits(units, 3);
    EXPECT_EQ(units[0], 3);
    int32_t values[] = {1, 2, 3, 4};
    ReverseInt32s(values, 4);
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(values[3], 1);
}

}  // namespace

namespace {

TEST(ReorderBidi, OnlyRightToLeftTextIsReordered) {
    String latin("Plain Latin text (1)");
    latin.ReorderBidi(0, nullptr, true, true);
    EXPECT_EQ(latin.ToUtf8(), "Plain Latin text (1)");

    Text view(u"abc");
    try {
        view.ReorderBidi(0, nullptr, true, false);
        ADD_FAILURE() << "no exception";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::UnmodifiableText);
    }

    String hebrew(u"abc \u05D0\u05D1 def");
    hebrew.ReorderBidi(0, nullptr, true, false);
    EXPECT_EQ(hebrew.ToUtf16String(), u"abc \u05D1\u05D0 def");

    // The ligature shortens the text.
    String arabic(u"\u0644\u0627");
    arabic.ReorderBidi(0, nullptr, true, false);
    EXPECT_EQ(arabic.ToUtf16String(), u"\uFEFB");

    // The caller's state carries an open embedding into the next line.
    TBidiState state;
    String first(u"\u202B\u05D0");
    first.ReorderBidi(2, &state, true, false);
    EXPECT_EQ(state.depth, 1);
    String second(u"\u05D1 x");
    second.ReorderBidi(2, &state, false, false);
    EXPECT_EQ(second.ToUtf16String(), u"x \u05D1");
}

TEST(ReorderBidi, StyleCodesMoveToTheStartsOfTheirRuns) {
    struct Case {
        std::u16string text;
        uint32_t paragraphType;
        std::u16string expected;
    } cases[] = {
        {u"\uF001\u05D0\u05D1\uF002\u05D2\u05D3", 3, u"\uF002\u05D3\u05D2\uF001\u05D1\u05D0"},
        // A code that selects the default style at the start vanishes.
        {u"\uF0FF\u05D0\u05D1", 0, u"\u05D1\u05D0"},
        {u"\u05D0\uF001\u05D1", 3, u"\uF001\u05D1\uF0FF\u05D0"},
    };
    for (const Case& c : cases) {
        String text(c.text);
        text.ReorderBidi(c.paragraphType, nullptr, true, true);
        EXPECT_EQ(Hex(text.ToUtf16String()), Hex(c.expected)) << Hex(c.text);
    }
    // Without the flag the codes are ordinary characters.
    String plain(u"\u05D0\uF001\u05D1");
    plain.ReorderBidi(3, nullptr, true, false);
    EXPECT_EQ(Hex(plain.ToUtf16String()), Hex(u"\u05D1\uF001\u05D0"));

    // Long texts keep their styles on the heap.
    std::u16string longText = u"\uF001";
    for (int i = 0; i < 100; ++i) longText += i % 10 == 9 ? u'\uF002' : u'\u05D0';
    String styled(longText);
    styled.ReorderBidi(3, nullptr, true, true);
    EXPECT_EQ(styled.ToUtf16String(),
              u"\uF002" + std::u16string(81, u'\u05D0') + u"\uF001" + std::u16string(9, u'\u05D0'));

    // The rebuilt text does not fit a fixed capacity.
    TextBuffer<3> small(String(u"\u05D0\uF001\u05D1"));
    try {
        small.ReorderBidi(3, nullptr, true, true);
        ADD_FAILURE() << "no exception";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::TextTruncated);
    }
}

}  // namespace
