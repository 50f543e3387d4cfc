/*
 * Pins down how feature type codes, names and predicates relate, using literal numbers so that a
 * changed code or spelling fails a test. Codes 0 to 32 index a fixed list of names, larger ones
 * pack three letters at five bits each, and 32767 means no type. The list from AllNames feeds both
 * the round-trip test and the concurrent lookups. The predicates are checked by sweeping the whole
 * 15-bit code range, so a code wrongly accepted shows up just like a missing one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/String.h"
#include "mapdata/FeatureType.h"

using namespace OrvalisCore;

namespace {

FeatureType FromName(const char* utf8) { return FeatureTypeFromName(String(utf8)); }

// Every name of the table with its code, in the order the engine lists them.
const std::vector<std::pair<FeatureType, const char*>>& AllNames() {
    // Built once on first use. The language makes other threads wait while one runs the
    // initialiser, so the threads of ConcurrentFirstLookups may all call this together.
    static const std::vector<std::pair<FeatureType, const char*>> names = [] {
        std::vector<std::pair<FeatureType, const char*>> v;
        const char* roads[] = {"motorway",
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
        // The array index is the code, so "living street" at index 16 gets code 16. Inserting a
        // name shifts all later codes, and the bound 33 must stay equal to the array length.
        for (int i = 0; i < 33; ++i) v.emplace_back(FeatureType(i), roads[i]);
        return v;
    }();
    return names;
}

}  // namespace

TEST(FeatureType, LettersAndValidity) {
    // Letters count from a = 1 and the first one sits highest: c, i, t are 3, 9, 20, which gives 3
    // * 1024 + 9 * 32 + 20 = 3380.
    EXPECT_EQ(FeatureTypeFromLetters('c', 'i', 't'), 3380);
    EXPECT_EQ(FeatureTypeFromLetters('a', 'a', 'a'), 1057);
    EXPECT_EQ(FeatureTypeFromLetters('z', 'z', 'z'), 27482);
    EXPECT_TRUE(IsThreeLetterFeatureType(1057));
    EXPECT_TRUE(IsThreeLetterFeatureType(27482));
    // Each five-bit group must lie within 1 to 26. 1056 splits into 1, 1, 0, and 0 is no letter.
    EXPECT_FALSE(IsThreeLetterFeatureType(1056));
    EXPECT_FALSE(IsThreeLetterFeatureType(FeatureTypeFromLetters('a', 'a', 'a') + 26));  // group 27
    EXPECT_FALSE(IsThreeLetterFeatureType(NoFeatureType));
}

TEST(FeatureType, FromName) {
    // Case and trailing spaces count. Three lower-case letters go one of two ways: some are
    // aliases of route codes, as bri for 20 or lir, mon and nar for 25, and others are simply
    // packed, so even qqq gives 17 * 1024 + 17 * 32 + 17 = 17969.
    struct Case {
        const char16_t* name;
        FeatureType code;
    } cases[] = {
        {u"cit", 3380},
        {u"tra", 25},
        {u"Cit", 32767},
        {u"city", 3380},
        {u"cash dispenser", 1677},
        {u"other7", 31},
        {u"", 32767},
        {u"qqq", 17969},
        {u"bri", 20},
        {u"cyc", 17},
        {u"foo", 19},
        {u"lir", 25},
        {u"mon", 25},
        {u"nar", 25},
        {u"pry", 24},
        {u"rly", 24},
        {u"ste", 21},
        {u"swy", 26},
        {u"trunk", 2},
        {u"trunk road", 2},
        {u"motorway", 0},
        {u"tertiary road", 8},
        {u"tertiary", 32767},
        {u"secondary link", 7},
        {u"unknown non-route", 32},
        {u"CITY", 32767},
        {u"city ", 32767},
        {u"ci\u00e9", 32767},
        {u"fire extnguisher", FeatureTypeFromLetters('f', 'i', 'e')},
        {u"zoo", FeatureTypeFromLetters('z', 'o', 'o')},
    };
    for (const Case& c : cases) EXPECT_EQ(FeatureTypeFromName(Text(c.name)), c.code) << String(c.name).ToUtf8();
}

TEST(FeatureType, Name) {
    EXPECT_EQ(FeatureTypeName(3380), "city");
    // This code does not round-trip: its name is its own letters, but looking up pry gives the
    // railway code 24.
    EXPECT_EQ(FeatureTypeName(16985), "pry");
    // A number that is neither in the list nor made of three letters is named by its decimal
    // digits.
    EXPECT_EQ(FeatureTypeName(1056), "1056");
    EXPECT_EQ(FeatureTypeName(40000), "40000");
    EXPECT_EQ(FeatureTypeName(25), "light railway");
    EXPECT_EQ(FeatureTypeName(32), "unknown non-route");
    EXPECT_EQ(FeatureTypeName(33), "33");
    EXPECT_EQ(FeatureTypeName(NoFeatureType), "32767");
    EXPECT_EQ(FeatureTypeName(FeatureTypeFromLetters('n', 'a', 't')), "nature reserver");
}

// Every code that has a name round-trips through its name; every three-letter code
// through its letters or its name.
TEST(FeatureType, RoundTripOfEveryName) {
    for (auto& [code, name] : AllNames()) {
        EXPECT_EQ(FeatureTypeName(code), name);
        EXPECT_EQ(FromName(name), code) << name;
    }
    int named = 0;
    for (uint32_t code = 1057; code <= 27482; ++code) {
        if (!IsThreeLetterFeatureType(code)) continue;
        std::string name = FeatureTypeName(FeatureType(code));
        // Undoes the packing: adding 96 turns group 1 into 'a', so 3380 becomes 3, 9, 20 and then
        // "cit".
        std::string letters = {char((code >> 10) + 96), char(((code >> 5) & 31) + 96), char((code & 31) + 96)};
        // A code without a name reports its letters, so a difference reveals a real name. The
        // seven words listed are names equal to their own letters, which that comparison alone
        // would miss.
        if (name != letters || letters == "bar" || letters == "bay" || letters == "dam" || letters == "mud" ||
            letters == "pub" || letters == "sea" || letters == "zoo") {
            ++named;
            EXPECT_EQ(FromName(name.c_str()), code) << name;
        }
    }
    // Without this count, a name lost from the table would fall back to its letters and silently
    // drop out of the loop.
    EXPECT_EQ(named, 271);
}

TEST(FeatureType, Predicates) {
    // Collects the accepted codes in ascending order, so the expected lists must be ascending too.
    auto set = [](bool (*predicate)(FeatureType)) {
        std::vector<int> codes;
        for (int code = 0; code < 32768; ++code)
            if (predicate(FeatureType(code))) codes.push_back(code);
        return codes;
    };
    EXPECT_EQ(set(FeatureTypeIsRoad), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 22, 23}));
    EXPECT_EQ(set(FeatureTypeIsLinkRoad), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(set(FeatureTypeIsPath), (std::vector<int>{17, 18, 19, 20, 21, 28, 29}));
    std::vector<int> places;
    // Alphabetical order is also numeric order, because the first letter occupies the highest
    // bits. Keep it when adding a place.
    for (const char* p : {"bor", "cit", "ham", "mun", "nei", "sub", "tow", "vil"}) places.push_back(FromName(p));
    EXPECT_EQ(set(FeatureTypeIsPlace), places);
    std::vector<int> poi = set(FeatureTypeIsPointOfInterest);
    EXPECT_EQ(poi.size(), 74u);
    EXPECT_EQ(FeatureTypeName(FeatureType(poi.front())), "alpine hut");
    EXPECT_EQ(FeatureTypeName(FeatureType(poi.back())), "zoo");
    EXPECT_TRUE(FeatureTypeIsPointOfInterest(FromName("hlt")));
    EXPECT_FALSE(FeatureTypeIsPointOfInterest(FromName("cit")));
}

TEST(FeatureType, RoadClass) {
    // Indexed by code, each value being the code that represents the class. Motorway link (1)
    // falls under 0, codes 2 to 5 under primary road (4), and living street (16) joins pedestrian
    // road (13).
    const int expected[32] = {0,  0,  4,  4,  4,  4,  6, 6, 6,  9,  9,  9,  9,  13, 14, 15,
                              13, 17, 18, 18, 20, 18, 9, 9, 24, 25, 26, 27, 18, 18, 30, 31};
    for (int t = 0; t < 32; ++t) EXPECT_EQ(FeatureTypeRoadClass(FeatureType(t)), expected[t]) << t;
    EXPECT_EQ(FeatureTypeRoadClass(40), 31);
    EXPECT_EQ(FeatureTypeRoadClass(3380), 31);
}

// The first lookups of names, from several threads at once, all see the complete table.
// They run in a fresh process (a death test re-runs the program for this test alone), so
// that they are the first whatever ran before in this one.
TEST(FeatureType, ConcurrentFirstLookups) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto firstLookups = [] {
        // The count must equal the number of threads started below, since with fewer arrivals the
        // barrier would block for ever.
        std::barrier start(8);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (auto& [code, name] : AllNames())
                    if (FromName(name) != code) ++wrong;
                if (FromName("cash dispenser") != 1677 || FeatureTypeName(3380) != "city") ++wrong;
            });
        for (auto& t : threads) t.join();
        // All threads are joined first, so the count is final. The exit status carries the result
        // because this runs in a child process, whose failed assertions would not reach the
        // parent.
        std::exit(wrong == 0 ? 0 : 1);
    };
    EXPECT_EXIT(firstLookups(), ::testing::ExitedWithCode(0), "");
}
