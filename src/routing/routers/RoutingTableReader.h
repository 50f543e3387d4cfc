#pragma once
// Helpers for reading the routing tables of a map file from the database's shared routing
// stream: every count is bounded by the bytes the table has left, and the tables are read
// big-endian whatever the stream was set to before.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/DataInputStream.h"
#include "base/Result.h"

namespace OrvalisCore {

// One table of the shared routing stream: a read that passed its end means that the
// table was cut short.
struct TTableReader {
    TTableReader(DataInputStream& stream, std::pair<int64_t, int64_t> location)
        : s(stream), end(uint64_t(std::max<int64_t>(location.second, 0))) {
        s.Seek(location.first);
    }
    void CheckEnd() const {
        if (uint64_t(s.Position()) > end) throw Result(ErrorCode::EndOfData);
    }
    bool AtEnd() const { return s.BytesLeft(end) == 0; }
    uint32_t Varint() {
        const uint32_t v = s.ReadVarUint32();
        CheckEnd();
        return v;
    }
    uint64_t Varint64() {
        const uint64_t v = s.ReadVarUint64();
        CheckEnd();
        return v;
    }
    // A count of items taking at least minBytes each: one that the rest of the table
    // cannot hold means that the table ends early, and is refused before anything is
    // sized by it.
    uint64_t Count(uint64_t count, uint64_t minBytes) const {
        if (count > s.BytesLeft(end) / minBytes) throw Result(ErrorCode::EndOfData);
        return count;
    }
    // An index into a vector of size n.
    static uint32_t Index(uint32_t index, size_t n) {
        if (index >= n) throw Result(ErrorCode::Corrupt);
        return index;
    }

    DataInputStream& s;
    uint64_t end;
};

// Sets a stream big-endian for the life of the object.
struct TBigEndian {
    explicit TBigEndian(DataInputStream& stream) : s(stream), order(stream.ByteOrder()) {
        s.SetByteOrder(DataStream::kBigEndian);
    }
    ~TBigEndian() { s.SetByteOrder(order); }
    TBigEndian(const TBigEndian&) = delete;
    TBigEndian& operator=(const TBigEndian&) = delete;
    DataInputStream& s;
    int32_t order;
};

}  // namespace OrvalisCore
