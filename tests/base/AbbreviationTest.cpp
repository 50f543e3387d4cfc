// Abbreviation dictionaries: adding entries with their case variants, abbreviating and
// stripping in the built-in languages, and the built-in tables themselves.
#include <gtest/gtest.h>

#include "base/Abbreviation.h"
#include "base/AbbreviationTables.h"
#include "base/Result.h"
#include "base/TextCase.h"

using namespace OrvalisCore;

namespace {

TAbbreviationDictionary Dictionary(const char* language) {
    TAbbreviationDictionary dictionary;
    TTitleCaseWords words;
    FindAbbreviationTable(language)->AddTo(dictionary, words);
    return dictionary;
}

std::string Abbreviated(const TAbbreviationDictionary& dictionary, const char* text, bool strip) {
    String s(text);
    s.Abbreviate(dictionary, strip);
    return s.ToUtf8();
}

struct Case {
    const char* language;
    const char* text;
    bool strip;
    const char* expected;
};

TEST(Abbreviate, BuiltInLanguages) {
    const Case cases[] = {
        {"en", "Oxford Street", false, "Oxford St"},
        {"en", "North Road", false, "N Rd"},
        // north is first-word only, road last-word only.
        {"en", "Road North", false, "Road North"},
        // The last word does not end the text; the trailing space is dropped.
        {"en", "Oxford Street ", false, "Oxford Street"},
        {"en", "  Oxford  Street", false, "Oxford  St"},
        {"en", "The Oxford Street", false, "The Oxford St"},
        {"en", "The Oxford Street", true, "Oxford"},
        {"en", "The Strand", true, "Strand"},
        {"en", "Street of Dreams", true, "Street Dreams"},
        {"en", "STREET", false, "ST"},
        // A case variant that Add does not make.
        {"en", "Oxford sTreet", false, "Oxford sTreet"},
        {"en", "Saint Mary Lake", false, "St Mary L"},
        // Already abbreviated text is stripped too.
        {"en", "Oxford St", true, "Oxford"},
        {"en", "Lake (North) 5", false, "L (North) 5"},
        {"en", " \t ", false, ""},
        {"de", "Hauptstraße", false, "Hauptstr."},
        {"de", "Große Straße", false, "Gr. Str."},
        {"de", "Berliner Straße", false, "Berliner Str."},
        {"de", "Berliner Straße", true, "Berliner"},
        {"de", "Hauptstr.", true, "Haupt"},
        {"de", "HAUPTSTRASSE", false, "HAUPTSTR."},
        {"de", "Am Lindenberg", false, "Am Lindenb."},
        {"de", "Sankt Georgen", false, "St. Georgen"},
        {"de", "Die Brücke", true, ""},
        {"fr", "Rue de la Paix", false, "R. de la Paix"},
        {"fr", "Rue de la Paix", true, "Paix"},
        {"fr", "Avenue des Champs", false, "Av. des Champs"},
        {"fr", "Grande Avenue", false, "Grande Avenue"},
        {"es", "Calle de San Juan", false, "C. de S. Juan"},
        {"es", "Urbanización El Bosque", true, "Bosque"},
        {"ca", "Plaça de Catalunya", false, "P de Catalunya"},
        {"ca", "Carreró del Mar", false, "Cró. del Mar"},
        {"da", "Søndre Gade", false, "Sdr Gade"},
        {"se", "Storgatan", false, "Storg."},
        {"se", "Norra Vägen", false, "N.  V."},
        {"se", "Gamla Stan", false, "G:la Stan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Abbreviated(Dictionary(c.language), c.text, c.strip), c.expected)
            << c.language << " " << c.text << (c.strip ? " stripped" : "");
}

TEST(Abbreviate, AddMakesCaseVariants) {
    TAbbreviationDictionary dictionary;
    dictionary.Add(String("street"), String("st"), AbbreviationRule::LastWord);
    ASSERT_EQ(dictionary.words.size(), 6u);
    for (auto [longForm, shortForm] : {std::pair{"street", "st"}, {"Street", "St"}, {"STREET", "ST"}}) {
        const TAbbreviationInfo* info = dictionary.Find(String(longForm));
        ASSERT_NE(info, nullptr) << longForm;
        EXPECT_EQ(info->shortForm.ToUtf8(), shortForm);
        EXPECT_EQ(info->rule, AbbreviationRule::LastWord);
        info = dictionary.Find(String(shortForm));
        ASSERT_NE(info, nullptr) << shortForm;
        EXPECT_TRUE(info->shortForm.IsEmpty());
    }
    // A short form with capitals is kept as it is in every variant.
    dictionary.Add(String("openstreetmap"), String("OSM"), AbbreviationRule::Anywhere);
    EXPECT_EQ(dictionary.Find(String("Openstreetmap"))->shortForm.ToUtf8(), "OSM");
    EXPECT_EQ(dictionary.Find(String("OPENSTREETMAP"))->shortForm.ToUtf8(), "OSM");

    // Suffix entries keep the order they were added in, and must be shorter than the word.
    dictionary.Add(String("straße"), String("str."), AbbreviationRule::Suffix);
    ASSERT_EQ(dictionary.suffixes.size(), 6u);
    EXPECT_EQ(dictionary.suffixes[4].longSuffix.ToUtf8(), "STRASSE");
    EXPECT_EQ(dictionary.suffixes[4].info.suffixLength, 7);
    EXPECT_EQ(dictionary.Find(String("straße")), nullptr);
    EXPECT_EQ(dictionary.Find(String("Hauptstraße"))->shortForm.ToUtf8(), "str.");

    String tooLong;
    tooLong.ResizeBuffer(65536);
    for (size_t i = 0; i < tooLong.Length(); ++i) tooLong.WritableData()[i] = 'a';
    size_t before = dictionary.words.size();
    try {
        dictionary.Add(tooLong, String("a"), 0);
        ADD_FAILURE() << "no exception";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::InvalidArgument);
    }
    EXPECT_EQ(dictionary.words.size(), before);
}

TEST(Abbreviate, ShortFormsLongerThanTheirWordsAndFixedCapacity) {
    TAbbreviationDictionary dictionary;
    dictionary.Add(String("st"), String("street"), AbbreviationRule::Anywhere);
    dictionary.Add(String("rd"), String("road"), AbbreviationRule::Suffix);
    EXPECT_EQ(Abbreviated(dictionary, "st st xrd st", false), "street street xroad street");
    TextBuffer<12> buffer(String("st st st st"));
    buffer.Abbreviate(dictionary, false);
    EXPECT_EQ(buffer.ToUtf8(), "street stree");

    // Nothing happens on a read-only text or with an empty dictionary.
    Text view(u"Oxford Street");
    view.Abbreviate(Dictionary("en"), false);
    EXPECT_EQ(view.ToUtf8(), "Oxford Street");
    EXPECT_EQ(Abbreviated(TAbbreviationDictionary(), "  Oxford Street ", false), "  Oxford Street ");
}

TEST(AbbreviationTables, FindAndLoad) {
    ASSERT_NE(FindAbbreviationTable("de"), nullptr);
    EXPECT_STREQ(FindAbbreviationTable("de")->language, "de");
    EXPECT_EQ(FindAbbreviationTable("de")->abbreviationCount, 39u);
    for (const char* missing : {"d", "en-GB", "", "xx", "EN"}) EXPECT_EQ(FindAbbreviationTable(missing), nullptr);
    EXPECT_EQ(FindAbbreviationTable(nullptr), nullptr);
    size_t counts[] = {61, 9, 5, 39, 26, 31, 23};
    const char* languages[] = {"en", "ca", "da", "de", "es", "fr", "se"};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(FindAbbreviationTable(languages[i])->abbreviationCount, counts[i]);

    TAbbreviationDictionary dictionary;
    TTitleCaseWords words;
    LoadBuiltInAbbreviations(dictionary, words);
    // Later tables decide shared forms: Catalan's av. (anywhere) comes after the French
    // one (first word only), German's ch. (anywhere) after the French one.
    EXPECT_EQ(dictionary.Find(String("av."))->rule, AbbreviationRule::Anywhere);
    EXPECT_EQ(dictionary.Find(String("ch."))->rule, AbbreviationRule::Anywhere);
    EXPECT_EQ(Abbreviated(dictionary, "Grande Av. de Paris", true), "Grande Paris");
    // French avenue (first word) replaced the English entry (last word).
    EXPECT_EQ(dictionary.Find(String("avenue"))->shortForm.ToUtf8(), "av.");
    EXPECT_EQ(dictionary.Find(String("avenue"))->rule, AbbreviationRule::FirstWord);

    // The English words: 25 in lower case and again in capitals, 14 as written.
    EXPECT_EQ(words.size(), 64u);
    EXPECT_EQ(words[String("and")], TitleCaseRule::LowerCase);
    EXPECT_EQ(words[String("AND")], TitleCaseRule::LowerCase);
    EXPECT_EQ(words[String("IV")], TitleCaseRule::AsWritten);
    String title("the house of the rising sun in NW london");
    title.SetCase(TextCase::Title, &words);
    EXPECT_EQ(title.ToUtf8(), "The House of the Rising Sun in NW London");
}

}  // namespace
