// Map files whose tables lie about their counts end in a Result without asking for more
// memory than the file holds: every heap request made while one is opened is measured.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "Ovm1FoundInputs.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TextIndexWriter.h"
#include "Ovm1Writer.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "mapdata/MapObject.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
bool gMeasuring = false;
size_t gLargest = 0;
// Requests beyond this fail at once while measuring, so that a count that slipped through
// shows as a size instead of ending the program.
constexpr size_t kRefused = size_t(1) << 30;
}  // namespace

void* operator new(size_t size) {
    if (gMeasuring) {
        if (size > gLargest) gLargest = size;
        if (size > kRefused) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace OrvalisCore;
using OrvalisTest::Bytes;

namespace {

struct TOpening {
    uint32_t code = 0;
    size_t largestRequest = 0;
};

// Opens the bytes as a map database held in memory and, with `query`, reads every layer,
// measuring every heap request.
TOpening Open(const Bytes& bytes, bool query = false) {
    MemoryInputStream stream(bytes.data(), bytes.size());
    TOpening result;
    gLargest = 0;
    gMeasuring = true;
    try {
        CType1MapDataBase db(stream, 6);
        for (size_t i = 0; query && i < db.LayerCount(); ++i) {
            TMapDataQuery q;
            q.layer = db.Layer(i).get();
            std::unique_ptr<CMapDataContext> context = db.CreateContext();
            if (!context->StartQuery(q)) continue;
            while (context->Next()) {
            }
        }
    } catch (const Result& r) {
        result.code = r.Code();
    } catch (const std::bad_alloc&) {
        result.code = ErrorCode::NoMemory;
    }
    gMeasuring = false;
    result.largestRequest = gLargest;
    return result;
}

}  // namespace

TEST(Ovm1Allocation, FoundInputsGiveTheirCodesWithinTheFileSize) {
    for (const OrvalisTest::Ovm1FoundInput& found : OrvalisTest::Ovm1FoundInputs()) {
        SCOPED_TRACE(found.what);
        const TOpening opening = Open(found.bytes);
        EXPECT_EQ(opening.code, found.code);
        EXPECT_LE(opening.largestRequest, found.bytes.size());
    }
}

namespace {

using namespace OrvalisTest;

// A count or length field of a table: its offset from the table's start, its width and
// the value written there, and what opening a file whose table ends next to it gives.
struct TCountField {
    const char* what;
    size_t offset;
    size_t width;
    uint64_t value;
    uint32_t code = ErrorCode::Corrupt;
};

struct TTableCase {
    const char* what;
    size_t table;  // its index among the builder's tables
    std::vector<TCountField> fields;
};

uint64_t BigEndianAt(const Bytes& bytes, size_t at, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = v << 8 | bytes.at(at + i);
    return v;
}

// A map with one table of every kind the database reads when it opens a file, and, last
// in the directory, an entry of an unknown table at position 0 (absent) that a cut
// moves into another table: that table then ends there while its bytes go on.
struct TCutMap {
    TCutMap() {
        Ovm1Builder builder;
        Ovm1GlobalInfo info;
        info.dataSetName = "cuts";
        info.copyright = "none";
        info.extent = {0, 0, 3200000, 3200000};
        info.extentInDegrees = std::array<int32_t, 4>{0, 0, 58950, 58942};
        globalInfo = builder.AddGlobalInfo(info);
        builder.AddProjection(Ovm1Projection::Type(6));
        const Bytes record = Ovm1ContourRecord({{10, 10}, {20, 20}, {30, 10}}, false);
        layers = builder.AddLayerTable({{{"roads", Ovm1Leaf({record}), std::nullopt, {{"ref", 1, 0}}}}});
        lowResolution = builder.AddLowResolutionTable({{{0, 0}}, {{1000, {{0, nullptr, std::nullopt}}}}});
        strings = builder.AddTable(5, StringTable({{u"one", u"two"}}));
        palettes = builder.AddPaletteTable({{{0xFF0000}, {1, 2}}});
        Ovm1TextIndexTable text;
        text.keys = {"ref"};
        text.entries = {{0, 1, u"an", 100}};
        textIndex = builder.AddTable(8, TextIndexTable(text));
        Ovm1TextIndexTable street;
        street.keys = {"sc", "sp"};
        street.entries = {StreetIndexEntry(1, 100, 200)};
        streetIndex = builder.AddTable(19, TextIndexTable(street));
        contraction = builder.AddTable(11, ContractionHierarchyTable({{nullptr, "<p/>", 2, {}, {}}}));
        turnExpanded = builder.AddTable(15, TurnExpandedTable({{nullptr, "<p/>", 0, {}, {}}}, 3));
        builder.AddEntry(kCutId, 0);
        bytes = builder.Build();
        starts = builder.TableStarts();
        // The directory follows the 13 header bytes of a version 8 file: a u16 count, then
        // an id and a 4-byte position per entry, the cut's entry last.
        const size_t entries = size_t(BigEndianAt(bytes, 13, 2));
        cutSlot = 15 + (entries - 1) * 6 + 2;
        if (BigEndianAt(bytes, cutSlot - 2, 2) != kCutId) throw std::logic_error("the cut entry moved");
    }

    // The file with table `table` ending at `offset` from its start.
    Bytes CutAt(size_t table, size_t offset) const {
        Bytes cut = bytes;
        const uint64_t at = starts.at(table) + offset;
        for (size_t i = 0; i < 4; ++i) cut[cutSlot + i] = uint8_t(at >> (24 - 8 * i));
        return cut;
    }
    // The bytes of a table.
    size_t Size(size_t table) const {
        return (table + 1 < starts.size() ? starts[table + 1] : bytes.size()) - starts.at(table);
    }

    static constexpr uint16_t kCutId = 99;
    size_t globalInfo, layers, lowResolution, strings, palettes, textIndex, streetIndex, contraction, turnExpanded;
    Bytes bytes;
    std::vector<uint64_t> starts;
    size_t cutSlot = 0;
};

}  // namespace

// Each kind of table cut one byte before, at and one byte after each of its count and
// length fields: the reader finds the count beyond the table's end and gives 10 (or, for
// route sections that begin beyond their table, no route layer), never an allocation the
// file cannot back. Every other cut ends in a code too.
TEST(Ovm1Allocation, TablesCutAtTheirCountsAreCorrupt) {
    const TCutMap map;
    ASSERT_EQ(Open(map.bytes, true).code, 0u);
    // The layer list of one layer: its count, "roads", the root, one descriptor "ref";
    // then the root tile: a split count, an object count and one line record.
    const size_t root = 2 + (1 + 5) + 4 + 1 + (1 + 3 + 1 + 4);
    const size_t record = root + 2 + 4;
    // Text index: the key count and "ref", then the root (an empty text, no objects, one
    // child, the marker and a subtree count) and its child (the key 0, 1, "an", one object).
    const size_t textRoot = 4 + (1 + 3), textChild = textRoot + 1 + 4 + 4 + 4 + 4 + 1;
    // Street index: keys "sc" and "sp", then the same two nodes, the child's key being
    // 0, 1 and the street's position 100 as one unit.
    const size_t streetRoot = 4 + 3 + 3, streetChild = streetRoot + 1 + 4 + 4 + 4 + 4 + 1;
    const uint32_t none = 0;
    const TTableCase cases[] = {
        {"global information", map.globalInfo, {{"data set name", 1, 1, 4}, {"copyright", 6, 1, 4}}},
        {"layers",
         map.layers,
         {{"layer count", 0, 2, 1},
          {"layer name", 2, 1, 5},
          {"descriptor count", 12, 1, 1},
          {"descriptor name", 13, 1, 3},
          {"split count", root, 2, 0},
          {"object count", root + 2, 4, 1},
          {"record length", record, 4, 46},
          {"point count", record + 21, 1, 3}}},
        {"lower resolutions", map.lowResolution, {{"resolution count", 8, 1, 1}}},
        {"strings", map.strings, {{"string count", 0, 4, 2}, {"first string", 12, 1, 3}, {"second string", 16, 1, 3}}},
        {"palettes", map.palettes, {{"palette count", 0, 4, 2}, {"first colours", 4, 4, 1}, {"second colours", 12, 4, 2}}},
        {"text index",
         map.textIndex,
         {{"key count", 0, 4, 1},
          {"key", 4, 1, 3},
          {"root text", textRoot, 1, 0},
          {"root objects", textRoot + 1, 4, 0},
          {"root children", textRoot + 5, 4, 1},
          {"root subtree count", textChild - 1, 1, 1},
          {"child text", textChild, 1, 4},
          {"child objects", textChild + 5, 4, 1},
          {"child children", textChild + 13, 4, 0},
          {"child subtree count", textChild + 17, 1, 1}}},
        {"street index",
         map.streetIndex,
         {{"key count", 0, 4, 2},
          {"first key", 4, 1, 2},
          {"second key", 7, 1, 2},
          {"root children", streetRoot + 5, 4, 1},
          {"child text", streetChild, 1, 3},
          {"child objects", streetChild + 4, 4, 1}}},
        {"contraction hierarchy", map.contraction, {{"header length", 0, 4, 18}, {"profile", 9, 1, 4}}},
        {"turn-expanded hierarchy",
         map.turnExpanded,
         {{"header length", 1, 4, 8, none}, {"section count", 5, 2, 1, none}, {"profile", 17, 1, 4}}},
    };
    for (const TTableCase& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t size = map.Size(c.table);
        for (const TCountField& field : c.fields) {
            SCOPED_TRACE(field.what);
            ASSERT_EQ(BigEndianAt(map.bytes, size_t(map.starts[c.table]) + field.offset, field.width), field.value);
            // A cut at the table's start would only give two tables one start.
            for (size_t offset : {field.offset - 1, field.offset, field.offset + 1}) {
                if (offset == 0 || offset > field.offset + 1 || offset >= size) continue;
                SCOPED_TRACE(offset);
                const Bytes cut = map.CutAt(c.table, offset);
                const TOpening opening = Open(cut, true);
                EXPECT_EQ(opening.code, field.code);
                EXPECT_LE(opening.largestRequest, cut.size());
            }
        }
        for (size_t offset = 1; offset < size; ++offset) {
            const Bytes cut = map.CutAt(c.table, offset);
            const TOpening opening = Open(cut, true);
            EXPECT_TRUE(opening.code == 0 || opening.code == ErrorCode::Corrupt || opening.code == ErrorCode::EndOfData)
                << "cut at " << offset << ": " << opening.code;
            EXPECT_LE(opening.largestRequest, cut.size()) << "cut at " << offset;
        }
    }
}
