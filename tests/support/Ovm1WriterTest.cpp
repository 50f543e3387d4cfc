// The test writer against bytes assembled by hand, so that a mistake in the writer cannot
// hide behind the same mistake in a reader.

#include <gtest/gtest.h>

#include "ByteWriter.h"
#include "Ovm1Container.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TextIndexWriter.h"
#include "Ovm1Writer.h"

using namespace OrvalisTest;

namespace {

// Puts bytes into the text form that the expectations compare: lowercase pairs with one space
// between them. Comparing text rather than byte vectors makes a failure print both sides in the
// notation of the golden data.
std::string Hex(const Bytes& b) { return ToHex(b); }

}  // namespace

// Runs a table of small writes, each on its own writer, and compares the result as hex text.
// Multi-byte numbers are expected with the high byte first. Variable-length ones put the low seven
// bits first, with the top bit set while more follow: 300 gives 0x2c with that bit, so ac, then
// 02. A last check outside the table covers the switch between the two string length forms.
TEST(ByteWriter, Encodings) {
    struct Case {
        const char* what;
        std::function<void(ByteWriter&)> write;
        // Compared as it stands, without passing through FromHex, so it must match Hex's spacing
        // and letter case exactly and cannot hold # remarks.
        const char* hex;
    } cases[] = {
        {"u16 u32 i32", [](ByteWriter& w) { w.U16(0x1234).U32(0xA1B2C3D4).I32(-2); }, "12 34 a1 b2 c3 d4 ff ff ff fe"},
        {"4-byte position", [](ByteWriter& w) { w.Position(0x01020304); }, "01 02 03 04"},
        {"5-byte position",
         [](ByteWriter& w) {
             // The width is state of the writer and must be set before the position is written.
             // The value needs more than 32 bits, so a writer that stayed at four bytes would lose
             // the leading 01.
             w.SetPositionWidth(5);
             w.Position(0x0102030405);
         },
         "01 02 03 04 05"},
        {"extended position", [](ByteWriter& w) { w.ExtendedPosition(0x010203040506); }, "01 02 03 04 05 06"},
        {"varint 300", [](ByteWriter& w) { w.VarUint(300); }, "ac 02"},
        {"varint u32 max", [](ByteWriter& w) { w.VarUint(0xFFFFFFFF); }, "ff ff ff ff 0f"},
        {"varint u64 max", [](ByteWriter& w) { w.VarUint(~0ull); }, "ff ff ff ff ff ff ff ff ff 01"},
        {"zigzag", [](ByteWriter& w) { w.VarInt(0).VarInt(-1).VarInt(1).VarInt(INT64_MIN); },
         "00 01 02 ff ff ff ff ff ff ff ff ff 01"},
        {"utf-8 string", [](ByteWriter& w) { w.String("abc"); }, "03 61 62 63"},
        {"utf-8 string, long form", [](ByteWriter& w) { w.String("ab", LengthForm::Long); }, "ff 00 00 00 02 61 62"},
        {"utf-16 string with a pair",
         [](ByteWriter& w) {
             // The argument of String stays UTF-8; this setting changes only what is written. The
             // three characters become four units because the last one needs a surrogate pair
             // (d83d de00), and the leading 04 counts units, not characters or bytes.
             w.SetUtf8(false);
             w.String("A\xC3\xA9\xF0\x9F\x98\x80");
         },
         "04 00 41 00 e9 d8 3d de 00"},
        {"utf-16 units to utf-8, lone surrogate", [](ByteWriter& w) { w.String(std::u16string(u"\xD800x")); },
         "04 ed a0 80 78"},
        {"zero-terminated utf-16",
         [](ByteWriter& w) {
             w.SetUtf8(false);
             // No length goes in front here; the end is marked by one zero unit, which takes two
             // bytes in UTF-16.
             w.ZeroTerminated("+a");
         },
         "00 2b 00 61 00 00"},
        {"byte string", [](ByteWriter& w) { w.ByteString(std::string("\0\xFF", 2)); }, "02 00 ff"},
    };
    for (const auto& c : cases) {
        // A fresh writer for each case keeps the position width and string encoding set by one
        // case from reaching the next.
        ByteWriter w;
        c.write(w);
        EXPECT_EQ(Hex(w.Data()), c.hex) << c.what;
    }

    // The long form is chosen by length: 254 short, 255 long.
    ByteWriter w;
    // A first byte of ff announces the long form, so 254 is the largest length that fits in a
    // single byte. The first string takes 1 + 254 = 255 bytes, which puts the second one at offset
    // 255.
    w.String(std::string(254, 'x')).String(std::string(255, 'y'));
    EXPECT_EQ(w.Size(), 1 + 254 + 5 + 255u);
    // Six bytes from offset 255: the ff mark, the four-byte length 255 and the first 'y' (79),
    // which shows that the text follows the length directly.
    EXPECT_EQ(Hex(Bytes(w.Data().begin() + 255, w.Data().begin() + 261)), "ff 00 00 00 ff 79");
}

// A version 4.0 file in UTF-8: global information without the extent in degrees, and a
// Plate Carree projection.
TEST(Ovm1Writer, GoldenVersion4) {
    // Version 4 is below both header thresholds, so the header is 4 + 2 + 2 = 8 bytes. With the
    // two-byte entry count and two entries of 2 + 4 bytes, the first table starts at 8 + 2 + 12 =
    // 22.
    Ovm1Builder b({.major = 4, .minor = 0});
    Ovm1GlobalInfo info;
    info.dataSetName = "Isle";
    info.copyright = "(c)";
    info.builderVersion = 1203;
    info.builderBuild = 7;
    // Negative values show that the extent is written as two's complement: -1000 becomes ff ff fc
    // 18. extentInDegrees stays unset, so table 0 ends after the axis bytes and is 38 bytes long,
    // which puts table 4 at 60.
    info.extent = {-1000, -2000, 3000, 4000};
    b.AddGlobalInfo(info);
    b.AddProjection(Ovm1Projection::Type(9));
    Bytes golden = FromHex(R"hex(
        4f 56 6d 31  00 04  00 00        # "OVm1", version 4.0: no width byte, no flags
        00 02                            # two directory entries
        00 00  00 00 00 16               # table 0 at 22
        00 04  00 00 00 3c               # table 4 at 60
        01                               # table 0: strings are UTF-8
        04 49 73 6c 65                   # "Isle"
        03 28 63 29                      # "(c)"
        04 b3  00 07                     # builder 12.03, build 7
        ff ff fc 18  ff ff f8 30  00 00 0b b8  00 00 0f a0   # extent -1000 -2000 3000 4000
        00 00 00 00  08 00 01 01         # unused, point format 8, unused, axes
        00 00 00 09                      # table 4: type 9
        00 01 00 00  00 00 00 00  00 00 00 00  00 01 00 00  00 00 00 00  00 00 00 00
        00 01 b2 d7                      # unused block
        00 00 00 15                      # unit byte: map-unit shift 5
    )hex");
    EXPECT_EQ(Hex(b.Build()), Hex(golden));
    // Has to come after Build, which is what fills in the starts.
    EXPECT_EQ(b.TableStarts(), (std::vector<uint64_t>{22, 60}));
}

// A version 8.0 file with 5-byte positions, driving on the left, UTF-16 strings, a type-10
// projection, a layer of one leaf holding one point and an entry at position 0.
TEST(Ovm1Writer, GoldenVersion8Utf16) {
    // The header is now 13 bytes, with a width byte and four bytes of flags (1 | 4 = 5). Each
    // directory entry takes 2 + 5 bytes, so table 0 starts at 13 + 2 + 4 * 7 = 43.
    Ovm1Builder b({.major = 8, .minor = 0, .positionWidth = 5,
                   .flags = Ovm1Header::kDrivingSideKnown | Ovm1Header::kDriveOnLeft});
    Ovm1GlobalInfo info;
    // Also switches the builder to UTF-16 when the table is added, which is why the projection
    // text, the layer name and the descriptor name below are expected in two-byte units too.
    info.stringFormat = 0;
    info.dataSetName = "\xC3\x96";
    info.extent = {0, 0, 100, 100};
    // 16.16 fixed point: 0x10000 is 1.0 degree and 0x8000 is 0.5. Setting the field adds 16 bytes
    // to table 0, making it 49 bytes long.
    info.extentInDegrees = {{0, 0, 0x10000, 0x8000}};
    b.AddGlobalInfo(info);
    b.AddProjection(Ovm1Projection::Proj("x"));
    Ovm1LayerTable layers;
    // The root position counts from the table start, past the layer count (2), name (3), position
    // (5) and descriptor part (1 + 3 + 1 + 4): 19. The leaf's object count of 1 comes from the
    // number of records.
    layers.layers.push_back({"p", Ovm1Leaf({Ovm1PointRecord(50, 50)}), std::nullopt, {{"k"}}});
    b.AddLayerTable(layers);
    // Adds no table bytes, but the entry still counts in the directory and moves the tables behind
    // it by 7 bytes.
    b.AddEntry(5, 0);
    Bytes golden = FromHex(R"hex(
        4f 56 6d 31  00 08  00 00  05  00 00 00 05   # version 8.0, width 5, flags 5
        00 04                                        # four entries of 7 bytes
        00 00  00 00 00 00 2b                        # table 0 at 43
        00 04  00 00 00 00 5c                        # table 4 at 92
        00 01  00 00 00 00 84                        # table 1 at 132
        00 05  00 00 00 00 00                        # table 5 absent
        00                                           # table 0: strings are UTF-16
        01 00 d6                                     # "Ö"
        00                                           # ""
        00 00  00 00                                 # builder 0, build 0
        00 00 00 00  00 00 00 00  00 00 00 64  00 00 00 64
        00 00 00 00  08 00 01 01
        00 00 00 00  00 00 00 00  00 01 00 00  00 00 80 00   # 0, 0, 1.0, 0.5 degrees
        00 00 00 0a                                  # table 4: type 10
        00 01 00 00  00 00 00 00  00 00 00 00  00 01 00 00  00 00 00 00  00 00 00 00
        00 01 b2 d7  00 00 00 15
        00 78 00 00                                  # "x" and a zero unit
        00 01                                        # table 1: one layer
        01 00 70                                     # "p"
        00 00 00 00 13                               # root at 19
        01  01 00 6b  01  00 00 00 00                # one descriptor "k", type 1
        00 00  00 00 00 01                           # leaf, one object
        00 00 00 0d  00  00 00 00 32  00 00 00 32    # point record (50, 50)
    )hex");
    EXPECT_EQ(Hex(b.Build()), Hex(golden));
    // Building writes through the shared node pointer, so the test's own tree learns where its
    // leaf went. This position is absolute, 132 + 19 = 151, unlike the root position stored in the
    // table.
    EXPECT_EQ(layers.layers[0].root->filePosition, 0x84u + 19);
}

// A version 6.1 file (width byte, no flags) with a duplicated id, an unknown id, a split
// tile node with an empty child, low resolutions and palettes.
TEST(Ovm1Writer, GoldenVersion6Tables) {
    Ovm1Builder b({.major = 6, .minor = 1});
    // Added before the real table 1, so its directory entry comes first. The position lies far
    // beyond the end of this file of 121 bytes, and the builder writes it unchecked.
    b.AddEntry(1, 0x1234);
    Ovm1LayerTable layers;
    // The split node takes 2 + 2 * (4 + 4) + 4 = 22 bytes from offset 9, so its leaf lands at 31.
    // That leaf claims two objects but has no record bytes behind it, and the null child becomes
    // position 0.
    layers.layers.push_back(
        {"r", Ovm1Split({{50, Ovm1LeafWithCount(2), {}}, {100, nullptr, {}}}), std::nullopt, {}});
    b.AddLayerTable(layers);
    Ovm1LowResolutionTable low;
    // One item for the one layer of table 1. The table stores no layer count of its own, so the
    // two tables have to agree on the number. The same holds for the layers of each lower
    // resolution.
    low.fullResolution = {{16, 2}};
    low.resolutions = {{100, {{0, Ovm1LeafWithCount(3), {}}}}};
    b.AddLowResolutionTable(low);
    size_t palettes = b.AddPaletteTable({{{0xFF0000FF, 0x00FF00FF}}});
    // Uses the index returned for the palette table, so ids 7 and 20 both point at 105 and the
    // palette bytes appear once.
    b.AddEntryFor(20, palettes);
    Bytes golden = FromHex(R"hex(
        4f 56 6d 31  00 06  00 01  04                # version 6.1, width 4
        00 05
        00 01  00 00 12 34                           # table 1 at 0x1234 ...
        00 01  00 00 00 29                           # ... replaced by 41
        00 06  00 00 00 4e                           # table 6 at 78
        00 07  00 00 00 69                           # table 7 at 105
        00 14  00 00 00 69                           # id 20 at 105
        00 01  01 72  00 00 00 09  00                # table 1: layer "r", root at 9, no descriptors
        00 01                                        # split count 1: two children
        00 00 00 32  00 00 00 1f                     # bound 50, node at 31
        00 00 00 64  00 00 00 00                     # bound 100, empty
        00 00 00 00                                  # no objects of its own
        00 00  00 00 00 02                           # leaf with two objects
        00 00 00 10  00 00 00 02                     # table 6: threshold 16, flags 2
        01                                           # one lower resolution
        00 00 00 64  00 00 00 00  00 00 00 15        # 100 m per pixel: flags 0, root at 21
        00 00  00 00 00 03                           # leaf with three objects
        00 00 00 01  00 00 00 02  ff 00 00 ff  00 ff 00 ff   # table 7: one palette of two colours
    )hex");
    EXPECT_EQ(Hex(b.Build()), Hex(golden));
}

// Object records, one per flag combination, against bytes worked out from the record
// layout: length, flags, box, feature word, attributes, counts and points.
TEST(Ovm1Writer, GoldenObjectRecords) {
    struct Case {
        const char* what;
        Ovm1Object object;
        // Chooses the encoding of the attribute text, which the record itself does not state.
        bool utf8;
        const char* hex;
    } cases[] = {
        {"single point, no flags", Ovm1Object::Point(1000, 2000), true,
         R"hex(00 00 00 0d  00  00 00 03 e8  00 00 07 d0)hex"},
        {"line: delta points, feature word, UTF-8 attributes, 1-byte count",
         Ovm1Object::Line({{1000, 2000}, {1005, 1997}, {1010, 2000}})
             .Delta()
             .WithFeature(0x801)
             .WithAttributes(std::u16string(u"A\0k=v", 5)),
         true, R"hex(
            00 00 00 30  1d                              # 48 bytes; line, delta, feature, attributes
            00 00 03 e8  00 00 07 cd  00 00 03 f2  00 00 07 d0   # box 1000 1997 1010 2000
            00 00 08 01                                  # feature word
            05 41 00 6b 3d 76                            # "A", zero, "k=v"
            03                                           # three points
            00 00 03 e8  00 00 07 d0                     # the first absolute
            00 05 ff fd  00 05 00 03                     # then (5, -3) and (5, 3)
         )hex"},
        {"polygon of two contours, 2-byte counts", [] {
             Ovm1Object o = Ovm1Object::Multi(2, {{{0, 0}, {10, 0}, {10, 10}}, {{2, 2}, {3, 2}, {3, 3}, {2, 3}}});
             // Widens the contour count and the contour ends to two bytes each and shows up as
             // 0x40 in the flags byte. The ends are running totals of points: 3, then 3 + 4 = 7.
             o.countWidth = 2;
             return o;
         }(),
         true, R"hex(
            00 00 00 53  62                              # 83 bytes; polygon, several, 2-byte counts
            00 00 00 00  00 00 00 00  00 00 00 0a  00 00 00 0a
            00 02  00 03  00 07                          # two contours ending at 3 and 7
            00 00 00 00 00 00 00 00  00 00 00 0a 00 00 00 00  00 00 00 0a 00 00 00 0a
            00 00 00 02 00 00 00 02  00 00 00 03 00 00 00 02  00 00 00 03 00 00 00 03
            00 00 00 02 00 00 00 03
         )hex"},
        {"several points, 4-byte count, UTF-16 label", [] {
             Ovm1Object o = Ovm1Object::Multi(0, {{{5, 6}, {7, 8}}});
             // Four-byte counts set 0x80 in the flags. For kind 0 a single point count follows the
             // label, with no count of contours.
             o.countWidth = 4;
             o.WithLabel(u"\u00d6");
             return o;
         }(),
         false, R"hex(
            00 00 00 2c  b0                              # 44 bytes; point, attributes, several, 4-byte counts
            00 00 00 05  00 00 00 06  00 00 00 07  00 00 00 08
            01 00 d6                                     # one unit: "Ö"
            00 00 00 02                                  # two points
            00 00 00 05  00 00 00 06  00 00 00 07  00 00 00 08
         )hex"},
        {"array with a palette", [] {
             Ovm1Object o;
             o.kind = 3;
             // The other cases get their box from their points; an array has none, so it is given
             // here.
             o.box = Ovm1Box{10, 20, 30, 40};
             // The second size in the record covers what follows the three dimensions: four bytes
             // of palette number and two pixels, 6 in all. The whole record is 4 + 1 + 16 + 8 + 12
             // + 6 = 47 bytes, its own length field included.
             o.arrayBody = Ovm1ArrayBody(2, 1, 2, 1, {0x07, 0x09}, 3);
             return o;
         }(),
         true, R"hex(
            00 00 00 2f  03                              # 47 bytes; array
            00 00 00 0a  00 00 00 14  00 00 00 1e  00 00 00 28
            00 00 00 02  00 00 00 06                     # type 2, six bytes after the sizes
            00 00 00 01  00 00 00 02  00 00 00 01        # 1 byte per pixel, 2 x 1
            00 00 00 03  07 09                           # palette 3, the pixels
         )hex"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(Ovm1ObjectRecord(c.object, c.utf8)), Hex(FromHex(c.hex))) << c.what;
}

// A string table of two strings, a text index of three nodes with subtree counts, and a
// contraction-hierarchy routing table of two sections, at a table start of 1000.
TEST(Ovm1Writer, GoldenStringTableTextIndexAndRouteTable) {
    Ovm1Layout layout;
    // A start other than 0 tells relative positions from absolute ones. The string table and the
    // routing sections must come out the same as at 0, while the text index must have 1000 added
    // to its node positions.
    layout.tableStart = 1000;
    ByteWriter strings;
    // StringTable returns a table writer, called here directly without a builder. The first string
    // follows the count and two offsets, 4 + 2 * 4 = 12, and the second comes after its three
    // bytes, at 15.
    StringTable({{u"ab", u"c"}})(strings, layout);
    EXPECT_EQ(Hex(strings.Data()), Hex(FromHex(R"hex(
        00 00 00 02                                  # two strings
        00 00 00 0c  00 00 00 0f                     # at 12 and 15 from the table start
        02 61 62  01 63
    )hex")));

    // Keys "\0\0a" (the label of layer 0) and "\0\0ab": a root, its child "\0\0a" and the
    // grandchild "b".
    Ovm1TextIndexTable index;
    index.keys = {"ref"};
    // The second key begins with the whole of the first, so its node stores just the remaining
    // "b". The root takes 18 bytes from 1008, putting its child at 1026; that child takes 21,
    // putting the grandchild at 1047. The root's subtree count is 2, not 3, because the root holds
    // no object itself.
    index.entries = {{0, 0, u"a", 100}, {0, 0, u"ab", 200}};
    ByteWriter trie;
    WriteTextIndexTable(trie, index, 1000);
    EXPECT_EQ(Hex(trie.Data()), Hex(FromHex(R"hex(
        00 00 00 01  03 72 65 66                     # one key, "ref"
        00  00 00 00 00  00 00 00 01  00 00 04 02    # root at 1008: "", no objects, child at 1026
        ff ff ff ff  02                              # every node counts its subtree: 2
        03 00 00 61  00 00 00 01  00 00 00 64        # "\0\0a" with the object at 100
        00 00 00 01  00 00 04 17  02                 # child at 1047; 2 below
        01 62  00 00 00 01  00 00 00 c8  00 00 00 00  01   # "b" with the object at 200
    )hex")));

    std::vector<Ovm1RouteSection> sections(2);
    // The section header is 4 + 4 + 1 + 5 + 4 = 18 bytes and this leaf 6 + 13 = 19, so the next
    // section starts at 37. Both sections give their root as 18, which shows that it counts from
    // the section's own start.
    sections[0].root = Ovm1Leaf({Ovm1PointRecord(1, 2)});
    sections[0].profile = "<p/>";
    sections[1].root = Ovm1LeafWithCount(0);
    sections[1].profile = "<q/>";
    ByteWriter route;
    // The sections are moved into the writer, so the vector must not be read after this line.
    ContractionHierarchyTable(std::move(sections))(route, layout);
    EXPECT_EQ(Hex(route.Data()), Hex(FromHex(R"hex(
        00 00 00 12  00 00 00 12  02  04 3c 70 2f 3e  00 00 00 25   # 18-byte header, root at 18, format 2, next at 37
        00 00  00 00 00 01                                           # leaf of one record
        00 00 00 0d  00  00 00 00 01  00 00 00 02
        00 00 00 12  00 00 00 12  02  04 3c 71 2f 3e  00 00 00 00   # the last section
        00 00  00 00 00 00
    )hex")));
}

// A container whose plain text makes both CBC inputs zero blocks: the initial vector, then
// the published cipher text of the zero block under the zero 128-bit key.
TEST(Ovm1Writer, GoldenContainer) {
    const Ovm1ContainerOptions options;
    const Bytes known = FromHex("9f 58 9f 5c f6 12 2c 32 b6 bf ec 2f 2a e8 c3 5a");
    // CBC combines each plain block with the block before it by exclusive or, the first with the
    // vector. A first block equal to the vector cancels out, and so does a second block equal to
    // the first block's cipher text. Equal cipher inputs then give equal outputs, hence the
    // repeated last line of the expected bytes.
    Bytes plain(options.vector.begin(), options.vector.end());
    plain.insert(plain.end(), known.begin(), known.end());
    // The vector is stored in clear between the sizes and the cipher text. The 32 plain bytes fill
    // two blocks exactly, so no padding shows in the result.
    EXPECT_EQ(Hex(Ovm1Container(plain, std::string(16, '\0'), options)), Hex(FromHex(R"hex(
        4f 76 43 69 54 77 6f 66                      # "OvCiTwof"
        00 00 00 20  00 00 00 10                     # 32 plain bytes, 16-byte blocks
        0f 1e 2d 3c 4b 5a 69 78 87 96 a5 b4 c3 d2 e1 f0
        9f 58 9f 5c f6 12 2c 32 b6 bf ec 2f 2a e8 c3 5a
        9f 58 9f 5c f6 12 2c 32 b6 bf ec 2f 2a e8 c3 5a
    )hex")));
}
