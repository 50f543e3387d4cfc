/*
 * Gives access by number to a table made up of a count, an array of offsets and the strings. The
 * constructor loads the first strings in one pass; Get fetches later ones through their offsets
 * and keeps just the latest.
 */
#include "formats/ovm1/StringTable.h"

#include <algorithm>

#include "base/DataInputStream.h"
#include "base/Result.h"

namespace OrvalisCore {

String ReadBoundedString(DataInputStream& reader, uint64_t end, size_t* bytesUsed) {
    const int64_t start = reader.Position();
    uint64_t length = reader.ReadUint8();
    uint64_t prefix = 1;
    if (length == 255) {
        length = reader.ReadUint32();
        prefix = 5;
    }
    const uint64_t size = reader.TextEncoding() == DataStream::kUtf16 ? length * 2 : length;
    if (prefix + size > BytesBetween(uint64_t(start), end)) throw Result(ErrorCode::Corrupt);
    // The length was only peeked at for the check, so the reader goes back and reads the string
    // with its prefix.
    reader.Seek(start);
    size_t used = 0;
    String text = reader.TextEncoding() == DataStream::kUtf16 ? reader.ReadString16(&used) : reader.ReadString8(&used);
    if (bytesUsed) *bytesUsed = used;
    return text;
}

CType1StringTable::CType1StringTable(DataInputStream& reader, uint64_t tableEnd)
    : iBase(uint64_t(reader.Position())), iEnd(tableEnd) {
    if (BytesBetween(iBase, iEnd) < 4) throw Result(ErrorCode::Corrupt);
    iCount = reader.ReadUint32();
    const uint64_t width = uint64_t(reader.FilePositionSize());
    // With 104 bytes and 5-byte offsets, at most 20 strings pass.
    if (iCount > (iEnd - iBase - 4) / width) throw Result(ErrorCode::Corrupt);
    // The strings follow the offsets in index order.
    reader.Skip(int64_t(iCount * width));
    const uint64_t cached = std::min(iCount, kCachedStrings);
    iCache.reserve(size_t(cached));
    for (uint64_t i = 0; i < cached; ++i) iCache.push_back(ReadBoundedString(reader, iEnd));
}

// A pointer to a string outside iCache holds only until another such string is fetched into iLast.
const String* CType1StringTable::Get(DataInputStream& reader, uint64_t index) {
    if (index >= iCount) return nullptr;
    if (index < iCache.size()) return &iCache[size_t(index)];
    if (int64_t(index) == iLastIndex) return &iLast;
    const int64_t resume = reader.Position();
    const uint64_t width = uint64_t(reader.FilePositionSize());
    reader.Seek(int64_t(iBase + 4 + index * width));
    const uint64_t offset = reader.ReadFilePosition();
    if (offset >= iEnd - iBase) throw Result(ErrorCode::Corrupt);
    reader.Seek(int64_t(iBase + offset));
    // Cleared during loading, so that a failed read does not leave iLast filed under its former
    // number.
    iLastIndex = -1;
    iLast = ReadBoundedString(reader, iEnd);
    iLastIndex = int64_t(index);
    reader.Seek(resume);
    return &iLast;
}

}  // namespace OrvalisCore
