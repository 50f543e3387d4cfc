#pragma once
// Test-only writer of the OVM1 text index (table 8) and street index (table 19): tries
// over UTF-16 keys built from (layer, key number, text, object position) entries. A key is
// the layer unit, the key-number unit and the text; nodes hold runs of key units, their
// children are ordered by first unit, and every position is an absolute file position.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Ovm1Writer.h"

namespace OrvalisTest {

struct Ovm1IndexEntry {
    uint16_t layer = 0;
    uint16_t key = 0;  // 0: the label; k: the k-th attribute key of the table
    std::u16string text;
    uint64_t position = 0;  // of the object record
};

struct Ovm1TextIndexTable {
    std::vector<std::string> keys;  // attribute keys, key number k being keys[k - 1]
    std::vector<Ovm1IndexEntry> entries;
    bool subtreeCounts = true;  // the root's marker -1 and a subtree count at every node
    size_t maxNodeUnits = 0;    // above 0: longer node texts become chains of nodes
    // Damage, for tests of bad input: the root's counts as written, and the last child of
    // the deepest first-child chain pointing back at the root.
    std::optional<int32_t> rootObjectCount, rootChildCount;
    bool cycleToRoot = false;
};

// Writes the table at out's end, tableStart being the absolute position of out's first
// byte; the result serves as the table writer of Ovm1Builder::AddTable.
void WriteTextIndexTable(ByteWriter& out, const Ovm1TextIndexTable& table, uint64_t tableStart);
Ovm1TableWriter TextIndexTable(Ovm1TextIndexTable table);

// The text of a street-index key: the street's position as one to four code units, most
// significant 16 bits first, leading zero groups left out.
std::u16string PackedPositionText(uint64_t position);

// An entry of the street index: the street object's position under the key "sc" (place)
// or "sp" (postcode), leading to the area object's position.
Ovm1IndexEntry StreetIndexEntry(uint16_t areaKey, uint64_t streetPosition, uint64_t areaPosition);

}  // namespace OrvalisTest
