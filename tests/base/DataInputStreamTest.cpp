/*
 * Checks the reading of numbers, strings, lines and positions from a stream that arrives in
 * blocks. A table holds for each encoding the bytes, the reader settings, a function that reads
 * the value as text, and the text expected; a thrown Result becomes text as well. One test moves
 * the rows across block boundaries, the next cuts off their last byte and expects the end of data.
 * The others deal with false lengths, empty blocks, seeking, line ends and the 16-bit unit
 * readers.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "StreamTestSupport.h"
#include "base/DataInputStream.h"
#include "base/FileInputStream.h"
#include "base/Uint16BufferToInt32.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Testing;

namespace {

// Decodes pairs of hex digits, with blanks allowed between pairs. An odd number of digits is not
// allowed, since p advances by two and would step over the terminating zero. The result may hold
// zero bytes.
std::string Hex(const char* hex) {
    std::string s;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        s.push_back(char(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return s;
}

// Takes the bytes out by shifting, so the result does not depend on the byte order of the machine.
// i counts from the least significant byte, which goes first for little-endian and last otherwise;
// 1.0 gives 3F F0 and six zeros by default.
std::string DoubleBytes(double v, bool littleEndian = false) {
    std::string s(8, '\0');
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) s[littleEndian ? i : 7 - i] = char(bits >> (8 * i));
    return s;
}

std::string FloatBytes(float v) {
    std::string s(4, '\0');
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) s[3 - i] = char(bits >> (8 * i));
    return s;
}

std::string N(uint64_t v) { return std::to_string(v); }
std::string I(int64_t v) { return std::to_string(v); }
// Compares floating-point results by their bits, so a value must be exact to the last one. The
// letter keeps float and double apart.
std::string Bits(double v) { return "d" + std::to_string(std::bit_cast<uint64_t>(v)); }
std::string Bits(float v) { return "f" + std::to_string(std::bit_cast<uint32_t>(v)); }
// Joins the text with the byte count the reader reported, so one expected string checks both.
std::string Used(const String& s, size_t used) { return s.ToUtf8() + "|" + std::to_string(used); }

// Bits that can be combined. kFiveByte chooses the reader class, the others are set on the reader
// after it is built. kEncoding2 selects an encoding to which the zero-terminated reader answers
// with Result 7.
enum Setting { kDefault = 0, kLittle = 1, kUtf16 = 2, kFiveByte = 4, kEncoding2 = 8 };

// One row of the table. read turns the value into text, so results of different types can be
// compared alike.
struct Case {
    const char* name;
    std::string bytes;
    int settings;
    std::function<std::string(DataInputStream&)> read;
    std::string expected;  // "R<code>" for a Result
};

using R = DataInputStream;

// Built at the first call and shared. ReadUint16 disregards the byte order that was set, while the
// InByteOrder form follows it: 01 02 under kLittle is 258 and 513. AC 02 is 0x2C + 2 * 128 = 300,
// and signed varints are zigzag coded, 01 for -1 and 04 for 2. Conversion to int rounds 2.5 to 3
// and -2.5 to -3, yet -0.75 gives 0. Doubles from 2^30 up are truncated, so -1073741824.7 gives
// -1073741824. A magnitude of 2^31 or more, or NaN, is Result 17.
const std::vector<Case>& Cases() {
    // A varint with more bytes than its type can need is Result 10, six for 32 bits or eleven for
    // 64, while surplus bits in the fifth byte are dropped. In UTF-16 the terminator must lie on a
    // unit boundary: in 0061 6100 0062 0000 the zero bytes where the second and third units meet
    // do not end the string.
    static const std::vector<Case> cases = {
        {"u8", Hex("AB"), kDefault, [](R& r) { return N(r.ReadUint8()); }, "171"},
        {"u16", Hex("0102"), kLittle, [](R& r) { return N(r.ReadUint16()); }, "258"},
        {"u16 order", Hex("0102"), kLittle, [](R& r) { return N(r.ReadUint16InByteOrder()); }, "513"},
        {"u32", Hex("01020304"), kLittle, [](R& r) { return N(r.ReadUint32()); }, N(0x01020304)},
        {"u32 order le", Hex("01020304"), kLittle, [](R& r) { return N(r.ReadUint32InByteOrder()); }, N(0x04030201)},
        {"u32 order be", Hex("01020304"), kDefault, [](R& r) { return N(r.ReadUint32InByteOrder()); }, N(0x01020304)},
        {"u40", Hex("0102030405"), kLittle, [](R& r) { return N(r.ReadUint40()); }, N(0x0102030405)},
        {"u48", Hex("010203040506"), kDefault, [](R& r) { return N(r.ReadUint48()); }, N(0x010203040506)},
        {"u56", Hex("01020304050607"), kDefault, [](R& r) { return N(r.ReadUint56()); }, N(0x01020304050607)},
        {"position 4", Hex("80000001"), kLittle, [](R& r) { return N(r.ReadFilePosition()); }, "2147483649"},
        {"position 5", Hex("0100000002"), kFiveByte | kLittle, [](R& r) { return N(r.ReadFilePosition()); },
         "4294967298"},
        {"extended 6", Hex("000000010002"), kDefault, [](R& r) { return N(r.ReadExtendedFilePosition()); },
         N(0x010002)},
        {"extended 7", Hex("01000000010002"), kFiveByte, [](R& r) { return N(r.ReadExtendedFilePosition()); },
         N(0x01000000010002)},
        {"size 5", "", kFiveByte, [](R& r) { return N(uint64_t(r.FilePositionSize())); }, "5"},
        {"of size 1", Hex("FE"), kLittle, [](R& r) { return N(r.ReadUintOfSize(1)); }, "254"},
        {"of size 2", Hex("FE01"), kLittle, [](R& r) { return N(r.ReadUintOfSize(2)); }, N(0x01FE)},
        {"of size 4", Hex("FE010203"), kDefault, [](R& r) { return N(r.ReadUintOfSize(4)); }, N(0xFE010203)},
        {"of size 3", Hex("FE0102"), kDefault, [](R& r) { return N(r.ReadUintOfSize(3)); }, "R15"},
        {"float", Hex("3F800000"), kDefault, [](R& r) { return Bits(r.ReadFloat()); }, Bits(1.0f)},
        {"float le", Hex("0000C0BF"), kLittle, [](R& r) { return Bits(r.ReadFloat()); }, Bits(-1.5f)},
        {"double", Hex("3FF0000000000000"), kDefault, [](R& r) { return Bits(r.ReadDouble()); }, Bits(1.0)},
        {"double le", DoubleBytes(-0.1, true), kLittle, [](R& r) { return Bits(r.ReadDouble()); }, Bits(-0.1)},
        {"float int half", FloatBytes(2.5f), kDefault, [](R& r) { return I(r.ReadFloatAsInt32()); }, "3"},
        {"float int neg", FloatBytes(-2.5f), kDefault, [](R& r) { return I(r.ReadFloatAsInt32()); }, "-3"},
        {"float int small", FloatBytes(-0.75f), kDefault, [](R& r) { return I(r.ReadFloatAsInt32()); }, "0"},
        {"float int big", FloatBytes(2147483648.0f), kDefault, [](R& r) { return I(r.ReadFloatAsInt32()); }, "R17"},
        {"float int nan", FloatBytes(NAN), kDefault, [](R& r) { return I(r.ReadFloatAsInt32()); }, "R17"},
        {"double int half", DoubleBytes(-1.5), kDefault, [](R& r) { return I(r.ReadDoubleAsInt32()); }, "-2"},
        {"double int below 2^30", DoubleBytes(1073741823.5), kDefault, [](R& r) { return I(r.ReadDoubleAsInt32()); },
         "1073741824"},
        {"double int truncated", DoubleBytes(-1073741824.7), kDefault, [](R& r) { return I(r.ReadDoubleAsInt32()); },
         "-1073741824"},
        {"double int max", DoubleBytes(2147483647.9), kDefault, [](R& r) { return I(r.ReadDoubleAsInt32()); },
         "2147483647"},
        {"double int 2^31", DoubleBytes(-2147483648.0), kDefault, [](R& r) { return I(r.ReadDoubleAsInt32()); }, "R17"},
        {"double int inf", DoubleBytes(INFINITY), kDefault, [](R& r) { return I(r.ReadDoubleAsInt32()); }, "R17"},
        {"varuint32 300", Hex("AC02"), kDefault, [](R& r) { return N(r.ReadVarUint32()); }, "300"},
        {"varuint32 max", Hex("FFFFFFFF0F"), kDefault, [](R& r) { return N(r.ReadVarUint32()); }, "4294967295"},
        {"varuint32 drops bits", Hex("FFFFFFFF7F"), kDefault, [](R& r) { return N(r.ReadVarUint32()); }, "4294967295"},
        {"varuint32 too long", Hex("808080808001"), kDefault, [](R& r) { return N(r.ReadVarUint32()); }, "R10"},
        {"varint32 -1", Hex("01"), kDefault, [](R& r) { return I(r.ReadVarInt32()); }, "-1"},
        {"varint32 2^30", Hex("8080808008"), kDefault, [](R& r) { return I(r.ReadVarInt32()); }, "1073741824"},
        {"varint32 min", Hex("FFFFFFFF0F"), kDefault, [](R& r) { return I(r.ReadVarInt32()); }, "-2147483648"},
        {"varuint64 max", Hex("FFFFFFFFFFFFFFFFFF01"), kDefault, [](R& r) { return N(r.ReadVarUint64()); },
         "18446744073709551615"},
        {"varuint64 too long", Hex("8080808080808080808001"), kDefault, [](R& r) { return N(r.ReadVarUint64()); },
         "R10"},
        {"varint64 min", Hex("FFFFFFFFFFFFFFFFFF01"), kDefault, [](R& r) { return I(r.ReadVarInt64()); },
         "-9223372036854775808"},
        {"varint64 2", Hex("04"), kDefault, [](R& r) { return I(r.ReadVarInt64()); }, "2"},
        {"string8", Hex("03616263"), kDefault,
         [](R& r) {
             // The count includes the length byte: 1 + 3 = 4.
             size_t used = 0;
             String s = r.ReadString8(&used);
             return Used(s, used);
         },
         "abc|4"},
        {"string8 long", Hex("FF00000100") + std::string(256, 'x'), kDefault,
         [](R& r) {
             // A first byte of FF announces a four-byte length in the byte order of the reader:
             // 00000100 is 256, and the count is 5 + 256 = 261. The long form with 254, a length
             // that fits in one byte, is refused with Result 10 further down.
             size_t used = 0;
             String s = r.ReadString8(&used);
             return Used(s, used);
         },
         std::string(256, 'x') + "|261"},
        {"string8 long le", Hex("FF00010000") + std::string(256, 'y'), kLittle,
         [](R& r) { return r.ReadString8().ToUtf8(); }, std::string(256, 'y')},
        {"string8 not canonical", Hex("FF000000FE") + std::string(254, 'x'), kDefault,
         [](R& r) { return r.ReadString8().ToUtf8(); }, "R10"},
        {"string8 utf8", Hex("0461C3A962"), kDefault, [](R& r) { return r.ReadString8().ToUtf8(); },
         "a\xC3\xA9"
         "b"},
        {"string16", Hex("0200610062"), kDefault,
         [](R& r) {
             // The length counts 16-bit units, not bytes, so two units take 1 + 2 * 2 = 5 bytes.
             size_t used = 0;
             String s = r.ReadString16(&used);
             return Used(s, used);
         },
         "ab|5"},
        {"string16 le pair", Hex("023DD800DE"), kLittle, [](R& r) { return r.ReadString16().ToUtf8(); },
         "\xF0\x9F\x98\x80"},
        {"std string", Hex("0300FF41"), kDefault, [](R& r) { return r.ReadStdString(); }, Hex("00FF41")},
        {"varstring", Hex("03616263"), kDefault, [](R& r) { return r.ReadVarString().ToUtf8(); }, "abc"},
        {"varstring empty", Hex("00"), kDefault, [](R& r) { return r.ReadVarString().ToUtf8(); }, ""},
        {"varstring 128", Hex("8001") + std::string(128, 'z'), kDefault,
         [](R& r) { return r.ReadVarString().ToUtf8(); }, std::string(128, 'z')},
        {"zero utf8", Hex("61C3A9E282AC00"), kDefault, [](R& r) { return r.ReadZeroTerminatedString().ToUtf8(); },
         "a\xC3\xA9\xE2\x82\xAC"},
        {"zero utf8 empty", Hex("00"), kDefault, [](R& r) { return r.ReadZeroTerminatedString().ToUtf8(); }, ""},
        {"zero utf16", Hex("006161610000"), kUtf16,
         [](R& r) { return r.ReadZeroTerminatedString().ToUtf16String() == u"\u0061\u6161" ? "ok" : "bad"; }, "ok"},
        {"zero utf16 odd zeros", Hex("0061610000620000"), kUtf16,
         [](R& r) { return r.ReadZeroTerminatedString().ToUtf16String() == u"\u0061\u6100\u0062" ? "ok" : "bad"; },
         "ok"},
        {"zero utf16 le", Hex("3DD800DE61000000"), kUtf16 | kLittle,
         [](R& r) { return r.ReadZeroTerminatedString().ToUtf8(); },
         "\xF0\x9F\x98\x80"
         "a"},
        {"zero other encoding", Hex("6100"), kEncoding2, [](R& r) { return r.ReadZeroTerminatedString().ToUtf8(); },
         "R7"},
    };
    return cases;
}

// Applies the settings just before the value is read, on a reader that may already have consumed
// bytes. A Result becomes "R" and its code, so rows that expect a failure go through the same
// comparison as the others.
std::string RunCase(const Case& c, DataInputStream& r) {
    if (c.settings & kLittle) r.SetByteOrder(DataStream::kLittleEndian);
    if (c.settings & kUtf16) r.SetTextEncoding(DataStream::kUtf16);
    if (c.settings & kEncoding2) r.SetTextEncoding(2);
    try {
        return c.read(r);
    } catch (const Result& e) {
        return "R" + std::to_string(e.Code());
    }
}

// For a stream that has not been read from yet: builds the reader class the row needs and passes
// it on to the overload above.
std::string RunCase(const Case& c, MInputStream& stream) {
    if (c.settings & kFiveByte) {
        TDataInputStream5ByteFilePos r(stream);
        return RunCase(c, static_cast<DataInputStream&>(r));
    }
    DataInputStream r(stream);
    return RunCase(c, r);
}

}  // namespace

// Each value at every offset within blocks of 1 to 17 bytes, so that block boundaries
// fall at every place inside it.
TEST(DataInputStream, EncodingsAcrossEveryBlockBoundary) {
    for (const Case& c : Cases()) {
        for (size_t offset = 0; offset < 17; ++offset) {
            // With bytes after the value, the readers take their paths for values inside a window.
            TempFile file(std::string(offset, '\xEE') + c.bytes +
                          (offset % 2 ? "" : "\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE"));
            // The size starts at offset + 1, so the value begins inside the first block. At the
            // smallest size just its first byte is in there; larger sizes move the boundary
            // through the value.
            for (int64_t blockSize = int64_t(offset) + 1; blockSize <= 17; ++blockSize) {
                FileInputStream stream(file.Name(), blockSize, 2);
                // The padding and the value must go through one reader, since a reader keeps a
                // block of the stream. The RunCase for streams would build a new one.
                std::unique_ptr<DataInputStream> r;
                if (c.settings & kFiveByte)
                    r = std::make_unique<TDataInputStream5ByteFilePos>(stream);
                else
                    r = std::make_unique<DataInputStream>(stream);
                for (size_t i = 0; i < offset; ++i) ASSERT_EQ(r->ReadUint8(), 0xEE);
                ASSERT_EQ(RunCase(c, *r), c.expected)
                    << c.name << ", block size " << blockSize << ", offset " << offset;
                // Shows that the reader took the bytes of the value and none after them.
                if (c.expected[0] != 'R') {
                    EXPECT_EQ(r->Position(), int64_t(offset + c.bytes.size())) << c.name;
                }
            }
        }
    }
}

// A value cut short by the end of the data is Result 3, whether the stream throws at its
// end or delivers an empty block.
TEST(DataInputStream, TruncatedValuesEndWithEndOfData) {
    for (const Case& c : Cases()) {
        // Rows that expect a failure have no value to cut short. One byte less would leave a
        // one-byte value with no data, and a single byte can read as 0 at the end instead of
        // throwing.
        if (c.expected[0] == 'R' || c.bytes.size() < 2) continue;
        const std::string cut = c.bytes.substr(0, c.bytes.size() - 1);
        for (size_t blockSize : {1, 3, 64}) {
            for (bool emptyAtEnd : {false, true}) {
                for (bool unknownLength : {false, true}) {
                    BlockMemoryStream stream(cut, blockSize, emptyAtEnd, unknownLength);
                    EXPECT_EQ(RunCase(c, stream), "R3") << c.name << " " << blockSize << emptyAtEnd << unknownLength;
                }
            }
        }
    }
}

// Each header claims far more than the 3,000 or so bytes that follow: FF FFFFFFFF announces a
// string8 of 4,294,967,295 bytes. The readers have to end with EndOfData all the same.
TEST(DataInputStream, DeclaredLengthsBeyondTheData) {
    struct {
        const char* name;
        std::string bytes;
        std::function<void(DataInputStream&)> read;
    } cases[] = {
        {"string8", Hex("FFFFFFFFFF61"), [](R& r) { r.ReadString8(); }},
        {"string16", Hex("FFFFFFFFFF0061"), [](R& r) { r.ReadString16(); }},
        {"std string", Hex("FFFFFFFF7F61"), [](R& r) { r.ReadStdString(); }},
        {"varstring", Hex("FFFFFFFFFFFFFFFF7F61"), [](R& r) { r.ReadVarString(); }},
    };
    for (const auto& c : cases) {
        for (bool unknownLength : {false, true}) {
            BlockMemoryStream stream(c.bytes + std::string(3000, 'a'), 7, true, unknownLength);
            DataInputStream r(stream);
            EXPECT_EQ(CodeOf([&] { c.read(r); }), ErrorCode::EndOfData) << c.name;
        }
    }
}

TEST(DataInputStream, EmptyBlocks) {
    BlockMemoryStream stream(Hex("0102030405"), 2, true);
    DataInputStream r(stream);
    EXPECT_EQ(r.ReadUint32(), 0x01020304u);
    EXPECT_EQ(r.ReadUint8(), 5);
    EXPECT_EQ(r.ReadUint8(), 0);  // a single byte reads 0 at the end
    EXPECT_EQ(r.ReadUint8AcrossBlocks(), 0);
    // A value of several bytes throws at the same end where a single byte reads as 0, so a caller
    // that reads single bytes cannot tell the end from a zero in the data.
    EXPECT_EQ(CodeOf([&] { r.ReadUint16(); }), ErrorCode::EndOfData);
    EXPECT_EQ(CodeOf([&] { r.ReadVarUint32(); }), ErrorCode::EndOfData);

    BlockMemoryStream again(Hex("0102030405"), 2, true);
    DataInputStream r2(again);
    uint8_t buffer[8];
    // Preset to a wrong number, so that Read has to set it. With a count a short read is reported,
    // here 5 of 8 bytes, and does not throw.
    size_t count = 99;
    r2.Read(buffer, 8, &count);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(buffer[4], 5);
    r2.Seek(1);
    EXPECT_EQ(CodeOf([&] { r2.Read(buffer, 8); }), ErrorCode::EndOfData);  // without a count
}

TEST(DataInputStream, SeekAndSkipStayInTheWindowWhenTheyCan) {
    std::string bytes;
    // Byte i has the value i, so each value read names the position it came from.
    for (int i = 0; i < 40; ++i) bytes.push_back(char(i));
    BlockMemoryStream stream(bytes, 10);
    DataInputStream r(stream);
    EXPECT_EQ(r.ReadUint8(), 0);
    EXPECT_EQ(stream.reads, 1);
    r.Seek(10);  // one past the window's last byte: still inside
    EXPECT_EQ(stream.seeks, 0);
    EXPECT_EQ(r.Position(), 10);
    EXPECT_EQ(r.ReadUint8(), 10);  // refills
    EXPECT_EQ(stream.reads, 2);
    r.Seek(15);
    r.Skip(3);
    EXPECT_EQ(r.ReadUint8(), 18);
    r.Seek(10);
    EXPECT_EQ(r.ReadUint8(), 10);
    EXPECT_EQ(stream.seeks, 0);
    // The position is 11 after the read, so this leads to 26, while the window covers 10 to 19.
    r.Skip(15);  // beyond the window
    EXPECT_EQ(stream.seeks, 1);
    EXPECT_EQ(r.Position(), 26);
    EXPECT_EQ(r.ReadUint8(), 26);
    r.Skip(-20);
    EXPECT_EQ(r.ReadUint8(), 7);
    r.Seek(3);
    EXPECT_EQ(r.ReadUint8(), 3);
    // From 4 this would lead to -6. The refused skip leaves the position as it was, as the next
    // read shows.
    EXPECT_EQ(CodeOf([&] { r.Skip(-10); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(r.ReadUint8(), 4);
    // The position is 5 here, and adding INT64_MAX to it would overflow.
    EXPECT_EQ(CodeOf([&] { r.Skip(INT64_MAX); }), ErrorCode::InvalidArgument);
    r.Seek(39);
    EXPECT_EQ(r.ReadUint8(), 39);
    EXPECT_EQ(CodeOf([&] { r.ReadUint8(); }), ErrorCode::EndOfData);
}

TEST(DataInputStream, ZeroTerminatedBytesStayInTheWindow) {
    BlockMemoryStream stream(std::string("ab\0cdefg\0", 9), 6);
    DataInputStream r(stream);
    const uint8_t* data;
    size_t count;
    bool terminated;
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        // A piece ends at the zero or at the end of the window, whichever comes first. With blocks
        // of 6, "cde" comes without its terminator, and a caller has to join it to the "fg" that
        // follows. The pointer leads into the window, so the bytes are copied before the next
        // call.
        r.ReadZeroTerminatedBytes(data, count, terminated);
        got.push_back(std::string(reinterpret_cast<const char*>(data), count) + (terminated ? "$" : "-"));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"ab$", "cde-", "fg$"}));
}

TEST(DataInputStream, Lines) {
    // Lines end with CR LF, LF or CR, and CR CR leaves an empty line between. Some of the block
    // sizes put the boundary between CR and LF, where the pair must still count as one line end.
    const std::string text = "ab\r\ncd\nef\r\rgh\r";
    for (size_t blockSize = 1; blockSize <= 15; ++blockSize) {
        for (bool emptyAtEnd : {false, true}) {
            BlockMemoryStream stream(text + "last", blockSize, emptyAtEnd);
            DataInputStream r(stream);
            std::vector<std::string> lines;
            // Three characters fill the buffer with no terminator after them, so "last" comes as
            // "las" and "t".
            char buffer[3];
            size_t count;
            // Stops by position, because the two kinds of stream behave differently at the end,
            // which is checked after the loop.
            while (!(r.Position() == int64_t(text.size() + 4))) {
                r.ReadLine(buffer, sizeof(buffer), count);
                lines.emplace_back(buffer, count);
            }
            EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "ef", "", "gh", "las", "t"})) << blockSize;
            if (emptyAtEnd) {
                r.ReadLine(buffer, sizeof(buffer), count);
                EXPECT_EQ(count, 0u);
            } else {
                EXPECT_EQ(CodeOf([&] { r.ReadLine(buffer, sizeof(buffer), count); }), ErrorCode::EndOfData);
            }
        }
    }
}

TEST(TUint16BufferToInt32, BothByteOrders) {
    // Two units and an odd byte. Surrogates are handed out as they are: D8 3D gives 0xD83D and is
    // not joined with what follows. From the same bytes the little-endian reader takes 0x6100
    // first.
    const uint8_t bytes[] = {0x00, 0x61, 0xD8, 0x3D, 0x7F};
    TUint16BeBufferToInt32 be(bytes, sizeof(bytes));
    TUint16LeBufferToInt32 le(bytes, sizeof(bytes));
    int v;
    ASSERT_EQ(be.Next(v), 0u);
    EXPECT_EQ(v, 0x61);
    ASSERT_EQ(be.Next(v), 0u);
    EXPECT_EQ(v, 0xD83D);
    EXPECT_EQ(be.Next(v), ErrorCode::EndOfData);  // one byte is not a unit
    be.Back();                                    // clears the end
    be.Back();                                    // steps back one unit
    ASSERT_EQ(be.Next(v), 0u);
    EXPECT_EQ(v, 0xD83D);
    ASSERT_EQ(le.Next(v), 0u);
    EXPECT_EQ(v, 0x6100);
    le.Back();
    le.Back();  // at the start: stays
    ASSERT_EQ(le.Next(v), 0u);
    EXPECT_EQ(v, 0x6100);
}
