/*
 * Holds the fixed vocabulary of feature types and turns names into numeric codes, codes back into
 * names, and codes into broad groups. The name lists are merged and sorted at compile time into
 * two tables, one ordered by code and one by name, so that both lookups are binary searches with
 * no setup at run time. Road types have small codes that are their positions in a list, while
 * other kinds pack three lower-case letters into one number. The group tests at the end work on
 * the code alone, by range or by a search in a short sorted list. The tables are constant, so no
 * call depends on an earlier one.
 */
#include "mapdata/FeatureType.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/String.h"

namespace OrvalisCore {

namespace {

// The position of a name is its code, from 0 for "motorway" to 32 for "unknown non-route", so
// inserting or reordering entries renumbers the types behind them. The numeric tests and the class
// table further down rely on these positions, as do the numbers in kAliases.
constexpr std::string_view kRoadTypeNames[] = {"motorway",
                                               "motorway link",
                                               "trunk road",
                                               "trunk road link",
                                               "primary road",
                                               "primary road link",
                                               "secondary road",
                                               "secondary road link",
                                               "tertiary road",
                                               "unclassified road",
                                               "residential road",
                                               "track",
                                               "service road",
                                               "pedestrian road",
                                               "vehicular ferry",
                                               "passenger ferry",
                                               "living street",
                                               "cycleway",
                                               "path",
                                               "footway",
                                               "bridleway",
                                               "steps",
                                               "road",
                                               "unpaved road",
                                               "railway",
                                               "light railway",
                                               "subway",
                                               "aerial way",
                                               "ski downhill",
                                               "ski nordic",
                                               "waterway",
                                               "unknown route",
                                               "unknown non-route"};

// The three-letter codes with their English names, spelling kept as the engine has
// always written them.
constexpr std::pair<std::string_view, std::string_view> kLetterNames[] = {
    {"aaa", "admin area 1"},
    {"aab", "admin area 2"},
    {"aac", "admin area 3"},
    {"aad", "admin area 4"},
    {"aae", "admin area 5"},
    {"aaf", "admin area 6"},
    {"aag", "admin area 7"},
    {"aah", "admin area 8"},
    {"aai", "admin area 9"},
    {"aaj", "admin area 10"},
    {"add", "address"},
    {"aer", "aerodrome"},
    {"air", "airport"},
    {"agt", "airport gate"},
    {"ahp", "airport holding position"},
    {"all", "allotments"},
    {"alp", "alpine hut"},
    {"amb", "ambulance station"},
    {"apr", "airport apron"},
    {"apy", "aerial way pylon"},
    {"art", "artwork"},
    {"ast", "aerial way station"},
    {"ate", "air terminal"},
    {"atm", "cash dispenser"},
    {"att", "attraction"},
    {"bar", "bar"},
    {"bas", "basin"},
    {"bay", "bay"},
    {"bea", "beach"},
    {"bec", "beacon"},
    {"bed", "bed and breakfast"},
    {"ben", "bench"},
    {"bnk", "bank"},
    {"boa", "boatyard"},
    {"bou", "boundary"},
    {"bor", "borough"},
    {"bpk", "bicycle parking"},
    {"bre", "bicycle rental"},
    {"brc", "bare rock"},
    {"brk", "barracks"},
    {"bro", "brownfield"},
    {"bsp", "bus stop"},
    {"bst", "bus station"},
    {"buf", "buffer stop"},
    {"bui", "building"},
    {"bun", "bunker"},
    {"cab", "cabin"},
    {"caf", "cafe"},
    {"cam", "camp site"},
    {"can", "canal"},
    {"cav", "cave entrance"},
    {"ccr", "cable car"},
    {"cdc", "cable distribution cabinet"},
    {"cem", "cemetery"},
    {"cha", "chairlift"},
    {"che", "checkpoint"},
    {"chl", "chalet"},
    {"cib", "civil boundary"},
    {"cin", "cinema"},
    {"cit", "city"},
    {"clf", "cliff"},
    {"cli", "clinic"},
    {"cmr", "commercial area"},
    {"coa", "coastline"},
    {"col", "college"},
    {"com", "common"},
    {"cns", "construction site"},
    {"cnv", "conservation area"},
    {"con", "continent"},
    {"cou", "county"},
    {"cpk", "car park"},
    {"cre", "car rental"},
    {"cro", "crossing"},
    {"cry", "country"},
    {"csh", "car sharing"},
    {"cut", "cut line"},
    {"cwa", "car wash"},
    {"cvn", "caravan site"},
    {"cyr", "cycling route"},
    {"dam", "dam"},
    {"dan", "danger area"},
    {"den", "dentist"},
    {"dis", "disused"},
    {"dit", "ditch"},
    {"doc", "dock"},
    {"dog", "dog park"},
    {"dra", "drain"},
    {"drg", "drag lift"},
    {"drs", "doctors"},
    {"dst", "district"},
    {"evc", "electric vehicle charging"},
    {"far", "farm"},
    {"fay", "farmyard"},
    {"fel", "fell"},
    {"fet", "ferry terminal"},
    {"ffd", "fast food"},
    {"fie", "fire extnguisher"},
    {"fif", "fire flapper"},
    {"fih", "fire hose"},
    {"fis", "fire station"},
    {"fit", "fitness station"},
    {"fiy", "fire hydrant"},
    {"for", "forestry"},
    {"fsh", "fishing"},
    {"fue", "fuel station"},
    {"fun", "funicular"},
    {"gar", "garages"},
    {"gat", "gate"},
    {"gdn", "garden"},
    {"gen", "generator"},
    {"gho", "greenhouse"},
    {"gla", "glacier"},
    {"gol", "golf course"},
    {"gon", "gondola"},
    {"goo", "goods aerial way"},
    {"gra", "grass"},
    {"gre", "greenfield"},
    {"grb", "grit bin"},
    {"gry", "graveyard"},
    {"gue", "guest house"},
    {"hal", "halt"},
    {"ham", "hamlet"},
    {"han", "hangar"},
    {"hea", "heath"},
    {"hel", "helipad"},
    {"hlt", "railway halt"},
    {"hor", "horse riding"},
    {"hrr", "horse riding route"},
    {"hos", "hospital"},
    {"hot", "hotel"},
    {"hst", "hostel"},
    {"ice", "ice rink"},
    {"ind", "industrial area"},
    {"inf", "information"},
    {"isl", "island"},
    {"iso", "isolated dwelling"},
    {"jct", "junction"},
    {"kin", "kindergarten"},
    {"lan", "landfill"},
    {"lnd", "land"},
    {"lev", "level crossing"},
    {"lib", "library"},
    {"loc", "locality"},
    {"lok", "lock gate"},
    {"mab", "maritime boundary"},
    {"mal", "mall"},
    {"mar", "marsh"},
    {"mea", "meadow"},
    {"mil", "military"},
    {"mna", "marina"},
    {"mot", "motel"},
    {"mpl", "minor power line"},
    {"mrg", "miniature golf"},
    {"mry", "miniature railway"},
    {"mud", "mud"},
    {"mun", "municipality"},
    {"mus", "museum"},
    {"nat", "nature reserver"},
    {"nap", "national park"},
    {"nav", "naval base"},
    {"nei", "neighborhood"},
    {"nur", "nursing home"},
    {"orc", "orchard"},
    {"pap", "precision approach path indicator"},
    {"par", "park"},
    {"pbu", "public building"},
    {"pbx", "postbox"},
    {"pco", "postcode"},
    {"pct", "picnic table"},
    {"pea", "peak"},
    {"pha", "pharmacy"},
    {"pho", "telephone"},
    {"pic", "picnic site"},
    {"pie", "pier"},
    {"pip", "pipeline"},
    {"pke", "parking entrance"},
    {"pkg", "parking"},
    {"pks", "parking space"},
    {"pla", "plant nursery"},
    {"plf", "platform"},
    {"plw", "place of worship"},
    {"ply", "playground"},
    {"pof", "post office"},
    {"pol", "police station"},
    {"pra", "protected area"},
    {"pss", "power substation"},
    {"pub", "pub"},
    {"pwl", "power line"},
    {"pws", "power station"},
    {"qar", "quarry"},
    {"qrt", "quarter"},
    {"ran", "range"},
    {"rap", "rapids"},
    {"rcy", "recycling"},
    {"rec", "recreation ground"},
    {"ree", "reef"},
    {"reg", "region"},
    {"ret", "retail area"},
    {"rij", "ridge"},
    {"riv", "river"},
    {"roc", "rock"},
    {"rou", "roundhouse"},
    {"rsd", "residential area"},
    {"rst", "restaurant"},
    {"rsv", "reservoir"},
    {"run", "runway"},
    {"rut", "route"},
    {"rvb", "riverbank"},
    {"sal", "salt pond"},
    {"san", "sand"},
    {"sau", "sauna"},
    {"sch", "school"},
    {"scr", "scree"},
    {"scb", "scrub"},
    {"sea", "sea"},
    {"sho", "shop"},
    {"skr", "ski route"},
    {"ses", "state emergency service station"},
    {"sli", "slipway"},
    {"spo", "sports center"},
    {"spp", "sports pitch"},
    {"spr", "spring"},
    {"spt", "sports track"},
    {"sta", "state"},
    {"stm", "stadium"},
    {"stn", "railway station"},
    {"sto", "stone"},
    {"stp", "stop position"},
    {"str", "stream"},
    {"sub", "suburb"},
    {"sup", "supermarket"},
    {"sur", "survey point"},
    {"swe", "subway entrance"},
    {"swi", "swimming pool"},
    {"tan", "tank"},
    {"tax", "taxi"},
    {"the", "theatre"},
    {"thp", "theme park"},
    {"toi", "toilet"},
    {"tow", "town"},
    {"tci", "turning circle"},
    {"tpt", "turning point"},
    {"tra", "tramway"},
    {"tre", "tree"},
    {"trf", "traffic signals"},
    {"trp", "trackpoint"},
    {"trr", "row of trees"},
    {"trs", "tram stop"},
    {"tur", "turntable"},
    {"twr", "tower"},
    {"twy", "taxiway"},
    {"uni", "university"},
    {"vas", "visual approach slope indicator"},
    {"vig", "village green"},
    {"vil", "village"},
    {"vin", "vineyard"},
    {"viw", "viewpoint"},
    {"vol", "volcano"},
    {"waf", "waterfall"},
    {"wap", "water park"},
    {"wat", "water"},
    {"wer", "weir"},
    {"wet", "wetland"},
    {"wis", "windsock"},
    {"wlk", "walking route"},
    {"woo", "wood"},
    {"wor", "works"},
    {"wpt", "waypoint"},
    {"wtt", "water tower"},
    {"wtw", "water well"},
    {"zoo", "zoo"},
};
// These counts have to be changed together with the lists; they stop the build when an entry is
// added or lost by accident.
static_assert(std::size(kRoadTypeNames) == 33 && std::size(kLetterNames) == 271);

// One row of both lookup tables. The name is a view of a string literal, so rows own nothing and
// can be copied and sorted freely.
struct TCodeName {
    FeatureType code;
    std::string_view name;
};

// 33 road-type names and 271 letter names make 304 rows.
constexpr size_t kNameCount = std::size(kRoadTypeNames) + std::size(kLetterNames);

// Code to name, sorted by code.
constexpr std::array<TCodeName, kNameCount> kNamesByCode = [] {
    // Filled, sorted and returned in a constant expression, so the finished table is part of the
    // program's constant data and can be read even while other static objects are being
    // initialized.
    std::array<TCodeName, kNameCount> table{};
    size_t n = 0;
    // The loop index becomes the code, which is what ties a road type's number to its place in
    // kRoadTypeNames.
    for (size_t i = 0; i < std::size(kRoadTypeNames); ++i) table[n++] = {FeatureType(i), kRoadTypeNames[i]};
    for (auto& [letters, name] : kLetterNames)
        table[n++] = {FeatureTypeFromLetters(letters[0], letters[1], letters[2]), name};
    // The letter list is only roughly alphabetical, so the sort is needed for the binary search in
    // FeatureTypeName. For example "air" is listed before "agt", but its code is 1330 (1, 9, 18 in
    // five bits each) against 1268 (1, 7, 20).
    std::sort(table.begin(), table.end(), [](const TCodeName& a, const TCodeName& b) { return a.code < b.code; });
    return table;
}();

// Further names understood by FeatureTypeFromName.
constexpr TCodeName kAliases[] = {{24, "other0"},     {25, "other1"},        {26, "other2"},      {27, "other3"},
                                  {28, "other4"},     {29, "other5"},        {30, "other6"},      {31, "other7"},
                                  {13, "pedestrian"}, {12, "service"},       {10, "residential"}, {9, "unclassified"},
                                  {6, "secondary"},   {7, "secondary link"}, {4, "primary"},      {5, "primary link"},
                                  {2, "trunk"},       {3, "trunk link"}};

// Name to code, sorted by name as bytes.
constexpr size_t kLookupCount = kNameCount + std::size(kAliases);
// Starts from the 304 names of kNamesByCode and adds the 18 aliases, 322 rows in all. Aliases go
// into this table only, so "trunk" is understood as code 2 while FeatureTypeName still writes
// "trunk road" for it.
constexpr std::array<TCodeName, kLookupCount> kCodesByName = [] {
    std::array<TCodeName, kLookupCount> table{};
    size_t n = 0;
    for (auto& entry : kNamesByCode) table[n++] = entry;
    for (auto& entry : kAliases) table[n++] = entry;
    // The string_view order is plain byte order, in which a space comes before any letter:
    // "trunk", "trunk link", "trunk road", "trunk road link". CompareWithAscii must keep the same
    // order, or the search in FeatureTypeFromName would miss entries.
    std::sort(table.begin(), table.end(), [](const TCodeName& a, const TCodeName& b) { return a.name < b.name; });
    return table;
}();

// Both tables are already sorted when this runs, so the strict comparison of neighbours can fail
// only on two equal keys.
constexpr bool StrictlyAscending() {
    // A repeated code would leave it open which of its names FeatureTypeName returns.
    for (size_t i = 1; i < kNamesByCode.size(); ++i)
        if (!(kNamesByCode[i - 1].code < kNamesByCode[i].code)) return false;
    // A repeated name would make the code found for it depend on how the sort placed equal rows.
    // The check spans names and aliases together, so an alias may not repeat an English name, such
    // as a second "road".
    for (size_t i = 1; i < kCodesByName.size(); ++i)
        if (!(kCodesByName[i - 1].name < kCodesByName[i].name)) return false;
    return true;
}
static_assert(StrictlyAscending(), "feature-type codes and names must be unique");

// Compares UTF-16 text with ASCII text by code unit, as their UTF-8 forms compare.
int CompareWithAscii(std::u16string_view text, std::string_view ascii) {
    // Only the common length is compared unit by unit; the lengths decide afterwards.
    size_t n = std::min(text.size(), ascii.size());
    for (size_t i = 0; i < n; ++i) {
        // Both sides are widened to unsigned values before comparing. A unit outside ASCII is thus
        // larger than any character of the table names, and such text never compares equal to a
        // name.
        uint32_t a = text[i], b = uint8_t(ascii[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    // With equal beginnings the shorter text sorts first, so "trunk" against "trunk link" gives
    // -1, as in the byte order of the table.
    return text.size() < ascii.size() ? -1 : text.size() > ascii.size() ? 1 : 0;
}

// Must stay in ascending code order, because Contains does a binary search. The first letter sits
// in the highest bits, so alphabetical order of the letters is code order. Membership is a choice
// of kinds, not a rule: "pha" (pharmacy) is in, "atm" (cash dispenser) is not.
constexpr FeatureType kPointsOfInterest[] = {
    FeatureTypeFromLetters('a', 'l', 'p'), FeatureTypeFromLetters('a', 'r', 't'), FeatureTypeFromLetters('a', 's', 't'),
    FeatureTypeFromLetters('a', 't', 't'), FeatureTypeFromLetters('b', 'a', 'r'), FeatureTypeFromLetters('b', 'e', 'a'),
    FeatureTypeFromLetters('b', 'e', 'd'), FeatureTypeFromLetters('b', 'n', 'k'), FeatureTypeFromLetters('b', 'o', 'a'),
    FeatureTypeFromLetters('b', 'r', 'e'), FeatureTypeFromLetters('b', 'r', 'k'), FeatureTypeFromLetters('c', 'a', 'b'),
    FeatureTypeFromLetters('c', 'a', 'f'), FeatureTypeFromLetters('c', 'a', 'm'), FeatureTypeFromLetters('c', 'e', 'm'),
    FeatureTypeFromLetters('c', 'h', 'l'), FeatureTypeFromLetters('c', 'i', 'n'), FeatureTypeFromLetters('c', 'l', 'i'),
    FeatureTypeFromLetters('c', 'o', 'l'), FeatureTypeFromLetters('c', 'o', 'm'), FeatureTypeFromLetters('c', 'r', 'e'),
    FeatureTypeFromLetters('c', 'v', 'n'), FeatureTypeFromLetters('c', 'w', 'a'), FeatureTypeFromLetters('d', 'e', 'n'),
    FeatureTypeFromLetters('d', 'o', 'g'), FeatureTypeFromLetters('d', 'r', 's'), FeatureTypeFromLetters('e', 'v', 'c'),
    FeatureTypeFromLetters('f', 'f', 'd'), FeatureTypeFromLetters('f', 'i', 's'), FeatureTypeFromLetters('f', 'u', 'e'),
    FeatureTypeFromLetters('g', 'd', 'n'), FeatureTypeFromLetters('g', 'o', 'l'), FeatureTypeFromLetters('g', 'u', 'e'),
    FeatureTypeFromLetters('h', 'e', 'a'), FeatureTypeFromLetters('h', 'l', 't'), FeatureTypeFromLetters('h', 'o', 'r'),
    FeatureTypeFromLetters('h', 'o', 's'), FeatureTypeFromLetters('h', 'o', 't'), FeatureTypeFromLetters('h', 's', 't'),
    FeatureTypeFromLetters('k', 'i', 'n'), FeatureTypeFromLetters('l', 'i', 'b'), FeatureTypeFromLetters('m', 'a', 'l'),
    FeatureTypeFromLetters('m', 'n', 'a'), FeatureTypeFromLetters('m', 'o', 't'), FeatureTypeFromLetters('m', 'r', 'g'),
    FeatureTypeFromLetters('m', 'r', 'y'), FeatureTypeFromLetters('m', 'u', 's'), FeatureTypeFromLetters('n', 'u', 'r'),
    FeatureTypeFromLetters('p', 'a', 'r'), FeatureTypeFromLetters('p', 'h', 'a'), FeatureTypeFromLetters('p', 'i', 'c'),
    FeatureTypeFromLetters('p', 'l', 'a'), FeatureTypeFromLetters('p', 'l', 'w'), FeatureTypeFromLetters('p', 'l', 'y'),
    FeatureTypeFromLetters('p', 'o', 'f'), FeatureTypeFromLetters('p', 'o', 'l'), FeatureTypeFromLetters('p', 'u', 'b'),
    FeatureTypeFromLetters('r', 'e', 'c'), FeatureTypeFromLetters('r', 's', 't'), FeatureTypeFromLetters('s', 'a', 'u'),
    FeatureTypeFromLetters('s', 'c', 'h'), FeatureTypeFromLetters('s', 'h', 'o'), FeatureTypeFromLetters('s', 'p', 'o'),
    FeatureTypeFromLetters('s', 'p', 'p'), FeatureTypeFromLetters('s', 'p', 't'), FeatureTypeFromLetters('s', 't', 'm'),
    FeatureTypeFromLetters('s', 'u', 'p'), FeatureTypeFromLetters('s', 'w', 'i'), FeatureTypeFromLetters('t', 'h', 'e'),
    FeatureTypeFromLetters('t', 'h', 'p'), FeatureTypeFromLetters('t', 'w', 'r'), FeatureTypeFromLetters('u', 'n', 'i'),
    FeatureTypeFromLetters('w', 'a', 'p'), FeatureTypeFromLetters('z', 'o', 'o'),
};
// Guards the number of entries only; the ascending order has to be kept by whoever edits the list.
static_assert(std::size(kPointsOfInterest) == 74);

// Settlements and their parts, in ascending code order for the binary search like the list above.
// Larger areas such as "cou" (county) and small ones such as "iso" (isolated dwelling) are not
// counted as places.
constexpr FeatureType kPlaces[] = {
    FeatureTypeFromLetters('b', 'o', 'r'), FeatureTypeFromLetters('c', 'i', 't'), FeatureTypeFromLetters('h', 'a', 'm'),
    FeatureTypeFromLetters('m', 'u', 'n'), FeatureTypeFromLetters('n', 'e', 'i'), FeatureTypeFromLetters('s', 'u', 'b'),
    FeatureTypeFromLetters('t', 'o', 'w'), FeatureTypeFromLetters('v', 'i', 'l'),
};

// The array length is deduced from the argument, so a list can grow without a change here. The
// list must be sorted ascending, otherwise a present code may be reported as absent.
template <size_t N>
bool Contains(const FeatureType (&sorted)[N], FeatureType code) {
    return std::binary_search(std::begin(sorted), std::end(sorted), code);
}

}  // namespace

// Tries the text as three letters first and then as an English name or alias. Matching is exact:
// the table names are lower case, so "Bar" is not found, and neither are names with extra spaces.
// Empty or unknown text gives NoFeatureType.
FeatureType FeatureTypeFromName(const MString& name) {
    std::u16string_view text = name.View();
    // Any three letters from a to z are accepted as a code, whether or not kLetterNames lists
    // them, so the name table is not consulted for such text. Three-letter English names such as
    // "bar", "dam" and "zoo" still work because each equals its own letters; a new one with
    // different letters would not be reached.
    if (text.size() == 3 && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; })) {
        // The narrowing to char loses nothing, since the test above has limited each unit to a to
        // z.
        FeatureType code = FeatureTypeFromLetters(char(text[0]), char(text[1]), char(text[2]));
        // Route kinds that have a road type of their own.
        switch (code) {
            case FeatureTypeFromLetters('b', 'r', 'i'):
                return RoadTypes::Bridleway;
            case FeatureTypeFromLetters('c', 'y', 'c'):
                return RoadTypes::Cycleway;
            case FeatureTypeFromLetters('f', 'o', 'o'):
                return RoadTypes::Footway;
            case FeatureTypeFromLetters('l', 'i', 'r'):
            case FeatureTypeFromLetters('m', 'o', 'n'):
            case FeatureTypeFromLetters('n', 'a', 'r'):
            // Unlike the other letters in this switch, "tra" also has an entry in kLetterNames.
            // The letters therefore give the light railway road type, while the full name
            // "tramway" goes through the table and gives the letter code itself.
            case FeatureTypeFromLetters('t', 'r', 'a'):
                return RoadTypes::LightRailway;
            case FeatureTypeFromLetters('p', 'r', 'y'):
            case FeatureTypeFromLetters('r', 'l', 'y'):
                return RoadTypes::Railway;
            case FeatureTypeFromLetters('s', 't', 'e'):
                return RoadTypes::Steps;
            case FeatureTypeFromLetters('s', 'w', 'y'):
                return RoadTypes::Subway;
            default:
                return code;
        }
    }
    // Finds the first name that is not below the text. The arguments of CompareWithAscii are
    // swapped relative to the usual entry-before-key test, hence the comparison with "> 0".
    auto it = std::lower_bound(
        kCodesByName.begin(), kCodesByName.end(), text,
        [](const TCodeName& entry, std::u16string_view key) { return CompareWithAscii(key, entry.name) > 0; });
    // The search yields a position, not a match. For "trunkx" it stops at "turning circle", and
    // text beyond the last name stops at the end, so both conditions are needed before the code is
    // used.
    if (it != kCodesByName.end() && CompareWithAscii(text, it->name) == 0) return it->code;
    return NoFeatureType;
}

// Returns the English name when the code has one, else its three letters, else the number in
// decimal, so the result is never empty. For a code in the table, FeatureTypeFromName turns the
// name back into the same code.
std::string FeatureTypeName(FeatureType code) {
    auto it = std::lower_bound(kNamesByCode.begin(), kNamesByCode.end(), code,
                               [](const TCodeName& entry, FeatureType key) { return entry.code < key; });
    if (it != kNamesByCode.end() && it->code == code) return std::string(it->name);
    // Undoes the packing of five bits per letter, where a is 1, so adding 96 gives the ASCII
    // letter. Code 2633 splits into 2, 18 and 9 and becomes "bri". Reading such letters back need
    // not return the same code: FeatureTypeFromName turns "bri" into the bridleway road type.
    if (IsThreeLetterFeatureType(code))
        return {char((code >> 10) + 96), char(((code >> 5) & 31) + 96), char((code & 31) + 96)};
    // The decimal form is for display; FeatureTypeFromName finds no type for a text of digits.
    return fmt::format("{}", code);
}

// Codes 0 to 13 run from motorway to pedestrian road and include tracks; 16, 22 and 23 are living
// street, road and unpaved road. The gaps leave out the ferries (14, 15) and the path kinds (17 to
// 21).
bool FeatureTypeIsRoad(FeatureType code) { return code <= 13 || code == 16 || code == 22 || code == 23; }

// The links of motorway, trunk, primary and secondary roads, each one above its main road.
// Tertiary roads (8) have no link type, so the pattern of odd numbers ends at 7.
bool FeatureTypeIsLinkRoad(FeatureType code) { return code == 1 || code == 3 || code == 5 || code == 7; }

// Cycleway, path, footway, bridleway and steps, plus the two ski kinds at 28 and 29. No code
// passes both this test and FeatureTypeIsRoad.
bool FeatureTypeIsPath(FeatureType code) { return (code >= 17 && code <= 21) || code == 28 || code == 29; }

// Place kinds are letter codes, so a road type always gives false.
bool FeatureTypeIsPlace(FeatureType code) { return Contains(kPlaces, code); }

// Tests the kind alone; a name or sub-type of the object plays no part.
bool FeatureTypeIsPointOfInterest(FeatureType code) { return Contains(kPointsOfInterest, code); }

// The class is itself a road-type code that stands for its group, not always the lowest one: a
// trunk road (2) gives 4, primary road, and steps (21) give 18, path. Each class maps to itself,
// so applying the function twice changes nothing. Cycleways (17) and bridleways (20) keep classes
// of their own, although FeatureTypeIsPath counts them with the paths.
FeatureType FeatureTypeRoadClass(FeatureType roadType) {
    // Motorways; trunk and primary roads; secondary and tertiary roads; minor roads;
    // pedestrian roads and living streets; paths, footways, steps and ski runs; every
    // other kind on its own.
    static constexpr uint8_t kClasses[32] = {0,  0,  4,  4,  4,  4,  6, 6, 6,  9,  9,  9,  9,  13, 14, 15,
                                             13, 17, 18, 18, 20, 18, 9, 9, 24, 25, 26, 27, 18, 18, 30, 31};
    // The bound keeps the index inside the 32 entries; letter codes and the unknown non-route (32)
    // get the unknown route type instead.
    return roadType < 32 ? kClasses[roadType] : UnknownRouteType;
}

}  // namespace OrvalisCore
