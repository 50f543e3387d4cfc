/*
 * Checks the table of country names and codes in both directions, the comparison of two countries
 * given as name or code, and the expansion of street abbreviations. Most tests use small tables of
 * input and expected text. One instead reads the ISO 3166-1 list installed on the machine and
 * compares the whole table with it, so it needs that file to be present.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "search/CountryNames.h"

using namespace OrvalisCore;

namespace {

std::string Utf8(const MString& text) { return text.ToUtf8(); }

// Debian's iso-codes list of ISO 3166-1: lower-case name (and common name) to alpha-2 code.
std::map<std::string, std::string> IsoCountryNames(std::set<std::string>& codes) {
    // A file that cannot be opened gives empty text and so no codes; the caller's check for 249
    // codes is what reports it.
    std::ifstream file("/usr/share/iso-codes/json/iso_3166-1.json");
    std::stringstream text;
    text << file.rdbuf();
    std::map<std::string, std::string> names;
    const std::string json = text.str();
    // Matches only braces with no others inside, so the object around the list is passed over and
    // each country comes out as one block.
    static const std::regex entry(R"(\{[^{}]*\})");
    // The quote in front of the key keeps longer keys that merely end in "name" from matching.
    static const std::regex field(R"re("(alpha_2|name|common_name)":\s*"([^"]*)")re");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it) {
        // The block needs a variable of its own, because the inner iterator points into the string
        // and would outlive a temporary.
        const std::string block = it->str();
        std::string code;
        std::vector<std::string> entryNames;
        for (auto f = std::sregex_iterator(block.begin(), block.end(), field); f != std::sregex_iterator(); ++f) {
            if ((*f)[1] == "alpha_2")
                code = Utf8(String(std::string((*f)[2])));
            else
                entryNames.push_back((*f)[2]);
        }
        if (code.empty()) continue;
        // std::tolower is undefined for negative values, which a plain char can have, hence the
        // cast.
        for (char& c : code) c = char(std::tolower(static_cast<unsigned char>(c)));
        codes.insert(code);
        for (const std::string& name : entryNames) {
            // The braces matter: with round brackets this line would declare a function. String
            // does the lower-casing because names may hold letters beyond ASCII.
            String lower{std::string_view(name)};
            lower.SetCase(TextCase::Lower);
            names[lower.ToUtf8()] = code;
        }
    }
    return names;
}

}  // namespace

TEST(CountryNames, NamesFromCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"GB", "great britain"},
        {"de", "germany"},
        {"zz", "zz"},
        {"France", "france"},
        {"", ""},
        {"bn", "brunei"},
        {"ci", "côte d'ivoire"},
        {"kp", "democratic people's republic of korea"},
        {"RU", "russia"},
        {"va", "holy see"},
        {"ax", "åland"},
        {"Ü", "ü"},
    };
    // An unknown code comes back as the text itself in lower case, so "zz" stays "zz" and "France"
    // gives "france".
    for (const auto& [code, name] : cases) EXPECT_EQ(Utf8(CountryNameFromCode(String(code))), name) << code;
}

TEST(CountryNames, CodesFromNames) {
    EXPECT_EQ(Utf8(CountryCodeFromName(String("Germany"))), "de");
    // Names are compared whole, ignoring case but not spaces. Unlike the lookup by code, an
    // unknown name gives an empty text.
    EXPECT_EQ(Utf8(CountryCodeFromName(String("germany "))), "");
    EXPECT_EQ(Utf8(CountryCodeFromName(String("ÅLAND"))), "ax");
    EXPECT_EQ(Utf8(CountryCodeFromName(String("Côte d'Ivoire"))), "ci");
    EXPECT_EQ(Utf8(CountryCodeFromName(String("england"))), "");
}

TEST(CountryNames, SameCountry) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"UK", "uk", true},  // equal ignoring case, though no code of the table
        {"gb", "United Kingdom", true},
        {"great britain", "united kingdom", true},
        {"gb", "england", false},  // not a name of the table
        {"england", "england", true},
        {"england", "scotland", false},
        {"Ivory Coast", "CÔTE D'IVOIRE", true},
        {"Ü1", "ü1", true},
        {"de", "fr", false},
    };
    // Two texts are the same country if they are equal ignoring case or lead to the same code, as
    // "great britain" and "united kingdom" both do.
    for (const Case& c : cases) EXPECT_EQ(SameCountry(String(c.a), String(c.b)), c.same) << c.a << " " << c.b;
}

TEST(CountryNames, CodesAgreeWithIsoCodes) {
    std::set<std::string> isoCodes;
    const std::map<std::string, std::string> isoNames = IsoCountryNames(isoCodes);
    ASSERT_EQ(isoCodes.size(), 249u) << "Debian's iso-codes package is needed (scripts/install-deps.sh)";
    // Every code of the standard names a country, and every name that the standard uses
    // too has the standard's code.
    for (const std::string& code : isoCodes) EXPECT_NE(Utf8(CountryNameFromCode(String(code))), code) << code;
    int shared = 0;
    for (const auto& [name, code] : isoNames) {
        const std::string ours = Utf8(CountryCodeFromName(String(name)));
        // The table may word a name differently from the standard, so names it does not know are
        // skipped. The minimum of 200 shared names below keeps the test from passing with hardly
        // anything compared.
        if (ours.empty()) continue;
        ++shared;
        EXPECT_EQ(ours, code) << name;
    }
    EXPECT_GE(shared, 200);
}

TEST(CountryNames, StreetAbbreviations) {
    const std::pair<const char*, const char*> cases[] = {
        {"High St", "high street"},
        {"Hauptstr", "hauptstraße"},
        {"Str", "straße"},
        {"St. Mary's Rd", "street. mary's road"},
        {"1st Ave", "1street avenue"},
        {"Mill Lane", "mill lane"},
        {"N Main St E", "north main street east"},
        {"Rue de la Paix", "rue de lane paix"},  // the table knows no other "la"
        {"r de l'Église", "rue de l'église"},
        {"Upr Gdns, Lwr Wk", "upper gardens, lower walk"},
        {"Fifth Av.", "fifth avenue."},
        {"", ""},
    };
    // The result is in lower case and punctuation stays where it was, as in "fifth avenue.". An
    // abbreviation can also end a longer word: "Hauptstr" becomes "hauptstraße".
    for (const auto& [street, expanded] : cases)
        EXPECT_EQ(Utf8(ExpandStreetAbbreviations(String(street))), expanded) << street;
}
