#pragma once
// The text index (table 8) and street index (table 19) of OVM1 map files: tries over
// UTF-16 keys that lead from a text to the positions of object records. A key is the
// layer number and the key number (0 the label, k the k-th attribute key of the table) as
// two code units, then the text. The top levels of a trie are read when the index is
// opened, deeper nodes on demand while a search passes them.
//
// Node: text (string), object count and positions, child count and positions (absolute
// file positions), at the root an int32 marker (-1: every node carries a subtree count),
// then the subtree count as a varint when the marker says so.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/CompareFlags.h"
#include "base/String.h"

namespace OrvalisCore {

class DataInputStream;

class CType1TextIndex {
public:
    static constexpr uint16_t kAnyUnit = 0xFFFF;  // in a search key: matches any unit
    static constexpr uint16_t kPadUnit = 0xFDD0;  // pads a fuzzy key; skipped in index texts
    static constexpr int32_t kDefaultEagerLevels = 6;
    // Deeper tries are taken as damaged (Result 10).
    static constexpr int32_t kMaxDepth = 1024;

    struct TNode {
        String text;
        std::vector<uint64_t> objects;
        std::vector<uint64_t> childPositions;
        std::vector<std::unique_ptr<TNode>> children;  // parallel to childPositions once loaded
        bool childrenLoaded = false;
        int64_t subtreeCount = -1;  // -1 when the file stores none
        uint64_t position = 0;      // of the node in the file

        // The stored subtree count; without one, 0xFFFFFFFF while some children are not
        // loaded, else this node's objects and those of its children.
        uint32_t ObjectCount() const;
    };

    // Gets each found object position; returns false to stop the search.
    using THandler = std::function<bool(uint64_t position)>;

    // Reads the key list and the top max(eagerLevels, 1) levels of the trie from the
    // reader's position (the table's start). The table ends at tableEnd (-1: the end of
    // the stream); node positions outside it, counts larger than it holds, cycles and
    // tries deeper than kMaxDepth are Result 10.
    CType1TextIndex(DataInputStream& reader, int32_t eagerLevels = kDefaultEagerLevels, int64_t tableEnd = -1);
    ~CType1TextIndex();
    CType1TextIndex(const CType1TextIndex&) = delete;
    CType1TextIndex& operator=(const CType1TextIndex&) = delete;

    // Passes the position of each object whose key matches text under the flags (prefix,
    // ignore punctuation, fold accents, fuzzy, ignore white space; the key is always
    // taken in lower case) to the handler, until it returns false. Without layer numbers
    // every layer is searched, without attribute keys every key; an attribute key "" is
    // the label and one ending in '*' every index key that begins with the rest. Nodes
    // beyond the eager levels are read through the reader, which the search moves.
    // A position reached through several keys may be reported more than once.
    void Find(const THandler& handler, DataInputStream& reader, const MString& text, TCompareFlags flags,
              const int32_t* layerNumbers, size_t layerCount, const std::vector<String>* attributeKeys);
    std::vector<uint64_t> Find(DataInputStream& reader, const MString& text, TCompareFlags flags,
                               const int32_t* layerNumbers, size_t layerCount,
                               const std::vector<String>* attributeKeys);

    // Passes the positions filed under exactly these text units, compared as they are: no
    // normalisation, no case and no wildcard applies to them (the street index, whose key
    // texts are packed file positions). Layers and attribute keys as for Find.
    void FindKey(const THandler& handler, DataInputStream& reader, std::u16string_view units,
                 const int32_t* layerNumbers, size_t layerCount, const std::vector<String>* attributeKeys);

    // Stops a search in progress (the handler's false does the same).
    void Stop() { iStop = true; }
    bool Stopped() const { return iStop; }

    const std::vector<String>& Keys() const { return iKeys; }
    const TNode& Root() const { return *iRoot; }
    bool HasSubtreeCounts() const { return iCounts; }

private:
    struct TNodeRef;
    struct TSearch;

    std::unique_ptr<TNode> ReadNode(DataInputStream& reader, uint64_t position, int32_t levels, bool root,
                                    const TNodeRef* parent, int64_t& budget);
    int MatchNode(TSearch& search, const TNodeRef& ref, size_t consumed);
    // Matches the search's key under each layer and key number from the root.
    void Run(TSearch& search, const int32_t* layerNumbers, size_t layerCount, const std::vector<String>* attributeKeys);
    void ForEachObject(TSearch& search, const TNodeRef& ref, bool wholeSubtree);
    // Calls visit for child i of the node, reading it for the call when not loaded.
    template <class Visit>
    auto WithChild(TSearch& search, const TNodeRef& ref, size_t i, Visit visit);
    void Charge(int64_t& budget, int64_t cost) const;

    std::vector<String> iKeys;
    std::unique_ptr<TNode> iRoot;
    uint64_t iTableStart = 0;
    uint64_t iTableEnd = 0;
    bool iCounts = false;
    bool iStop = false;
};

// Object positions already reported by a search: a sorted prefix and an unsorted tail that
// is merged into it once it holds more than 1024 positions.
class TReportedPositions {
public:
    bool Contains(uint64_t position) const;
    void Add(uint64_t position);
    size_t Size() const { return iPositions.size(); }

private:
    std::vector<uint64_t> iPositions;
    size_t iSorted = 0;
};

}  // namespace OrvalisCore
