/*
 * Turns objects into record bytes, sorts the records into a tile tree and writes the tables that
 * refer to them. The factory and With methods fill an Ovm1Object, Ovm1ObjectRecord encodes it, and
 * Ovm1BuildTileTree decides which tile holds it. The table functions only return closures; these
 * run later, when the layout gives the table's start and relative offsets can be computed. Sizes
 * and offsets that are not yet known are reserved as placeholders and patched afterwards. Optional
 * fields such as count, endIndices and recordLength replace computed values, so a test can also
 * produce a record that contradicts itself.
 */
#include "Ovm1ObjectWriter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace OrvalisTest {

Ovm1Object Ovm1Object::Point(int32_t x, int32_t y) {
    Ovm1Object o;
    o.contours = {{{x, y}}};
    return o;
}

Ovm1Object Ovm1Object::Line(std::vector<Ovm1Point> points) {
    Ovm1Object o;
    o.kind = 1;
    o.contours = {std::move(points)};
    return o;
}

// The ring is stored as given; no closing point is added.
Ovm1Object Ovm1Object::Polygon(std::vector<Ovm1Point> points) {
    Ovm1Object o = Line(std::move(points));
    o.kind = 2;
    return o;
}

// For kinds 1 and 2 each contour is written with its end index. For kind 0 only the first contour
// is written, as a plain list of points.
Ovm1Object Ovm1Object::Multi(int kind, std::vector<std::vector<Ovm1Point>> contours) {
    Ovm1Object o;
    o.kind = kind;
    o.several = true;
    o.contours = std::move(contours);
    return o;
}

Ovm1Object& Ovm1Object::WithLabel(std::u16string label) {
    attributes = std::move(label);
    return *this;
}

// Fills the same field as WithLabel, so the later of the two calls wins. Zero units in the text
// are kept and separate the label from the attributes.
Ovm1Object& Ovm1Object::WithAttributes(std::u16string units) {
    attributes = std::move(units);
    return *this;
}

// Setting the word is what makes it present, so even the value 0 is written and flagged.
Ovm1Object& Ovm1Object::WithFeature(uint32_t word) {
    featureWord = word;
    return *this;
}

Ovm1Object& Ovm1Object::Delta() {
    delta = true;
    return *this;
}

namespace {

bool SinglePoint(const Ovm1Object& o) { return o.kind == 0 && !o.several; }

// Starts from an inverted box that any point will shrink into shape. Without points the inverted
// limits must not escape, so the result is a box of zeros.
Ovm1Box PointBounds(const Ovm1Object& o) {
    Ovm1Box b{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
              std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    bool any = false;
    for (const auto& c : o.contours)
        for (const auto& p : c) {
            b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
            any = true;
        }
    return any ? b : Ovm1Box{0, 0, 0, 0};
}

Ovm1Box StoredBox(const Ovm1Object& o) { return o.box ? *o.box : PointBounds(o); }

// The two low bits hold the kind, and the others say which optional parts follow, so they must
// agree with what Ovm1ObjectRecord writes. A one-byte count width sets neither width bit. A delta
// line with a label and one-byte counts gives 1 + 4 + 0x10 = 0x15.
uint8_t Flags(const Ovm1Object& o, int width) {
    uint8_t f = uint8_t(o.kind & 3);
    if (o.delta) f |= 4;
    if (o.featureWord) f |= 8;
    if (o.attributes) f |= 0x10;
    if (o.several) f |= 0x20;
    if (width == 2) f |= 0x40;
    if (width == 4) f |= 0x80;
    return f;
}

// With width 1, 255 passes and 256 throws. This can only happen when countWidth was set by hand,
// as the computed width covers every count and end index.
void Count(ByteWriter& w, uint64_t v, int width) {
    if (width < 4 && v >> (8 * width)) throw std::invalid_argument("Ovm1ObjectRecord: count too wide");
    w.Unsigned(v, width);
}

}  // namespace

// Gives the box used for placing the object in tiles, which never has zero width and zero height
// at once. A single point at 10,10 becomes 10,10,11,11, and a vertical line from 5,5 to 5,9
// becomes 5,5,6,9. An explicit box takes the place of the contours, and for a single point only
// its first corner counts.
Ovm1Box Ovm1Object::ReaderBox() const {
    Ovm1Box b = StoredBox(*this);
    if (SinglePoint(*this)) {
        Ovm1Point p = contours.empty() || contours[0].empty() ? Ovm1Point{} : contours[0][0];
        if (box) p = {(*box)[0], (*box)[1]};
        return {p.x, p.y, p.x + 1, p.y + 1};
    }
    if (b[0] == b[2])
        b[2] += 1;
    else if (b[1] == b[3])
        b[3] += 1;
    return b;
}

// Writes the length, flags, box, feature word and attributes, then the body that the kind calls
// for and any trailing bytes. An explicit box changes the stored corners but not the points of the
// body.
Bytes Ovm1ObjectRecord(const Ovm1Object& o, bool utf8) {
    // The smallest count width that holds the counts, unless one is asked for.
    int width = o.countWidth;
    if (!width) {
        uint64_t largest = o.count.value_or(0);
        uint64_t total = 0;
        for (const auto& c : o.contours) total += c.size();
        // End indices are running sums of contour sizes, so the total number of points covers them
        // all. A largest value of 255 gives one byte, 256 gives two and 65536 gives four.
        largest = std::max({largest, total, uint64_t(o.contours.size())});
        for (uint32_t e : o.endIndices) largest = std::max<uint64_t>(largest, e);
        width = largest < 256 ? 1 : largest < 65536 ? 2 : 4;
    }
    ByteWriter w(utf8);
    // The length is known only at the end; it counts these four bytes too.
    const size_t lengthAt = w.Placeholder(4);
    w.U8(Flags(o, width));
    const Ovm1Box box = StoredBox(o);
    if (SinglePoint(o) && !o.box) {
        const Ovm1Point p = o.contours.empty() || o.contours[0].empty() ? Ovm1Point{} : o.contours[0][0];
        w.I32(p.x).I32(p.y);
    } else {
        w.I32(box[0]).I32(box[1]);
    }
    // 0x23 covers the kind bits and the several bit, so everything but a single point stores the
    // second corner as well.
    if (Flags(o, width) & 0x23) w.I32(box[2]).I32(box[3]);
    if (o.featureWord) w.U32(*o.featureWord);
    if (o.attributes) w.String(*o.attributes);

    // Collects the points to write after the counts. It stays empty for arrays and single points,
    // so the loop below writes nothing for them.
    std::vector<Ovm1Point> run;
    if (o.kind == 3) {
        w.Raw(o.arrayBody);
    } else if (!SinglePoint(o)) {
        if (o.kind == 0 || !o.several) {
            const std::vector<Ovm1Point> none;
            const auto& points = o.contours.empty() ? none : o.contours[0];
            Count(w, o.count.value_or(uint32_t(points.size())), width);
            run = points;
        } else {
            Count(w, o.count.value_or(uint32_t(o.contours.size())), width);
            uint64_t end = 0;
            // All end indices go out before the first point. Contours of 2 and 3 points give the
            // count 2, the ends 2 and 5, and then five points.
            for (size_t i = 0; i < o.contours.size(); i++) {
                end += o.contours[i].size();
                // A given end index replaces only the stored number; the points that follow stay
                // the same.
                Count(w, i < o.endIndices.size() ? o.endIndices[i] : end, width);
                run.insert(run.end(), o.contours[i].begin(), o.contours[i].end());
            }
        }
    }
    for (size_t i = 0; i < run.size(); i++) {
        if (!o.delta || i == 0) {
            w.I32(run[i].x).I32(run[i].y);
            continue;
        }
        // The subtraction is done in 64 bits because two 32-bit coordinates can lie further apart
        // than 32 bits hold. A step of -3 is stored as 0xFFFD.
        const int64_t dx = int64_t(run[i].x) - run[i - 1].x, dy = int64_t(run[i].y) - run[i - 1].y;
        if (dx < INT16_MIN || dx > INT16_MAX || dy < INT16_MIN || dy > INT16_MAX)
            throw std::invalid_argument("Ovm1ObjectRecord: delta beyond 16 bits");
        w.U16(uint16_t(int16_t(dx))).U16(uint16_t(int16_t(dy)));
    }
    w.Raw(o.trailing);
    w.PatchUnsigned(lengthAt, o.recordLength.value_or(uint32_t(w.Size())), 4);
    return w.Take();
}

// The stored length counts the data and the four palette bytes but not the five header fields:
// four data bytes with a palette give 8. A given dataLength replaces that number without changing
// the data.
Bytes Ovm1ArrayBody(uint32_t type, uint32_t bytesPerPixel, uint32_t width, uint32_t height, const Bytes& data,
                    std::optional<uint32_t> palette, std::optional<uint32_t> dataLength) {
    ByteWriter w;
    const uint32_t length = uint32_t(data.size() + (palette ? 4 : 0));
    w.U32(type).U32(dataLength.value_or(length)).U32(bytesPerPixel).U32(width).U32(height);
    if (palette) w.U32(*palette);
    w.Raw(data);
    return w.Take();
}

// Offsets count from the start of the table, where the string count stands. With three strings and
// 5-byte positions the first string is at 4 + 3 * 5 = 19. All slots are reserved first, since an
// offset depends on the encoded size of the strings before it.
Ovm1TableWriter StringTable(Ovm1StringTable table) {
    return [table = std::move(table)](ByteWriter& out, const Ovm1Layout&) {
        const size_t start = out.Size();
        out.U32(uint32_t(table.strings.size()));
        std::vector<size_t> slots;
        for (size_t i = 0; i < table.strings.size(); i++) slots.push_back(out.Placeholder(size_t(out.PositionWidth())));
        for (size_t i = 0; i < table.strings.size(); i++) {
            out.PatchPosition(slots[i], out.Size() - start);
            out.String(table.strings[i]);
        }
    };
}

namespace {

// Holds references to the caller's objects and options, so it must not outlive the
// Ovm1BuildTileTree call. The entries of boxes and of tree.placement have the same indices as
// objects.
struct Builder {
    const std::vector<Ovm1Object>& objects;
    const Ovm1TreeOptions& options;
    std::vector<Ovm1Box> boxes;
    Ovm1Tree tree;

    // The range of child i of n on the split axis, lo..hi of the tile.
    static std::pair<int64_t, int64_t> ChildRange(int64_t lo, const std::vector<int64_t>& bounds, size_t i,
                                                  bool oldThreeChildren) {
        int64_t from = i == 0 ? lo : bounds[i - 1];
        // The third range starts halfway into the first child and overlaps both others. For 0 to
        // 40000 the bounds are 13333, 26666 and 40000, and the third child covers 6666 to 40000,
        // so it can take an object that crosses 13333.
        if (oldThreeChildren && i == 2) from = (lo + bounds[0]) / 2;
        return {from, bounds[i]};
    }

    // Returns the node for one tile and the members inside it. Members that fit into a child go
    // down with it, and the rest become records of this node. maxDepth ends the recursion even
    // when all members keep landing in the same child.
    Ovm1TileNodePtr Build(const std::vector<size_t>& members, const Ovm1Box& rect, bool splitInY, int depth) {
        auto node = std::make_shared<Ovm1TileNode>();
        std::vector<size_t> here;
        if (members.size() > options.leafCapacity && depth < options.maxDepth) {
            const int64_t width = int64_t(rect[2]) - rect[0], height = int64_t(rect[3]) - rect[1];
            // With aspectSplit the longer side is split, and a square tile in y; otherwise the
            // axis alternates from level to level.
            const bool inY = options.aspectSplit ? height >= width : splitInY;
            const int64_t lo = inY ? rect[1] : rect[0], hi = inY ? rect[3] : rect[2];
            const size_t n = options.children;
            // A tile at least n units long gives every child a range of one unit or more.
            if (hi - lo >= int64_t(n)) {
                std::vector<int64_t> bounds;
                // Multiplying before dividing spreads the rounding over the children, and the last
                // bound is exactly hi so that no strip is lost.
                for (size_t i = 1; i <= n; i++) bounds.push_back(i == n ? hi : lo + (hi - lo) * int64_t(i) / int64_t(n));
                const bool oldThree = !options.aspectSplit && n == 3;
                std::vector<std::vector<size_t>> parts(n);
                for (size_t m : members) {
                    const Ovm1Box& b = boxes[m];
                    const int64_t bLo = inY ? b[1] : b[0], bHi = inY ? b[3] : b[2];
                    bool placed = false;
                    // The first child that contains the whole object takes it, edges included.
                    // With a bound at 2000, 1990 to 2000 goes to the first child, 2000 to 2001 to
                    // the second, and 1999 to 2001 stays in this node.
                    for (size_t i = 0; i < n && !placed; i++) {
                        auto [from, to] = ChildRange(lo, bounds, i, oldThree);
                        if (from <= bLo && bHi <= to) {
                            parts[i].push_back(m);
                            placed = true;
                        }
                    }
                    if (!placed) here.push_back(m);
                }
                // If no member fits a child, a split would gain nothing, so the node stays without
                // children and takes all members below.
                if (here.size() < members.size()) {
                    for (size_t i = 0; i < n; i++) {
                        // Empty children are added too, with a bound but no node, so a split node
                        // has exactly n children.
                        Ovm1TileChild child;
                        child.bound = int32_t(bounds[i]);
                        if (!parts[i].empty()) {
                            auto [from, to] = ChildRange(lo, bounds, i, oldThree);
                            Ovm1Box r = rect;
                            (inY ? r[1] : r[0]) = int32_t(from);
                            (inY ? r[3] : r[2]) = int32_t(to);
                            child.node = Build(parts[i], r, !inY, depth + 1);
                        }
                        node->children.push_back(std::move(child));
                    }
                } else {
                    here.clear();
                }
            }
        }
        if (node->children.empty()) here = members;
        for (size_t m : here) {
            // The index is taken before the record is added, so it is the record's own. The raw
            // pointer stays valid as long as the tree's root keeps the nodes alive.
            tree.placement[m] = {node.get(), node->records.size()};
            node->records.push_back(Ovm1ObjectRecord(objects[m], options.utf8));
        }
        return node;
    }
};

}  // namespace

// Checks all boxes before building. They are reader boxes, so a point exactly on the upper edge is
// rejected: at x 4000 its box reaches 4001, past an extent that ends at 4000.
Ovm1Tree Ovm1BuildTileTree(const std::vector<Ovm1Object>& objects, const Ovm1Box& extent,
                           const Ovm1TreeOptions& options) {
    if (options.children < 2) throw std::invalid_argument("Ovm1BuildTileTree: at least two children");
    Builder b{objects, options, {}, {}};
    b.tree.placement.resize(objects.size());
    std::vector<size_t> all(objects.size());
    for (size_t i = 0; i < objects.size(); i++) {
        all[i] = i;
        b.boxes.push_back(objects[i].ReaderBox());
        const Ovm1Box& box = b.boxes.back();
        if (box[0] < extent[0] || box[1] < extent[1] || box[2] > extent[2] || box[3] > extent[3])
            throw std::invalid_argument("Ovm1BuildTileTree: an object outside the extent");
    }
    b.tree.root = b.Build(all, extent, true, 0);
    // A member of a local is not moved on return by itself; without std::move the tree would be
    // copied.
    return std::move(b.tree);
}

// Valid only after the tree has been written, because it starts from the node's file position. It
// skips six bytes, then a bound and a position for each child, then the earlier records. With two
// children and 5-byte positions the first record is 6 + 2 * 9 = 24 bytes into the node. The width
// must be the one the file was written with.
uint64_t Ovm1Tree::Position(size_t i, int positionWidth) const {
    const auto& [node, index] = placement.at(i);
    uint64_t p = node->filePosition + 2 + 4;
    if (!node->children.empty()) p += node->children.size() * uint64_t(4 + positionWidth);
    for (size_t j = 0; j < index; j++) p += node->records[j].size();
    return p;
}

Ovm1TableWriter ContractionHierarchyTable(std::vector<Ovm1RouteSection> sections, bool tiled) {
    return [sections = std::move(sections), tiled](ByteWriter& out, const Ovm1Layout& layout) {
        // The absolute file position of the first byte in out, which turns buffer offsets into
        // file positions.
        const uint64_t outStart = layout.tableStart - out.Size();
        const int width = out.PositionWidth();
        if (tiled) out.U32(4);  // the first section follows this offset directly
        size_t previousNextSlot = 0;
        uint64_t previousStart = 0;
        for (size_t i = 0; i < sections.size(); i++) {
            const Ovm1RouteSection& s = sections[i];
            const uint64_t start = outStart + out.Size();
            // Links the previous section to this one by the distance between their starts. Zero
            // can stand for "no slot", since a real slot always lies behind the length and root
            // fields.
            if (previousNextSlot) out.PatchPosition(previousNextSlot, start - previousStart);
            const size_t lengthSlot = out.Placeholder(4);
            const size_t rootSlot = out.Placeholder(size_t(width));
            out.VarUint(s.format).ByteString(s.profile);
            size_t nextSlot = 0;
            if (s.format >= 2) nextSlot = out.Placeholder(size_t(width));
            const uint64_t headerLength = outStart + out.Size() - start;
            out.PatchUnsigned(lengthSlot, s.headerLength.value_or(uint32_t(headerLength)), 4);
            // The root position counts from the start of this section, and 0 stands for a section
            // without a tree.
            out.PatchPosition(rootSlot, s.root ? WriteTileTree(out, *s.root, outStart, start) : 0);
            if (nextSlot && s.next) out.PatchPosition(nextSlot, *s.next);
            // A next value given by the caller is final, so its slot is dropped here and the
            // following section does not overwrite it.
            previousNextSlot = s.next ? 0 : nextSlot;
            previousStart = start;
        }
    };
}

namespace {

// Seven bits go into each byte, so 127 takes one byte and 128 takes two. It has to agree with
// ByteWriter::VarUint; WriteTechNetwork checks its sums against the bytes written.
size_t VarUintSize(uint64_t v) {
    size_t n = 1;
    for (; v >= 0x80; v >>= 7) n++;
    return n;
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Writes a network behind its profile text: node, arc and hub-label records, then the
// tile tree of its roads, each road carrying "_p" (and "_g"). Record sizes depend on
// costs and counts only, so every offset is known before the first record is written;
// the road references are patched once the tree has placed the roads. Returns the road
// tree's root position relative to the profile record at absolute position `record`.
uint64_t WriteTechNetwork(ByteWriter& out, const Ovm1TechNetwork& net, uint64_t outStart, uint64_t record,
                          bool tiled, uint16_t tile, bool withLabels, Ovm1TechPlacement& place) {
    const uint64_t width = uint64_t(out.PositionWidth()), refWidth = tiled ? width + 2 : width;
    // In a tiled table a reference carries the tile number above the offset: with 5-byte
    // positions, tile 3 becomes 3 << 40 and the reference takes seven bytes.
    const uint64_t tileBits = tiled ? uint64_t(tile) << (8 * width) : 0;
    const auto hasLabelRef = [&](const Ovm1TechNode& n) { return withLabels && n.cost != 0xFFFFFFFF; };
    place = {};
    place.record = record;
    uint64_t at = outStart + out.Size() - record;
    // First pass: adds up sizes to learn every offset. An untiled node with 5-byte positions, cost
    // 100, one outgoing and two incoming arcs and no label reference takes 5 + 1 + 1 + 1 + 5 + 1 +
    // 10 = 24 bytes. Any change to the fields written below must be made here too.
    for (const Ovm1TechNode& n : net.nodes) {
        place.nodes.push_back(at);
        at += width + VarUintSize(n.cost) + 1 + VarUintSize(n.out.size()) + n.out.size() * refWidth +
              VarUintSize(n.in.size()) + n.in.size() * refWidth + (hasLabelRef(n) ? width : 0);
    }
    for (const Ovm1TechArc& a : net.arcs) {
        place.arcs.push_back(at);
        at += 2 * refWidth + VarUintSize(a.cost) + 1 + (a.shortcut ? 2 * refWidth : 0);
    }
    for (const Ovm1HubLabels& l : net.labels) {
        place.labels.push_back(at);
        for (const auto* list : {&l.forward, &l.backward}) {
            at += VarUintSize(list->size());
            for (const Ovm1HubLabel& h : *list)
                at += VarUintSize(h.hub) + VarUintSize(h.cost) + VarUintSize(h.time) + VarUintSize(h.distance);
        }
    }
    const auto ref = [&](uint64_t offset) {
        if (tiled)
            out.ExtendedPosition(tileBits | offset);
        else
            out.Position(offset);
    };
    std::vector<size_t> roadSlots;
    // Second pass: nodes and arcs refer to each other, which works because all offsets are already
    // known. An arc index out of range throws through at.
    for (const Ovm1TechNode& n : net.nodes) {
        roadSlots.push_back(out.Placeholder(size_t(width)));
        out.VarUint(n.cost).U8(n.flags).VarUint(n.out.size());
        for (size_t a : n.out) ref(place.arcs.at(a));
        out.VarUint(n.in.size());
        for (size_t a : n.in) ref(place.arcs.at(a));
        if (hasLabelRef(n)) out.Position(n.labels ? place.labels.at(*n.labels) : 0);
    }
    for (const Ovm1TechArc& a : net.arcs) {
        ref(place.nodes.at(a.from));
        ref(place.nodes.at(a.to));
        out.VarUint(a.cost).U8(a.shortcut ? 1 : 0);
        if (a.shortcut) {
            ref(place.arcs.at(a.shortcut->first));
            ref(place.arcs.at(a.shortcut->second));
        }
    }
    for (const Ovm1HubLabels& l : net.labels)
        for (const auto* list : {&l.forward, &l.backward}) {
            out.VarUint(list->size());
            for (const Ovm1HubLabel& h : *list) out.VarUint(h.hub).VarUint(h.cost).VarUint(h.time).VarUint(h.distance);
        }
    // Catches a first pass that disagrees with the bytes written, which would make the references
    // point to wrong places.
    if (outStart + out.Size() - record != at) throw std::logic_error("WriteTechNetwork: record sizes");

    std::vector<Ovm1Object> objects;
    for (const Ovm1TechRoad& road : net.roads) {
        Ovm1Object o = road.object;
        std::u16string text = o.attributes.value_or(u"");
        const auto node = [&](const std::optional<size_t>& i) { return i ? place.nodes.at(*i) : 0; };
        // The zero unit is appended as a character; as a string literal it would count as empty. A
        // road labelled "r" with its forward node at 40 and no backward node gets "r", a zero unit
        // and "_p=40,0".
        text += u'\0';
        text += u"_p=";
        text += road.p ? *road.p : Widen(std::to_string(node(road.forward)) + "," + std::to_string(node(road.backward)));
        if (road.gradient) {
            text += u'\0';
            text += u"_g=" + Widen(std::to_string(*road.gradient));
        }
        o.attributes = std::move(text);
        objects.push_back(std::move(o));
    }
    if (objects.empty()) return 0;
    const Ovm1Tree tree = Ovm1BuildTileTree(objects, net.extent);
    const uint64_t root = WriteTileTree(out, *tree.root, outStart, record);
    // Positions can be asked for only now that WriteTileTree has run. The slots in the node
    // records are then filled, with 0 for a node whose road index is out of range.
    for (size_t i = 0; i < objects.size(); i++) place.roads.push_back(tree.Position(i, int(width)) - record);
    for (size_t i = 0; i < net.nodes.size(); i++)
        out.PatchPosition(roadSlots[i], net.nodes[i].road < objects.size() ? place.roads[net.nodes[i].road] : 0);
    return root;
}

}  // namespace

Ovm1TableWriter TurnExpandedTable(std::vector<Ovm1RouteSection> sections, uint32_t format, bool tiled,
                                  Ovm1TechTable table) {
    // The closure keeps its own copy of table, but placements is reached through a pointer, so the
    // caller can read the offsets once the writer has run.
    return [sections = std::move(sections), format, tiled, table](ByteWriter& out, const Ovm1Layout& layout) {
        const uint64_t outStart = layout.tableStart - out.Size();
        const uint64_t count = table.profileCount.value_or(sections.size());
        out.VarUint(format);
        if (format < 3) {
            out.VarUint(count);
        } else {
            // The header length counts itself: 4 + 2 + 2 = 8 bytes, plus the extra ones.
            out.U32(uint32_t(8 + table.headerExtra.size())).U16(uint16_t(count)).U16(table.hubLabelFlag);
            out.Raw(table.headerExtra);
        }
        if (tiled) {
            // Again the length includes its own field: 4 + 4 + 2 + 1 + 1 = 12 bytes before the
            // extra ones.
            out.U32(uint32_t(12 + table.tileExtra.size())).U32(table.networkId).U16(table.tileNumber);
            out.U8(table.extra1).U8(table.extra2).Raw(table.tileExtra);
        }
        table.placements->assign(sections.size(), {});
        size_t previousNextSlot = 0;
        uint64_t previousStart = 0;
        for (size_t i = 0; i < sections.size(); i++) {
            const Ovm1RouteSection& s = sections[i];
            const uint64_t start = outStart + out.Size();
            // Every section has a next slot here, whatever the format, so the link needs no test
            // for a missing one.
            if (i > 0) out.PatchPosition(previousNextSlot, start - previousStart);
            const size_t rootSlot = out.Placeholder(size_t(out.PositionWidth()));
            previousNextSlot = out.Placeholder(size_t(out.PositionWidth()));
            previousStart = start;
            out.ByteString(s.profile);
            // The list of networks may be shorter than the sections or hold null entries; such a
            // section falls back to its own tile tree, or to root 0 without one.
            const Ovm1TechNetwork* net = i < table.networks.size() ? table.networks[i].get() : nullptr;
            uint64_t root = 0;
            if (net)
                root = WriteTechNetwork(out, *net, outStart, start, tiled, table.tileNumber,
                                        format >= 3 && table.hubLabelFlag == 1, (*table.placements)[i]);
            else if (s.root)
                root = WriteTileTree(out, *s.root, outStart, start);
            out.PatchPosition(rootSlot, root);
        }
    };
}

// The root offset is always four bytes, whatever the file's position width, and counts from the
// start of the table. A null root is written as 0.
Ovm1TableWriter CompactTurnExpandedTable(Ovm1TileNodePtr root, uint32_t first, uint32_t second) {
    return [root, first, second](ByteWriter& out, const Ovm1Layout& layout) {
        const uint64_t outStart = layout.tableStart - out.Size();
        out.U32(first).U32(second);
        const size_t slot = out.Placeholder(4);
        out.PatchUnsigned(slot, root ? WriteTileTree(out, *root, outStart, layout.tableStart) : 0, 4);
    };
}

}  // namespace OrvalisTest
