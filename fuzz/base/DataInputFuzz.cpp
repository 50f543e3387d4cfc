// Typed reading of arbitrary bytes, delivered in blocks of any size, never overruns,
// never allocates by a declared length alone and ends in a Result.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/DataInputStream.h"

using namespace OrvalisCore;

namespace {

// Blocks of a fixed size; at the end an empty block (as standard input gives) or Result 3,
// and a known or unknown length.
class Blocks final : public MInputStream {
public:
    // The bytes are borrowed, not copied, so they must outlive the stream. blockSize must be at
    // least 1, because with 0 Read would hand out empty blocks without ever moving iPosition.
    Blocks(const uint8_t* data, size_t size, size_t blockSize, bool emptyAtEnd, bool unknownLength)
        : iData(data),
          iSize(int64_t(size)),
          iBlockSize(blockSize),
          iEmptyAtEnd(emptyAtEnd),
          iUnknownLength(unknownLength) {}
    // Gives a pointer straight into the input and moves iPosition past the whole block at once, so
    // Position() is the end of the last block handed out. The last block is cut short: 10 bytes in
    // blocks of 4 come as 4, 4 and 2.
    void Read(const uint8_t*& data, size_t& length) override {
        // Seek may have put iPosition beyond iSize, hence >= and not ==. Otherwise iSize -
        // iPosition would be negative and turn into a huge length.
        if (iPosition >= iSize) {
            if (!iEmptyAtEnd) throw Result(ErrorCode::EndOfData);
            data = nullptr;
            length = 0;
            return;
        }
        data = iData + iPosition;
        length = size_t(std::min<int64_t>(int64_t(iBlockSize), iSize - iPosition));
        iPosition += int64_t(length);
    }
    bool EndOfData() const override { return iPosition >= iSize; }
    // Refuses only negative positions. One past the end is stored as it is, and the next Read then
    // acts as at the end.
    void Seek(int64_t position) override {
        if (position < 0) throw Result(ErrorCode::InvalidArgument);
        iPosition = position;
    }
    int64_t Position() const override { return iPosition; }
    int64_t Length() const override {
        if (iUnknownLength) throw Result(ErrorCode::Unimplemented);
        return iSize;
    }

private:
    const uint8_t* iData;
    int64_t iSize;
    size_t iBlockSize;
    bool iEmptyAtEnd;
    bool iUnknownLength;
    int64_t iPosition = 0;
};

// Strings are bounded by the data: a UTF-8 byte gives at most one unit, two bytes of
// UTF-16 one unit.
void Check(bool ok) {
    // Aborts instead of throwing, since a thrown Result would be caught below and could pass for
    // an expected outcome.
    if (!ok) abort();
}

}  // namespace

// Byte 0 chooses the setup and byte 1 the block size; the rest is the stream, which holds
// operation numbers and operands mixed. Each operation starts wherever the one before it stopped,
// so values fall across block borders in many ways.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t settings = data[0];
    // Gives 1 to 32 bytes, so that even a two-byte value can be split between blocks: a byte of 33
    // gives 1 + 1 = 2.
    const size_t blockSize = 1 + data[1] % 32;
    Blocks stream(data + 2, size - 2, blockSize, settings & 1, settings & 2);
    const size_t limit = size;
    DataInputStream plain(stream);
    TDataInputStream5ByteFilePos wide(stream);
    // Both readers stand on the same stream, but from here on only the chosen one is used, through
    // the base class.
    DataInputStream& r = settings & 4 ? static_cast<DataInputStream&>(wide) : plain;
    r.SetByteOrder(settings & 8 ? 1 : 0);
    r.SetTextEncoding(settings & 16 ? 0 : 1);
    try {
        // The limit is needed because Seek and Skip can go back: a stream that starts with the
        // bytes 20, 0 seeks to 0 and then meets the same two bytes again.
        for (int step = 0; step < 1000; ++step) {
            size_t used = 0;
            switch (r.ReadUint8() % 24) {
                case 0:
                    r.ReadUint16();
                    break;
                case 1:
                    r.ReadUint32InByteOrder();
                    break;
                case 2:
                    r.ReadUint40();
                    break;
                case 3:
                    r.ReadUint56();
                    break;
                case 4:
                    r.ReadFilePosition();
                    break;
                case 5:
                    r.ReadExtendedFilePosition();
                    break;
                case 6:
                    r.ReadDouble();
                    break;
                case 7:
                    r.ReadFloatAsInt32();
                    break;
                case 8:
                    r.ReadDoubleAsInt32();
                    break;
                case 9:
                    r.ReadVarUint32();
                    break;
                case 10:
                    r.ReadVarInt64();
                    break;
                case 11:
                    Check(r.ReadString8(&used).Length() <= limit);
                    break;
                case 12:
                    Check(r.ReadString16(&used).Length() <= limit);
                    break;
                case 13:
                    Check(r.ReadStdString().size() <= limit);
                    break;
                case 14:
                    Check(r.ReadVarString().Length() <= limit);
                    break;
                case 15:
                    Check(r.ReadZeroTerminatedString().Length() <= limit);
                    break;
                case 16: {
                    const uint8_t* bytes;
                    size_t count;
                    bool terminated;
                    r.ReadZeroTerminatedBytes(bytes, count, terminated);
                    // One call may give no more than a single block holds, so the bound is
                    // blockSize and not limit.
                    Check(count <= blockSize);
                    break;
                }
                case 17: {
                    char line[40];
                    size_t count;
                    r.ReadLine(line, sizeof(line), count);
                    Check(count <= sizeof(line));
                    break;
                }
                case 18: {
                    uint8_t buffer[40];
                    size_t count;
                    // Asks for 0 to 39 bytes, which fits the buffer for every operand.
                    r.Read(buffer, r.ReadUint8() % sizeof(buffer), &count);
                    break;
                }
                case 19:
                    // The operand is taken as signed, so the step runs from -128 to 127: 0xFE goes
                    // back by 2.
                    r.Skip(int8_t(r.ReadUint8()));
                    break;
                case 20:
                    r.Seek(r.ReadUint8());
                    break;
                case 21:
                    r.ReadUintOfSize(r.ReadUint8() % 5);
                    break;
                case 22:
                    r.ReadUint8AcrossBlocks();
                    break;
                // Only 23 arrives here, as the remainder is at most 23 and 0 to 22 have their own
                // cases.
                default:
                    r.ReadVarUint64();
                    break;
            }
        }
    } catch (const Result& result) {
        const uint32_t code = result.Code();
        // Code 3 is the end of data that Blocks throws. A reader that begins to throw a code
        // outside these five makes the target abort until the code is listed here.
        Check(code == 3 || code == 10 || code == 15 || code == 17 || code == 7);
    }
    return 0;
}
