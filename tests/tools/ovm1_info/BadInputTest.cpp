// Malformed files end in a Result: its message at the end of the output and a non-zero
// status.

#include "InspectorRun.h"
#include "Ovm1Samples.h"
#include "base/Result.h"

using namespace OrvalisTest;

namespace {

// A layer table of one layer "a" without descriptors: its root node starts at 9.
Ovm1LayerTable OneLayer(Ovm1TileNodePtr root, std::optional<uint64_t> rootPosition = std::nullopt) {
    // The optional rootPosition lets a test name a root position of its own: the cases below pass
    // 5, 9 and 1000 together with a null root, so no node is made and the position alone decides
    // what the reader meets.
    Ovm1LayerTable table;
    table.layers = {{"a", std::move(root), rootPosition, {}}};
    return table;
}

// Starts a file with readable global information but no projection table. Callers add the
// projection themselves, so the case without one can build the result as it stands and fail for
// that reason alone.
Ovm1Builder WithGlobalInfo(Ovm1Header header = {}) {
    Ovm1Builder b(header);
    Ovm1GlobalInfo info;
    info.dataSetName = "bad";
    info.extentInDegrees = {{0, 0, 1, 1}};
    b.AddGlobalInfo(info);
    return b;
}

// Puts the layer table behind readable global information and a projection, so the report gets as
// far as the layers before it fails.
Bytes Layers(const Ovm1LayerTable& table) {
    Ovm1Builder b = WithGlobalInfo();
    b.AddProjection(Ovm1Projection::Type(6));
    b.AddLayerTable(table);
    return b.Build();
}

// The message of a status's code ends the output (it may finish a line begun before it).
bool EndsWithMessage(const std::string& text, int status) {
    // The size is compared first because the subtraction is unsigned: an output shorter than the
    // message would otherwise wrap to a huge offset and make compare throw.
    std::string message = OrvalisCore::ErrorString(uint32_t(status)) + "\n";
    return text.size() >= message.size() && text.compare(text.size() - message.size(), message.size(), message) == 0;
}

}  // namespace

// Outputs are compared whole, which also fixes what must not be printed. A refused version shows
// its version line before the message, while a bad position width, a cut header or a table beyond
// the end shows the message alone, although the version itself is one the reader handles.
TEST_F(InspectorTest, HeaderFailures) {
    struct Case {
        const char* what;
        Bytes file;
        const char* output;
        int status;
    } cases[] = {
        {"other magic", WithGlobalInfo({.magic = "OVm2"}).Build(), "unknown data format\n", 11},
        {"three bytes", {'O', 'V', 'm'}, "unknown data format\n", 11},
        {"empty", {}, "unknown data format\n", 11},
        {"version 9", WithGlobalInfo({.major = 9, .minor = 1}).Build(),
         "OVM1 version: 9.1\nunable to handle this data version\n", 16},
        {"version 1", WithGlobalInfo({.major = 1}).Build(), "OVM1 version: 1.0\nunable to handle this data version\n",
         16},
        {"width 6", WithGlobalInfo({.major = 5, .positionWidth = 6}).Build(), "corrupt\n", 10},
        {"cut after the version", FromHex("4f 56 6d 31 00 08 00 00"), "end of data\n", 3},
        {"no projection table", WithGlobalInfo().Build(),
         "no projection table found - this is an illegal OVM1 file\ncorrupt\n", 10},
        {"no global information",
         [] {
             // An entry at position 0 counts as absent, so table 0 is named in the directory and
             // still missing.
             Ovm1Builder b;
             b.AddProjection(Ovm1Projection::Type(6));
             b.AddEntry(0, 0);
             return b.Build();
         }(),
         "corrupt\n", 10},
        {"table beyond the end",
         [] {
             // The entry for the projection table points to 1000, past the end of this small file.
             // That is corrupt data (10), not an early end of data (3).
             Ovm1Builder b = WithGlobalInfo();
             b.AddEntry(4, 1000);
             return b.Build();
         }(),
         "corrupt\n", 10},
        {"short length in the long form",
         [] {
             // A length of 1 fits the short form, so writing it in the long form must be refused
             // even though the value could be read.
             Ovm1Builder b;
             b.AddTable(0, [](ByteWriter& out, const Ovm1Layout&) { out.U8(1).String("x", LengthForm::Long); });
             b.AddProjection(Ovm1Projection::Type(6));
             return b.Build();
         }(),
         "corrupt\n", 10},
        {"string longer than the file",
         [] {
             // The string claims 100000 bytes where three follow. The expected code is 3 and not
             // 10, since the reader runs out of file.
             Ovm1Builder b;
             b.AddTable(0, [](ByteWriter& out, const Ovm1Layout&) { out.U8(1).Length(100000).Raw("abc"); });
             return b.Build();
         }(),
         "end of data\n", 3},
    };
    for (const auto& c : cases) {
        auto run = Inspect(c.file, {"-V"});
        EXPECT_EQ(run.output, c.output) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
    }
}

// Failures inside the layer report leave the lines before them printed.
TEST_F(InspectorTest, LayerFailures) {
    // The descriptor type 2 is the one thing wrong here; the tree itself is a plain leaf with one
    // object.
    Ovm1LayerTable badDescriptor = OneLayer(Ovm1LeafWithCount(1));
    badDescriptor.layers[0].descriptors = {{"k", 2}};
    // The second root, at 1, lies before the first. A layer's size is taken from the start of the
    // next one, so this fails after the count of layer "a" is printed and before its size, as the
    // expected tail shows.
    Ovm1LayerTable descending = OneLayer(Ovm1LeafWithCount(1));
    descending.layers.push_back({"b", nullptr, 1, {}});
    Ovm1TileNodePtr wide = Ovm1LeafWithCount(0);
    // The full-resolution layer is sound and its line is printed. The failure comes from the root
    // at 5000 in the low-resolution table, after the heading for 10 meters per pixel.
    Ovm1LowResolutionTable outside;
    outside.fullResolution = {{0, 0}};
    outside.resolutions = {{10, {{0, nullptr, 5000}}}};
    struct Case {
        const char* what;
        Bytes file;
        const char* tail;
    } cases[] = {
        {"descriptor type 2", Layers(badDescriptor), "\nlayer 0: acorrupt\n"},
        {"cycle", Layers(OneLayer(Ovm1Split({{0, nullptr, 9}, {1, nullptr, {}}}))), "\nlayer 0: acorrupt\n"},
        {"child outside the table", Layers(OneLayer(Ovm1Split({{0, nullptr, {}}, {1, nullptr, 1000}}))),
         "\nlayer 0: acorrupt\n"},
        {"root outside the table", Layers(OneLayer(nullptr, 1000)), "\nlayer 0: acorrupt\n"},
        {"root in the last bytes", Layers(OneLayer(nullptr, 5)), "\nlayer 0: acorrupt\n"},
        {"roots out of order", Layers(descending), "\nlayer 0: a, 1 map objectcorrupt\n"},
        {"children beyond the table",
         [] {
             // The root has no node of the writer's; position 9 falls on the raw block added after
             // the table, whose bytes are then read as a node.
             Ovm1Builder b = WithGlobalInfo();
             b.AddProjection(Ovm1Projection::Type(6));
             b.AddLayerTable(OneLayer(nullptr, 9));
             b.AddBlock(FromHex("ff ff 00 00 00 00"));
             return b.Build();
         }(),
         "\nlayer 0: acorrupt\n"},
        {"low resolution outside the table",
         [&] {
             Ovm1Builder b = WithGlobalInfo();
             b.AddProjection(Ovm1Projection::Type(6));
             b.AddLayerTable(OneLayer(Ovm1LeafWithCount(1)));
             b.AddLowResolutionTable(outside);
             return b.Build();
         }(),
         "\nLayers at a resolution of 10 meters per pixel:\ncorrupt\n"},
    };
    for (const auto& c : cases) {
        auto run = Inspect(c.file, {"-V"});
        EXPECT_EQ(run.status, 10) << c.what;
        // This must stop the test, since the subtraction in the next line would wrap for an output
        // shorter than the tail.
        ASSERT_GE(run.output.size(), std::string(c.tail).size()) << c.what;
        EXPECT_EQ(run.output.substr(run.output.size() - std::string(c.tail).size()), c.tail) << c.what;
    }
}

// Every truncation and every single-byte change of the writer's files either still reads
// or ends with the message of the status's code; truncations of a file that the report
// reads to its last byte always fail. Changes are tried on the files whose projection the
// engine computes itself.
class TruncationsAndFlips : public InspectorTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TruncationsAndFlips, EndInAResult) {
    Bytes file;
    for (const auto& [name, bytes] : Ovm1SeedFiles())
        if (name == GetParam()) file = bytes;
    // Stops here when no seed file has the parameter's name; both loops below would otherwise run
    // zero times and pass.
    ASSERT_FALSE(file.empty());
    auto whole = Inspect(file, {"-V"});
    ASSERT_EQ(whole.status, 0) << whole.output;
    // Reading from memory must give the same report as reading from a file, because the loops
    // below use the memory path for speed.
    EXPECT_EQ(InspectInMemory(file).output, whole.output);
    bool readToTheEnd = GetParam() == "v5-width5.ovm1";
    for (size_t length = 0; length < file.size(); length++) {
        auto run = InspectInMemory(Bytes(file.begin(), file.begin() + std::ptrdiff_t(length)));
        if (readToTheEnd) {
            EXPECT_NE(run.status, 0) << "cut to " << length;
        }
        // A cut or a change may leave a readable file, so status 0 is accepted here and the
        // message is checked just for failures.
        if (run.status != 0) {
            EXPECT_TRUE(EndsWithMessage(run.output, run.status)) << "cut to " << length;
        }
    }
    // Projections other than the built-in Web Mercator take PROJ milliseconds each.
    bool quickProjection = GetParam() == "sample.ovm1" || GetParam() == "v4-1-mercator.ovm1" ||
                           GetParam() == "v5-width5.ovm1";
    for (size_t at = 0; at < file.size() && quickProjection; at++) {
        Bytes changed = file;
        // Flips all eight bits, so the byte is sure to differ: 0x08 becomes 0xF7.
        changed[at] ^= 0xFF;
        auto run = InspectInMemory(changed);
        if (run.status != 0) {
            EXPECT_TRUE(EndsWithMessage(run.output, run.status)) << "changed at " << at;
        }
    }
}

// The parameter is the file's name rather than its bytes, which keeps test listings readable; the
// test looks the bytes up again.
INSTANTIATE_TEST_SUITE_P(SeedFiles, TruncationsAndFlips, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const auto& [name, bytes] : Ovm1SeedFiles()) names.push_back(name);
                             return names;
                         }()),
                         [](const auto& info) {
                             // GoogleTest takes just letters, digits and underscores in these
                             // names, and they must be unique: "v4-1-mercator.ovm1" becomes
                             // "v4_1_mercator". Two seeds that differ only in punctuation or
                             // extension would clash.
                             std::string name = info.param.substr(0, info.param.find('.'));
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
