/*
 * Checks how projections are made from parameters, read from binary projection-table entries and
 * written back. Entries are built byte by byte, read through a memory stream, and compared by
 * definition string and units; written projections are compared with the same hand-built bytes. An
 * entry is a 4-byte type code, a 32-byte unit block and data that depends on the type, so the
 * type's data starts at byte 36. Some readers start after the type code, and their tests skip
 * those 4 bytes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "geometry/ProjectionParameters.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;

namespace {

using OrvalisTest::CodeOf;

// Appends the highest byte first: 65536 becomes 0, 1, 0, 0. The shift is signed because the loop
// ends when it falls below 0.
void Put32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
}

// A projection-table entry: type code, unit block with the given unit byte, then extra bytes.
// The bytes above the unit byte are ignored by readers and written as 0.
std::vector<uint8_t> Entry(uint32_t type, uint8_t unitByte, const std::vector<uint8_t>& extra = {},
                           uint32_t unitWordHigh = 0xABCDEF00u) {
    std::vector<uint8_t> bytes;
    Put32(bytes, type);
    for (uint32_t v : {65536u, 0u, 0u, 65536u, 0u, 0u, 111319u}) Put32(bytes, v);
    // The default high bytes are not zero, so that reading tests show they are ignored;
    // comparisons with written bytes pass 0 instead. The low byte of unitWordHigh must be 0, or it
    // would mix into the unit byte.
    Put32(bytes, unitWordHigh | unitByte);
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    return bytes;
}

// The result is null for types the reader does not turn into a projection, so a test may
// dereference it only for types it knows to be served.
std::unique_ptr<Projection> ReadEntry(const std::vector<uint8_t>& bytes, uint32_t* type = nullptr) {
    MemoryInputStream memory(bytes.data(), bytes.size());
    DataInputStream stream(memory);
    return ReadProjectionTableEntry(stream, type);
}

// Returns a copy, which stays valid after a temporary projection, such as the one a factory call
// returns, has gone.
std::u16string DefinitionOf(const Projection& p) { return std::u16string(p.Definition().View()); }

}  // namespace

TEST(ProjectionParameters, UnitByte) {
    struct Case {
        uint8_t byte;
        TProjectionUnits units;
    };
    // The top three bits give the first shift and the next three the second: 0xB4 is 101 101 00,
    // so {5, 5}. When the second group is 0, the lowest bit decides: 0xE1 is 111 000 01 and gives
    // {7, 6}, while 0x00 gives {0, 0}.
    const Case cases[] = {{0x01, {0, 6}}, {0x14, {0, 5}}, {0xB4, {5, 5}},
                          {0x00, {0, 0}}, {0xFF, {7, 7}}, {0xE1, {7, 6}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Entry(9, c.byte);
        // The unit reader starts at the unit block, so the type code is skipped.
        MemoryInputStream memory(bytes.data() + 4, bytes.size() - 4);
        DataInputStream stream(memory);
        // Neither 99 is an expected value, so a field the reader leaves unset fails the
        // comparison, also where 0 is expected.
        TProjectionUnits units{99, 99};
        ReadProjectionUnits(units, stream);
        EXPECT_EQ(units, c.units) << int(c.byte);
        EXPECT_EQ(ReadEntry(bytes)->Units(), c.units);
    }
}

TEST(ProjectionParameters, FactoryStrings) {
    TCylindricalProjectionParams cylindrical;
    EXPECT_EQ(DefinitionOf(*CreateCylindricalEquidistantProjection(cylindrical)), kPlateCarreeDefinition);
    EXPECT_EQ(DefinitionOf(*CreateMillerProjection(cylindrical)), kMillerDefinition);
    std::unique_ptr<Projection> webMercator = CreateMercatorProjection(cylindrical);
    EXPECT_EQ(DefinitionOf(*webMercator), kWebMercatorDefinition);
    EXPECT_TRUE(webMercator->IsFast());

    // With a meridian other than 0 Mercator is no longer the built-in Web Mercator. The standard
    // parallel reaches only the eqc string, as +lat_ts; the other two leave it out.
    cylindrical.centralMeridian = -2.5;
    cylindrical.standardParallel = 1e-7;
    cylindrical.units = {1, 5};
    EXPECT_EQ(DefinitionOf(*CreateCylindricalEquidistantProjection(cylindrical)),
              u"+proj=eqc +lat_ts=1e-07 +lon_0=-2.5 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs");
    std::unique_ptr<Projection> mercator = CreateMercatorProjection(cylindrical);
    EXPECT_EQ(DefinitionOf(*mercator), u"+proj=merc +lon_0=-2.5 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs");
    EXPECT_FALSE(mercator->IsFast());
    EXPECT_EQ(mercator->Units(), (TProjectionUnits{1, 5}));
    EXPECT_EQ(DefinitionOf(*CreateMillerProjection(cylindrical)),
              u"+proj=mill +lon_0=-2.5 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs");

    struct Utm {
        TUtmProjectionParams params;
        std::u16string_view definition;
    };
    // The ellipsoid code 0 gives WGS84 and 1 WGS72; 7 and -1 both fall to WGS66. A false third
    // field adds +south. Zones 1 and 60 are the ends of the accepted range.
    const Utm utms[] = {
        {{{}, 1, true, 0}, u"+proj=utm +zone=1 +ellps=WGS84 +no_defs"},
        {{{}, 60, false, 1}, u"+proj=utm +zone=60 +south +ellps=WGS72 +no_defs"},
        {{{}, 33, false, 7}, u"+proj=utm +zone=33 +south +ellps=WGS66 +no_defs"},
        {{{}, 17, true, -1}, u"+proj=utm +zone=17 +ellps=WGS66 +no_defs"},
    };
    for (const Utm& u : utms) EXPECT_EQ(DefinitionOf(*CreateUtmProjection(u.params)), u.definition);
    for (int32_t zone : {0, 61, 255, -3})
        EXPECT_EQ(CodeOf([&] { CreateUtmProjection({{}, zone, true, 0}); }), ErrorCode::Unimplemented) << zone;
}

TEST(ProjectionParameters, TableEntries) {
    uint32_t type = 0;
    // Type 6 with central meridian 0 is served without PROJ; with 15 degrees through PROJ.
    std::unique_ptr<Projection> p = ReadEntry(Entry(6, 0x14, {0, 0, 0, 0}), &type);
    EXPECT_EQ(type, 6u);
    EXPECT_TRUE(p->IsFast());
    EXPECT_EQ(p->Units(), (TProjectionUnits{0, 5}));
    // The meridian is a signed big-endian count of 1e-7 degrees: 150000000 / 1e7 = 15.
    p = ReadEntry(Entry(6, 0, {0x08, 0xF0, 0xD1, 0x80}));  // 150000000
    EXPECT_FALSE(p->IsFast());
    EXPECT_EQ(DefinitionOf(*p), u"+proj=merc +lon_0=15 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs");
    p = ReadEntry(Entry(7, 0, {0xFF, 0xFF, 0xFF, 0xFF}));  // -1e-7 degrees
    EXPECT_EQ(DefinitionOf(*p), u"+proj=mill +lon_0=-1e-07 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs");
    // Three bytes follow for UTM: zone, hemisphere and ellipsoid code. Hemisphere 0 is south, and
    // another value, such as the 9 below, is north.
    p = ReadEntry(Entry(5, 0, {33, 0, 7}));
    EXPECT_EQ(DefinitionOf(*p), u"+proj=utm +zone=33 +south +ellps=WGS66 +no_defs");
    p = ReadEntry(Entry(5, 0, {2, 9, 1}));
    EXPECT_EQ(DefinitionOf(*p), u"+proj=utm +zone=2 +ellps=WGS72 +no_defs");
    EXPECT_EQ(DefinitionOf(*ReadEntry(Entry(4, 0))), kPlateCarreeDefinition);
    EXPECT_EQ(DefinitionOf(*ReadEntry(Entry(8, 0))), kNationalGridDefinition);
    EXPECT_EQ(DefinitionOf(*ReadEntry(Entry(9, 0))), kPlateCarreeDefinition);
    // The text ends at its zero byte, so the 'x' after it is no part of the definition.
    p = ReadEntry(Entry(10, 0x20, {'+', 'p', 'r', 'o', 'j', '=', 'r', 'o', 'b', 'i', 'n', 0, 'x'}));
    EXPECT_EQ(DefinitionOf(*p), u"+proj=robin");
    EXPECT_EQ(p->Units(), (TProjectionUnits{1, 0}));

    // An unserved type gives null rather than an error, and the type code is still reported to the
    // caller.
    EXPECT_EQ(ReadEntry(Entry(11, 0), &type), nullptr);
    EXPECT_EQ(type, 11u);
    EXPECT_EQ(ReadEntry(Entry(0, 0)), nullptr);
    for (uint32_t refused : {2u, 3u})
        EXPECT_EQ(CodeOf([&] { ReadEntry(Entry(refused, 0)); }), ErrorCode::Unimplemented);
    EXPECT_EQ(CodeOf([&] { ReadEntry(Entry(5, 0, {0, 1, 0})); }), ErrorCode::Unimplemented);  // zone 0
    EXPECT_EQ(CodeOf([&] {
                  ReadEntry(Entry(10, 0, {'+', 'p', 'r', 'o', 'j', '=', 'x', 0}));
              }),
              ErrorCode::Unimplemented);

    // Every truncation of valid entries ends in end of data.
    const std::vector<uint8_t> entries[] = {Entry(5, 0, {33, 1, 0}), Entry(6, 0x14, {0, 0, 0, 0}),
                                            Entry(10, 0, {'+', 'p', 'r', 'o', 'j', '=', 'e', 'q', 'c', 0})};
    for (const auto& entry : entries)
        for (size_t n = 0; n < entry.size(); ++n) {
            // The cuts run from no bytes at all to one byte short. For type 10 the last cut holds
            // the whole text without its zero byte, which must not pass as a definition.
            std::vector<uint8_t> cut(entry.begin(), entry.begin() + n);
            EXPECT_EQ(CodeOf([&] { ReadEntry(cut); }), ErrorCode::EndOfData) << n;
        }
}

TEST(ProjectionParameters, Write) {
    auto written = [](const Projection& p, uint32_t encoding = DataStream::kUtf8, int32_t order = 0) {
        MemoryOutputStream memory;
        DataOutputStream stream(memory);
        stream.SetTextEncoding(encoding);
        stream.SetByteOrder(order);
        p.Write(stream);
        // Write may change the byte order for its numbers but must restore the caller's.
        EXPECT_EQ(stream.ByteOrder(), order);
        return memory.Bytes();
    };
    const Projection webMercator(TProjectionUnits{0, 5}, Text(kWebMercatorDefinition));
    // The 36 common bytes, then a meridian of 0 in four bytes. Units {0, 5} are written as 0x15,
    // not 0x14: the lowest bit is set beside a second shift of 5, and the reader gives {0, 5} for
    // either.
    const std::vector<uint8_t> expected = {0, 0, 0, 6, 0, 1, 0, 0, 0, 0, 0,    0,    0, 0, 0, 0,    0, 1, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xB2, 0xD7, 0, 0, 0, 0x15, 0, 0, 0, 0};
    EXPECT_EQ(written(webMercator), expected);
    EXPECT_EQ(written(webMercator, DataStream::kUtf16, DataStream::kLittleEndian), expected);

    const Projection plate(TProjectionUnits{5, 0}, Text(kPlateCarreeDefinition));
    std::vector<uint8_t> bytes = written(plate);
    // The plate carree definition is written as type 9, although type 4 reads as the same
    // definition.
    EXPECT_EQ(bytes, Entry(9, 0xA0, {}, 0));

    const Projection robin(TProjectionUnits{7, 7}, Text(u"+proj=robin"));
    bytes = written(robin);
    // A definition without a type of its own goes out as type 10 text.
    EXPECT_EQ(bytes, Entry(10, 0xFD, {'+', 'p', 'r', 'o', 'j', '=', 'r', 'o', 'b', 'i', 'n', 0}, 0));
    // UTF-16 text follows the stream's byte order, the numbers stay big-endian.
    bytes = written(robin, DataStream::kUtf16, DataStream::kLittleEndian);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 36), Entry(10, 0xFD, {}, 0));
    // Eleven characters and the terminator, two bytes each.
    EXPECT_EQ(bytes.size(), 36u + 2 * 12);
    EXPECT_EQ(bytes[36], '+');
    EXPECT_EQ(bytes[37], 0);

    // What is written reads back.
    for (const Projection* p : {&webMercator, &plate, &robin}) {
        bytes = written(*p);
        std::unique_ptr<Projection> back = ReadEntry(bytes);
        EXPECT_EQ(back->Definition(), p->Definition());
        EXPECT_EQ(back->Units(), p->Units());
    }

    const Text source(kDefaultGeographicDefinition);
    const TAffineTransform flip(1, 0, 0, -1, 0, 0);
    const TProjectionUnits badShift{8, 0}, negativeShift{0, -1};
    // An entry has no place for a source definition or a transform, and three bits hold shifts
    // from 0 to 7 only. Each of these four breaks one of those limits.
    const Projection unwritable[] = {
        Projection(Text(kPlateCarreeDefinition), &source, nullptr, nullptr),
        Projection(Text(kPlateCarreeDefinition), nullptr, &flip, nullptr),
        Projection(Text(kPlateCarreeDefinition), nullptr, nullptr, &badShift),
        Projection(Text(kPlateCarreeDefinition), nullptr, nullptr, &negativeShift),
    };
    for (const Projection& p : unwritable) {
        MemoryOutputStream memory;
        DataOutputStream stream(memory);
        EXPECT_EQ(CodeOf([&] { p.Write(stream); }), ErrorCode::Unimplemented);
        // The refusal must come before the first byte is written, so that no partial entry is left
        // in the stream.
        EXPECT_EQ(memory.Size(), 0u);
    }
}

TEST(ProjectionParameters, ReadReplacesTheProjection) {
    Projection p(TProjectionUnits{1, 1}, Text(kPlateCarreeDefinition));
    std::vector<uint8_t> bytes = Entry(10, 0x14, {'+', 'p', 'r', 'o', 'j', '=', 'm', 'o', 'l', 'l', 0});
    // Read expects the stream after the type code, and replaces both the definition and the units
    // of an existing projection.
    MemoryInputStream memory(bytes.data() + 4, bytes.size() - 4);
    DataInputStream stream(memory);
    p.Read(stream);
    EXPECT_EQ(DefinitionOf(p), u"+proj=moll");
    EXPECT_EQ(p.Units(), (TProjectionUnits{0, 5}));
}
