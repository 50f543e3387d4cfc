// The text and street index tries, written by the test writer in every layout the files
// use and searched under each kind of matching.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Ovm1TextIndexWriter.h"
#include "Ovm1Writer.h"
#include "base/DataInputStream.h"
#include "base/Result.h"
#include "formats/ovm1/TextIndex.h"

using namespace OrvalisCore;
using OrvalisTest::Bytes;
using OrvalisTest::Ovm1IndexEntry;
using OrvalisTest::Ovm1TextIndexTable;

namespace {

// One way of writing and opening a test table. The first two fields shape the map file and its
// reader, eagerLevels goes to the index when it is opened, and the last two go to the trie writer.
// It is an aggregate, so Layout{true, 4, 1} keeps the defaults of the fields it leaves out, and
// the field order matters to the layout list further down.
struct Layout {
    bool utf8 = true;
    int positionWidth = 4;
    int32_t eagerLevels = CType1TextIndex::kDefaultEagerLevels;
    bool subtreeCounts = true;
    size_t maxNodeUnits = 0;
};

// A map file holding one index table, and a reader on it placed at the table.
class IndexFile {
public:
    // The layout's subtreeCounts and maxNodeUnits overwrite whatever the table holds for them, so
    // a test sets those two through the layout. Other table fields, such as the damaged root
    // counts, pass through unchanged.
    IndexFile(const Ovm1TextIndexTable& table, const Layout& layout = {}) {
        OrvalisTest::Ovm1Header header;
        header.positionWidth = uint8_t(layout.positionWidth);
        OrvalisTest::Ovm1Builder builder(header);
        builder.SetUtf8(layout.utf8);
        Ovm1TextIndexTable t = table;
        t.subtreeCounts = layout.subtreeCounts;
        t.maxNodeUnits = layout.maxNodeUnits;
        const size_t index = builder.AddTable(8, OrvalisTest::TextIndexTable(t));
        iBytes = builder.Build();
        iStream = std::make_unique<MemoryInputStream>(iBytes.data(), iBytes.size());
        // The reader class must fit the width written in the header: the 5-byte reader for 5, the
        // plain one for any other value.
        if (layout.positionWidth == 5) iReader = std::make_unique<TDataInputStream5ByteFilePos>(*iStream);
        else iReader = std::make_unique<DataInputStream>(*iStream);
        // The reader has to be told the same encoding that was given to the builder, or the node
        // texts would be decoded wrongly.
        iReader->SetTextEncoding(layout.utf8 ? DataStream::kUtf8 : DataStream::kUtf16);
        iReader->Seek(int64_t(builder.TableStarts()[index]));
        iEagerLevels = layout.eagerLevels;
    }
    DataInputStream& Reader() { return *iReader; }
    // Builds the index from where the reader stands. The constructor placed it at the table and
    // nothing here seeks again, so call this before a search uses the reader.
    std::unique_ptr<CType1TextIndex> Open() { return std::make_unique<CType1TextIndex>(*iReader, iEagerLevels); }

private:
    // The stream is built on these bytes and the reader on the stream. Members are destroyed in
    // reverse order, so the reader goes first and the bytes last; keep the declarations in this
    // order.
    Bytes iBytes;
    std::unique_ptr<MemoryInputStream> iStream;
    std::unique_ptr<DataInputStream> iReader;
    int32_t iEagerLevels;
};

// The key is a number counted from 1 into the table's keys, and 0 means the plain label without a
// key. With the keys of Places(), 2 is "name:fr".
Ovm1IndexEntry Entry(uint16_t layer, uint16_t key, std::u16string text, uint64_t position) {
    return Ovm1IndexEntry{layer, key, std::move(text), position};
}

// Layer 0 and 1 labels, and three attribute keys in layer 0.
Ovm1TextIndexTable Places() {
    Ovm1TextIndexTable table;
    table.keys = {"name:de", "name:fr", "ref"};
    table.entries = {
        Entry(0, 0, u"berlin", 100),          Entry(0, 0, u"bern", 101),
        Entry(0, 0, u"bergen", 102),          Entry(0, 0, u"berlingen", 103),
        Entry(0, 0, u"paris", 104),           Entry(0, 0, u"st. gallen", 105),
        Entry(0, 0, u"hamburg", 106),         Entry(0, 0, u"hamburger hafen", 107),
        Entry(0, 0, u"bremen", 108),          Entry(1, 0, u"berlin", 200),
        Entry(1, 0, u"bremen", 201),          Entry(0, 1, u"mailand", 300),
        Entry(0, 2, u"milan", 301),           Entry(0, 3, u"b1", 302),
        Entry(0, 1, u"berlin", 100),  // the same object under a second key
    };
    return table;
}

// One query with the positions it must give. The expected list is in ascending order and repeats a
// position that is found under two keys, because RunSearch sorts the result but removes nothing.
// When anyKey is true the keys field is ignored.
struct Search {
    const char16_t* text;
    uint16_t flags;
    std::vector<int32_t> layers;  // empty: every layer
    std::vector<std::string> keys;
    bool anyKey = true;  // false: search only the keys listed
    std::vector<uint64_t> expected;
};

constexpr uint16_t kPrefix = TCompareFlags::Prefix, kPunct = TCompareFlags::IgnorePunctuation,
                   kAccents = TCompareFlags::FoldAccents, kFuzzy = TCompareFlags::FuzzyEdits,
                   kCase = TCompareFlags::FoldCase, kSpace = TCompareFlags::IgnoreWhiteSpace;
// The four flags that relax the comparison of characters. Prefix and fuzzy matching are left out
// so that a row can add either one to them.
constexpr uint16_t kLoose = kPunct | kAccents | kCase | kSpace;

// Each row runs in every layout listed below, also without subtree counts, so its result must not
// depend on the layout. The empty key name selects plain labels, and "name*" covers both name
// keys: it finds "milan" under "name:fr" and "berlin" under "name:de". Layers 70000 and -1 do not
// fit the 16-bit layer of an entry and must match nothing. For "St. Galen" the loose flags leave
// "stgalen", one edit away from "stgallen".
const Search kSearches[] = {
    {u"berlin", 0, {}, {}, true, {100, 100, 200}},
    {u"BERLIN", 0, {}, {}, true, {100, 100, 200}},  // the key is taken in lower case
    {u"berl", 0, {}, {}, true, {}},                  // ends inside a node's text
    {u"berl", kPrefix, {}, {}, true, {100, 100, 103, 200}},
    {u"ber", kPrefix, {0}, {""}, false, {100, 101, 102, 103}},
    {u"berlin", kPrefix, {0}, {""}, false, {100, 103}},
    {u"berlin", 0, {1}, {}, true, {200}},
    {u"berlin", 0, {0, 1}, {""}, false, {100, 200}},
    {u"berlin", 0, {70000, -1}, {}, true, {}},
    {u"stgallen", 0, {}, {}, true, {}},
    {u"stgallen", kPunct | kSpace, {}, {}, true, {105}},
    {u"st gallen", kPunct, {}, {}, true, {105}},
    {u"st-gallen", kPunct, {}, {}, true, {}},  // the space stays
    {u"bérlin", 0, {0}, {""}, false, {}},
    {u"bérlin", kAccents, {0}, {""}, false, {100}},
    {u"mailand", 0, {}, {"name:de"}, false, {300}},
    {u"mailand", 0, {}, {""}, false, {}},
    {u"milan", 0, {}, {"name*"}, false, {301}},
    {u"berlin", 0, {}, {"name*"}, false, {100}},
    {u"b1", 0, {}, {"nosuch"}, false, {}},
    {u"b1", 0, {}, {"nosuch", "ref"}, false, {302}},
    // Fuzzy: three units or fewer are exact, 4 to 6 allow one edit, 7 or more two.
    {u"bre", kFuzzy | kLoose, {}, {}, true, {}},
    {u"ber", kFuzzy | kPrefix, {0}, {""}, false, {100, 101, 102, 103}},
    {u"berlim", kFuzzy, {}, {""}, false, {100, 200}},
    {u"bremn", kFuzzy | kLoose, {}, {""}, false, {108, 201}},    // an insertion in the index text
    {u"breemen", kFuzzy | kLoose, {}, {""}, false, {108, 201}},  // a deletion
    {u"pariss", kFuzzy | kLoose, {}, {""}, false, {104}},
    {u"prais", kFuzzy, {}, {""}, false, {104}},  // a transposition
    {u"pxrxs", kFuzzy, {}, {""}, false, {}},     // two edits in five units
    {u"hambrug", kFuzzy, {}, {""}, false, {106}},
    {u"hmbrug", kFuzzy | kLoose, {}, {""}, false, {}},  // three edits
    {u"hxmbxrg", kFuzzy, {}, {""}, false, {106}},
    {u"St. Galen", kFuzzy | kLoose, {}, {""}, false, {105}},
};

// Turns a row into a Find call, where a null layer list means any layer and a null key list means
// any key. An empty key list is not the same as a null one, so anyKey decides between them.
// Sorting makes the result independent of the order in which the trie is walked.
std::vector<uint64_t> RunSearch(CType1TextIndex& index, DataInputStream& reader, const Search& s) {
    std::vector<String> keys;
    for (const std::string& k : s.keys) keys.emplace_back(k);
    std::vector<uint64_t> found =
        index.Find(reader, String(s.text), TCompareFlags(s.flags), s.layers.empty() ? nullptr : s.layers.data(),
                   s.layers.size(), s.anyKey ? nullptr : &keys);
    std::sort(found.begin(), found.end());
    return found;
}

class TextIndexLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(TextIndexLayouts, FindsWhatEachMatchingAllows) {
    IndexFile file(Places(), GetParam());
    auto index = file.Open();
    // The three named keys; key 0, the plain label, is not among them.
    EXPECT_EQ(index->Keys().size(), 3u);
    // One index serves all rows in turn, so anything a search leaves behind in it would show up in
    // a later row.
    for (const Search& s : kSearches) {
        SCOPED_TRACE(String(s.text).ToUtf8() + " flags " + std::to_string(s.flags));
        EXPECT_EQ(RunSearch(*index, file.Reader(), s), s.expected);
    }
}

// The values follow the field order of Layout: {false, 5, 1, true, 2} is UTF-16 with 5-byte
// positions, one eager level, stored counts and a maxNodeUnits of 2. To set a later field the
// earlier ones have to be written out as well.
INSTANTIATE_TEST_SUITE_P(
    All, TextIndexLayouts,
    ::testing::Values(Layout{}, Layout{false, 4}, Layout{true, 5}, Layout{true, 4, 1}, Layout{true, 4, 1, false},
                      Layout{false, 5, 1, true, 2}, Layout{true, 4, 6, false, 1}, Layout{true, 4, 64, true, 3}));

TEST(TextIndex, HandlerStopsTheSearch) {
    IndexFile file(Places());
    auto index = file.Open();
    std::vector<uint64_t> found;
    index->Find(
        [&](uint64_t p) {
            found.push_back(p);
            // Returning false ends the search. The first call leaves one position and returns
            // true, the second leaves two and returns false. The prefix "ber" matches six entries
            // here, so a count of two shows that the search really stopped.
            return found.size() < 2;
        },
        file.Reader(), String("ber"), TCompareFlags(kPrefix), nullptr, 0, nullptr);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(index->Stopped());
    // The next search starts afresh.
    EXPECT_EQ(index->Find(file.Reader(), String("paris"), TCompareFlags(), nullptr, 0, nullptr),
              std::vector<uint64_t>{104});
}

// With the fuzzy flag a key that ends inside a node's text reports the whole subtree when
// it holds at most 16 objects; without stored counts the size of a subtree below the eager
// levels is unknown, and it is left.
TEST(TextIndex, FuzzyKeyEndingInsideASmallSubtree) {
    Ovm1TextIndexTable table = Places();
    table.entries.push_back(Entry(0, 0, u"hamburger hafen nord", 109));
    // "hamburg" is one edit away from "hambur" and is found in any case. Positions 107 and 109 are
    // too far for the one edit that six units allow, so they appear only if the whole subtree is
    // reported.
    const Search search{u"hambur", kFuzzy | kLoose, {0}, {""}, false, {106, 107, 109}};
    IndexFile small(table);
    auto index = small.Open();
    EXPECT_EQ(RunSearch(*index, small.Reader(), search), search.expected);

    // One eager level and no stored counts: the size of the subtree is unknown, which leaves the
    // match by edit distance.
    IndexFile uncounted(table, Layout{true, 4, 1, false});
    index = uncounted.Open();
    EXPECT_EQ(RunSearch(*index, uncounted.Reader(), search), std::vector<uint64_t>{106});

    // Adds "hamburger a" to "hamburger p". With the three entries already below "hambur" the
    // subtree then holds 19 objects, over the limit of 16, so it is no longer reported as a whole.
    for (uint64_t p = 0; p < 16; ++p)
        table.entries.push_back(Entry(0, 0, u"hamburger " + std::u16string(1, char16_t(u'a' + p)), 400 + p));
    IndexFile large(table);
    index = large.Open();
    EXPECT_EQ(RunSearch(*index, large.Reader(), search), std::vector<uint64_t>{106});
}

TEST(TextIndex, SubtreeCounts) {
    IndexFile withCounts(Places()), without(Places(), Layout{true, 4, 1, false});
    auto counted = withCounts.Open();
    auto uncounted = without.Open();
    EXPECT_TRUE(counted->HasSubtreeCounts());
    EXPECT_FALSE(uncounted->HasSubtreeCounts());
    // Entries are counted, not distinct positions: "berlin" at position 100 stands under two keys
    // and counts twice.
    EXPECT_EQ(counted->Root().ObjectCount(), 15u);
    // The largest 32-bit value stands for an unknown count.
    EXPECT_EQ(uncounted->Root().ObjectCount(), 0xFFFFFFFFu);  // deeper levels are not loaded
}

TEST(TextIndex, DamagedTriesAreCorrupt) {
    struct Case {
        const char* what;
        Ovm1TextIndexTable table;
        int32_t eagerLevels;
    };
    // Applies one change to a fresh copy of Places(), so the cases do not affect each other.
    auto damaged = [](auto change) {
        Ovm1TextIndexTable t = Places();
        change(t);
        return t;
    };
    // The cycle is tried twice because it can be met at two moments: with 64 eager levels while
    // the index is being opened, with 1 during the searches.
    const Case cases[] = {
        {"negative object count", damaged([](auto& t) { t.rootObjectCount = -1; }), 1},
        {"object count beyond the table", damaged([](auto& t) { t.rootObjectCount = 0x10000000; }), 1},
        {"negative child count", damaged([](auto& t) { t.rootChildCount = -5; }), 1},
        {"child count beyond the table", damaged([](auto& t) { t.rootChildCount = 0x7FFFFFFF; }), 1},
        {"cycle within the eager levels", damaged([](auto& t) { t.cycleToRoot = true; }), 64},
        {"cycle below the eager levels", damaged([](auto& t) { t.cycleToRoot = true; }), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout;
        layout.eagerLevels = c.eagerLevels;
        IndexFile file(c.table, layout);
        // Opening and both searches are inside the try, since the damage may be noticed at any of
        // these steps. Writing the file stays outside, so an error there is not taken for the
        // expected one.
        try {
            auto index = file.Open();
            // Walk everything: prefix search on any layer and key.
            index->Find(file.Reader(), String("b"), TCompareFlags(kPrefix), nullptr, 0, nullptr);
            // Four units allow one edit, so this search can also enter branches that do not begin
            // with "z".
            index->Find(file.Reader(), String("zzzz"), TCompareFlags(kFuzzy | kLoose), nullptr, 0, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), ErrorCode::Corrupt);
        }
    }
}

TEST(TextIndex, StreetIndexLeadsFromStreetToAreas) {
    Ovm1TextIndexTable table;
    table.keys = {"sc", "sp"};
    // Split into 16-bit units, the street is 0001 2345 6789, three units, and the other one is
    // 0001 0005, two units.
    const uint64_t street = 0x123456789ull, other = 0x10005;
    table.entries = {OrvalisTest::StreetIndexEntry(1, street, 500), OrvalisTest::StreetIndexEntry(2, street, 600),
                     OrvalisTest::StreetIndexEntry(1, other, 501)};
    IndexFile file(table);
    auto index = file.Open();
    const String key = StringFromPackedChars(street);  // one to four units, most significant first
    ASSERT_EQ(key.Length(), 3u);
    const std::vector<String> place{String("sc")}, postcode{String("sp")}, both{String("sc"), String("sp")};
    EXPECT_EQ(index->Find(file.Reader(), key, TCompareFlags(), nullptr, 0, &place), std::vector<uint64_t>{500});
    EXPECT_EQ(index->Find(file.Reader(), key, TCompareFlags(), nullptr, 0, &postcode), std::vector<uint64_t>{600});
    // Unlike RunSearch this compares without sorting, so the order of the result counts too. The
    // extra parentheses keep the macro from splitting its argument at the comma between the
    // braces.
    EXPECT_EQ(index->Find(file.Reader(), key, TCompareFlags(), nullptr, 0, &both), (std::vector<uint64_t>{500, 600}));
    EXPECT_EQ(index->Find(file.Reader(), StringFromPackedChars(other), TCompareFlags(), nullptr, 0, &place),
              std::vector<uint64_t>{501});
}

TEST(TextIndex, PackedPositionsAreLookedUpUnitForUnit) {
    // Street positions whose units a text search would change: an upper-case letter (lowered),
    // the padding unit (dropped), the wildcard unit, the zero unit; in UTF-16 files also a
    // lone surrogate, which UTF-8 cannot hold.
    for (const bool utf8 : {true, false}) {
        // 0x10041 and 0x10061 differ only in "A" against "a", so lowering the key would mix them
        // up. 0 still gives one unit, and 0x2000000000041 gives four, 0002 0000 0000 0041, with
        // zero units in the middle.
        std::vector<uint64_t> streets = {0x10041, 0x10061, 0x1FDD0, 0x1FFFF, 0x10000, 0, 0x41, 0x2000000000041ull};
        if (!utf8) streets.push_back(0x1D800);
        Ovm1TextIndexTable table;
        table.keys = {"sc", "sp"};
        for (size_t i = 0; i < streets.size(); ++i)
            table.entries.push_back(OrvalisTest::StreetIndexEntry(1, streets[i], 1000 + i));
        Layout layout;
        layout.utf8 = utf8;
        IndexFile file(table, layout);
        auto index = file.Open();
        const std::vector<String> place{String("sc")};
        for (size_t i = 0; i < streets.size(); ++i) {
            const String key = StringFromPackedChars(streets[i]);
            std::vector<uint64_t> found;
            index->FindKey(
                [&](uint64_t p) {
                    found.push_back(p);
                    // Going on after each hit lets a wrong extra match show up in the comparison
                    // below.
                    return true;
                },
                file.Reader(), std::u16string_view(reinterpret_cast<const char16_t*>(key.Data()), key.Length()),
                nullptr, 0, &place);
            EXPECT_EQ(found, std::vector<uint64_t>{1000 + i}) << std::hex << streets[i] << " utf8 " << utf8;
        }
    }
}

TEST(TextIndex, ReportedPositionsKeepEachOnce) {
    TReportedPositions reported;
    // Enough to sort the tail several times; every second position comes again.
    for (uint64_t i = 0; i < 5000; ++i) {
        // 7919 and 3001 have no common factor, so the first 3001 steps give each value from 0 to
        // 3000 once, in mixed order: 0, 1917, 833 and so on. The remaining 1999 steps repeat
        // earlier values, which Contains has to recognise.
        const uint64_t p = (i * 7919) % 3001;
        if (!reported.Contains(p)) reported.Add(p);
    }
    EXPECT_EQ(reported.Size(), 3001u);
    EXPECT_TRUE(reported.Contains(0) && reported.Contains(3000));
    // The remainder stays below 3001, so this value was never added.
    EXPECT_FALSE(reported.Contains(3001));
}

}  // namespace
