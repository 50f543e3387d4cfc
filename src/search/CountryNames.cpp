/*
 * Translates between country names and their two-letter codes, tells whether two texts mean the
 * same country, and writes out abbreviated street words. The lookups work on lower-cased text,
 * because both tables hold lower case. Names are found by binary search, which rests on a byte
 * order checked when the code is compiled, while codes are found by walking the table from its
 * start. Street text is cut into words and each word is looked up alone, with everything between
 * the words copied as it stands.
 */
#include "search/CountryNames.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/CodePoint.h"

namespace OrvalisCore {

namespace {

// Both views point into string literals, so they stay valid for the whole run and CodeOfName can
// return one without copying. A code may stand in several rows, as "bn" does for "brunei" and
// "brunei darussalam".
struct TCountryName {
    std::string_view name;  // lower case, UTF-8
    std::string_view code;  // ISO 3166-1 alpha-2, lower case
};

// Ordered by the bytes of the names, so that a lower-bound search finds a name and the
// first name of a code is the one that sorts first.
constexpr TCountryName kCountryCodeTable[] = {
    {"afghanistan", "af"},
    {"albania", "al"},
    {"algeria", "dz"},
    {"american samoa", "as"},
    {"andorra", "ad"},
    {"angola", "ao"},
    {"anguilla", "ai"},
    {"antarctica", "aq"},
    {"antigua and barbuda", "ag"},
    {"argentina", "ar"},
    {"armenia", "am"},
    {"aruba", "aw"},
    {"australia", "au"},
    {"austria", "at"},
    {"azerbaijan", "az"},
    {"bahamas", "bs"},
    {"bahrain", "bh"},
    {"bangladesh", "bd"},
    {"barbados", "bb"},
    {"belarus", "by"},
    {"belgium", "be"},
    {"belize", "bz"},
    {"benin", "bj"},
    {"bermuda", "bm"},
    {"bhutan", "bt"},
    {"bolivia", "bo"},
    {"bonaire, sint eustatius and saba", "bq"},
    {"bosnia and herzegovina", "ba"},
    {"botswana", "bw"},
    {"bouvet island", "bv"},
    {"brazil", "br"},
    {"british indian ocean territory", "io"},
    {"british virgin islands", "vg"},
    {"brunei", "bn"},
    {"brunei darussalam", "bn"},
    {"bulgaria", "bg"},
    {"burkina faso", "bf"},
    {"burundi", "bi"},
    {"cambodia", "kh"},
    {"cameroon", "cm"},
    {"canada", "ca"},
    {"cape verde", "cv"},
    {"cayman islands", "ky"},
    {"central african republic", "cf"},
    {"chad", "td"},
    {"chile", "cl"},
    {"china", "cn"},
    {"christmas island", "cx"},
    {"cocos (keeling) islands", "cc"},
    {"colombia", "co"},
    {"comoros", "km"},
    {"congo", "cg"},
    {"cook islands", "ck"},
    {"costa rica", "cr"},
    {"croatia", "hr"},
    {"cuba", "cu"},
    {"curaçao", "cw"},
    {"cyprus", "cy"},
    {"czech republic", "cz"},
    {"côte d'ivoire", "ci"},
    {"democratic people's republic of korea", "kp"},
    {"democratic republic of the congo", "cd"},
    {"denmark", "dk"},
    {"djibouti", "dj"},
    {"dominica", "dm"},
    {"dominican republic", "do"},
    {"east timor", "tl"},
    {"ecuador", "ec"},
    {"egypt", "eg"},
    {"el salvador", "sv"},
    {"equatorial guinea", "gq"},
    {"eritrea", "er"},
    {"estonia", "ee"},
    {"ethiopia", "et"},
    {"falkland islands", "fk"},
    {"faroe islands", "fo"},
    {"federated states of micronesia", "fm"},
    {"fiji", "fj"},
    {"finland", "fi"},
    {"former yugoslav republic of macedonia", "mk"},
    {"france", "fr"},
    {"french guiana", "gf"},
    {"french polynesia", "pf"},
    {"french southern territories", "tf"},
    {"gabon", "ga"},
    {"gambia", "gm"},
    {"georgia", "ge"},
    {"germany", "de"},
    {"ghana", "gh"},
    {"gibraltar", "gi"},
    {"great britain", "gb"},
    {"greece", "gr"},
    {"greenland", "gl"},
    {"grenada", "gd"},
    {"guadeloupe", "gp"},
    {"guam", "gu"},
    {"guatemala", "gt"},
    {"guernsey", "gg"},
    {"guinea", "gn"},
    {"guinea-bissau", "gw"},
    {"guyana", "gy"},
    {"haiti", "ht"},
    {"heard island and mcdonald islands", "hm"},
    {"holy see", "va"},
    {"honduras", "hn"},
    {"hong kong", "hk"},
    {"hungary", "hu"},
    {"iceland", "is"},
    {"india", "in"},
    {"indonesia", "id"},
    {"iran", "ir"},
    {"iraq", "iq"},
    {"ireland", "ie"},
    {"isle of man", "im"},
    {"israel", "il"},
    {"italy", "it"},
    {"ivory coast", "ci"},
    {"jamaica", "jm"},
    {"japan", "jp"},
    {"jersey", "je"},
    {"jordan", "jo"},
    {"kazakhstan", "kz"},
    {"kenya", "ke"},
    {"kiribati", "ki"},
    {"kuwait", "kw"},
    {"kyrgyzstan", "kg"},
    {"laos", "la"},
    {"latvia", "lv"},
    {"lebanon", "lb"},
    {"lesotho", "ls"},
    {"liberia", "lr"},
    {"libya", "ly"},
    {"liechtenstein", "li"},
    {"lithuania", "lt"},
    {"luxembourg", "lu"},
    {"macao", "mo"},
    {"macedonia", "mk"},
    {"madagascar", "mg"},
    {"malawi", "mw"},
    {"malaysia", "my"},
    {"maldives", "mv"},
    {"mali", "ml"},
    {"malta", "mt"},
    {"marshall islands", "mh"},
    {"martinique", "mq"},
    {"mauritania", "mr"},
    {"mauritius", "mu"},
    {"mayotte", "yt"},
    {"mexico", "mx"},
    {"micronesia", "fm"},
    {"moldova", "md"},
    {"monaco", "mc"},
    {"mongolia", "mn"},
    {"montenegro", "me"},
    {"montserrat", "ms"},
    {"morocco", "ma"},
    {"mozambique", "mz"},
    {"myanmar", "mm"},
    {"namibia", "na"},
    {"nauru", "nr"},
    {"nepal", "np"},
    {"netherlands", "nl"},
    {"new caledonia", "nc"},
    {"new zealand", "nz"},
    {"nicaragua", "ni"},
    {"niger", "ne"},
    {"nigeria", "ng"},
    {"niue", "nu"},
    {"norfolk island", "nf"},
    {"north korea", "kp"},
    {"northern mariana islands", "mp"},
    {"norway", "no"},
    {"oman", "om"},
    {"pakistan", "pk"},
    {"palau", "pw"},
    {"palestine", "ps"},
    {"panama", "pa"},
    {"papua new guinea", "pg"},
    {"paraguay", "py"},
    {"peru", "pe"},
    {"philippines", "ph"},
    {"pitcairn", "pn"},
    {"poland", "pl"},
    {"portugal", "pt"},
    {"puerto rico", "pr"},
    {"qatar", "qa"},
    {"republic of korea", "kr"},
    {"romania", "ro"},
    {"russia", "ru"},
    {"russian federation", "ru"},
    {"rwanda", "rw"},
    {"réunion", "re"},
    {"saint barthélemy", "bl"},
    {"saint helena, ascension and tristan da cunha", "sh"},
    {"saint kitts and nevis", "kn"},
    {"saint lucia", "lc"},
    {"saint martin", "mf"},
    {"saint pierre and miquelon", "pm"},
    {"saint vincent", "vc"},
    {"samoa", "ws"},
    {"san marino", "sm"},
    {"sao tome and principe", "st"},
    {"saudi arabia", "sa"},
    {"senegal", "sn"},
    {"serbia", "rs"},
    {"seychelles", "sc"},
    {"sierra leone", "sl"},
    {"singapore", "sg"},
    {"sint maarten", "sx"},
    {"slovakia", "sk"},
    {"slovenia", "si"},
    {"solomon islands", "sb"},
    {"somalia", "so"},
    {"south africa", "za"},
    {"south georgia and the south sandwich islands", "gs"},
    {"south korea", "kr"},
    {"south sudan", "ss"},
    {"spain", "es"},
    {"sri lanka", "lk"},
    {"st helena, ascension and tristan da cunha", "sh"},
    {"st kitts and nevis", "kn"},
    {"st lucia", "lc"},
    {"st martin", "mf"},
    {"st pierre and miquelon", "pm"},
    {"st vincent", "vc"},
    {"sudan", "sd"},
    {"suriname", "sr"},
    {"svalbard and jan mayen", "sj"},
    {"swaziland", "sz"},
    {"sweden", "se"},
    {"switzerland", "ch"},
    {"syria", "sy"},
    {"taiwan", "tw"},
    {"tajikistan", "tj"},
    {"tanzania", "tz"},
    {"thailand", "th"},
    {"timor-leste", "tl"},
    {"togo", "tg"},
    {"tokelau", "tk"},
    {"tonga", "to"},
    {"trinidad and tobago", "tt"},
    {"tunisia", "tn"},
    {"turkey", "tr"},
    {"turkmenistan", "tm"},
    {"turks and caicos islands", "tc"},
    {"tuvalu", "tv"},
    {"u.s. virgin islands", "vi"},
    {"uganda", "ug"},
    {"ukraine", "ua"},
    {"united arab emirates", "ae"},
    {"united kingdom", "gb"},
    {"united states", "us"},
    {"united states minor outlying islands", "um"},
    {"uruguay", "uy"},
    {"uzbekistan", "uz"},
    {"vanuatu", "vu"},
    {"vatican city", "va"},
    {"venezuela", "ve"},
    {"vietnam", "vn"},
    {"wallis and futuna", "wf"},
    {"western sahara", "eh"},
    {"yemen", "ye"},
    {"zambia", "zm"},
    {"zimbabwe", "zw"},
    {"åland", "ax"},
};

// std::string_view compares char, which is signed here; names are ordered as bytes.
constexpr int CompareBytes(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Through unsigned char the first byte of "ô", 0xC3, ranks above "z", 0x7A, which is why
        // "czech republic" stands before "côte d'ivoire". As a signed char it would be negative
        // and rank below the ASCII letters.
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // With a common beginning the shorter name comes first, as "niger" before "nigeria" and
    // "guinea" before "guinea-bissau".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Has to be changed together with the table, so a row lost or added by accident stops the build.
static_assert(std::size(kCountryCodeTable) == 265);
// A row out of place would make the binary search miss names without any sign at run time; here it
// stops the build.
static_assert(std::is_sorted(std::begin(kCountryCodeTable), std::end(kCountryCodeTable),
                             [](const TCountryName& a, const TCountryName& b) {
                                 return CompareBytes(a.name, b.name) < 0;
                             }));

// The code of a lower-case UTF-8 name, or empty.
std::string_view CodeOfName(std::string_view name) {
    // Must order by the same comparison as the check above. In 265 rows it needs about nine
    // comparisons.
    const auto it =
        std::lower_bound(std::begin(kCountryCodeTable), std::end(kCountryCodeTable), name,
                         [](const TCountryName& e, std::string_view n) { return CompareBytes(e.name, n) < 0; });
    // The search gives the first name not below the one asked for, so "german" lands on "germany";
    // the equality test turns such a near miss, and an empty name, into an empty code.
    return it != std::end(kCountryCodeTable) && it->name == name ? it->code : std::string_view();
}

String Lower(const MString& text) {
    String lower(text);
    lower.SetCase(TextCase::Lower);
    return lower;
}

struct TStreetTypeAbbreviation {
    std::u16string_view shortForm;
    std::u16string_view longForm;
    // 0: the whole word; 1: the whole word or its ending; 2: the ending of a longer word.
    int32_t rule;
};

// In order of precedence.
constexpr TStreetTypeAbbreviation kStreetTypeAbbreviationTable[] = {
    {u"st", u"street", 0},       {u"rd", u"road", 0},      {u"av", u"avenue", 0},    {u"str", u"straße", 1},
    {u"r", u"rue", 0},           {u"c", u"calle", 0},      {u"ave", u"avenue", 0},   {u"br", u"bridge", 0},
    {u"cl", u"close", 0},        {u"cr", u"crescent", 0},  {u"dr", u"drive", 0},     {u"e", u"east", 0},
    {u"expy", u"expressway", 0}, {u"fwy", u"freeway", 0},  {u"gdns", u"gardens", 0}, {u"hwy", u"highway", 0},
    {u"la", u"lane", 0},         {u"lt", u"little", 0},    {u"lwr", u"lower", 0},    {u"mw", u"mews", 0},
    {u"n", u"north", 0},         {u"ne", u"northeast", 0}, {u"nw", u"northwest", 0}, {u"pl", u"place", 0},
    {u"s", u"south", 0},         {u"se", u"southeast", 0}, {u"sw", u"southwest", 0}, {u"upr", u"upper", 0},
    {u"wk", u"walk", 0},
};
static_assert(std::size(kStreetTypeAbbreviationTable) == 29);

// Letters, the apostrophes and the colon make words; digits, spaces and other
// punctuation end them.
bool IsStreetWordUnit(uint16_t c) {
    // Common Latin letters, with 0xC0 to 0x17F for accented ones, are settled here without asking
    // for the character category.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x17F)) return true;
    // These must count as part of a word: if the apostrophe ended it, the "s" of "king's" would
    // stand alone and become "south".
    if (c == '\'' || c == ':' || c == 0x2019) return true;
    // Marks belong to words so that a combining accent does not split the letter it sits on from
    // the letters that follow.
    return (TCodePoint::Category(c) & (CharCategory::Letter | CharCategory::Mark)) != 0;
}

// The word with its abbreviation expanded, or the word itself.
void AppendExpandedWord(String& result, std::u16string_view word) {
    // The first row that fits wins and ends the search, so the order of the table decides between
    // rows that could both fit.
    for (const TStreetTypeAbbreviation& entry : kStreetTypeAbbreviationTable) {
        const bool whole = word == entry.shortForm;
        const bool ending = word.size() >= entry.shortForm.size() && word.ends_with(entry.shortForm);
        // Rule 1 turns "hauptstr" into "hauptstraße" and "str" into "straße"; under rule 0 the row
        // "st" leaves "west" alone.
        const bool fits = entry.rule == 0 ? whole : entry.rule == 1 ? ending : ending && !whole;
        if (!fits) continue;
        // Empty when the whole word is the short form, so the long form then stands alone.
        const std::u16string_view stem = word.substr(0, word.size() - entry.shortForm.size());
        result.Append(stem.data(), stem.size());
        result.Append(entry.longForm.data(), entry.longForm.size());
        return;
    }
    result.Append(word.data(), word.size());
}

}  // namespace

// Answers in lower case whatever was given: "DE" becomes "germany", while "Germany" and an unknown
// code such as "ZZ" just come back lowered. An empty text stays empty.
String CountryNameFromCode(const MString& text) {
    String lower = Lower(text);
    if (lower.Length() != 2) return lower;
    const std::string code = lower.ToUtf8();
    // Rows are ordered by name, so a code needs a walk from the start. The first hit wins: "gb"
    // gives "great britain" and not "united kingdom", and "va" gives "holy see".
    for (const TCountryName& entry : kCountryCodeTable)
        if (entry.code == code) return String(entry.name);
    return lower;
}

// Knows names only: "Germany" gives "de", but "DE" itself is no name in the table and gives an
// empty string, as an unknown name does.
String CountryCodeFromName(const MString& name) {
    const std::string key = Lower(name).ToUtf8();
    return String(CodeOfName(key));
}

bool SameCountry(const MString& a, const MString& b) {
    // Settles equal texts before the table is asked, so two spellings of an unknown country that
    // differ only in case still agree, and so do two empty texts.
    if (a.Compare(b, TCompareFlags(TCompareFlags::FoldCase)) == 0) return true;
    const String lowerA = Lower(a), lowerB = Lower(b);
    const std::string utf8A = lowerA.ToUtf8(), utf8B = lowerB.ToUtf8();
    // A text of two units is taken as a code without looking it up; anything longer or shorter has
    // to be a known name. The views refer to utf8A and utf8B or to the table, so these strings
    // must live until the comparison.
    const std::string_view codeA = lowerA.Length() == 2 ? std::string_view(utf8A) : CodeOfName(utf8A);
    const std::string_view codeB = lowerB.Length() == 2 ? std::string_view(utf8B) : CodeOfName(utf8B);
    // Unknown names have an empty code, and without the emptiness tests two different ones would
    // count as one country. "Great Britain" and "United Kingdom" agree because both give "gb".
    return !codeA.empty() && !codeB.empty() && codeA == codeB;
}

// The result is lower case throughout: "12 Main St." becomes "12 main street.", with the digits,
// spaces and full stop passing through unchanged.
String ExpandStreetAbbreviations(const MString& street) {
    const String lower = Lower(street);
    const std::u16string_view text = lower.View();
    String result;
    // The loop header has no step: each pass consumes a single unit or a whole word, and a word
    // has at least one unit, so i moves on every time.
    for (size_t i = 0; i < text.size();) {
        if (!IsStreetWordUnit(text[i])) {
            result.Append(uint16_t(text[i++]));
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsStreetWordUnit(text[end])) ++end;
        AppendExpandedWord(result, text.substr(i, end - i));
        i = end;
    }
    return result;
}

}  // namespace OrvalisCore
