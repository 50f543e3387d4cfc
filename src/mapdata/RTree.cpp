#include "mapdata/RTree.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/Prefetch.h"
#include "base/RandomSeed.h"
#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

// pi as a float (3.141593f), widened: the factor of every volume below.
constexpr double UnitSphereVolume = 3.1415929794311523;

constexpr bool Overlaps(const Rect& a, const Rect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

constexpr Rect Combined(const Rect& a, const Rect& b) {
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// The area of the circle around the rectangle (half its diagonal squared, times pi):
// what the tree minimises when it chooses and splits.
double Volume(const Rect& r) {
    double halfWidth = (double(r.maxX) - double(r.minX)) / 2;
    double halfHeight = (double(r.maxY) - double(r.minY)) / 2;
    double radius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    return radius * radius * UnitSphereVolume;
}

// Asks for the lines of a node that a search reads first: the rectangles and the count.
inline void Prefetch(const void* node) { PrefetchBytes<192>(node); }

}  // namespace

Rect RTree::Node::Cover() const {
    if (count == 0) return {};
    Rect cover = RectAt(0);
    for (int32_t i = 1; i < count; ++i) cover = Combined(cover, RectAt(i));
    return cover;
}

uint32_t RTree::Node::Overlapping(const Rect& r) const {
    uint32_t mask = 0;
    for (int32_t i = 0; i < MaxBranches; ++i)
        mask |= uint32_t((minX[i] <= r.maxX) & (r.minX <= maxX[i]) & (minY[i] <= r.maxY) & (r.minY <= maxY[i])) << i;
    return mask & ((1u << count) - 1);
}

RTree::TLeafTable::TLeafTable() { iMultiplier = ProcessRandomSeed() | 1; }

RTree::Node* RTree::TLeafTable::Find(const void* data) const noexcept {
    const uintptr_t key = reinterpret_cast<uintptr_t>(data);
    if (iSlots.empty() || key == 0) return nullptr;
    const TSlot& slot = iSlots[Position(key)];
    return slot.key == key ? slot.leaf : nullptr;
}

size_t RTree::TLeafTable::Position(uintptr_t key) const noexcept {
    const size_t mask = iSlots.size() - 1;
    size_t i = Home(key);
    while (iSlots[i].key != 0 && iSlots[i].key != key) i = (i + 1) & mask;
    return i;
}

void RTree::TLeafTable::Rehash(size_t capacity) {
    std::vector<TSlot> slots(capacity);
    std::swap(slots, iSlots);
    iShift = 64 - std::countr_zero(capacity);
    for (const TSlot& slot : slots)
        if (slot.key) iSlots[Position(slot.key)] = slot;
}

void RTree::TLeafTable::Reserve(size_t count) {
    size_t capacity = std::max<size_t>(iSlots.size(), 16);
    while (count * 4 > capacity * 3) capacity *= 2;
    // A table left mostly empty by removals gives its memory back as it fills again.
    while (capacity > 64 && count * 16 < capacity) capacity /= 2;
    if (capacity != iSlots.size()) Rehash(capacity);
}

void RTree::TLeafTable::Set(void* data, Node* leaf) noexcept {
    const uintptr_t key = reinterpret_cast<uintptr_t>(data);
    TSlot& slot = iSlots[Position(key)];
    if (slot.key == 0) {
        slot.key = key;
        ++iUsed;
    }
    slot.leaf = leaf;
}

void RTree::TLeafTable::Erase(const void* data) noexcept {
    const uintptr_t key = reinterpret_cast<uintptr_t>(data);
    if (iSlots.empty() || key == 0) return;
    size_t gap = Position(key);
    if (iSlots[gap].key != key) return;
    // Later slots of the run move back into the gap when their home lies at or before it,
    // so that every key stays reachable from its home without an empty slot in between.
    const size_t mask = iSlots.size() - 1;
    for (size_t i = (gap + 1) & mask; iSlots[i].key != 0; i = (i + 1) & mask) {
        if (((i - Home(iSlots[i].key)) & mask) >= ((i - gap) & mask)) {
            iSlots[gap] = iSlots[i];
            gap = i;
        }
    }
    iSlots[gap] = TSlot();
    --iUsed;
}

void RTree::TLeafTable::Clear() noexcept {
    std::vector<TSlot>().swap(iSlots);
    iUsed = 0;
    iShift = 64;
}

void RTree::Locate(Node* node, int32_t i) {
    if (!iLocate) return;
    if (node->level > 0)
        node->Child(i)->parent = node;
    else if (iLeavesKept)
        iLeaves.Set(node->pointer[i], node);
}

void RTree::KeepLeaves() {
    size_t entries = 0;
    std::vector<const Node*> pending{iRoot};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (node->level == 0)
            entries += size_t(node->count);
        else
            for (int32_t i = 0; i < node->count; ++i) pending.push_back(node->Child(i));
    }
    iLeaves.Reserve(entries);
    NoteLeaves(iRoot);
    iLeavesKept = true;
}

void RTree::NoteLeaves(Node* node) {
    for (int32_t i = 0; i < node->count; ++i) {
        if (node->level == 0)
            iLeaves.Set(node->pointer[i], node);
        else
            NoteLeaves(node->Child(i));
    }
}

RTree::~RTree() {
    FreeTree(iRoot);
    while (iSpare) {
        Node* node = iSpare;
        iSpare = node->next;
        delete node;
    }
}

void RTree::TrimPool() {
    while (iSpareCount > SparePoolSize) {
        Node* node = iSpare;
        iSpare = node->next;
        --iSpareCount;
        delete node;
    }
}

// Done before every insertion and removal, so that the operation itself seldom needs the
// heap.
void RTree::RefillPool() {
    TrimPool();
    while (iSpareCount < SparePoolSize) {
        Node* node = new Node();
        node->next = iSpare;
        iSpare = node;
        ++iSpareCount;
    }
}

RTree::Node* RTree::TakeNode(int32_t level) {
    Node* node;
    if (iSpare) {
        node = iSpare;
        iSpare = node->next;
        --iSpareCount;
    } else {
        node = new Node();
    }
    node->count = 0;
    node->level = level;
    node->next = nullptr;
    node->parent = nullptr;
    return node;
}

void RTree::ReturnNode(Node* node) {
    node->next = iSpare;
    iSpare = node;
    ++iSpareCount;
}

void RTree::FreeTree(Node* node) {
    if (!node) return;
    if (node->level > 0)
        for (int32_t i = 0; i < node->count; ++i) FreeTree(node->Child(i));
    delete node;
}

void RTree::ReturnTree(Node* node) {
    if (node->level > 0)
        for (int32_t i = 0; i < node->count; ++i) ReturnTree(node->Child(i));
    ReturnNode(node);
}

void RTree::Insert(const Rect& rect, void* data) {
    RefillPool();
    if (iLeavesKept) iLeaves.Reserve(iLeaves.Size() + 1);  // so that nothing below allocates for it
    if (!iRoot) iRoot = TakeNode(0);
    InsertBranch({rect, data}, 0);
}

// Inserts a branch at the given level, growing a new root when the old one splits.
void RTree::InsertBranch(const Branch& branch, int32_t level) {
    Node* sibling = InsertAtLevel(branch, iRoot, level);
    if (!sibling) return;
    Node* root = TakeNode(iRoot->level + 1);
    root->Set(0, {iRoot->Cover(), iRoot});
    root->Set(1, {sibling->Cover(), sibling});
    root->count = 2;
    Locate(root, 0);
    Locate(root, 1);
    iRoot = root;
}

// Gives the new node when `node` had to split, else null.
RTree::Node* RTree::InsertAtLevel(const Branch& branch, Node* node, int32_t level) {
    if (node->level <= level) return AddBranch(branch, node);

    // The branch whose volume grows least; on a tie the smaller one, then the first.
    int32_t best = 0;
    double bestIncrease = 0;
    double bestVolume = 0;
    for (int32_t i = 0; i < node->count; ++i) {
        Rect r = node->RectAt(i);
        double volume = Volume(r);
        double increase = Volume(Combined(branch.rect, r)) - volume;
        if (i == 0 || increase < bestIncrease || (increase == bestIncrease && volume < bestVolume)) {
            best = i;
            bestIncrease = increase;
            bestVolume = volume;
        }
    }

    Node* child = node->Child(best);
    Node* split = InsertAtLevel(branch, child, level);
    if (!split) {
        node->SetRect(best, Combined(branch.rect, node->RectAt(best)));
        return nullptr;
    }
    node->SetRect(best, child->Cover());
    return AddBranch({split->Cover(), split}, node);
}

RTree::Node* RTree::AddBranch(const Branch& branch, Node* node) {
    if (node->count < MaxBranches) {
        node->Set(node->count, branch);
        Locate(node, node->count++);
        return nullptr;
    }
    return Split(branch, node);
}

// Quadratic split of a full node and one more branch into `node` and a new sibling.
RTree::Node* RTree::Split(const Branch& extra, Node* node) {
    constexpr int32_t Total = MaxBranches + 1;
    constexpr int32_t GroupLimit = Total - MinBranches;

    Branch all[Total];
    double volume[Total];
    for (int32_t i = 0; i < MaxBranches; ++i) all[i] = node->At(i);
    all[MaxBranches] = extra;
    Rect cover = all[0].rect;
    for (int32_t i = 0; i < Total; ++i) {
        volume[i] = Volume(all[i].rect);
        cover = Combined(cover, all[i].rect);
    }

    // Seeds: the pair that would waste most space together.
    int32_t seed0 = 0;
    int32_t seed1 = 1;
    double worst = -Volume(cover) - 1;
    for (int32_t i = 0; i < Total - 1; ++i) {
        for (int32_t j = i + 1; j < Total; ++j) {
            double waste = Volume(Combined(all[i].rect, all[j].rect)) - volume[i] - volume[j];
            if (waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
            }
        }
    }

    int32_t group[Total];
    std::fill(group, group + Total, -1);
    int32_t count[2] = {0, 0};
    Rect groupCover[2];
    double area[2] = {0, 0};
    auto assign = [&](int32_t i, int32_t g) {
        group[i] = g;
        groupCover[g] = count[g] == 0 ? all[i].rect : Combined(all[i].rect, groupCover[g]);
        area[g] = Volume(groupCover[g]);
        ++count[g];
    };
    assign(seed0, 0);
    assign(seed1, 1);

    // The branch with the strongest preference goes first; on a tie the one whose
    // preferred group is smaller, then the first.
    while (count[0] + count[1] < Total && count[0] < GroupLimit && count[1] < GroupLimit) {
        double biggest = -1;
        int32_t chosen = 0;
        int32_t chosenGroup = 0;
        for (int32_t i = 0; i < Total; ++i) {
            if (group[i] >= 0) continue;
            double growth0 = Volume(Combined(all[i].rect, groupCover[0])) - area[0];
            double growth1 = Volume(Combined(all[i].rect, groupCover[1])) - area[1];
            double difference = growth1 - growth0;
            int32_t preferred = 0;
            if (difference < 0) {
                preferred = 1;
                difference = -difference;
            }
            if (difference > biggest || (difference == biggest && count[preferred] < count[chosenGroup])) {
                biggest = difference;
                chosen = i;
                chosenGroup = preferred;
            }
        }
        assign(chosen, chosenGroup);
    }
    if (count[0] + count[1] < Total) {
        int32_t rest = count[0] >= GroupLimit ? 1 : 0;
        for (int32_t i = 0; i < Total; ++i)
            if (group[i] < 0) assign(i, rest);
    }

    Node* sibling = TakeNode(node->level);
    node->count = 0;
    for (int32_t i = 0; i < Total; ++i) {
        Node* target = group[i] == 0 ? node : sibling;
        target->Set(target->count, all[i]);
        // Only what moved, and the new branch, lie elsewhere now.
        if (target == sibling || i == MaxBranches) Locate(target, target->count);
        ++target->count;
    }
    return sibling;
}

bool RTree::Remove(const Rect& rect, void* data) {
    RefillPool();
    if (!iRoot) return false;
    Node* reinsert = nullptr;
    bool found;
    if (iLeavesKept) {
        found = RemoveLocated(data, reinsert);
    } else {
        iSearchLeft = iLocate ? SearchBudget : INT64_MAX;
        found = RemoveFrom(rect, data, iRoot, reinsert);
        if (!found && iSearchLeft < 0) {
            // The search gave up without changing anything: the leaves are noted once,
            // and this and every later removal go by them.
            KeepLeaves();
            found = RemoveLocated(data, reinsert);
        }
    }
    if (!found) return false;

    // The branches of dissolved nodes go back in at their own level.
    while (reinsert) {
        Node* node = reinsert;
        reinsert = node->next;
        for (int32_t i = 0; i < node->count; ++i) InsertBranch(node->At(i), node->level);
        ReturnNode(node);
    }
    if (iRoot->level > 0 && iRoot->count == 1) {
        Node* child = iRoot->Child(0);
        ReturnNode(iRoot);
        iRoot = child;
        iRoot->parent = nullptr;
    }
    return true;
}

// Removes the entry from its leaf, then walks up to the root as RemoveFrom unwinds: nodes
// left with too few branches are taken out of their parent and listed in `reinsert`
// (deepest first), the others' branch rectangles become their covers.
bool RTree::RemoveLocated(void* data, Node*& reinsert) {
    Node* node = iLeaves.Find(data);
    if (!node) return false;
    int32_t i = 0;
    while (node->pointer[i] != data) ++i;
    node->Set(i, node->At(--node->count));
    iLeaves.Erase(data);
    for (Node* parent = node->parent; parent; node = parent, parent = node->parent) {
        int32_t slot = 0;
        while (parent->pointer[slot] != node) ++slot;
        if (node->count >= MinBranches) {
            parent->SetRect(slot, node->Cover());
        } else {
            node->next = reinsert;
            reinsert = node;
            parent->Set(slot, parent->At(--parent->count));
        }
    }
    return true;
}

// Removes the entry below `node`; nodes left with too few branches are taken out of
// their parent and listed in `reinsert`.
bool RTree::RemoveFrom(const Rect& rect, void* data, Node* node, Node*& reinsert) {
    if (--iSearchLeft < 0) return false;
    if (node->level == 0) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->pointer[i] != data) continue;
            node->Set(i, node->At(--node->count));
            return true;
        }
        return false;
    }
    for (int32_t i = 0; i < node->count; ++i) {
        if (!Overlaps(rect, node->RectAt(i))) continue;
        Node* child = node->Child(i);
        if (!RemoveFrom(rect, data, child, reinsert)) {
            if (iSearchLeft < 0) return false;
            continue;
        }
        if (child->count >= MinBranches) {
            node->SetRect(i, child->Cover());
        } else {
            child->next = reinsert;
            reinsert = child;
            node->Set(i, node->At(--node->count));
        }
        return true;
    }
    return false;
}

// Inner nodes ask for all the children they will enter before entering the first, so
// that the memory reads of a level overlap.
bool RTree::SearchIn(const Node* node, const Rect& rect, const Callback& callback, int32_t& hits) {
    uint32_t mask = node->Overlapping(rect);
    if (node->level > 0) {
        for (uint32_t m = mask; m; m &= m - 1) Prefetch(node->pointer[std::countr_zero(m)]);
        for (; mask; mask &= mask - 1)
            if (!SearchIn(node->Child(std::countr_zero(mask)), rect, callback, hits)) return false;
        return true;
    }
    for (; mask; mask &= mask - 1) {
        ++hits;
        if (!callback(node->pointer[std::countr_zero(mask)])) return false;
    }
    return true;
}

int32_t RTree::Search(const Rect& rect, const Callback& callback) const {
    int32_t hits = 0;
    if (iRoot) SearchIn(iRoot, rect, callback, hits);
    return hits;
}

bool RTree::SearchNearIn(const Node* node, const Rect& rect, int32_t tolerance, const Callback& callback,
                         int32_t& hits) {
    if (node->level > 0) {
        // The search rectangle grown by the tolerance; clamping it to the int32 range
        // changes no comparison with stored values.
        Rect grown(SaturateInt32(int64_t(rect.minX) - tolerance), SaturateInt32(int64_t(rect.minY) - tolerance),
                   SaturateInt32(int64_t(rect.maxX) + tolerance), SaturateInt32(int64_t(rect.maxY) + tolerance));
        for (uint32_t mask = node->Overlapping(grown); mask; mask &= mask - 1)
            if (!SearchNearIn(node->Child(std::countr_zero(mask)), rect, tolerance, callback, hits)) return false;
        return true;
    }
    for (int32_t i = 0; i < node->count; ++i) {
        if (!NearlyEqual(node->RectAt(i), rect, tolerance)) continue;
        ++hits;
        if (!callback(node->pointer[i])) return false;
    }
    return true;
}

int32_t RTree::SearchNear(const Rect& rect, int32_t tolerance, const Callback& callback) const {
    int32_t hits = 0;
    if (iRoot) SearchNearIn(iRoot, rect, tolerance, callback, hits);
    return hits;
}

void RTree::RemoveAll() {
    if (iRoot) ReturnTree(iRoot);
    iRoot = nullptr;
    iLeaves.Clear();
    iLeavesKept = false;
    TrimPool();
}

bool RTree::NearlyEqual(const Rect& a, const Rect& b, int32_t tolerance) {
    auto near = [tolerance](int32_t x, int32_t y) { return std::abs(int64_t(x) - int64_t(y)) <= tolerance; };
    return near(a.minX, b.minX) && near(a.minY, b.minY) && near(a.maxX, b.maxX) && near(a.maxY, b.maxY);
}

Rect RTree::Cover() const { return iRoot ? iRoot->Cover() : Rect(); }

}  // namespace OrvalisCore
