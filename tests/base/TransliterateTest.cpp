// Transliteration of Greek and Russian to Latin letters.
#include <gtest/gtest.h>

#include "base/String.h"
#include "base/TextCase.h"

using namespace OrvalisCore;

namespace {

std::string Transliterated(const char* text, const char* language = nullptr, const TTitleCaseWords* words = nullptr) {
    String s(text);
    s.Transliterate(words, language);
    return s.ToUtf8();
}

TEST(Transliterate, GreekAndCyrillic) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Αθήνα", "Athīna"},
        {"ΑΘΗΝΑ", "ATHĪNA"},
        {"Ευρώπη", "Eurōpī"},
        // Only the first μπ stands at the start of the word.
        {"Μπάρμπα", "Bármpa"},
        {"Ντίνος", "Dínos"},
        {"Άγγελος", "Ángelos"},
        {"Λεωφόρος", "Leōfóros"},
        {"ΕΥΡΏΠΗ", "EURŌPĪ"},
        {"Ελλάδα Θεσσαλονίκη", "Elláda Thessaloníkī"},
        {"ΦΓΧ Γκ γξ Εύα ύ", "FNCH Nk nx Eúa ý"},
        {"αϊ ΐ ϋ Ϋ", "aï ï ÿ Ÿ"},
        {"Москва", "Moskva"},
        {"МОСКВА", "MOSKVA"},
        {"Ёлка", "Yolka"},
        {"Елена", "Yelena"},
        {"Щука", "Shchuka"},
        {"Жук ЖУК жук", "Zhuk ZHUK zhuk"},
        {"Улица 5", "Ulitsa 5"},
        // The hard sign's mark does not split the word when its case is restored.
        {"съезд Объект ОБЪЕКТ", "s\"ezd Ob\"ekt OB\"EKT"},
        // Latin, digits and punctuation stay; other letters of Russian words are dropped.
        {"Athens, 1896!", "Athens, 1896!"},
        {"Рим-Roma", "Rim-Roma"},
        {"Київ", "Kiv"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Transliterated(c.text), c.expected) << c.text;
}

TEST(Transliterate, LanguageDecidesCyrillic) {
    // Any other language leaves a text with Cyrillic (or another script) alone.
    EXPECT_EQ(Transliterated("Москва", "fr"), "Москва");
    EXPECT_EQ(Transliterated("Αθήνα Москва", "de"), "Αθήνα Москва");
    EXPECT_EQ(Transliterated("Αθήνα", "de"), "Athīna");
    EXPECT_EQ(Transliterated("東京", "en"), "東京");
    EXPECT_EQ(Transliterated("Москва", "ru"), "Moskva");
    EXPECT_EQ(Transliterated("Москва", "ru-RU"), "Moskva");
    EXPECT_EQ(Transliterated("Москва", "r"), "Москва");
    EXPECT_EQ(Transliterated("Athens", "fr"), "Athens");
}

TEST(Transliterate, TitleCaseWordsAndCapacity) {
    TTitleCaseWords words;
    words.emplace(String("Ov"), TitleCaseRule::AsWritten);
    EXPECT_EQ(Transliterated("Ов", nullptr, &words), "Ov");

    // The result is cut at a fixed capacity; a read-only text stays.
    TextBuffer<8> buffer(String("Щука Щука"));
    buffer.Transliterate(nullptr, nullptr);
    EXPECT_EQ(buffer.ToUtf8(), "Shchuka ");
    Text view(u"Москва");
    view.Transliterate(nullptr, nullptr);
    EXPECT_EQ(view.Length(), 6u);

    // Lone surrogates are not letters: they stay where they are.
    String lone(u"\xD800Рим\xDC00");
    lone.Transliterate(nullptr, nullptr);
    EXPECT_EQ(lone.ToUtf16String(), u"\xD800Rim\xDC00");
}

}  // namespace
