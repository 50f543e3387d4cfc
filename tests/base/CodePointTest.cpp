// The property tables against Debian's Unicode data files (package unicode-data), read
// here independently of the generator: every code point of Unicode 5.1 or earlier, with
// the later property changes of tools/unicode_changes.txt taken back.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/CodePoint.h"

using namespace OrvalisCore;

namespace {

// The position in this list is the number of the category's bit, so the order must not change: Lu
// is bit 0, Nd bit 8 (0x100) and Cn bit 29 (0x20000000).
const char* const kCategories[] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl",
                                   "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc",
                                   "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
// Ordered in the same way for the bidi classes, from L at 0 to ON at 18.
const char* const kClasses[] = {"L",  "LRE", "LRO", "R",   "AL", "RLE", "RLO", "PDF", "EN", "ES",
                                "ET", "AN",  "CS",  "NSM", "BN", "B",   "S",   "WS",  "ON"};

// Turns a property name from the data files into a mask with one bit, 1 shifted by the index in
// names, so a list may hold at most 32 names. An unknown name records a failure without stopping
// the test, and the 0 returned equals no mask of a known name.
template <size_t N>
uint32_t Bit(const char* const (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return 1u << i;
    ADD_FAILURE() << "unknown property value " << name;
    return 0;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, separator)) fields.push_back(field);
    // getline yields nothing after a final separator, so the last empty field is added here:
    // "a;b;" gives three fields. A line of UnicodeData.txt without a titlecase mapping ends in
    // ';', and f[14] must still exist.
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

std::string Trim(std::string s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::ifstream Open(const std::string& path) {
    std::ifstream in(path);
    if (!in) ADD_FAILURE() << "cannot read " << path << " (install the unicode-data package)";
    return in;
}

// Calls f(first, last, fields after the code point field) for each data line of a UCD file.
template <class F>
void ForEachRange(const std::string& path, F f) {
    std::ifstream in = Open(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        if (Trim(line).empty()) continue;
        std::vector<std::string> fields = Split(line, ';');
        std::string range = Trim(fields[0]);
        // "0041..005A" gives 0x41 and 0x5A, both inclusive. A single code point has no dots and is
        // its own last; substr(0, npos) is then the whole field.
        size_t dots = range.find("..");
        int32_t first = std::stoi(range.substr(0, dots), nullptr, 16);
        int32_t last = dots == std::string::npos ? first : std::stoi(range.substr(dots + 2), nullptr, 16);
        for (auto& field : fields) field = Trim(field);
        fields.erase(fields.begin());
        f(first, last, fields);
    }
}

// What the data files say of one code point. The defaults describe an unassigned one; -1 in a
// mapping means none, which the comparison turns into the code point itself.
struct Expected {
    bool assigned = false;
    std::string category = "Cn", bidi = "ON";
    int32_t lower = -1, upper = -1, title = -1, mirror = -1;
};

// Reads the data files once for the suite into a table indexed by code point. The steps build on
// each other: ages first, since they decide which code points and mapping targets count, then the
// properties, then the mirror pairs, and last the changes taken back.
class UnicodeData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = "/usr/share/unicode/";
        std::vector<bool> old(0x10000);
        ForEachRange(dir + "DerivedAge.txt", [&](int32_t a, int32_t b, const std::vector<std::string>& f) {
            // An ordering test on these strings would not do, since "10.0" sorts before "5.1" as
            // text. Code points that the file does not name stay false.
            bool early = f[0] == "1.1" || f[0] == "2.0" || f[0] == "2.1" || f[0] == "3.0" || f[0] == "3.1" ||
                         f[0] == "3.2" || f[0] == "4.0" || f[0] == "4.1" || f[0] == "5.0" || f[0] == "5.1";
            for (int32_t c = a; c <= b && c <= 0xFFFF; ++c) old[c] = early;
        });
        auto kept = [&](int32_t c) { return c >= 0 && c <= 0xFFFF && old[c]; };
        // A target younger than 5.1 counts as no mapping. An empty field becomes -1, which kept
        // refuses through its lower bound.
        auto mapping = [&](const std::string& field) {
            int32_t target = field.empty() ? -1 : std::stoi(field, nullptr, 16);
            return kept(target) ? target : -1;
        };

        expected = new std::vector<Expected>(0x10000);
        std::ifstream in = Open(dir + "UnicodeData.txt");
        std::string line;
        int32_t rangeStart = -1;
        while (std::getline(in, line)) {
            std::vector<std::string> f = Split(line, ';');
            int32_t c = std::stoi(f[0], nullptr, 16);
            // The file is sorted by code point, so the first one above the BMP ends the work.
            if (c > 0xFFFF) break;
            // Large blocks such as the CJK ideographs have just two lines, named "..., First>" and
            // "..., Last>". The first only records the start; the second fills the entries from
            // there to its own code point.
            if (f[1].find(", First>") != std::string::npos) {
                rangeStart = c;
                continue;
            }
            int32_t first = f[1].find(", Last>") != std::string::npos ? rangeStart : c;
            for (int32_t cp = first; cp <= c; ++cp) {
                // Code points added to such a block after 5.1 lie inside the range too, and keep
                // their unassigned defaults.
                if (!kept(cp)) continue;
                Expected& e = (*expected)[cp];
                e.assigned = true;
                e.category = f[2];
                e.bidi = f[4];
                e.upper = mapping(f[12]);
                e.lower = mapping(f[13]);
                // An empty titlecase field stands for the uppercase mapping, not for no mapping,
                // so e.upper has to be set before this line.
                e.title = f[14].empty() ? e.upper : mapping(f[14]);
            }
        }
        ForEachRange(dir + "BidiMirroring.txt", [&](int32_t a, int32_t, const std::vector<std::string>& f) {
            if ((*expected)[a].assigned) (*expected)[a].mirror = mapping(f[0]);
        });
        // Properties that changed after 5.1, with their 5.1 values.
        std::ifstream changes = Open(ORVALIS_SOURCE_DIR "/tools/unicode_changes.txt");
        while (std::getline(changes, line)) {
            // A line holds a code point or a range, then items split at white space, each applied
            // to the whole range. A blank or comment line has no first word and is skipped.
            std::stringstream items(line.substr(0, line.find('#')));
            std::string range, item;
            if (!(items >> range)) continue;
            size_t dots = range.find("..");
            int32_t a = std::stoi(range.substr(0, dots), nullptr, 16);
            int32_t b = dots == std::string::npos ? a : std::stoi(range.substr(dots + 2), nullptr, 16);
            while (items >> item) {
                for (int32_t c = a; c <= b; ++c) {
                    Expected& e = (*expected)[c];
                    ASSERT_TRUE(e.assigned) << std::hex << c;
                    if (item.rfind("gc=", 0) == 0) e.category = item.substr(3);
                    if (item.rfind("bc=", 0) == 0) e.bidi = item.substr(3);
                    if (item == "bmg=none") e.mirror = -1;
                }
            }
        }
    }
    static void TearDownTestSuite() { delete expected; }

    static std::vector<Expected>* expected;
};

std::vector<Expected>* UnicodeData::expected = nullptr;

// Calls a case mapping and packs its outputs as {count, first, second}, to be compared in one go.
// The presets of -7 are no code point, so an output left unwritten shows up. The second value is
// passed on only for a count of 2; a single mapping therefore reads {1, c, -7} whatever out[1]
// holds.
std::array<int32_t, 3> Map(void (*f)(int32_t, int32_t[2], int32_t&), int32_t c) {
    int32_t out[2] = {-7, -7}, count = -7;
    f(c, out, count);
    return {count, out[0], count == 2 ? out[1] : -7};
}

TEST_F(UnicodeData, EveryBmpCodePointAgreesWithTheDataFiles) {
    int failures = 0;
    for (int32_t c = 0; c <= 0xFFFF && failures < 20; ++c) {
        const Expected& e = (*expected)[c];
        std::array<int32_t, 3> self = {1, c, -7};
        std::array<int32_t, 3> lower = e.lower >= 0 ? std::array<int32_t, 3>{1, e.lower, -7} : self;
        std::array<int32_t, 3> upper = e.upper >= 0 ? std::array<int32_t, 3>{1, e.upper, -7} : self;
        std::array<int32_t, 3> title = e.title >= 0 ? std::array<int32_t, 3>{1, e.title, -7} : self;
        // UnicodeData.txt has one-to-one mappings only and none to uppercase for U+00DF, so the
        // two letters are set by hand.
        if (c == 0xDF) upper = title = {2, 'S', 'S'};
        const uint32_t category = Bit(kCategories, e.category);
        // 0x71F has bits 0 to 4 and 8 to 10, the letter and number categories. 0x1C00000 has bits
        // 22 to 24, the separators Zs, Zl and Zp, which decide on white space from U+1680 on.
        // Below that the set is spelled out, because tab to carriage return and U+0085 are
        // controls (Cc), not separators.
        bool ok =
            TCodePoint::Category(c) == category && TCodePoint::BidiType(c) == Bit(kClasses, e.bidi) &&
            Map(TCodePoint::LowerCase, c) == lower && Map(TCodePoint::UpperCase, c) == upper &&
            Map(TCodePoint::TitleCase, c) == title && TCodePoint::ToLower(c) == lower[1] &&
            TCodePoint::Mirrored(c) == (e.mirror >= 0 ? e.mirror : c) &&
            TCodePoint::IsAlphanumeric(c) == ((category & 0x71F) != 0) &&
            TCodePoint::IsWhiteSpace(c) ==
                (c < 0x1680 ? (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 : (category & 0x1C00000) != 0);
        if (!ok) {
            ++failures;
            ADD_FAILURE() << std::hex << "U+" << c << " expected " << e.category << " " << e.bidi << " lower "
                          << e.lower << " upper " << e.upper << " title " << e.title << " mirror " << e.mirror
                          << "; got category " << TCodePoint::Category(c) << " bidi " << TCodePoint::BidiType(c)
                          << " lower " << Map(TCodePoint::LowerCase, c)[1] << " upper "
                          << Map(TCodePoint::UpperCase, c)[1] << " title " << Map(TCodePoint::TitleCase, c)[1]
                          << " mirror " << TCodePoint::Mirrored(c);
        }
    }
}

// Checks the raw fields of chosen records. In these rows bit 30 goes with a delta that is added to
// reach lowercase, 0x41 + 32 = 0x61 and 0x130 - 199 = 0x69. The record of 'a' has the same 32
// without the bit, and there it is subtracted to reach 0x41. The mirror delta is added: 0x28 + 1 =
// 0x29 and 0x5D - 2 = 0x5B.
TEST(CodePoint, CheckRowsOfTheRecordLayout) {
    struct Row {
        int32_t c;
        uint32_t category;  // bit 30 included
        int32_t caseDelta;
        uint32_t bidi;
        int32_t mirrorDelta;
    } rows[] = {
        {0x41, 0x40000001, 32, BidiClass::L, 0},   {0x61, 0x2, 32, BidiClass::L, 0},
        {0x20, 0x400000, 0, BidiClass::WS, 0},     {0x28, 0x2000, 0, BidiClass::ON, 1},
        {0x5D, 0x4000, 0, BidiClass::ON, -2},      {0x130, 0x40000001, -199, BidiClass::L, 0},
        {0xDF, 0x2, 0, BidiClass::L, 0},           {0x5D0, 0x10, 0, BidiClass::R, 0},
        {0x627, 0x10, 0, BidiClass::AL, 0},        {0x660, 0x100, 0, BidiClass::AN, 0},
        {0x300, 0x20, 0, BidiClass::NSM, 0},       {0x2028, 0x800000, 0, BidiClass::WS, 0},
        {0xFFFF, 0x20000000, 0, BidiClass::ON, 0},
    };
    for (const Row& r : rows) {
        const TCodePointRecord& record = TCodePoint::Record(r.c);
        EXPECT_EQ(record.category, r.category) << std::hex << r.c;
        EXPECT_EQ(record.caseDelta, r.caseDelta) << std::hex << r.c;
        EXPECT_EQ(record.bidiClass, r.bidi) << std::hex << r.c;
        EXPECT_EQ(record.mirrorDelta, r.mirrorDelta) << std::hex << r.c;
    }
    // Records 0 to 29 are the plain ones, 30 the unassigned one; the titlecase record
    // serves exactly the four Lt digraphs.
    for (uint32_t i = 0; i < UnicodeTables::kPlainRecords; ++i) {
        const TCodePointRecord& r = UnicodeTables::kRecords[i];
        EXPECT_TRUE(r.category == 1u << i && r.caseDelta == 0 && r.bidiClass == BidiClass::L && r.mirrorDelta == 0);
    }
    EXPECT_EQ(UnicodeTables::kRecords[30].category, CharCategory::Cn);
    EXPECT_EQ(UnicodeTables::kRecords[30].bidiClass, BidiClass::ON);
    // Collected over the whole BMP in ascending order, so the equality below also shows that no
    // other code point there uses the record.
    std::vector<int32_t> titlecase;
    for (int32_t c = 0; c <= 0xFFFF; ++c)
        if (TCodePoint::RecordNumber(c) == UnicodeTables::kTitlecaseRecord) titlecase.push_back(c);
    EXPECT_EQ(titlecase, (std::vector<int32_t>{0x1C5, 0x1C8, 0x1CB, 0x1F2}));
}

TEST(CodePoint, EdgeCases) {
    EXPECT_EQ(TCodePoint::Category(0x41), CharCategory::Lu);
    // Above the BMP, above the Unicode range, negative, or, like U+20B9 from Unicode 6.0, inside
    // the BMP but newer than the tables: these count as unassigned and map to themselves.
    for (int32_t c : {0x10000, 0x1F600, 0x10FFFF, 0x110000, -1, 0x20B9}) {
        EXPECT_EQ(TCodePoint::Category(c), CharCategory::Cn) << std::hex << c;
        EXPECT_EQ(TCodePoint::BidiType(c), BidiClass::ON) << std::hex << c;
        EXPECT_FALSE(TCodePoint::IsAlphanumeric(c));
        EXPECT_FALSE(TCodePoint::IsWhiteSpace(c));
        EXPECT_EQ(TCodePoint::Mirrored(c), c);
        EXPECT_EQ(Map(TCodePoint::UpperCase, c), (std::array<int32_t, 3>{1, c, -7}));
    }
    for (int32_t c : {0x9, 0xA0, 0x3000, 0x85, 0x2029}) EXPECT_TRUE(TCodePoint::IsWhiteSpace(c)) << std::hex << c;
    // U+001C is a control outside the short list below U+1680; the other two are format characters
    // (Cf), not separators.
    for (int32_t c : {0x1C, 0x200B, 0xFEFF}) EXPECT_FALSE(TCodePoint::IsWhiteSpace(c)) << std::hex << c;
    EXPECT_EQ(TCodePoint::Category(0x200B), CharCategory::Cf);
    EXPECT_TRUE(TCodePoint::IsWhiteSpace(0x180E));  // Zs in Unicode 5.1

    EXPECT_EQ(Map(TCodePoint::UpperCase, 0xDF), (std::array<int32_t, 3>{2, 'S', 'S'}));
    EXPECT_EQ(Map(TCodePoint::LowerCase, 0xDF), (std::array<int32_t, 3>{1, 0xDF, -7}));
    EXPECT_EQ(Map(TCodePoint::UpperCase, 0x131), (std::array<int32_t, 3>{1, 'I', -7}));
    EXPECT_EQ(Map(TCodePoint::LowerCase, 0x212A), (std::array<int32_t, 3>{1, 'k', -7}));
    // A single 'i', without the combining dot that full case mapping would add.
    EXPECT_EQ(Map(TCodePoint::LowerCase, 0x130), (std::array<int32_t, 3>{1, 'i', -7}));
    for (int32_t c : {0x1C4, 0x1C5, 0x1C6})
        EXPECT_EQ(Map(TCodePoint::TitleCase, c), (std::array<int32_t, 3>{1, 0x1C5, -7}));
    EXPECT_EQ(Map(TCodePoint::LowerCase, 0x1C5)[1], 0x1C6);
    EXPECT_EQ(Map(TCodePoint::UpperCase, 0x1C5)[1], 0x1C4);
    // A mapping whose target came after 5.1 is not there (U+A78D is Unicode 6.0).
    EXPECT_EQ(Map(TCodePoint::UpperCase, 0x265)[1], 0x265);
    EXPECT_EQ(Map(TCodePoint::UpperCase, 0x250)[1], 0x2C6F);

    EXPECT_EQ(TCodePoint::Mirrored(0x28), 0x29);
    EXPECT_EQ(TCodePoint::Mirrored(0x5D), 0x5B);
    EXPECT_EQ(TCodePoint::Mirrored(0x41), 0x41);

    // Folding keeps the case, so U+00C9 becomes 'E' and not 'e'. U+00C6 is reduced to 'A', while
    // U+00DF and U+0152 stay as they are.
    const std::pair<int32_t, int32_t> folds[] = {{0xC9, 'E'},    {0x142, 'l'}, {0xC6, 'A'},  {0xDF, 0xDF},
                                                 {0x180, 0x180}, {0xBF, 0xBF}, {0x17F, 's'}, {0x152, 0x152}};
    for (auto [c, base] : folds) EXPECT_EQ(TCodePoint::FoldAccent(c), base) << std::hex << c;
}

}  // namespace
