/*
 * Builds a table from PROJ short names to descriptive names the first time it is asked for, and
 * cuts the short name out of a definition. For each listed key the engine's own wording wins, then
 * the first line of PROJ's description. The table is not changed once made, so the lookups share
 * it and can hand out pointers into it.
 */
#include "geometry/ProjectionNames.h"

#include <proj.h>

#include <cstring>
#include <utility>

namespace OrvalisCore {

namespace {

// The short names the engine names, in the order they are entered; a name entered twice
// keeps its first entry.
constexpr const char* kShortNames[] = {
    "merc",      "cea",    "eqc",   "eqearth",   "mill",     "bipc",    "calcofi",  "cc",        "comill", "fouc_s",
    "gall",      "gs48",   "gs50",  "healpix",   "rhealpix", "igh",     "isea",     "krovak",    "lee_os", "mil_os",
    "patterson", "somerc", "wag7",  "tmerc",     "tcc",      "tcea",    "cass",     "sinu",      "moll",   "robin",
    "eck1",      "eck2",   "eck3",  "eck4",      "eck5",     "eck6",    "goode",    "hatano",    "mbtfpp", "mbtfpq",
    "mbtfps",    "putp1",  "putp2", "putp3",     "putp3p",   "putp4p",  "putp5",    "putp5p",    "putp6",  "putp6p",
    "qua_aut",   "boggs",  "collg", "denoy",     "crast",    "poly",    "hammer",   "wag7",      "aitoff", "wintri",
    "rouss",     "times",  "ups",   "ups_south", "vandg",    "vandg2",  "vandg3",   "vandg4",    "kav5",   "kav6",
    "kav7",      "wag1",   "wag2",  "wag4",      "wag5",     "wag6",    "mbt_s",    "mbt_fps",   "weren",  "august",
    "bacon",     "fahey",  "fouc",  "gins",      "larr",     "lask",    "natearth", "natearth2", "nell",   "nell_h",
    "nicol",     "ortel",  "loxim", "bonne",     "ccon",     "stere",   "sterea",   "gnom",      "ortho",  "airy",
    "laea",      "aeqd",   "labrd", "lcca",      "qsc",      "gstmerc", "apian",    "lcc",       "eqdc",   "pconic",
    "aea",       "imw_p",  "leac",  "euler",     "murd1",    "murd2",   "murd3",    "tissot",    "vitk1",  "rpoly",
    "wag3",      "wink1",  "wink2", "utm",
};

// Names the engine gives in its own words; the others are PROJ's.
constexpr std::pair<const char*, const char*> kOwnNames[] = {
    {"calcofi", "California Cooperative Oceanic Fisheries Investigations Lines/Stations"},
    {"gs48", "Mod. Stereographics of 48 U.S."},
    {"kav6", "Wagner I (Kavraisky VI)"},
    {"wag1", "Wagner I (Kavraisky VI)"},
    {"ups_south", "Universal Polar Stereographic (South Polar Aspect)"},
    {"gins", "Ginsburg VIII (TsNIIGAiK)"},
    {"gstmerc", "Gauss-Schreiber Transverse Mercator (Gauss-Laborde Reunion)"},
    {"utm", "Universal Transverse Mercator"},
};

// The first line of PROJ's description of an operation, or null when PROJ lacks it.
const char* ProjDescription(std::string_view id, size_t& length) {
    // PROJ's list ends with an entry whose id is null, and descr points to the pointer to the
    // text, hence the double dereference. length is set only when a text is found.
    for (const PJ_OPERATIONS* op = proj_list_operations(); op && op->id; ++op) {
        if (id != op->id || !op->descr || !*op->descr) continue;
        const char* text = *op->descr;
        // With no line break in the text, strcspn gives its whole length.
        length = std::strcspn(text, "\n");
        return text;
    }
    return nullptr;
}

ProjectionNameTable MakeTable() {
    ProjectionNameTable table;
    for (const char* key : kShortNames) {
        // "wag7" is listed twice; the second time is skipped here, before its name is looked up
        // again.
        if (table.count(key)) continue;
        const char* own = nullptr;
        for (const auto& [shortName, name] : kOwnNames)
            if (std::strcmp(shortName, key) == 0) own = name;
        size_t length = 0;
        // A key that neither source describes gets no entry, so looking it up later gives null.
        if (own)
            table.emplace(key, own);
        else if (const char* description = ProjDescription(key, length))
            table.emplace(key, std::string(description, length));
    }
    return table;
}

}  // namespace

const ProjectionNameTable& ProjectionNames() {
    // Initialised once even when threads race to the first call; if MakeTable throws, the next
    // call tries again.
    static const ProjectionNameTable table = MakeTable();
    return table;
}

const char* ProjectionDescriptiveName(std::string_view shortName) {
    const ProjectionNameTable& table = ProjectionNames();
    // The table's transparent comparison finds a string_view without building a std::string. The
    // pointer returned belongs to the table, so callers must not free it.
    auto it = table.find(shortName);
    return it == table.end() ? nullptr : it->second.c_str();
}

std::string_view ProjectionShortName(std::string_view utf8Definition) {
    constexpr std::string_view kKey = "+proj=";
    size_t start = utf8Definition.find(kKey);
    if (start == std::string_view::npos) return {};
    std::string_view rest = utf8Definition.substr(start + kKey.size());
    // For "+proj=utm +zone=33" the rest is "utm +zone=33", white space is found at 3 and the
    // result is "utm". Without white space find_first_of gives npos, the largest value, so min
    // picks the whole rest. The view points into the caller's characters and must not outlive
    // them.
    return rest.substr(0, std::min(rest.size(), rest.find_first_of(" \t\n\v\f\r")));
}

}  // namespace OrvalisCore
