#pragma once
// Test-only builder of small OVM1 map files. A test describes the header and the tables
// it wants, and the builder lays the tables out one after the other behind the header and
// the table directory, then fills in the directory. Tables are written by functions that
// get a ByteWriter already set to the file's string encoding and position width and the
// table's absolute start, so further table kinds (object records, string tables, text
// indexes, routing sections) can be added as plain functions without touching the
// builder. The builder never checks what it is asked to write: broken files are made on
// purpose.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ByteWriter.h"

namespace OrvalisTest {

struct Ovm1Header {
    std::string magic = "OVm1";  // written as given (a test may write fewer or other bytes)
    uint16_t major = 8;
    uint16_t minor = 0;
    uint8_t positionWidth = 4;  // written from major version 5 on; older files use 4
    uint32_t flags = 0;         // written from major version 7 on

    // Bit values of the header flags.
    static constexpr uint32_t kDrivingSideKnown = 1, kGradients = 2, kDriveOnLeft = 4;

    bool HasWidthByte() const { return major >= 5; }
    bool HasFlags() const { return major >= 7; }
    int PositionWidth() const { return HasWidthByte() ? positionWidth : 4; }
};

// Table 0.
struct Ovm1GlobalInfo {
    uint8_t stringFormat = 1;  // 0: strings are UTF-16; other values: UTF-8
    std::string dataSetName;
    std::string copyright;
    uint16_t builderVersion = 0;  // major * 100 + minor
    uint16_t builderBuild = 0;
    std::array<int32_t, 4> extent{};  // min x, min y, max x, max y in map units
    uint32_t reserved = 0;
    uint8_t pointFormat = 8;
    uint8_t reserved2 = 0;
    uint8_t xAxisRight = 1;
    uint8_t yAxisUp = 1;
    // West, south, east, north in 16.16 fixed-point degrees; files from version 4.2 on.
    std::optional<std::array<int32_t, 4>> extentInDegrees;
};

// Table 4.
struct Ovm1Projection {
    uint32_t type = 6;
    // The low byte of the unit word: degree shift in bits 5-7, map-unit shift in bits 2-4
    // (bit 0 set when that shift is not 0). 0x15: map-unit shift 5.
    uint8_t unitByte = 0x15;
    uint8_t utmZone = 31, utmNorth = 1, utmEllipsoid = 0;  // type 5
    int32_t centralLongitude = 0;                          // types 6 and 7, in 1e-7 degrees
    std::string definition;                                // type 10
    Bytes extra;                                           // appended after the fields

    static Ovm1Projection Type(uint32_t type) {
        Ovm1Projection p;
        p.type = type;
        return p;
    }
    static Ovm1Projection Proj(std::string definition) {
        Ovm1Projection p;
        p.type = 10;
        p.definition = std::move(definition);
        return p;
    }
};

// A node of a layer's tile tree: a leaf without children, otherwise two or more children.
struct Ovm1TileNode;
using Ovm1TileNodePtr = std::shared_ptr<Ovm1TileNode>;

struct Ovm1TileChild {
    int32_t bound = 0;     // upper bound on the split axis
    Ovm1TileNodePtr node;  // null: an empty child (position 0) unless `position` is set
    std::optional<uint64_t> position;  // written as is instead of the node's position
};

struct Ovm1TileNode {
    std::vector<Ovm1TileChild> children;  // the split count is children.size() - 1
    std::optional<uint32_t> objectCount;  // default: `records.size()`
    std::vector<Bytes> records;           // object records, written one after the other
    // Set by the builder: the node's absolute file position in the last built file.
    mutable uint64_t filePosition = 0;

    uint32_t ObjectCount() const { return objectCount ? *objectCount : uint32_t(records.size()); }
};

Ovm1TileNodePtr Ovm1Leaf(std::vector<Bytes> records = {});
Ovm1TileNodePtr Ovm1LeafWithCount(uint32_t count);
Ovm1TileNodePtr Ovm1Split(std::vector<Ovm1TileChild> children, std::vector<Bytes> records = {});

// The simplest object records: no feature word, no attributes, absolute points. A point
// record holds one point in its box; a line or polygon record one contour of at most
// 65535 points (counts of one byte up to 255 points, else two).
Bytes Ovm1PointRecord(int32_t x, int32_t y);
Bytes Ovm1ContourRecord(const std::vector<std::array<int32_t, 2>>& points, bool polygon);

struct Ovm1AttributeDescriptor {
    std::string name;
    uint8_t type = 1;
    uint32_t reserved = 0;
};

// Table 1.
struct Ovm1Layer {
    std::string name;
    Ovm1TileNodePtr root;               // null: root position 0 unless `rootPosition` is set
    std::optional<uint64_t> rootPosition;  // written as is, relative to the table start
    std::vector<Ovm1AttributeDescriptor> descriptors;
};

struct Ovm1LayerTable {
    std::vector<Ovm1Layer> layers;
};

// Table 6: one entry per layer of table 1 at each lower resolution.
struct Ovm1LowResolutionLayer {
    uint32_t flags = 0;
    Ovm1TileNodePtr root;                  // null: position 0 (no data at this resolution)
    std::optional<uint64_t> rootPosition;  // written as is, relative to the table start
};

struct Ovm1Resolution {
    int32_t metresPerPixel = 0;
    std::vector<Ovm1LowResolutionLayer> layers;
};

struct Ovm1LowResolutionTable {
    struct FullResolution {
        int32_t threshold = 0;
        uint32_t flags = 0;
    };
    std::vector<FullResolution> fullResolution;  // one per layer of table 1
    std::vector<Ovm1Resolution> resolutions;      // at most 255
};

// Table 7.
struct Ovm1PaletteTable {
    std::vector<std::vector<uint32_t>> palettes;
};

// Where the builder has put the tables so far, handed to each table writer.
struct Ovm1Layout {
    uint64_t tableStart = 0;           // absolute position of the table being written
    std::vector<uint64_t> tableStarts;  // of the tables written before it, by index
};

using Ovm1TableWriter = std::function<void(ByteWriter& out, const Ovm1Layout& layout)>;

// The writers of the tables above; each writes at out's end with `tableStart` as the
// absolute position of out's first byte.
void WriteGlobalInfo(ByteWriter& out, const Ovm1GlobalInfo& info);
void WriteProjection(ByteWriter& out, const Ovm1Projection& projection);
void WriteLayerTable(ByteWriter& out, const Ovm1LayerTable& table, uint64_t tableStart);
void WriteLowResolutionTable(ByteWriter& out, const Ovm1LowResolutionTable& table, uint64_t tableStart);
void WritePaletteTable(ByteWriter& out, const Ovm1PaletteTable& table);
// Writes a tile tree at out's end and returns its root position relative to `partBase`,
// the absolute position of the part's start, with out's first byte at `outStart`.
uint64_t WriteTileTree(ByteWriter& out, const Ovm1TileNode& root, uint64_t outStart, uint64_t partBase);

class Ovm1Builder {
public:
    explicit Ovm1Builder(Ovm1Header header = {}) : iHeader(std::move(header)) {}

    Ovm1Header& Header() { return iHeader; }
    // Strings are UTF-8 unless set otherwise; adding a global information table sets this
    // from its string-format flag.
    void SetUtf8(bool utf8) { iUtf8 = utf8; }

    // Adds a table with a directory entry of that id and returns the table's index.
    size_t AddTable(uint16_t id, Ovm1TableWriter write);
    size_t AddTable(uint16_t id, Bytes bytes);
    size_t AddGlobalInfo(const Ovm1GlobalInfo& info, uint16_t id = 0);
    size_t AddProjection(const Ovm1Projection& projection, uint16_t id = 4);
    size_t AddLayerTable(const Ovm1LayerTable& table, uint16_t id = 1);
    size_t AddLowResolutionTable(const Ovm1LowResolutionTable& table, uint16_t id = 6);
    size_t AddPaletteTable(const Ovm1PaletteTable& table, uint16_t id = 7);
    // Adds bytes to the file without a directory entry (padding, data that entries added
    // with AddEntryFor point at).
    size_t AddBlock(Ovm1TableWriter write);
    size_t AddBlock(Bytes bytes);

    // A further directory entry: at a given position (0: the table counts as absent), or
    // at the start of a table or block added before or after.
    void AddEntry(uint16_t id, uint64_t position);
    void AddEntryFor(uint16_t id, size_t tableIndex);

    // The whole file. Directory entries appear in the order they were added.
    Bytes Build() const;
    // Absolute start of each table and block in the last built file.
    const std::vector<uint64_t>& TableStarts() const { return iStarts; }

private:
    struct Entry {
        uint16_t id;
        std::optional<size_t> table;
        uint64_t position;
    };

    Ovm1Header iHeader;
    bool iUtf8 = true;
    std::vector<Ovm1TableWriter> iTables;
    std::vector<Entry> iEntries;
    mutable std::vector<uint64_t> iStarts;
};

// Writes bytes to a file; throws std::runtime_error on failure.
void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace OrvalisTest
