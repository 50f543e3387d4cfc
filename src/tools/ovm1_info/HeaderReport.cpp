/*
 * Decodes the front matter of an OVM1 file and prints it as text: versions, names, extent, the
 * table list and, on request, the layers with their object counts. The steps fill one shared
 * InspectorReader in a fixed order: the header settles how wide file positions are, the directory
 * is read with that width, and the global information sets the text encoding that layer names
 * need. The layer printers therefore need PrintHeaderAndTables to have run. Table and layer sizes
 * are derived, each item ending where the next one begins. A failed check throws a Result, which
 * abandons the report.
 */
#include <fmt/format.h>

#include <algorithm>

#include "base/DataInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "geometry/Projection.h"
#include "tools/ovm1_info/InspectorReader.h"

namespace OrvalisCore {

namespace {

// Indexed by table id, so entries must keep their places; a description for id 20 would go at the
// end.
constexpr const char* kTableDescriptions[] = {
    "global information",
    "layer data",
    "label index used for text searching (obsolete)",
    "projection table used up to v3.0 (obsolete)",
    "projection table",
    "table of compressed strings",
    "low-resolution layer data",
    "table of palettes for raster images",
    "index used for text searching",
    "routing network (A*: obsolete)",
    "routing network (A*)",
    "routing network (contraction hierarchy)",
    "extra information for the routing network (A*)",
    "routing network (turn-expanded A*)",
    "routing network (contraction hierarchy, stand-alone)",
    "routing network (TECH: turn-expanded contraction hierarchy)",
    "routing network (contraction hierarchy, tiled)",
    "routing network (TECH: turn-expanded contraction hierarchy, tiled)",
    "routing network (turn-expanded A*, compact)",
    "street index",
};

constexpr const char* kPointFormats[] = {
    "unknown",          "degrees", "metres",   "64ths of degrees", "64ths of metres", "Ordnance Survey",
    "mercator", "32nds of degrees", "32nds of metres",
};

// Bits of headerFlags. The side bit counts only together with the known bit: flags 5 (1 + 4)
// report driving on the left, 1 on the right, and 4 alone prints nothing about the side.
constexpr uint32_t kDrivingSideKnown = 1, kGradients = 2, kDriveOnLeft = 4;

// The encoding is state of the reader, set from the first byte of table 0, so no text can be read
// reliably before that.
std::string ReadText(DataInputStream& in) {
    return (in.TextEncoding() == DataStream::kUtf8 ? in.ReadString8() : in.ReadString16()).ToUtf8();
}

int32_t ReadInt32(DataInputStream& in) { return int32_t(in.ReadUint32()); }

// " (size starting at position, size in MB)" and the line end, for data from start to end.
std::string SizeSuffix(uint64_t start, uint64_t end) {
    // Checked before the unsigned subtraction, which would wrap to a huge size. Layers whose roots
    // run backwards in the file end here.
    if (end < start) throw Result(ErrorCode::Corrupt);
    uint64_t size = end - start;
    return fmt::format(" ({} starting at {}, {:.2f}Mb)\n", CountText(size, "byte"), CountText(start),
                       double(size) / 1048576);
}

// Leaves r.reader just past the header, where the directory starts, and able to read positions of
// the width this file uses.
void ReadHeader(InspectorReader& r, MTextOutput& out) {
    r.reader = std::make_unique<DataInputStream>(r.stream);
    DataInputStream& in = *r.reader;
    in.Seek(0);
    static const char kMagic[] = "OVm1";
    if (r.fileLength < 4) throw Result(ErrorCode::UnknownDataFormat);
    for (int i = 0; i < 4; i++)
        if (in.ReadUint8() != uint8_t(kMagic[i])) throw Result(ErrorCode::UnknownDataFormat);
    r.majorVersion = in.ReadUint16();
    r.minorVersion = in.ReadUint16();
    // The version is printed before the throw, so that even a refused file shows which version it
    // has.
    if (r.majorVersion < 2 || r.majorVersion > 8) {
        out.Write(fmt::format("OVM1 version: {}.{}\n", r.majorVersion, r.minorVersion));
        throw Result(ErrorCode::UnsupportedVersion);
    }
    if (r.majorVersion >= 5) {
        uint8_t width = r.reader->ReadUint8();
        if (width == 5) {
            int64_t position = r.reader->Position();
            // This assignment destroys the reader that `in` refers to, so the position is saved
            // first and the code from here on goes through r.reader, not `in`.
            r.reader = std::make_unique<TDataInputStream5ByteFilePos>(r.stream);
            r.reader->Seek(position);
            r.fiveBytePositions = true;
        } else if (width != 4) {
            throw Result(ErrorCode::Corrupt);
        }
    }
    // Older files leave headerFlags at 0, and the report then has no lines about driving side or
    // gradients.
    if (r.majorVersion >= 7) r.headerFlags = r.reader->ReadUint32();
}

void ReadDirectory(InspectorReader& r) {
    DataInputStream& in = *r.reader;
    uint16_t count = in.ReadUint16();
    for (uint16_t i = 0; i < count; i++) {
        // An id that occurs twice keeps its last position, as the later entry overwrites the
        // earlier one.
        uint16_t id = in.ReadUint16();
        r.directory[id] = {in.ReadFilePosition(), 0};
    }
    // Each present table ends where the next one starts; the last one at the end of the file.
    std::vector<uint64_t> starts;
    for (const auto& [id, range] : r.directory) {
        if (range.start == 0) continue;
        // A start equal to the file length passes and gives an empty table.
        if (range.start > uint64_t(r.fileLength)) throw Result(ErrorCode::Corrupt);
        starts.push_back(range.start);
    }
    std::sort(starts.begin(), starts.end());
    for (auto& [id, range] : r.directory) {
        if (range.start == 0) continue;
        // The search is for a strictly greater start, so tables that share one get the same end.
        // With starts 100, 100 and 300 in a file of 500 bytes, both tables at 100 end at 300 and
        // the last ends at 500.
        auto next = std::upper_bound(starts.begin(), starts.end(), range.start);
        range.end = next == starts.end() ? uint64_t(r.fileLength) : *next;
    }
}

// Fields are read in stored order, so each read or skip here positions the next one. The encoding
// byte has to be applied before the two texts that follow it.
void ReadGlobalInformation(InspectorReader& r, MTextOutput& out) {
    auto table = r.Table(0);
    if (!table) throw Result(ErrorCode::Corrupt);
    DataInputStream& in = *r.reader;
    in.Seek(int64_t(table->start));
    in.SetTextEncoding(in.ReadUint8() != 0 ? DataStream::kUtf8 : DataStream::kUtf16);
    r.dataSetName = ReadText(in);
    r.copyright = ReadText(in);
    r.builderVersion = in.ReadUint16();
    r.builderBuild = in.ReadUint16();
    for (int32_t& v : r.extent) v = ReadInt32(in);
    in.Skip(4);
    r.pointFormat = in.ReadUint8();
    in.Skip(1);
    r.xAxis = in.ReadUint8();
    r.yAxis = in.ReadUint8();
    // From version 4.2 on the file holds the extent in degrees; older files have it
    // computed through the projection.
    if (r.majorVersion > 4 || (r.majorVersion == 4 && r.minorVersion >= 2)) {
        // Fixed point with 16 fraction bits: a stored -98304 is -1.5 degrees. These values follow
        // directly in table 0, so they are read before the projection table is.
        for (double& v : r.extentInDegrees) v = ReadInt32(in) / 65536.0;
        ReadProjectionTable(r, out);
    } else {
        ReadProjectionTable(r, out);
        auto sw = MapPointToDegrees(r, r.extent[0], r.extent[1]);
        auto ne = MapPointToDegrees(r, r.extent[2], r.extent[3]);
        r.extentInDegrees = {sw[0], sw[1], ne[0], ne[1]};
    }
}

}  // namespace

void ReadHeaderAndDirectory(InspectorReader& r, MTextOutput& out) {
    ReadHeader(r, out);
    ReadDirectory(r);
}

// The reader member stays null until ReadHeader creates it; functions that dereference it must not
// run earlier.
InspectorReader::InspectorReader(MInputStream& s) : stream(s), fileLength(s.Length()) {}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
InspectorReader::~InspectorReader() = default;

std::optional<TTableRange> InspectorReader::Table(uint16_t id) const {
    auto it = directory.find(id);
    if (it == directory.end() || it->second.start == 0) return std::nullopt;
    return it->second;
}

// All reading comes before the report is assembled, and the report goes out in one write, so a
// failure while reading leaves no half-printed report.
void PrintHeaderAndTables(InspectorReader& r, MTextOutput& out) {
    ReadHeaderAndDirectory(r, out);
    ReadGlobalInformation(r, out);

    std::string text = fmt::format("\nOVM1 version: {}.{}\n", r.majorVersion, r.minorVersion);
    text += "file size = " + CountText(uint64_t(r.fileLength), "byte") + "\n";
    text += "data set name: " + r.dataSetName + "\n";
    // The version packs two numbers: 305 with build 7 prints as 3.5.7. Values below 100 print no
    // line.
    if (r.builderVersion / 100 != 0)
        text += fmt::format("created by atlasgen built using Orvalis {}.{}.{}\n", r.builderVersion / 100,
                            r.builderVersion % 100, r.builderBuild);
    text += "copyright: " + r.copyright + "\n";
    text += "projection: " + r.projectionName + "\n";
    if (!r.projParameters.empty()) text += "proj.4 parameters: " + r.projParameters + "\n";
    if (r.pointFormat < std::size(kPointFormats))
        text += fmt::format("point format: {}\n", kPointFormats[r.pointFormat]);
    else
        text += fmt::format("point format: unimplemented value {}\n", r.pointFormat);
    text += fmt::format("extent (map coords) ({},{}) : ({},{})\n", r.extent[0], r.extent[1], r.extent[2],
                        r.extent[3]);
    text += "extent (degrees) (" + FormatDouble(r.extentInDegrees[0]) + "," + FormatDouble(r.extentInDegrees[1]) +
            ") : (" + FormatDouble(r.extentInDegrees[2]) + "," + FormatDouble(r.extentInDegrees[3]) + ")\n";
    if (r.headerFlags & kDrivingSideKnown)
        text += r.headerFlags & kDriveOnLeft ? "driving side known (drive on left)\n"
                                             : "driving side known (drive on right)\n";
    if (r.headerFlags & kGradients) text += "route data has gradients\n";
    if (r.fiveBytePositions) text += "large file support enabled: file positions stored in 5 bytes\n";
    text += "\nTables:\n";
    for (const auto& [id, range] : r.directory) {
        if (range.start == 0) continue;
        const char* description = id < std::size(kTableDescriptions) ? kTableDescriptions[id] : "unknown table";
        text += fmt::format("table {}: {}", id, description) + SizeSuffix(range.start, range.end);
    }
    out.Write(text);
}

// Walks the tree with an explicit stack instead of recursion, so its depth cannot exhaust the call
// stack. Positions are relative to base, and 0 stands for no node. The bounds are compared by
// subtraction, as adding a corrupt position to base could overflow.
uint64_t CountTileTreeObjects(InspectorReader& r, uint64_t root, uint64_t base, uint64_t end, uint64_t& budget) {
    if (root == 0) return 0;
    DataInputStream& in = *r.reader;
    const uint64_t entrySize = 4 + uint64_t(in.FilePositionSize());
    uint64_t total = 0;
    std::vector<uint64_t> pending{root};
    while (!pending.empty()) {
        uint64_t position = pending.back();
        pending.pop_back();
        // A node is at least a split count and an object count.
        if (position > end - base || end - base - position < 6) throw Result(ErrorCode::Corrupt);
        uint64_t node = base + position;
        in.Seek(int64_t(node));
        uint16_t splits = in.ReadUint16();
        // A node with n splits has n + 1 children, and one without splits is a leaf. With 4-byte
        // positions an entry takes 8 bytes, so 3 splits make a node header of 6 + 4 * 8 = 38
        // bytes.
        uint64_t children = splits ? uint64_t(splits) + 1 : 0;
        uint64_t size = 6 + children * entrySize;
        // Charged before the entries are read, which also bounds how many children can pile up in
        // pending.
        if (size > end - node || size > budget) throw Result(ErrorCode::Corrupt);
        budget -= size;
        // Only this node's children are reversed. With A waiting and children B and C, the stack
        // becomes A, C, B, so B is popped next.
        size_t first = pending.size();
        for (uint64_t i = 0; i < children; i++) {
            in.Skip(4);
            uint64_t child = in.ReadFilePosition();
            if (child != 0) pending.push_back(child);
        }
        // Children are visited in stored order.
        std::reverse(pending.begin() + std::ptrdiff_t(first), pending.end());
        uint32_t count = in.ReadUint32();
        // Detects a 64-bit sum that wrapped round.
        if (total + count < total) throw Result(ErrorCode::Corrupt);
        total += count;
    }
    return total;
}

// A layer's size is known only once the next root is read, so each line is finished one round
// later. Roots 1000 and 1600 in a table ending at 2000 give sizes of 600 and 400.
void PrintLayers(InspectorReader& r, bool moreVerbose, MTextOutput& out) {
    auto table = r.Table(1);
    if (!table) return;
    DataInputStream& in = *r.reader;
    in.Seek(int64_t(table->start));
    uint16_t count = in.ReadUint16();
    out.Write(fmt::format("\nNumber of layers: {}\n", count));
    // One budget for the whole table, so layers that share nodes also use it up.
    uint64_t budget = table->end - table->start;
    uint64_t previousRoot = 0;
    for (uint16_t i = 0; i < count; i++) {
        std::string name = ReadText(in);
        uint64_t relativeRoot = in.ReadFilePosition();
        uint64_t root = table->start + relativeRoot;
        if (i > 0) out.Write(SizeSuffix(previousRoot, root));
        out.Write(fmt::format("layer {}: {}", i, name));
        r.layerNames.push_back(std::move(name));
        uint8_t descriptors = in.ReadUint8();
        for (uint8_t k = 0; k < descriptors; k++) {
            ReadText(in);
            if (in.ReadUint8() != 1) throw Result(ErrorCode::Corrupt);
            in.Skip(4);
        }
        // Counting moves the shared reader into the tree, so the place in the layer list is saved
        // and restored.
        int64_t next = in.Position();
        uint64_t objects = CountTileTreeObjects(r, relativeRoot, table->start, table->end, budget);
        out.Write(", " + CountText(objects, "map object"));
        in.Seek(next);
        previousRoot = root;
    }
    if (count > 0) out.Write(SizeSuffix(previousRoot, table->end));
    if (moreVerbose) PrintLowResolutionLayers(r, count, out);
}

// Takes the layer count from table 1, because the entries here are laid out by it. The names come
// from PrintLayers.
void PrintLowResolutionLayers(InspectorReader& r, uint32_t layerCount, MTextOutput& out) {
    auto table = r.Table(6);
    if (!table) return;
    DataInputStream& in = *r.reader;
    in.Seek(int64_t(table->start));
    in.Skip(8 * int64_t(layerCount));
    uint8_t resolutions = in.ReadUint8();
    out.Write(fmt::format("\nNumber of lower resolutions: {}\n", resolutions));
    uint64_t budget = table->end - table->start;
    // The last layer that had data: where it starts and whether a line was begun for it.
    std::optional<uint64_t> previous;
    bool previousHasObjects = false;
    for (uint8_t k = 0; k < resolutions; k++) {
        int32_t resolution = ReadInt32(in);
        bool first = true;
        for (uint32_t i = 0; i < layerCount; i++) {
            in.Skip(4);
            uint64_t relativeRoot = in.ReadFilePosition();
            if (relativeRoot == 0) continue;
            uint64_t root = table->start + relativeRoot;
            // Comes before the heading, since the open line may belong to the previous resolution.
            if (previous && previousHasObjects) out.Write(SizeSuffix(*previous, root));
            if (first) out.Write(fmt::format("\nLayers at a resolution of {} meters per pixel:\n", resolution));
            first = false;
            int64_t next = in.Position();
            uint64_t objects = CountTileTreeObjects(r, relativeRoot, table->start, table->end, budget);
            in.Seek(next);
            if (objects != 0)
                out.Write(fmt::format("{}-res layer {}: {}, {}", resolution, i,
                                      i < r.layerNames.size() ? r.layerNames[i] : std::string(),
                                      CountText(objects, "map object")));
            // A layer without objects prints no line but still ends the one before it: with roots
            // 100, 300 and 500, the second empty, the first has size 200.
            previous = root;
            previousHasObjects = objects != 0;
        }
    }
    if (previous && previousHasObjects) out.Write(SizeSuffix(*previous, table->end));
}

}  // namespace OrvalisCore
