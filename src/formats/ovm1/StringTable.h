#pragma once
// The table of compressed strings of OVM1 map files (table 5): attribute items stored once
// and referred to from object records by number. The first strings are read when the
// file is opened; later ones are fetched through the offset array when asked for and
// kept one at a time.

#include <cstdint>
#include <vector>

#include "base/String.h"

namespace OrvalisCore {

class DataInputStream;

// A string in the reader's text encoding that must end at or before `end` (Result 10
// otherwise, before anything is allocated). bytesUsed receives the bytes it took.
String ReadBoundedString(DataInputStream& reader, uint64_t end, size_t* bytesUsed = nullptr);

class CType1StringTable {
public:
    // Strings held in memory for the life of the table.
    static constexpr uint64_t kCachedStrings = 10240;

    // Reads the count at the reader's position (the table's start) and the first cached
    // strings. The table ends at tableEnd; a count whose offsets do not fit, or strings
    // running past the end, are Result 10.
    CType1StringTable(DataInputStream& reader, uint64_t tableEnd);
    CType1StringTable(const CType1StringTable&) = delete;
    CType1StringTable& operator=(const CType1StringTable&) = delete;

    // String `index`, or null when the table has none. The pointer stays valid until the
    // next call. Strings beyond the cached ones are read through the reader, whose
    // position is restored afterwards.
    const String* Get(DataInputStream& reader, uint64_t index);

    uint64_t Count() const { return iCount; }
    size_t CachedCount() const { return iCache.size(); }

private:
    uint64_t iBase;
    uint64_t iEnd;
    uint64_t iCount = 0;
    std::vector<String> iCache;
    String iLast;
    int64_t iLastIndex = -1;
};

}  // namespace OrvalisCore
