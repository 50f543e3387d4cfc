/*
 * Serialises the parts of an OVM1 file and joins them into a whole. Ovm1Builder collects block
 * writers and directory entries; Build emits the header, a directory with empty slots and the
 * blocks in the order they were added, then fills the slots with the starts noted on the way. The
 * layer and low-resolution tables work alike: they reserve slots for root tiles, write the tile
 * trees behind their own fields and patch the slots. Tile positions are stored relative to a base,
 * while each node keeps its absolute one.
 */
#include "Ovm1Writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace OrvalisTest {

Ovm1TileNodePtr Ovm1Leaf(std::vector<Bytes> records) {
    auto node = std::make_shared<Ovm1TileNode>();
    node->records = std::move(records);
    return node;
}

// Only the count is set and the records stay empty, so the leaf can announce objects that do not
// follow it.
Ovm1TileNodePtr Ovm1LeafWithCount(uint32_t count) {
    auto node = std::make_shared<Ovm1TileNode>();
    node->objectCount = count;
    return node;
}

Ovm1TileNodePtr Ovm1Split(std::vector<Ovm1TileChild> children, std::vector<Bytes> records) {
    // WriteTileTree stores the number of children minus one, so a single child would look like the
    // 0 of a leaf.
    if (children.size() < 2) throw std::invalid_argument("Ovm1Split: a split node has two or more children");
    auto node = std::make_shared<Ovm1TileNode>();
    node->children = std::move(children);
    node->records = std::move(records);
    return node;
}

Bytes Ovm1PointRecord(int32_t x, int32_t y) {
    ByteWriter w;
    // The record length counts its own field: 4 + 1 + 4 + 4 = 13.
    w.U32(13).U8(0).I32(x).I32(y);
    return w.Take();
}

Bytes Ovm1ContourRecord(const std::vector<std::array<int32_t, 2>>& points, bool polygon) {
    if (points.empty() || points.size() > 65535) throw std::invalid_argument("Ovm1ContourRecord: point count");
    // The box is min x, min y, max x, max y and starts from the first point, which is why an empty
    // list is refused.
    int32_t box[4] = {points[0][0], points[0][1], points[0][0], points[0][1]};
    for (const auto& p : points) {
        box[0] = std::min(box[0], p[0]), box[1] = std::min(box[1], p[1]);
        box[2] = std::max(box[2], p[0]), box[3] = std::max(box[3], p[1]);
    }
    // 255 points still fit a one-byte count; 256 need two bytes and the flag 0x40, so a polygon's
    // type byte becomes 0x42.
    bool wide = points.size() > 255;
    ByteWriter w;
    size_t length = w.Placeholder(4);
    w.U8(uint8_t((polygon ? 2 : 1) | (wide ? 0x40 : 0)));
    for (int32_t v : box) w.I32(v);
    w.Unsigned(points.size(), wide ? 2 : 1);
    for (const auto& p : points) w.I32(p[0]).I32(p[1]);
    // The length covers the whole record with its own four bytes: a line of two points has 4 + 1 +
    // 16 + 1 + 16 = 38.
    w.PatchUnsigned(length, w.Size(), 4);
    return w.Take();
}

void WriteGlobalInfo(ByteWriter& out, const Ovm1GlobalInfo& info) {
    // This byte only states the format. The encoding that String uses belongs to the writer, and
    // AddGlobalInfo keeps the two in step.
    out.U8(info.stringFormat);
    out.String(info.dataSetName).String(info.copyright);
    out.U16(info.builderVersion).U16(info.builderBuild);
    for (int32_t v : info.extent) out.I32(v);
    out.U32(info.reserved).U8(info.pointFormat).U8(info.reserved2).U8(info.xAxisRight).U8(info.yAxisUp);
    if (info.extentInDegrees)
        for (int32_t v : *info.extentInDegrees) out.I32(v);
}

void WriteProjection(ByteWriter& out, const Ovm1Projection& p) {
    out.U32(p.type);
    // Other types get just the type word and extra. Within the range, types 4, 8 and 9 add nothing
    // after the unit word.
    if (p.type >= 4 && p.type <= 10) {
        // An identity transform in 16.16 and the metres of one degree at the equator, as
        // the map builder writes them; readers skip these 28 bytes.
        out.U32(65536).U32(0).U32(0).U32(65536).U32(0).U32(0).U32(111319);
        out.U32(p.unitByte);
        switch (p.type) {
            case 5:
                out.U8(p.utmZone).U8(p.utmNorth).U8(p.utmEllipsoid);
                break;
            case 6:
            case 7:
                out.I32(p.centralLongitude);
                break;
            case 10:
                out.ZeroTerminated(p.definition);
                break;
            default:
                break;
        }
    }
    out.Raw(p.extra);
}

uint64_t WriteTileTree(ByteWriter& out, const Ovm1TileNode& node, uint64_t outStart, uint64_t partBase) {
    // outStart is the absolute position of out's first byte, not of this node, so it passes
    // unchanged through the recursion.
    uint64_t position = outStart + out.Size();
    // The position is kept for looking up records after the write; a node written again keeps the
    // last one.
    node.filePosition = position;
    out.U16(uint16_t(node.children.empty() ? 0 : node.children.size() - 1));
    size_t entries = out.Size();
    for (const auto& child : node.children) out.I32(child.bound).Position(0);
    out.U32(node.ObjectCount());
    for (const auto& record : node.records) out.Raw(record);
    // Children follow the node's own records, depth first, so their positions are patched in
    // afterwards. An explicit position wins and the child's node is then not written; with
    // neither, the slot gets 0.
    for (size_t i = 0; i < node.children.size(); i++) {
        const auto& child = node.children[i];
        uint64_t at = child.position ? *child.position : 0;
        if (!child.position && child.node) at = WriteTileTree(out, *child.node, outStart, partBase);
        // Each entry is a 4-byte bound and a position, and the last 4 skips the bound. With 4-byte
        // positions, the slot of child 1 is at entries + 12.
        out.PatchPosition(entries + i * size_t(4 + out.PositionWidth()) + 4, at);
    }
    return position - partBase;
}

void WriteLayerTable(ByteWriter& out, const Ovm1LayerTable& table, uint64_t tableStart) {
    // This must come before anything is written. If out holds the file from its beginning the
    // result is 0; if out starts empty it is tableStart.
    uint64_t outStart = tableStart - out.Size();
    out.U16(uint16_t(table.layers.size()));
    std::vector<size_t> roots;
    for (const auto& layer : table.layers) {
        out.String(layer.name);
        roots.push_back(out.Placeholder(size_t(out.PositionWidth())));
        out.U8(uint8_t(layer.descriptors.size()));
        for (const auto& d : layer.descriptors) out.String(d.name).U8(d.type).U32(d.reserved);
    }
    // The trees come after the fields of all layers, which keeps the layer list in one piece and
    // leaves the roots to be patched.
    for (size_t i = 0; i < table.layers.size(); i++) {
        const auto& layer = table.layers[i];
        uint64_t root = layer.rootPosition ? *layer.rootPosition : 0;
        if (!layer.rootPosition && layer.root) root = WriteTileTree(out, *layer.root, outStart, tableStart);
        out.PatchPosition(roots[i], root);
    }
}

void WriteLowResolutionTable(ByteWriter& out, const Ovm1LowResolutionTable& table, uint64_t tableStart) {
    uint64_t outStart = tableStart - out.Size();
    // These entries go out without a count, unlike the resolutions after them.
    for (const auto& f : table.fullResolution) out.I32(f.threshold).U32(f.flags);
    out.U8(uint8_t(table.resolutions.size()));
    std::vector<std::vector<size_t>> roots;
    for (const auto& r : table.resolutions) {
        out.I32(r.metresPerPixel);
        roots.emplace_back();
        for (const auto& layer : r.layers) {
            out.U32(layer.flags);
            roots.back().push_back(out.Placeholder(size_t(out.PositionWidth())));
        }
    }
    // roots has the same shape as resolutions and their layers, so i and j find the slot reserved
    // above.
    for (size_t i = 0; i < table.resolutions.size(); i++) {
        for (size_t j = 0; j < table.resolutions[i].layers.size(); j++) {
            const auto& layer = table.resolutions[i].layers[j];
            uint64_t root = layer.rootPosition ? *layer.rootPosition : 0;
            if (!layer.rootPosition && layer.root) root = WriteTileTree(out, *layer.root, outStart, tableStart);
            out.PatchPosition(roots[i][j], root);
        }
    }
}

void WritePaletteTable(ByteWriter& out, const Ovm1PaletteTable& table) {
    out.U32(uint32_t(table.palettes.size()));
    for (const auto& palette : table.palettes) {
        out.U32(uint32_t(palette.size()));
        for (uint32_t colour : palette) out.U32(colour);
    }
}

size_t Ovm1Builder::AddTable(uint16_t id, Ovm1TableWriter write) {
    size_t index = AddBlock(std::move(write));
    AddEntryFor(id, index);
    return index;
}

size_t Ovm1Builder::AddTable(uint16_t id, Bytes bytes) {
    return AddTable(id, [bytes = std::move(bytes)](ByteWriter& out, const Ovm1Layout&) { out.Raw(bytes); });
}

size_t Ovm1Builder::AddGlobalInfo(const Ovm1GlobalInfo& info, uint16_t id) {
    // Build reads this flag when it creates its writer, so it holds for all tables, even those
    // added earlier. The last call decides.
    iUtf8 = info.stringFormat != 0;
    return AddTable(id, [info](ByteWriter& out, const Ovm1Layout&) { WriteGlobalInfo(out, info); });
}

size_t Ovm1Builder::AddProjection(const Ovm1Projection& projection, uint16_t id) {
    return AddTable(id, [projection](ByteWriter& out, const Ovm1Layout&) { WriteProjection(out, projection); });
}

size_t Ovm1Builder::AddLayerTable(const Ovm1LayerTable& table, uint16_t id) {
    return AddTable(id, [table](ByteWriter& out, const Ovm1Layout& layout) {
        WriteLayerTable(out, table, layout.tableStart);
    });
}

size_t Ovm1Builder::AddLowResolutionTable(const Ovm1LowResolutionTable& table, uint16_t id) {
    return AddTable(id, [table](ByteWriter& out, const Ovm1Layout& layout) {
        WriteLowResolutionTable(out, table, layout.tableStart);
    });
}

size_t Ovm1Builder::AddPaletteTable(const Ovm1PaletteTable& table, uint16_t id) {
    return AddTable(id, [table](ByteWriter& out, const Ovm1Layout&) { WritePaletteTable(out, table); });
}

// A block alone gets no directory entry. The returned index can be passed to AddEntryFor, more
// than once if several ids are to share the block.
size_t Ovm1Builder::AddBlock(Ovm1TableWriter write) {
    iTables.push_back(std::move(write));
    return iTables.size() - 1;
}

size_t Ovm1Builder::AddBlock(Bytes bytes) {
    return AddBlock([bytes = std::move(bytes)](ByteWriter& out, const Ovm1Layout&) { out.Raw(bytes); });
}

// The position is written as given and need not belong to a block.
void Ovm1Builder::AddEntry(uint16_t id, uint64_t position) { iEntries.push_back({id, std::nullopt, position}); }

void Ovm1Builder::AddEntryFor(uint16_t id, size_t tableIndex) { iEntries.push_back({id, tableIndex, 0}); }

Bytes Ovm1Builder::Build() const {
    ByteWriter out(iUtf8, iHeader.PositionWidth());
    out.Raw(iHeader.magic).U16(iHeader.major).U16(iHeader.minor);
    if (iHeader.HasWidthByte()) out.U8(iHeader.positionWidth);
    if (iHeader.HasFlags()) out.U32(iHeader.flags);
    out.U16(uint16_t(iEntries.size()));
    std::vector<size_t> slots;
    for (const auto& e : iEntries) {
        out.U16(e.id);
        slots.push_back(out.Placeholder(size_t(out.PositionWidth())));
    }
    // The starts belong to one build, so those of an earlier call are dropped first.
    iStarts.clear();
    for (const auto& write : iTables) {
        // Blocks are written once, in order, so a writer knows its own start and those of the
        // blocks before it.
        Ovm1Layout layout{out.Size(), iStarts};
        iStarts.push_back(out.Size());
        write(out, layout);
    }
    for (size_t i = 0; i < iEntries.size(); i++) {
        const auto& e = iEntries[i];
        // AddEntryFor takes any index, since its block may be added later; a wrong one shows up
        // here.
        if (e.table && *e.table >= iStarts.size()) throw std::out_of_range("Ovm1Builder: no such table");
        out.PatchPosition(slots[i], e.table ? iStarts[*e.table] : e.position);
    }
    return out.Take();
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    // An empty vector may have a null data pointer, so fwrite is skipped for it.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that it also runs after a short write. Its result
    // counts because buffered bytes may only reach the file there.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace OrvalisTest
