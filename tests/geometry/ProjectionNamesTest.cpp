/*
 * Checks the table that maps PROJ short names to descriptive names, and the parser that takes the
 * short name out of a definition string. A definition goes through the parser to a key, and the
 * key through the lookup to a name, or to null when the table lacks it. The two steps are tested
 * apart.
 */
#include "geometry/ProjectionNames.h"

#include <gtest/gtest.h>

#include <string>

using namespace OrvalisCore;

TEST(ProjectionNames, Table) {
    // 124 entries, one short name entered twice.
    EXPECT_EQ(ProjectionNames().size(), 123u);
    // Two keys may share one name, as kav6 and wag1 do, so a name does not lead back to a single
    // key.
    const std::pair<const char*, const char*> rows[] = {
        {"merc", "Mercator"},
        {"cea", "Equal Area Cylindrical"},
        {"eqc", "Equidistant Cylindrical (Plate Carree)"},
        {"eqearth", "Equal Earth"},
        {"mill", "Miller Cylindrical"},
        {"tmerc", "Transverse Mercator"},
        {"utm", "Universal Transverse Mercator"},
        {"wag7", "Wagner VII"},
        {"kav6", "Wagner I (Kavraisky VI)"},
        {"wag1", "Wagner I (Kavraisky VI)"},
        {"mbtfpp", "McBride-Thomas Flat-Polar Parabolic"},
        {"mbtfpq", "McBryde-Thomas Flat-Polar Quartic"},
        {"putp3p", "Putnins P3'"},
        {"putp4p", "Putnins P4'"},
        {"crast", "Craster Parabolic (Putnins P4)"},
        {"ups", "Universal Polar Stereographic"},
        {"ups_south", "Universal Polar Stereographic (South Polar Aspect)"},
        {"gstmerc", "Gauss-Schreiber Transverse Mercator (Gauss-Laborde Reunion)"},
        {"calcofi", "California Cooperative Oceanic Fisheries Investigations Lines/Stations"},
        {"gins", "Ginsburg VIII (TsNIIGAiK)"},
        {"hammer", "Hammer & Eckert-Greifendorff"},
        {"gs48", "Mod. Stereographics of 48 U.S."},
        {"lcc", "Lambert Conformal Conic"},
        {"robin", "Robinson"},
    };
    for (const auto& [key, name] : rows) {
        const char* found = ProjectionDescriptiveName(key);
        ASSERT_NE(found, nullptr) << key;
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(found, name) << key;
    }
    // The key must match exactly: a capital letter or a trailing blank already misses.
    for (const char* missing : {"Merc", "", "merc ", "latlong", "webmerc"})
        EXPECT_EQ(ProjectionDescriptiveName(missing), nullptr) << missing;
    for (const auto& [key, name] : ProjectionNames()) {
        EXPECT_FALSE(name.empty()) << key;
        EXPECT_EQ(name.find('\n'), std::string::npos) << key;
    }
}

TEST(ProjectionNames, ShortNames) {
    // The first "+proj=" wins wherever it stands, and its value runs to the next blank or tab, not
    // to the next plus sign: hence "robin+lon_0=0". Without the leading plus there is no match.
    const std::pair<const char*, const char*> cases[] = {
        {"+proj=utm +zone=33 +ellps=WGS84", "utm"},
        {"+ellps=WGS84 +proj=merc", "merc"},
        {"+proj=eqc\t+lat_ts=0", "eqc"},
        {"+proj=robin+lon_0=0 +proj=merc", "robin+lon_0=0"},
        {"proj=merc", ""},
        {"+proj=", ""},
        {"", ""},
    };
    for (const auto& [definition, shortName] : cases) EXPECT_EQ(ProjectionShortName(definition), shortName);
}
