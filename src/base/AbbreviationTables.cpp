/*
 * Constant tables of words and their short forms are turned into entries of an abbreviation
 * dictionary and a title-case word list. FindAbbreviationTable picks one table by its language
 * code, and AddTo copies that table's rows into containers the caller owns.
 * LoadBuiltInAbbreviations does this for each code in kLoadOrder, and BuiltInAbbreviations keeps
 * one filled result for the whole process. The order of rows and of tables is part of the data,
 * because entries for the same word compete. A new language needs its rows, a line in kTables and
 * a place in kLoadOrder.
 */
#include "base/AbbreviationTables.h"

#include <cstring>
#include <iterator>

#include "base/Abbreviation.h"
#include "base/TextCase.h"

namespace OrvalisCore {

namespace {

// Long form, short form, rule (AbbreviationRule), in table order.
constexpr TAbbreviationEntry kEn[] = {
    {"avenue", "ave", 2},
    {"back", "bk", 1},
    {"bridge", "br", 2},
    {"boulevard", "bvd", 2},
    {"buildings", "bldgs", 2},
    {"center", "cen", 2},
    {"centre", "cen", 2},
    {"church", "ch", 2},
    {"close", "cl", 2},
    {"court", "ct", 2},
    {"creek", "ck", 2},
    {"crescent", "cr", 2},
    {"drive", "dr", 2},
    {"east", "e", 1},
    {"expressway", "expy", 2},
    {"freeway", "fwy", 2},
    {"gardens", "gdns", 2},
    {"great", "gt", 1},
    {"green", "gr", 2},
    {"grove", "gr", 2},
    {"highway", "hwy", 2},
    {"hospital", "hosp", 2},
    {"house", "ho", 2},
    {"in", "", 0},
    {"industrial", "ind", 0},
    {"international", "intl", 0},
    {"island", "i", 2},
    {"lake", "l", 0},
    {"lane", "la", 2},
    {"little", "lt", 1},
    {"lower", "lwr", 1},
    {"middle", "mid", 1},
    {"mews", "mw", 2},
    {"mount", "mt", 1},
    {"mountain", "mtn", 2},
    {"museum", "mus", 2},
    {"north", "n", 1},
    {"northeast", "ne", 1},
    {"northwest", "nw", 1},
    {"of", "", 0},
    {"on", "", 0},
    {"park", "pk", 2},
    {"place", "pl", 2},
    {"plaza", "pl", 2},
    {"point", "pt", 2},
    {"river", "r", 0},
    {"road", "rd", 2},
    {"saint", "st", 1},
    {"school", "sch", 2},
    {"south", "s", 1},
    {"southeast", "se", 1},
    {"southwest", "sw", 1},
    {"square", "sq", 2},
    {"station", "stn", 2},
    {"street", "st", 2},
    {"terrace", "ter", 2},
    {"the", "", 0},
    {"upper", "upr", 1},
    {"walk", "wk", 2},
    {"west", "w", 1},
    {"yard", "yd", 2},
};
constexpr TAbbreviationEntry kCa[] = {
    {"autopista", "auto.", 0}, {"autovia", "autov.", 0}, {"avinguda", "av.", 0},
    {"carrer", "c.", 0},       {"carreró", "cró.", 0},   {"passatge", "ptge.", 0},
    {"passeig", "pg.", 0},     {"plaça", "p", 0},        {"rambla", "rbla", 0},
};
constexpr TAbbreviationEntry kDa[] = {
    {"gammel", "g", 0}, {"lille", "l", 0}, {"nordre", "ndr", 0}, {"søndre", "sdr", 0}, {"store", "st", 0},
};
// Several words appear twice because a suffix entry must be shorter than the word it ends.
// "Hauptstraße" (11 units) matches the suffix "straße" (6), but "Straße" alone needs the
// whole-word row with rule 0. "burg" has only the suffix row, so it is not found as a word by
// itself.
constexpr TAbbreviationEntry kDe[] = {
    {"bach", "b.", 0},      {"bach", "b.", 3},
    {"bad", "b.", 0},       {"bahnhof", "bhf", 0},
    {"berg", "b.", 2},      {"berg", "b.", 3},
    {"bezirk", "bez.", 0},  {"brücke", "br.", 0},
    {"brücke", "br.", 3},   {"burg", "bg", 3},
    {"chaussee", "ch.", 0}, {"das", "", 0},
    {"der", "", 0},         {"die", "", 0},
    {"dorf", "df.", 0},     {"dorf", "df.", 3},
    {"gasse", "g.", 2},     {"gasse", "g.", 3},
    {"große", "gr.", 0},    {"großer", "gr.", 0},
    {"großes", "gr.", 0},   {"hauptbahnhof", "hbf", 0},
    {"heiligen", "hl.", 0}, {"kleine", "kl.", 0},
    {"kleiner", "kl.", 0},  {"kleines", "kl.", 0},
    {"obere", "ob.", 0},    {"oberer", "ob.", 0},
    {"oberes", "ob.", 0},   {"sankt", "st.", 0},
    {"straße", "str.", 0},  {"straße", "str.", 3},
    {"strasse", "str.", 0}, {"strasse", "str.", 3},
    {"untere", "u.", 0},    {"unterer", "u.", 0},
    {"unteres", "u.", 0},   {"von", "v.", 0},
    {"zum", "z.", 0},
};
// "la" is also the short form of "lane" in kEn. Both tables give it an empty short form, so it is
// stripped rather than replaced.
constexpr TAbbreviationEntry kEs[] = {
    {"apartamentos", "aptos.", 0},
    {"autopista", "auto.", 0},
    {"autovía", "autov.", 0},
    {"avenida", "av.", 0},
    {"banda", "b.", 0},
    {"barrio", "bo.", 0},
    {"calle", "c.", 0},
    {"camino", "cno.", 0},
    {"carrera", "cra.", 0},
    {"carrero", "cro.", 0},
    {"colonia", "col.", 0},
    {"de", "", 0},
    {"el", "", 0},
    {"fábrica", "fca.", 0},
    {"glorieta", "gta.", 0},
    {"la", "", 0},
    {"las", "", 0},
    {"los", "", 0},
    {"parque", "pque.", 0},
    {"plaza", "pl.", 0},
    {"puerta", "pta.", 0},
    {"puerto", "pto.", 0},
    {"san", "s.", 0},
    {"santa", "sta.", 0},
    {"urbanización", "urb.", 0},
    {"y", "", 0},
};
// Street types mostly use rule 1 because they come before the name in French, where kEn has rule 2
// for words such as "avenue" and "place".
constexpr TAbbreviationEntry kFr[] = {
    {"avenue", "av.", 1},
    {"boulevard", "bd", 1},
    {"chemin", "ch.", 1},
    {"de", "", 0},
    {"des", "", 0},
    {"du", "", 0},
    {"en", "", 0},
    {"enceinte", "en.", 1},
    {"esplanade", "esp.", 1},
    {"esplanades", "esp.", 1},
    {"faubourg", "fg", 1},
    {"hameau", "ham", 1},
    {"hameaux", "ham", 1},
    {"impasse", "imp.", 1},
    {"le", "", 0},
    {"la", "", 0},
    {"les", "", 0},
    {"lotissement", "lot.", 0},
    {"lotissements", "lot.", 0},
    {"mont", "mt", 1},
    {"passage", "pas.", 1},
    {"place", "pl.", 1},
    {"promenade", "prom.", 1},
    {"quai", "qu.", 1},
    {"rue", "r.", 1},
    {"rues", "r.", 1},
    {"résidence", "rés.", 1},
    {"résidences", "rés.", 1},
    {"saint", "st.", 1},
    {"sainte", "ste", 1},
    {"square", "sq.", 1},
};
// The forms with and without the ending need separate suffix rows: a word ending in "vägen" does
// not end in "väg".
constexpr TAbbreviationEntry kSe[] = {
    {"väg", "v.", 0},      {"väg", "v.", 3},     {"vägen", "v.", 0},   {"vägen", "v.", 3},   {"gata", "g.", 0},
    {"gata", "g.", 3},     {"gatan", "g.", 0},   {"gatan", "g.", 3},   {"gamla", "g:la", 0}, {"södra", "s.", 0},
    {"norra", "n. ", 0},   {"östra", "o. ", 0},  {"västra", "v. ", 0}, {"stig", "st.", 0},   {"stig", "st.", 3},
    {"stigen", "st.", 0},  {"stigen", "st.", 3}, {"plats", "pl.", 0},  {"plats", "pl.", 3},  {"platsen", "pl.", 0},
    {"platsen", "pl.", 3}, {"lilla", "l.", 0},   {"stora", "st. ", 0},
};
// Keep these in lower case: AddTo derives the upper-case spelling from them.
constexpr const char* kEnglishLowerCase[] = {
    "a",  "an", "and", "as",  "at",   "but", "by", "down",  "for", "from", "in",   "into",   "next",
    "of", "on", "or",  "out", "over", "the", "to", "under", "up",  "upon", "with", "within",
};
// Only these exact spellings are added, so "us" gets no entry from "US".
constexpr const char* kEnglishAsWritten[] = {
    "US", "SE", "SW", "NE", "NW", "II", "III", "IV", "VI", "VII", "VIII", "IX", "XI", "XII",
};

// Taking the array by reference lets N be deduced, so the count stays right when rows are added.
template <size_t N>
constexpr TAbbreviationTable Table(const char* language, const TAbbreviationEntry (&entries)[N]) {
    // The null word lists go with zero counts, so the loops in AddTo never read them.
    return {language, entries, N, nullptr, 0, nullptr, 0};
}

// The order here does not affect loading, which follows kLoadOrder, but each code must be unique
// because the search returns the first match.
constexpr TAbbreviationTable kTables[] = {
    {"en", kEn, std::size(kEn), kEnglishLowerCase, std::size(kEnglishLowerCase), kEnglishAsWritten,
     std::size(kEnglishAsWritten)},
    Table("ca", kCa),
    Table("da", kDa),
    Table("de", kDe),
    Table("es", kEs),
    Table("fr", kFr),
    Table("se", kSe),
};

// The order in which the engine adds the tables.
constexpr const char* kLoadOrder[] = {"en", "es", "fr", "de", "ca", "da", "se"};

}  // namespace

void TAbbreviationTable::AddTo(TAbbreviationDictionary& dictionary, TTitleCaseWords& words) const {
    // Row order matters in two opposite ways: for a repeated whole word the later row decides,
    // while among suffixes Find takes the first that fits.
    for (size_t i = 0; i < abbreviationCount; ++i) {
        const TAbbreviationEntry& entry = abbreviations[i];
        dictionary.Add(String(entry.longForm), String(entry.shortForm), entry.rule);
    }
    for (size_t i = 0; i < lowerCaseWordCount; ++i) {
        String word(lowerCaseWords[i]);
        // This must come before SetCase, which overwrites word. "the" thus gives "the" and "THE",
        // but not "The".
        words.emplace(word, TitleCaseRule::LowerCase);
        word.SetCase(TextCase::Upper);
        words.emplace(word, TitleCaseRule::LowerCase);
    }
    // Because emplace keeps an existing entry, a word in both lists would stay a lower-case word.
    for (size_t i = 0; i < asWrittenWordCount; ++i) words.emplace(String(asWrittenWords[i]), TitleCaseRule::AsWritten);
}

const TAbbreviationTable* FindAbbreviationTable(const char* language) {
    // The tests run left to right, so the second character is read only when the first is not the
    // terminator.
    if (!language || !language[0] || !language[1]) return nullptr;
    // The comparison is case-sensitive, so "EN" finds nothing. The result points into static data
    // and stays valid for the whole run.
    for (const TAbbreviationTable& table : kTables)
        if (std::strcmp(table.language, language) == 0) return &table;
    return nullptr;
}

void LoadBuiltInAbbreviations(TAbbreviationDictionary& dictionary, TTitleCaseWords& words) {
    // The result is used without a null check, so every code in kLoadOrder must have a table in
    // kTables. As an example of the order, "avenue" is first "ave" as a last word from en, then fr
    // makes it "av." as a first word.
    for (const char* language : kLoadOrder) FindAbbreviationTable(language)->AddTo(dictionary, words);
}

const TBuiltInAbbreviations& BuiltInAbbreviations() {
    // The lambda fills a local object first, so the static itself can be const. If filling throws,
    // the static stays uninitialized and the next call tries again.
    static const TBuiltInAbbreviations builtIn = [] {
        TBuiltInAbbreviations made;
        LoadBuiltInAbbreviations(made.dictionary, made.titleCaseWords);
        return made;
    }();
    return builtIn;
}

}  // namespace OrvalisCore
