/*
 * Builds a trie of 16-bit units in memory and writes it out with absolute child positions. Insert
 * adds the entries and Split cuts long runs; then Writer walks the tree twice. Place gives every
 * node its position by measuring it, and WriteAll emits the nodes in the same pre-order. Parents
 * are written before their children, so all positions must be known before the first node goes
 * out.
 */
#include "Ovm1TextIndexWriter.h"

#include <map>
#include <memory>

namespace OrvalisTest {

namespace {

struct TrieNode {
    std::u16string text;
    std::vector<uint64_t> objects;
    std::map<char16_t, std::unique_ptr<TrieNode>> children;  // by first unit
    uint64_t position = 0;
};

// Adding "abc" and then "abd" first makes one leaf "abc", then cuts it to "ab" with the children
// "c" and "d". A key that ends on an existing node adds its position to that node's objects, so
// equal keys share a node.
void Insert(TrieNode& root, std::u16string_view key, uint64_t position) {
    TrieNode* node = &root;
    while (!key.empty()) {
        auto it = node->children.find(key[0]);
        if (it == node->children.end()) {
            auto leaf = std::make_unique<TrieNode>();
            leaf->text = key;
            leaf->objects.push_back(position);
            node->children[key[0]] = std::move(leaf);
            return;
        }
        TrieNode& child = *it->second;
        size_t common = 0;
        while (common < child.text.size() && common < key.size() && child.text[common] == key[common]) ++common;
        if (common < child.text.size()) {  // split the child at the end of the common run
            auto lower = std::make_unique<TrieNode>();
            lower->text = child.text.substr(common);
            lower->objects = std::move(child.objects);
            lower->children = std::move(child.children);
            child.text.resize(common);
            // Moved-from containers are only valid, not surely empty, so they are cleared before
            // the child gets its lower half as sole child.
            child.objects.clear();
            child.children.clear();
            child.children[lower->text[0]] = std::move(lower);
        }
        key.remove_prefix(common);
        node = &child;
    }
    node->objects.push_back(position);
}

// Cuts node texts longer than max units into chains of nodes.
void Split(TrieNode& node, size_t max) {
    // With max 2, "abcde" becomes "ab", "cd", "e": the recursion below cuts the rest again.
    // Objects and children move to the last link, where the full key ends. A max of 0 cuts
    // nothing.
    if (max > 0 && node.text.size() > max) {
        auto rest = std::make_unique<TrieNode>();
        rest->text = node.text.substr(max);
        rest->objects = std::move(node.objects);
        rest->children = std::move(node.children);
        node.text.resize(max);
        node.objects.clear();
        node.children.clear();
        node.children[rest->text[0]] = std::move(rest);
    }
    for (auto& [unit, child] : node.children) Split(*child, max);
}

uint32_t SubtreeCount(const TrieNode& node) {
    uint32_t count = uint32_t(node.objects.size());
    for (const auto& [unit, child] : node.children) count += SubtreeCount(*child);
    return count;
}

struct Writer {
    const Ovm1TextIndexTable& table;
    ByteWriter& out;
    const TrieNode* root;
    const TrieNode* cycleNode;  // gets a further child: the root

    void Node(const TrieNode& node) const {
        const bool isRoot = &node == root;
        const bool cycle = &node == cycleNode;
        out.String(node.text);
        // An override changes only the number; the positions that follow are still those of the
        // real objects.
        out.I32(isRoot && table.rootObjectCount ? *table.rootObjectCount : int32_t(node.objects.size()));
        for (uint64_t p : node.objects) out.Position(p);
        // The cycle adds one to the count, matching the root position written after the real
        // children.
        out.I32(isRoot && table.rootChildCount ? *table.rootChildCount : int32_t(node.children.size() + cycle));
        for (const auto& [unit, child] : node.children) out.Position(child->position);
        if (cycle) out.Position(root->position);
        if (isRoot) out.I32(table.subtreeCounts ? -1 : 0);
        if (table.subtreeCounts) out.VarUint(SubtreeCount(node));
    }

    // Places the nodes in pre-order (the size of a node does not depend on positions).
    void Place(TrieNode& node, uint64_t& at) const {
        node.position = at;
        // The probe needs the same encoding, position width, root and cycle node as the real pass,
        // or the measured size would differ from the written one.
        ByteWriter probe(out.Utf8(), out.PositionWidth());
        Writer{table, probe, root, cycleNode}.Node(node);
        at += probe.Size();
        for (auto& [unit, child] : node.children) Place(*child, at);
    }
    void WriteAll(const TrieNode& node) const {
        Node(node);
        for (const auto& [unit, child] : node.children) WriteAll(*child);
    }
};

}  // namespace

void WriteTextIndexTable(ByteWriter& out, const Ovm1TextIndexTable& table, uint64_t tableStart) {
    TrieNode root;
    for (const Ovm1IndexEntry& e : table.entries) {
        std::u16string key;
        key += char16_t(e.layer);
        key += char16_t(e.key);
        key += e.text;
        Insert(root, key, e.position);
    }
    for (auto& [unit, child] : root.children) Split(*child, table.maxNodeUnits);

    const size_t start = out.Size();
    out.U32(uint32_t(table.keys.size()));
    for (const std::string& key : table.keys) out.String(key);

    const TrieNode* cycleNode = nullptr;
    if (table.cycleToRoot) {
        // This runs after Split, which can lengthen the chain. Without entries the root itself is
        // chosen and becomes its own child.
        cycleNode = &root;
        while (!cycleNode->children.empty()) cycleNode = cycleNode->children.begin()->second.get();
    }
    const Writer writer{table, out, &root, cycleNode};
    // out may already hold other bytes, so only those written by this call count towards the first
    // node's position.
    uint64_t at = tableStart + (out.Size() - start);
    writer.Place(root, at);
    writer.WriteAll(root);
}

Ovm1TableWriter TextIndexTable(Ovm1TextIndexTable table) {
    return [table = std::move(table)](ByteWriter& out, const Ovm1Layout& layout) {
        WriteTextIndexTable(out, table, layout.tableStart);
    };
}

// 0x12345 gives the units 0x0001 and 0x2345, and 0x10000 gives 1 and 0, as zero groups after the
// first non-zero one stay. Position 0 still gives one zero unit.
std::u16string PackedPositionText(uint64_t position) {
    std::u16string text;
    bool started = false;
    for (int shift = 48; shift >= 0; shift -= 16) {
        const char16_t unit = char16_t(position >> shift);
        if (unit || started || shift == 0) {
            text += unit;
            started = true;
        }
    }
    return text;
}

Ovm1IndexEntry StreetIndexEntry(uint16_t areaKey, uint64_t streetPosition, uint64_t areaPosition) {
    return Ovm1IndexEntry{0, areaKey, PackedPositionText(streetPosition), areaPosition};
}

}  // namespace OrvalisTest
