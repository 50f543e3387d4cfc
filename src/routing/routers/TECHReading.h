#pragma once
// Bounds shared by the readers of TECH tables: every record ends inside its table, and a
// count is refused when the rest of the table cannot hold its items.

#include <cstdint>

#include "base/DataInputStream.h"
#include "base/Result.h"

namespace OrvalisCore {
namespace Router {

// Result 10 unless the stream stays inside the table ending at end.
inline void CheckInsideTable(const DataInputStream& s, int64_t end) {
    if (s.Position() > end) throw Result(ErrorCode::Corrupt);
}

// A varint count of items of at least itemBytes each; Result 10 when the table cannot hold them.
inline uint64_t ReadTableCount(DataInputStream& s, int64_t end, uint64_t itemBytes) {
    const uint64_t count = s.ReadVarUint64();
    if (count > s.BytesLeft(uint64_t(end)) / itemBytes) throw Result(ErrorCode::Corrupt);
    return count;
}

}  // namespace Router
}  // namespace OrvalisCore
