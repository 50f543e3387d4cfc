#pragma once
// Test-only writer of the object data of OVM1 files: object records of every kind and
// flag combination, the table of compressed strings, tile trees that place each record in
// the smallest tile holding its box (tiles split as the file's version prescribes), and
// the route sections of the routing tables. Like the rest of the test writer it shares no
// code with the engine's reader; damage for bad-input tests is asked for explicitly.

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Ovm1Writer.h"

namespace OrvalisTest {

struct Ovm1Point {
    int32_t x = 0;
    int32_t y = 0;
};

using Ovm1Box = std::array<int32_t, 4>;  // min x, min y, max x, max y

struct Ovm1Object {
    int kind = 0;  // 0 point, 1 line, 2 polygon, 3 array
    // Kind 0 without `several`: one contour of one point. Kind 0 with it: one contour of
    // several points. Kinds 1 and 2: one contour, or several with `several`.
    std::vector<std::vector<Ovm1Point>> contours;
    bool several = false;  // flags bit 5
    bool delta = false;    // flags bit 2: points after the first as 16-bit differences
    int countWidth = 0;    // 1, 2 or 4; 0: the smallest that holds every count
    std::optional<uint32_t> featureWord;       // flags bit 3
    std::optional<std::u16string> attributes;  // flags bit 4: the units as stored
    Bytes arrayBody;                           // kind 3: the array data after the attributes
    std::optional<Ovm1Box> box;                // written instead of the points' bounds (a single
                                               // point writes its first corner)

    // Damage, for bad-input tests.
    std::optional<uint32_t> recordLength;  // written instead of the true length
    std::optional<uint32_t> count;         // the point count, or the contour count of several contours
    std::vector<uint32_t> endIndices;      // written instead of the true ones when not empty
    Bytes trailing;                        // bytes after the geometry, counted in the length

    static Ovm1Object Point(int32_t x, int32_t y);
    static Ovm1Object Line(std::vector<Ovm1Point> points);
    static Ovm1Object Polygon(std::vector<Ovm1Point> points);
    // Several contours (kinds 1 and 2) or several points (kind 0).
    static Ovm1Object Multi(int kind, std::vector<std::vector<Ovm1Point>> contours);
    Ovm1Object& WithLabel(std::u16string label);
    Ovm1Object& WithAttributes(std::u16string units);
    Ovm1Object& WithFeature(uint32_t word);
    Ovm1Object& Delta();

    // The box a reader takes from the record, in file units: a single point's box is one
    // unit wide and high; a box without width or height gets one unit of it.
    Ovm1Box ReaderBox() const;
};

// The record, attributes in UTF-8 or UTF-16. Throws std::invalid_argument for an object
// the format cannot hold (a delta beyond 16 bits, a count beyond the width).
Bytes Ovm1ObjectRecord(const Ovm1Object& object, bool utf8 = true);

// Array bodies: type 0 (raw) or 2 (raw with a palette number), and types 1 and 3 from
// zlib-compressed data (the caller compresses; type 1 data is the running-sum filtered
// pixels).
Bytes Ovm1ArrayBody(uint32_t type, uint32_t bytesPerPixel, uint32_t width, uint32_t height, const Bytes& data,
                    std::optional<uint32_t> palette = std::nullopt, std::optional<uint32_t> dataLength = std::nullopt);

// Table 5.
struct Ovm1StringTable {
    std::vector<std::u16string> strings;
};
Ovm1TableWriter StringTable(Ovm1StringTable table);

// A tile tree holding objects, each in the deepest tile whose rectangle holds its box.
struct Ovm1TreeOptions {
    bool aspectSplit = true;  // files of version 5.1 on split the longer side; older ones alternate
    size_t leafCapacity = 4;  // a tile holding more objects is split
    size_t children = 2;      // per split: 2 or 3
    int maxDepth = 24;
    bool utf8 = true;
};

struct Ovm1Tree {
    Ovm1TileNodePtr root;
    // Where each object went: its tile and its index among the tile's records.
    std::vector<std::pair<const Ovm1TileNode*, size_t>> placement;

    // The absolute file position of object i's record in the last built file.
    uint64_t Position(size_t i, int positionWidth = 4) const;
};

Ovm1Tree Ovm1BuildTileTree(const std::vector<Ovm1Object>& objects, const Ovm1Box& extent,
                           const Ovm1TreeOptions& options = {});

// A turn-expanded contraction hierarchy of one built-in profile (tables 15 and 17): nodes
// (one direction of travel along a road), arcs between them (transitions or shortcuts of
// two arcs) and hub-label records, laid out behind the profile text, then the tile tree
// of the road objects. Items name each other by index; the writer turns indexes into
// references (offsets from the profile record, with the tile number above them in tiled
// tables).
struct Ovm1TechRoad {
    Ovm1Object object;                  // its label and attributes come first
    std::optional<size_t> forward;      // the node travelling along the points
    std::optional<size_t> backward;     // the node travelling against them
    std::optional<int> gradient;        // "_g", one digit
    std::optional<std::u16string> p;    // written as "_p" instead of the references
};
struct Ovm1TechNode {
    size_t road = 0;
    uint32_t cost = 0;
    uint8_t flags = 0;  // bit 0 closed, bit 1 against the road's points
    std::vector<size_t> out, in;     // arc indexes
    std::optional<size_t> labels;    // hub-label record index; none writes 0
};
struct Ovm1TechArc {
    size_t from = 0, to = 0;
    uint32_t cost = 0;
    std::optional<std::pair<size_t, size_t>> shortcut;  // first and second sub-arc
};
struct Ovm1HubLabel {
    uint64_t hub = 0, cost = 0, time = 0, distance = 0;
};
struct Ovm1HubLabels {
    std::vector<Ovm1HubLabel> forward, backward;
};
struct Ovm1TechNetwork {
    std::vector<Ovm1TechRoad> roads;
    Ovm1Box extent{0, 0, 3200000, 3200000};
    std::vector<Ovm1TechNode> nodes;
    std::vector<Ovm1TechArc> arcs;
    std::vector<Ovm1HubLabels> labels;
};
// Where the writer put a network's records in the last built file: the profile record's
// absolute position P and each item's offset from it.
struct Ovm1TechPlacement {
    uint64_t record = 0;
    std::vector<uint64_t> nodes, arcs, labels, roads;
};

// Route sections of the routing tables: each a tile tree of road objects and a profile.
struct Ovm1RouteSection {
    Ovm1TileNodePtr root;
    std::string profile;
    uint32_t format = 2;                       // contraction hierarchies: the header's format number
    std::optional<uint32_t> headerLength;      // written instead of the true one
    std::optional<uint64_t> next;              // contraction hierarchies: written instead of the true one
};
// The header and tile block of tables 15 and 17.
struct Ovm1TechTable {
    uint16_t hubLabelFlag = 0;            // versions 3 and 4
    std::optional<uint64_t> profileCount;  // written instead of the number of sections
    Bytes headerExtra;                    // versions 3 and 4: skipped bytes of the header block
    uint32_t networkId = 0;               // the tile block of tiled tables
    uint16_t tileNumber = 0;
    uint8_t extra1 = 1, extra2 = 1;
    Bytes tileExtra;
    // Per section: the network written behind its profile (its roads replace the section's
    // root), and where the last build put it.
    std::vector<std::shared_ptr<const Ovm1TechNetwork>> networks;
    std::shared_ptr<std::vector<Ovm1TechPlacement>> placements = std::make_shared<std::vector<Ovm1TechPlacement>>();
};
// Tables 11 and 14 (16 with `tiled`): sections chained by their headers.
Ovm1TableWriter ContractionHierarchyTable(std::vector<Ovm1RouteSection> sections, bool tiled = false);
// Tables 15 (17 with `tiled`) with the given format number (0 to 4).
Ovm1TableWriter TurnExpandedTable(std::vector<Ovm1RouteSection> sections, uint32_t format = 3, bool tiled = false,
                                  Ovm1TechTable table = {});
// Table 18.
Ovm1TableWriter CompactTurnExpandedTable(Ovm1TileNodePtr root, uint32_t first = 8, uint32_t second = 0);

}  // namespace OrvalisTest
