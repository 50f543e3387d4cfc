/*
 * Checks the stream writers in two ways: against exact byte sequences, and by reading random data
 * back through DataInputStream. A DataOutputStream formats values and passes the bytes to the
 * stream below it, which is a memory stream or a file. Byte order and text encoding are settings
 * on the writer and are not stored in the output, so a reader must be given the same ones. The
 * last tests cover the error codes of file streams and taking the collected bytes out of a memory
 * stream.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <random>

#include "StreamTestSupport.h"
#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/FileInputStream.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Testing;

namespace {

// Each byte gives two uppercase digits, high half first: 0xAC has halves 10 and 12 and becomes
// "AC". An empty vector gives an empty string.
std::string HexOf(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        // The space goes in front of every pair but the first, so the result has none at either
        // end and can be compared exactly.
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Runs one write call on a fresh stream with the given settings and returns the bytes as hex. The
// bytes are taken while the writer is still alive and without a flush, so this relies on the
// writer holding nothing back.
std::string Written(const std::function<void(DataOutputStream&)>& write, int32_t byteOrder = 0,
                    uint32_t encoding = DataStream::kUtf8) {
    MemoryOutputStream memory;
    DataOutputStream w(memory);
    w.SetByteOrder(byteOrder);
    w.SetTextEncoding(encoding);
    write(w);
    return HexOf(memory.Bytes());
}

using W = DataOutputStream;

}  // namespace

// Varints carry seven bits per byte, lowest first, with the top bit set on all but the last: 300
// is 2 * 128 + 44, so it gives 0x2C | 0x80 = AC, then 02. Signed values are first folded so that
// small magnitudes stay short: -1 becomes 1, 1 becomes 2, and INT32_MIN becomes 0xFFFFFFFF, which
// takes five bytes.
TEST(DataOutputStream, Encodings) {
    const int32_t LE = DataStream::kLittleEndian;
    const uint32_t U16 = DataStream::kUtf16;
    // Order 0 in a row expects the most significant byte first, and encoding 1 expects UTF-8.
    struct {
        std::function<void(W&)> write;
        int32_t order;
        uint32_t encoding;
        // In the surrogate row, \xd800 and \xdc00 have an x between them, so neither forms a pair
        // and each turns into EF BF BD. The real pair for U+1F600 comes out as the four bytes F0
        // 9F 98 80.
        const char* bytes;
    } cases[] = {
        {[](W& w) { w.WriteVarUint(300); }, 0, 1, "AC 02"},
        {[](W& w) { w.WriteVarUint(0); }, 0, 1, "00"},
        {[](W& w) { w.WriteVarUint(UINT64_MAX); }, 0, 1, "FF FF FF FF FF FF FF FF FF 01"},
        {[](W& w) { w.WriteVarInt(-1); }, 0, 1, "01"},
        {[](W& w) { w.WriteVarInt(1); }, 0, 1, "02"},
        {[](W& w) { w.WriteVarInt(INT32_MIN); }, 0, 1, "FF FF FF FF 0F"},
        {[](W& w) { w.WriteVarInt(INT64_MIN); }, 0, 1, "FF FF FF FF FF FF FF FF FF 01"},
        {[](W& w) { w.WriteDouble(1.0); }, 0, 1, "3F F0 00 00 00 00 00 00"},
        {[](W& w) { w.WriteDouble(1.0); }, LE, 1, "00 00 00 00 00 00 F0 3F"},
        {[](W& w) { w.WriteFloat(-2.0f); }, 0, 1, "C0 00 00 00"},
        {[](W& w) { w.WriteUint16(0x0102); }, LE, 1, "02 01"},
        {[](W& w) { w.WriteUint32(0x01020304); }, 0, 1, "01 02 03 04"},
        {[](W& w) { w.WriteUintOfSize(0x01020304, 2); }, 0, 1, "03 04"},
        {[](W& w) { w.WriteUintOfSize(0x01020304, 3); }, 0, 1, ""},
        {[](W& w) { w.WriteVarString(Text(u"abc")); }, 0, 1, "03 61 62 63"},
        {[](W& w) { w.WriteVarString(Text()); }, 0, 1, "00"},
        {[](W& w) { w.WriteZeroTerminatedString(Text(u"abc")); }, 0, 1, "61 62 63 00"},
        {[](W& w) { w.WriteZeroTerminatedString(Text(u"abc")); }, 0, U16, "00 61 00 62 00 63 00 00"},
        {[](W& w) { w.WriteZeroTerminatedString(Text(u"\u00e9")); }, LE, U16, "E9 00 00 00"},
        {[](W& w) { w.WriteZeroTerminatedString(Text(u"abc")); }, 0, 2, ""},
        {[](W& w) { w.WriteUtf8(Text(u"\u20ac")); }, 0, 1, "E2 82 AC"},
        {[](W& w) { w.WriteUtf8ZeroTerminated(Text(u"a")); }, 0, 1, "61 00"},
        {[](W& w) { w.WriteXmlText(Text(u"a<b & \"c\"")); }, 0, 1,
         "61 26 6C 74 3B 62 20 26 61 6D 70 3B 20 26 71 75 6F 74 3B 63 26 71 75 6F 74 3B"},
        {[](W& w) { w.WriteXmlText(Text(u"'>")); }, 0, 1, "26 61 70 6F 73 3B 26 67 74 3B"},
        // Characters that XML does not allow become U+FFFD; tab, LF and CR stay.
        {[](W& w) { w.WriteXmlText(Text(u"\x01\t\n\r\x1f")); }, 0, 1, "EF BF BD 09 0A 0D EF BF BD"},
        {[](W& w) { w.WriteXmlText(Text(u"\xd800x\xdc00\xfffe\xffff\U0001F600")); }, 0, 1,
         "EF BF BD 78 EF BF BD EF BF BD EF BF BD F0 9F 98 80"},
        {[](W& w) { w.WriteXmlText(Text()); }, 0, 1, ""},
    };
    // Every row gets its own stream, so settings cannot leak from one to the next, and a failing
    // row does not stop the others.
    for (const auto& c : cases) EXPECT_EQ(Written(c.write, c.order, c.encoding), c.bytes);
}

// Each of the 3000 repeats turns three UTF-16 units into eight bytes, 24000 in all, mixing plain,
// escaped and two-byte characters. Comparing the whole result shows a piece lost or repeated at
// any point.
TEST(DataOutputStream, LongXmlTextIsWrittenWhole) {
    std::u16string text;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        text += u"x&\u00e9";
        expected += "x&amp;\xC3\xA9";
    }
    MemoryOutputStream memory;
    memory.WriteXmlText(Text(text));
    EXPECT_EQ(std::string(memory.Bytes().begin(), memory.Bytes().end()), expected);
}

// Whatever a writer writes, its reader reads back: random values of every kind in random
// order, read through blocks of random sizes.
TEST(DataOutputStream, ReadersReadWhatWritersWrite) {
    // The seed is fixed, so a failure comes back when the same build runs again.
    std::mt19937_64 rng(11);
    // The random shift spreads values over all bit lengths, so short varints turn up as well.
    // Unshifted 64-bit values would nearly always need nine or ten bytes.
    auto anyU64 = [&] { return rng() >> (rng() % 64); };
    // Builds text from characters of one, two, three and four UTF-8 bytes. It never adds U+0000,
    // which the zero-terminated case depends on, since the reader would stop there.
    auto anyText = [&] {
        std::u16string s;
        // One text in four may have up to 399 characters; the others have at most 11, and zero is
        // possible.
        const size_t n = rng() % (rng() % 4 == 0 ? 400 : 12);
        for (size_t i = 0; i < n; ++i) {
            switch (rng() % 4) {
                case 0:
                    s += char16_t('a' + rng() % 26);
                    break;
                case 1:
                    s += char16_t(0x80 + rng() % 0x700);
                    break;
                case 2:
                    // The highest value is 0x800 + 0xCFFF = 0xD7FF, just below the surrogates, so
                    // no unpaired surrogate can appear.
                    s += char16_t(0x800 + rng() % 0xD000);
                    break;
                default:
                    s += u"\U0001F600";
                    break;
            }
        }
        return String(s);
    };
    using Check = std::function<void(DataInputStream&)>;
    for (int round = 0; round < 40; ++round) {
        MemoryOutputStream memory;
        DataOutputStream w(memory);
        const int32_t order = int32_t(rng() % 2);
        const uint32_t encoding = uint32_t(rng() % 2);
        w.SetByteOrder(order);
        w.SetTextEncoding(encoding);
        // Holds one read check per written value, in writing order. The output has no type marks,
        // so only this order tells the reader what comes next. Each check copies its expected
        // value, because the local one is gone when the checks run.
        std::vector<Check> checks;
        for (int i = 0; i < 200; ++i) {
            switch (rng() % 13) {
                case 0: {
                    const uint8_t v = uint8_t(rng());
                    w.WriteUint8(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadUint8(), v); });
                    break;
                }
                case 1: {
                    const uint16_t v = uint16_t(rng());
                    w.WriteUint16(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadUint16InByteOrder(), v); });
                    break;
                }
                case 2: {
                    const uint32_t v = uint32_t(rng());
                    w.WriteUint32(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadUint32InByteOrder(), v); });
                    break;
                }
                case 3: {
                    const int32_t size = std::array<int32_t, 3>{1, 2, 4}[rng() % 3];
                    // Cuts the value down to what fits in size bytes: size 1 shifts by 24 and
                    // leaves 8 bits, size 4 shifts by 0. The writer keeps only the low bytes, so a
                    // larger value would not read back equal.
                    const uint32_t v = uint32_t(rng()) >> (32 - 8 * size);
                    w.WriteUintOfSize(v, size);
                    checks.push_back([v, size](DataInputStream& r) { EXPECT_EQ(r.ReadUintOfSize(size), v); });
                    break;
                }
                case 4: {
                    // Random bits also produce NaNs, infinities and negative zero.
                    const float v = std::bit_cast<float>(uint32_t(rng()));
                    w.WriteFloat(v);
                    checks.push_back([v](DataInputStream& r) {
                        // Compares bit patterns, because a NaN is not equal to itself and 0.0
                        // equals -0.0.
                        EXPECT_EQ(std::bit_cast<uint32_t>(r.ReadFloat()), std::bit_cast<uint32_t>(v));
                    });
                    break;
                }
                case 5: {
                    const double v = std::bit_cast<double>(rng());
                    w.WriteDouble(v);
                    checks.push_back([v](DataInputStream& r) {
                        EXPECT_EQ(std::bit_cast<uint64_t>(r.ReadDouble()), std::bit_cast<uint64_t>(v));
                    });
                    break;
                }
                case 6: {
                    const uint64_t v = anyU64();
                    w.WriteVarUint(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadVarUint64(), v); });
                    break;
                }
                case 7: {
                    const uint32_t v = uint32_t(anyU64());
                    w.WriteVarUint(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadVarUint32(), v); });
                    break;
                }
                case 8: {
                    const int64_t magnitude = int64_t(anyU64());
                    const int64_t sign = rng() % 2 ? 1 : -1;
                    const int64_t v = magnitude * sign - int64_t(rng() % 2);
                    w.WriteVarInt(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadVarInt64(), v); });
                    break;
                }
                case 9: {
                    // Going through uint32_t keeps the low 32 bits, and a set bit 31 makes the
                    // value negative, so both signs are covered.
                    const int32_t v = int32_t(uint32_t(anyU64()));
                    w.WriteVarInt(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadVarInt32(), v); });
                    break;
                }
                case 10: {
                    const String v = anyText();
                    w.WriteVarString(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadVarString(), v); });
                    break;
                }
                case 11: {
                    const String v = anyText();
                    w.WriteZeroTerminatedString(v);
                    checks.push_back([v](DataInputStream& r) { EXPECT_EQ(r.ReadZeroTerminatedString(), v); });
                    break;
                }
                default: {
                    // Raw bytes are written without a length, so the check takes the count from
                    // its own copy. The length may be zero.
                    std::string v(rng() % 20, '\0');
                    for (char& c : v) c = char(rng());
                    w.Write(v.data(), v.size());
                    checks.push_back([v](DataInputStream& r) {
                        std::string got(v.size(), '\0');
                        r.Read(got.data(), got.size());
                        EXPECT_EQ(got, v);
                    });
                    break;
                }
            }
        }
        const std::vector<uint8_t>& bytes = memory.Bytes();
        // Blocks of 1 to 40 bytes make values straddle block ends; with blocks of one byte, every
        // longer value does.
        BlockMemoryStream stream(std::string(bytes.begin(), bytes.end()), 1 + rng() % 40);
        DataInputStream r(stream);
        r.SetByteOrder(order);
        r.SetTextEncoding(encoding);
        for (const Check& check : checks) check(r);
        // Ending exactly at the last byte shows that the reads took no more and no fewer bytes
        // than were written.
        EXPECT_EQ(r.Position(), int64_t(bytes.size()));
        // One wrong read can shift all later ones, so further rounds would only add noise.
        if (HasFailure()) break;
    }
}

TEST(FileOutputStream, WritesClosesAndFails) {
    TempFile file;
    {
        FileOutputStream out(file.Name());
        DataOutputStream w(out);
        w.WriteVarUint(300);
        w.WriteUtf8(Text(u"ok"));
        // 300 takes two bytes as a varint and "ok" two more.
        EXPECT_EQ(out.Position(), 4);
        out.Close();
        // The writer outlives the closing of its stream, and a write through it must then fail.
        EXPECT_EQ(CodeOf([&] { w.WriteUint8(1); }), ErrorCode::Io);
    }
    FileInputStream in(file.Name(), 16, 1);
    DataInputStream r(in);
    EXPECT_EQ(r.ReadVarUint32(), 300u);
    // Still four bytes, so the rejected write left nothing in the file.
    EXPECT_EQ(in.Length(), 4);

    // Both ways of opening must agree: the constructor throws the code, while New returns null and
    // stores the same code in its first argument.
    for (const std::string& name : {std::string(), ::testing::TempDir() + "no-such-dir/out"}) {
        const uint32_t code = name.empty() ? ErrorCode::InvalidArgument : ErrorCode::NotFound;
        EXPECT_EQ(CodeOf([&] { FileOutputStream out(name); }), code);
        uint32_t got = 99;
        EXPECT_EQ(FileOutputStream::New(got, name), nullptr);
        EXPECT_EQ(got, code);
    }

    // A full device: the error shows when the bytes leave the buffer.
    FileOutputStream full("/dev/full");
    // Large enough that Write itself has to pass bytes to the device and fail.
    const std::string block(100000, 'x');
    EXPECT_EQ(CodeOf([&] { full.Write(block.data(), block.size()); }), ErrorCode::Io);
    EXPECT_EQ(CodeOf([&] { full.Close(); }), ErrorCode::Io);
    FileOutputStream small("/dev/full");
    // A single byte stays in the buffer, so this call succeeds and the error waits for Flush.
    small.Write("x", 1);
    EXPECT_EQ(CodeOf([&] { small.Flush(); }), ErrorCode::Io);
}

TEST(MemoryOutputStream, TextAndTakingTheBytes) {
    MemoryOutputStream memory;
    memory.Write(Text(u"\u00e9"));
    memory.Write(Text());
    EXPECT_EQ(memory.Size(), 2u);
    // Taking the bytes hands over the contents and leaves the stream empty.
    std::vector<uint8_t> bytes = memory.TakeBytes();
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xC3, 0xA9}));
    EXPECT_EQ(memory.Size(), 0u);
}
