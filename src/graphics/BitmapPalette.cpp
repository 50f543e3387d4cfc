// Conversions between 32-bit colour and paletted bitmaps. Colours reduce to a palette of
// at most 256 entries, entry 0 transparent: exactly when there are few enough, otherwise
// through a colour octree that merges the least used branches first.

#include <algorithm>
#include <array>
#include <vector>

#include "graphics/Bitmap.h"

namespace OrvalisCore {

namespace {

constexpr size_t kPaletteSize = 256;

TColor ArgbPixel(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Gives each distinct colour the next index, in the order the pixels come, while there
// is room: an open-addressing table in front of the palette, so that a photo does not
// search the palette for every pixel.
class ExactPalette {
public:
    explicit ExactPalette(Palette& palette) : iPalette(palette) { iSlots.fill(kFree); }

    // The index of the colour; false when the palette is full.
    bool Index(TColor colour, uint8_t& index) {
        size_t slot = Hash(colour);
        while (iSlots[slot] != kFree) {
            if (iPalette[iSlots[slot]] == colour) {
                index = uint8_t(iSlots[slot]);
                return true;
            }
            slot = (slot + 1) & (iSlots.size() - 1);
        }
        if (iUsed == kPaletteSize) return false;
        iPalette[iUsed] = colour;
        iSlots[slot] = uint16_t(iUsed);
        index = uint8_t(iUsed++);
        return true;
    }
    size_t Used() const { return iUsed; }

private:
    static constexpr uint16_t kFree = 0xFFFF;
    static size_t Hash(uint32_t c) { return (c * 2654435761u) >> 22; }  // 10 bits

    Palette& iPalette;
    std::array<uint16_t, 1024> iSlots;
    size_t iUsed = 1;  // entry 0 is the transparent colour
};

// The colour octree: each level splits on one bit of red, green, blue and alpha, from the
// most significant; nodes below level 5 have no children.
class ColorOctree {
public:
    ColorOctree() { iNodes.emplace_back(0); }

    void Add(TColor c) {
        const uint32_t v[4] = {c.Red(), c.Green(), c.Blue(), c.Alpha()};
        int32_t node = 0;
        iNodes[0].Add(v);
        while (iNodes[size_t(node)].level < kDeepest) {
            const uint32_t slot = Slot(v, iNodes[size_t(node)].level);
            const int32_t child = iNodes[size_t(node)].children[slot];
            if (child < 0) {
                const uint8_t level = uint8_t(iNodes[size_t(node)].level + 1);
                iNodes[size_t(node)].children[slot] = int32_t(iNodes.size());
                iNodes.emplace_back(level).Add(v);
                return;
            }
            node = child;
            iNodes[size_t(node)].Add(v);
        }
    }

    // Merges the least used branches until fewer than 256 leaves are left, then numbers
    // the leaves from 1 and writes their average colours into the palette; returns the
    // number of indexes given out, entry 0 included.
    size_t Reduce(Palette& palette) {
        std::vector<int32_t> order;  // nodes with children, depth first
        size_t leaves = 0;
        Walk(0, [&](int32_t n) {
            if (HasChildren(n))
                order.push_back(n);
            else
                ++leaves;
        });
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return iNodes[size_t(a)].count < iNodes[size_t(b)].count; });
        for (size_t i = 0; i < order.size() && leaves >= kPaletteSize; ++i) {
            Node& node = iNodes[size_t(order[i])];
            if (node.removed || !HasChildren(order[i])) continue;
            size_t below = 0;
            for (int32_t& child : node.children) {
                if (child < 0) continue;
                Walk(child, [&](int32_t n) {
                    iNodes[size_t(n)].removed = true;
                    if (!HasChildren(n)) ++below;
                });
                child = -1;
            }
            leaves -= below - 1;
        }
        size_t next = 1;
        Walk(0, [&](int32_t n) {
            Node& node = iNodes[size_t(n)];
            if (HasChildren(n) || next >= kPaletteSize) return;
            node.index = int16_t(next);
            palette[next++] = node.Average();
        });
        return next;
    }

    // The index of the node the colour's bits lead to.
    uint8_t Index(TColor c) {
        const uint32_t v[4] = {c.Red(), c.Green(), c.Blue(), c.Alpha()};
        int32_t node = 0;
        while (iNodes[size_t(node)].level < kDeepest) {
            const int32_t child = iNodes[size_t(node)].children[Slot(v, iNodes[size_t(node)].level)];
            if (child < 0) break;
            node = child;
        }
        return uint8_t(std::max<int16_t>(0, IndexOf(node)));
    }

private:
    static constexpr uint8_t kDeepest = 5;

    struct Node {
        explicit Node(uint8_t l) : level(l) { std::fill(std::begin(children), std::end(children), -1); }
        void Add(const uint32_t* v) {
            ++count;
            for (int i = 0; i < 4; ++i) sums[i] += v[i];
        }
        TColor Average() const {
            return uint32_t(sums[0] / count) | uint32_t(sums[1] / count) << 8 | uint32_t(sums[2] / count) << 16 |
                   uint32_t(sums[3] / count) << 24;
        }

        uint64_t sums[4] = {};
        uint64_t count = 0;
        int32_t children[16];
        uint8_t level;
        bool removed = false;
        int16_t index = -1;  // palette index of a leaf, or the leaf an inner node stands for
    };

    static uint32_t Slot(const uint32_t* v, uint32_t level) {
        const uint32_t bit = 7 - level;
        return ((v[0] >> bit) & 1) << 3 | ((v[1] >> bit) & 1) << 2 | ((v[2] >> bit) & 1) << 1 | ((v[3] >> bit) & 1);
    }
    bool HasChildren(int32_t n) const {
        const Node& node = iNodes[size_t(n)];
        return std::any_of(std::begin(node.children), std::end(node.children), [](int32_t c) { return c >= 0; });
    }
    template <class F>
    void Walk(int32_t n, F&& visit) {
        visit(n);
        for (int32_t child : iNodes[size_t(n)].children)
            if (child >= 0) Walk(child, visit);
    }

    // A colour that stopped at a node that has children (the pixel that made the node
    // was never sent further down) takes the leaf below it whose colour is nearest the
    // node's own average.
    int16_t IndexOf(int32_t n) {
        Node& node = iNodes[size_t(n)];
        if (node.index >= 0 || !HasChildren(n)) return node.index;
        const TColor want = node.Average();
        int64_t best = INT64_MAX;
        Walk(n, [&](int32_t m) {
            const Node& leaf = iNodes[size_t(m)];
            if (HasChildren(m) || leaf.index < 0) return;
            const TColor c = leaf.Average();
            const int64_t dr = int64_t(c.Red()) - want.Red(), dg = int64_t(c.Green()) - want.Green(),
                          db = int64_t(c.Blue()) - want.Blue(), da = int64_t(c.Alpha()) - want.Alpha();
            const int64_t d = dr * dr + dg * dg + db * db + da * da;
            if (d < best) {
                best = d;
                node.index = leaf.index;
            }
        });
        return node.index;
    }

    std::vector<Node> iNodes;
};

}  // namespace

Bitmap Bitmap::PalettedCopy() const {
    if (iType != kArgb) return *this;
    auto palette = std::make_shared<Palette>(kPaletteSize, TColor(0xFF000000));
    (*palette)[0] = 0;
    Bitmap out(kPaletted, iWidth, iHeight, iWidth, nullptr);

    ExactPalette exact(*palette);
    bool fits = true;
    for (uint32_t y = 0; y < iHeight && fits; ++y) {
        const uint8_t* from = Row(y);
        uint8_t* to = out.Row(y);
        for (uint32_t x = 0; x < iWidth; ++x, from += 4) {
            const TColor c = ArgbPixel(from);
            if (!c.Alpha()) {
                to[x] = 0;
            } else if (!exact.Index(c, to[x])) {
                fits = false;
                break;
            }
        }
    }
    size_t used = exact.Used();
    if (!fits) {
        ColorOctree tree;
        for (uint32_t y = 0; y < iHeight; ++y) {
            const uint8_t* from = Row(y);
            for (uint32_t x = 0; x < iWidth; ++x, from += 4)
                if (from[0]) tree.Add(ArgbPixel(from));
        }
        used = tree.Reduce(*palette);
        for (uint32_t y = 0; y < iHeight; ++y) {
            const uint8_t* from = Row(y);
            uint8_t* to = out.Row(y);
            TColor last = 0;
            uint8_t lastIndex = 0;
            for (uint32_t x = 0; x < iWidth; ++x, from += 4) {
                const TColor c = ArgbPixel(from);
                if (!c.Alpha()) {
                    to[x] = 0;
                    continue;
                }
                if (c != last || !lastIndex) {
                    last = c;
                    lastIndex = tree.Index(c);
                }
                to[x] = lastIndex;
            }
        }
    }
    palette->resize(used);
    out.iPalette = std::move(palette);
    return out;
}

Bitmap Bitmap::ColorCopy() const {
    if (!iPalette || BitsPerPixel() != 8) return *this;
    Bitmap out(kArgb, iWidth, iHeight, 0, nullptr);
    const Palette& palette = *iPalette;
    for (uint32_t y = 0; y < iHeight; ++y) {
        const uint8_t* from = Row(y);
        uint8_t* to = out.Row(y);
        for (uint32_t x = 0; x < iWidth; ++x, to += 4) {
            const uint32_t c = from[x] < palette.size() ? uint32_t(palette[from[x]]) : 0;
            to[0] = uint8_t(c >> 24);
            to[1] = uint8_t(c >> 16);
            to[2] = uint8_t(c >> 8);
            to[3] = uint8_t(c);
        }
    }
    return out;
}

}  // namespace OrvalisCore
