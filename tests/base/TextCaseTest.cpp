// Letter case of texts: SetCase in its three cases with and without a word list, and
// CapitalizeFirst.
#include <gtest/gtest.h>

#include "base/String.h"
#include "base/TextCase.h"

using namespace OrvalisCore;

namespace {

std::string Converted(const char* utf8, TextCase textCase, const TTitleCaseWords* words = nullptr) {
    String text(utf8);
    text.SetCase(textCase, words);
    return text.ToUtf8();
}

TEST(SetCase, ConvertsInPlace) {
    struct Case {
        const char* text;
        TextCase textCase;
        const char* expected;
    } cases[] = {
        // The text grows by one unit.
        {"Straße", TextCase::Upper, "STRASSE"},
        {"ß", TextCase::Upper, "SS"},
        {"×", TextCase::Lower, "×"},
        {"÷", TextCase::Upper, "÷"},
        // ÿ has its capital outside Latin-1: the general path.
        {"ÿ", TextCase::Upper, "Ÿ"},
        {"àéîõü", TextCase::Upper, "ÀÉÎÕÜ"},
        {"ÀÉÎÕÜ HELLO", TextCase::Lower, "àéîõü hello"},
        {"ΑΘΗΝΑ Ab", TextCase::Lower, "αθηνα ab"},
        {"abc жук def", TextCase::Upper, "ABC ЖУК DEF"},
        // Caseless scripts are passed over without leaving the fast path.
        {"中文abc", TextCase::Upper, "中文ABC"},
        {"µ", TextCase::Upper, "µ"},
        {"the lord of the rings", TextCase::Title, "The Lord Of The Rings"},
        {"o'neil", TextCase::Title, "O'Neil"},
        {"l'eau", TextCase::Title, "L'Eau"},
        {"o’neil d'", TextCase::Title, "O’Neil D'"},
        {"HELLO wORLD", TextCase::Title, "Hello World"},
        {"ǆemal", TextCase::Title, "ǅemal"},
        {"12ab-cd", TextCase::Title, "12Ab-Cd"},
        {"Mixed", TextCase::None, "Mixed"},
        {"", TextCase::Upper, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Converted(c.text, c.textCase), c.expected) << c.text;
}

TEST(SetCase, TitleCaseWords) {
    TTitleCaseWords words;
    words.emplace(String("of"), TitleCaseRule::LowerCase);
    words.emplace(String("the"), TitleCaseRule::LowerCase);
    words.emplace(String("NASA"), TitleCaseRule::AsWritten);
    words.emplace(String("x"), 7);  // no effect
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"the lord of the rings", "The Lord of the Rings"},
        {"NASA", "NASA"},
        {"of mice", "Of Mice"},  // the first word
        {"the NASA of x", "The NASA of X"},
        // Lookups are exact: Of is not of.
        {"Of Of", "Of Of"},
    };
    for (const Case& c : cases) EXPECT_EQ(Converted(c.text, TextCase::Title, &words), c.expected) << c.text;
}

TEST(SetCase, FixedCapacityAndReadOnlyTexts) {
    // Each ß would become SS; the text keeps its capacity, cutting what is inserted.
    TextBuffer<4> buffer(String("ßßßß"));
    buffer.SetCase(TextCase::Upper);
    EXPECT_EQ(buffer.ToUtf8(), "SSSS");
    TextBuffer<5> grows(String("aßb"));
    grows.SetCase(TextCase::Upper);
    EXPECT_EQ(grows.ToUtf8(), "ASSB");

    const char16_t units[] = u"abc";
    Text view(units);
    view.SetCase(TextCase::Upper);
    view.CapitalizeFirst();
    EXPECT_EQ(view.ToUtf8(), "abc");

    // Lone surrogates separate words and stay as they are.
    String lone(u"a\xD800\x62\xDC00");
    lone.SetCase(TextCase::Title);
    EXPECT_EQ(lone.ToUtf16String(), u"A\xD800\x42\xDC00");
}

TEST(CapitalizeFirst, TitleCasesALowerCaseFirstUnit) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"ǆemal", "ǅemal"}, {"émile", "Émile"}, {"hello world", "Hello world"}, {"Hello", "Hello"}, {"1abc", "1abc"},
        {"ßa", "ßa"},       {"", ""},
    };
    for (const Case& c : cases) {
        String text(c.text);
        text.CapitalizeFirst();
        EXPECT_EQ(text.ToUtf8(), c.expected) << c.text;
    }
}

}  // namespace
