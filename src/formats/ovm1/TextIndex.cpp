#include "formats/ovm1/TextIndex.h"

#include <algorithm>

#include "base/CodePoint.h"
#include "base/Compare.h"
#include "base/DataInputStream.h"
#include "base/Result.h"
#include "base/Utf.h"
#include "formats/ovm1/StringTable.h"

namespace OrvalisCore {

namespace {

// The least a node takes in a file: a one-byte text length and the two counts. Every node
// visited by a search is charged this much against a budget of twice the table's bytes,
// and every node read its own size, so that damaged tries (shared or cyclic children)
// end in Result 10 instead of walking on.
constexpr int64_t kVisitCost = 9;
constexpr int32_t kMaxEagerLevels = 64;

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

int32_t Combine(uint32_t high, uint32_t low) { return int32_t(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)); }

}  // namespace

// The node being matched, the reference of its parent (null at the root), the node itself
// when it was read for this match only, the key units in the texts above it, and its depth.
struct CType1TextIndex::TNodeRef {
    const TNode* node = nullptr;
    const TNodeRef* parent = nullptr;
    std::unique_ptr<TNode> owned;
    size_t pathOffset = 0;
    int32_t depth = 0;
};

struct CType1TextIndex::TSearch {
    DataInputStream& reader;
    const THandler& handler;
    std::u16string key;  // layer unit, key unit, text, padding
    size_t padStart = 0;  // where the padding begins
    TCompareFlags flags;
    int32_t edits = 0;
    int64_t budget = 0;
    bool literal = false;  // the text units are compared as they are (FindKey)

    bool Ignored(uint16_t unit) const {
        return !literal && (unit == kPadUnit || IsIgnoredCharacter(flags, unit));
    }
    uint16_t Folded(uint16_t unit) const {
        return flags.HasAny(TCompareFlags::FoldAccents) ? uint16_t(TCodePoint::FoldAccent(unit)) : unit;
    }
    // Key unit j matches every unit: 0xFFFF, except in the text of a literal key.
    bool Any(size_t j) const { return key[j] == kAnyUnit && (j < 2 || !literal); }
};

namespace {

// The code points of the texts on a trie path, read backwards from a place in the last
// node's text through its parents, stopping before the two key-number units; the padding
// unit and characters ignored under the flags are skipped, accents folded with flag 4.
template <class Ref, class Search>
class SourceIterator final : public MIter<int> {
public:
    SourceIterator(const Ref& ref, size_t place, const Search& search) : iRef(&ref), iPlace(place), iSearch(search) {}

    uint32_t Next(int& value) override {
        for (;;) {
            if (!iRef) return ErrorCode::EndOfData;
            if (iPlace == 0) {
                iRef = iRef->parent;
                if (iRef) iPlace = iRef->node->text.Length();
                continue;
            }
            if (iRef->pathOffset + iPlace <= 2) {
                iRef = nullptr;
                continue;
            }
            const uint16_t* text = iRef->node->text.Data();
            uint32_t u = text[--iPlace];
            if (iSearch.Ignored(uint16_t(u))) continue;
            if (IsLowSurrogate(u) && iPlace > 0 && iRef->pathOffset + iPlace > 2 && IsHighSurrogate(text[iPlace - 1])) {
                value = Combine(text[--iPlace], u);
                return 0;
            }
            value = iSearch.Folded(uint16_t(u));
            return 0;
        }
    }
    void Back() override {}

private:
    const Ref* iRef;
    size_t iPlace;
    const Search& iSearch;
};

// The code points of key units [begin, end), read backwards. The padding is skipped: it
// only lets the walk go as many units deeper as edits are allowed, and an index text
// longer by an insertion anywhere costs one edit, as at its end.
class TargetIterator final : public MIter<int> {
public:
    TargetIterator(const std::u16string& key, size_t begin, size_t end) : iKey(key), iBegin(begin), iPlace(end) {}

    uint32_t Next(int& value) override {
        while (iPlace > iBegin && iKey[iPlace - 1] == CType1TextIndex::kPadUnit) --iPlace;
        if (iPlace <= iBegin) return ErrorCode::EndOfData;
        const uint32_t u = iKey[--iPlace];
        if (IsLowSurrogate(u) && iPlace > iBegin && IsHighSurrogate(iKey[iPlace - 1])) {
            value = Combine(iKey[--iPlace], u);
            return 0;
        }
        value = int(u);
        return 0;
    }
    void Back() override {}

private:
    const std::u16string& iKey;
    size_t iBegin;
    size_t iPlace;
};

}  // namespace

uint32_t CType1TextIndex::TNode::ObjectCount() const {
    if (subtreeCount >= 0) return uint32_t(std::min<int64_t>(subtreeCount, 0xFFFFFFFE));
    if (!childrenLoaded && !childPositions.empty()) return 0xFFFFFFFF;
    uint64_t total = objects.size();
    for (const auto& child : children) {
        const uint32_t n = child->ObjectCount();
        if (n == 0xFFFFFFFF) return n;
        total += n;
    }
    return uint32_t(std::min<uint64_t>(total, 0xFFFFFFFE));
}

CType1TextIndex::CType1TextIndex(DataInputStream& reader, int32_t eagerLevels, int64_t tableEnd) {
    const int64_t start = reader.Position();
    const int64_t streamEnd = reader.Stream().Length();
    const int64_t end = tableEnd < 0 ? streamEnd : std::min(tableEnd, streamEnd);
    if (start < 0 || start >= end) throw Result(ErrorCode::Corrupt);
    iTableStart = uint64_t(start);
    iTableEnd = uint64_t(end);

    // Every key takes at least its one-byte length.
    const uint32_t keyCount = reader.ReadUint32();
    if (keyCount > reader.BytesLeft(iTableEnd)) throw Result(ErrorCode::Corrupt);
    iKeys.reserve(keyCount);
    for (uint32_t k = 0; k < keyCount; ++k) iKeys.push_back(ReadBoundedString(reader, iTableEnd));

    int64_t budget = 2 * int64_t(iTableEnd - iTableStart) + 64;
    const int32_t levels = std::clamp(eagerLevels, 1, kMaxEagerLevels);
    iRoot = ReadNode(reader, uint64_t(reader.Position()), levels, true, nullptr, budget);
}

CType1TextIndex::~CType1TextIndex() = default;

void CType1TextIndex::Charge(int64_t& budget, int64_t cost) const {
    budget -= cost;
    if (budget < 0) throw Result(ErrorCode::Corrupt);
}

std::unique_ptr<CType1TextIndex::TNode> CType1TextIndex::ReadNode(DataInputStream& reader, uint64_t position,
                                                                  int32_t levels, bool root, const TNodeRef* parent,
                                                                  int64_t& budget) {
    if (position < iTableStart || position >= iTableEnd) throw Result(ErrorCode::Corrupt);
    for (const TNodeRef* a = parent; a; a = a->parent)
        if (a->node->position == position) throw Result(ErrorCode::Corrupt);  // a cycle
    reader.Seek(int64_t(position));
    auto node = std::make_unique<TNode>();
    node->position = position;
    node->text = ReadBoundedString(reader, iTableEnd);

    // Counts are bounded by the positions the rest of the table can hold.
    const uint64_t width = uint64_t(reader.FilePositionSize());
    auto readCount = [&] {
        const int32_t n = int32_t(reader.ReadUint32());
        if (n < 0 || uint64_t(n) * width > reader.BytesLeft(iTableEnd)) throw Result(ErrorCode::Corrupt);
        return n;
    };
    const int32_t objectCount = readCount();
    node->objects.resize(size_t(objectCount));
    for (uint64_t& p : node->objects) p = reader.ReadFilePosition();
    const int32_t childCount = readCount();
    node->childPositions.resize(size_t(childCount));
    for (uint64_t& p : node->childPositions) p = reader.ReadFilePosition();
    if (root) iCounts = int32_t(reader.ReadUint32()) == -1;
    if (iCounts) node->subtreeCount = reader.ReadVarUint32();
    const uint64_t after = uint64_t(reader.Position());
    if (after > iTableEnd) throw Result(ErrorCode::Corrupt);
    Charge(budget, int64_t(after - position));

    if (levels > 0) {
        const TNodeRef self{node.get(), parent, nullptr, 0, parent ? parent->depth + 1 : 0};
        node->children.reserve(node->childPositions.size());
        for (uint64_t p : node->childPositions) node->children.push_back(ReadNode(reader, p, levels - 1, false, &self, budget));
        node->childrenLoaded = true;
    }
    return node;
}

template <class Visit>
auto CType1TextIndex::WithChild(TSearch& search, const TNodeRef& ref, size_t i, Visit visit) {
    if (ref.depth >= kMaxDepth) throw Result(ErrorCode::Corrupt);
    TNodeRef child;
    child.parent = &ref;
    child.pathOffset = ref.pathOffset + ref.node->text.Length();
    child.depth = ref.depth + 1;
    if (ref.node->childrenLoaded) {
        child.node = ref.node->children[i].get();
    } else {
        child.owned = ReadNode(search.reader, ref.node->childPositions[i], 0, false, &ref, search.budget);
        child.node = child.owned.get();
    }
    return visit(child);
}

void CType1TextIndex::ForEachObject(TSearch& search, const TNodeRef& ref, bool wholeSubtree) {
    Charge(search.budget, kVisitCost);
    for (uint64_t position : ref.node->objects) {
        if (iStop) return;
        if (!search.handler(position)) {
            iStop = true;
            return;
        }
    }
    if (!wholeSubtree) return;
    for (size_t i = 0; i < ref.node->childPositions.size() && !iStop; ++i)
        WithChild(search, ref, i, [&](const TNodeRef& child) { ForEachObject(search, child, true); });
}

int CType1TextIndex::MatchNode(TSearch& search, const TNodeRef& ref, size_t consumed) {
    Charge(search.budget, kVisitCost);
    const TNode& node = *ref.node;
    const uint16_t* t = node.text.Data();
    const size_t tn = node.text.Length();
    const std::u16string& k = search.key;
    const size_t kn = k.size();
    const uint16_t flags = search.flags.Value();
    const bool fuzzy = flags & TCompareFlags::FuzzyEdits;

    // Ordering against the key, for the binary search in the parent.
    if ((flags <= TCompareFlags::Prefix || consumed < 2) && tn > 0 && consumed < kn && !search.Any(consumed)) {
        if (t[0] < k[consumed]) return -1;
        if (t[0] > k[consumed]) return 1;
    }
    // The layer and key-number units.
    size_t i = 0, j = consumed;
    for (; j < 2 && i < tn; ++i, ++j)
        if (t[i] != k[j] && k[j] != kAnyUnit) return 0;
    // The text; in fuzzy searches the units are counted here and compared below.
    for (;;) {
        while (i < tn && search.Ignored(t[i])) ++i;
        if (i == tn || j == kn) break;
        if (!fuzzy && !search.Any(j) && search.Folded(t[i]) != k[j]) return 0;
        ++i;
        ++j;
    }
    if (fuzzy && j > 2) {
        SourceIterator source(ref, i, search);
        TargetIterator target(k, 2, j);
        if (!FuzzyMatch(source, target, search.edits)) return 0;
    }

    // The key ended inside this node's text.
    bool smallSubtree = false;
    if (i < tn && !(flags & TCompareFlags::Prefix)) {
        if (!fuzzy || node.ObjectCount() > 16) return 0;
        smallSubtree = true;
    }
    const bool keyDone = j >= search.padStart;
    bool fuzzyTail = false;
    if (!keyDone && i == tn && fuzzy && search.padStart - j <= size_t(search.edits)) {
        SourceIterator source(ref, i, search);
        TargetIterator target(k, 2, search.padStart);
        fuzzyTail = FuzzyMatch(source, target, search.edits);
    }
    if (keyDone || fuzzyTail) {
        if ((flags & TCompareFlags::Prefix) || smallSubtree) {
            ForEachObject(search, ref, true);
            return 0;
        }
        ForEachObject(search, ref, false);
        // Below a done key only ignored characters, or in fuzzy searches as many units as
        // the padding allows (letters the index text has in addition), can still match.
        if (keyDone && !(flags & (TCompareFlags::IgnorePunctuation | TCompareFlags::IgnoreWhiteSpace)) &&
            !(fuzzy && j < kn))
            return 0;
    }
    if (iStop) return 0;

    // The children: every one when units may be skipped or edited, or the next key unit
    // is any unit; otherwise a binary search on their first units.
    const size_t m = node.childPositions.size();
    auto match = [&](size_t c) { return WithChild(search, ref, c, [&](const TNodeRef& child) { return MatchNode(search, child, j); }); };
    if ((j >= 2 && flags > TCompareFlags::Prefix) || (j < kn && search.Any(j))) {
        for (size_t c = 0; c < m && !iStop; ++c) match(c);
    } else {
        size_t low = 0, high = m;
        while (low < high && !iStop) {
            const size_t middle = low + (high - low) / 2;
            const int order = match(middle);
            if (order < 0) low = middle + 1;
            else if (order > 0) high = middle;
            else break;
        }
    }
    return 0;
}

void CType1TextIndex::Find(const THandler& handler, DataInputStream& reader, const MString& text, TCompareFlags flags,
                           const int32_t* layerNumbers, size_t layerCount, const std::vector<String>* attributeKeys) {
    iStop = false;
    TSearch search{reader, handler, {}, 0, flags, 0, 0};
    std::u16string normalised;
    for (size_t i = 0; i < text.Length(); ++i) {
        const uint16_t u = text[i];
        if (search.Ignored(u)) continue;
        normalised += char16_t(search.Folded(u));
    }
    if (normalised.empty()) return;
    if (flags.HasAny(TCompareFlags::FuzzyEdits)) {
        if (normalised.size() <= 3) search.flags = TCompareFlags(flags.Value() & ~TCompareFlags::FuzzyEdits);
        else search.edits = normalised.size() <= 6 ? 1 : 2;
    }
    // The key is always taken in lower case: the indexes hold lower-case texts.
    String lowered(normalised);
    lowered.SetCase(TextCase::Lower);
    search.key.assign(2, char16_t(kAnyUnit));
    search.key += lowered.View();
    search.padStart = search.key.size();
    search.key.append(size_t(search.edits), char16_t(kPadUnit));
    Run(search, layerNumbers, layerCount, attributeKeys);
}

void CType1TextIndex::FindKey(const THandler& handler, DataInputStream& reader, std::u16string_view units,
                              const int32_t* layerNumbers, size_t layerCount,
                              const std::vector<String>* attributeKeys) {
    iStop = false;
    if (units.empty()) return;
    TSearch search{reader, handler, {}, 0, TCompareFlags(), 0, 0};
    search.literal = true;
    search.key.assign(2, char16_t(kAnyUnit));
    search.key += units;
    search.padStart = search.key.size();
    Run(search, layerNumbers, layerCount, attributeKeys);
}

void CType1TextIndex::Run(TSearch& search, const int32_t* layerNumbers, size_t layerCount,
                          const std::vector<String>* attributeKeys) {
    if (attributeKeys && attributeKeys->empty()) attributeKeys = nullptr;
    std::vector<uint16_t> keyNumbers;
    if (attributeKeys) {
        for (const String& wanted : *attributeKeys) {
            if (wanted.IsEmpty()) {
                keyNumbers.push_back(0);
            } else if (wanted[wanted.Length() - 1] == '*') {
                const Text start = wanted.First(wanted.Length() - 1);
                for (size_t k = 0; k < iKeys.size() && k < 0xFFFE; ++k)
                    if (iKeys[k].Length() >= start.Length() && iKeys[k].First(start.Length()) == start)
                        keyNumbers.push_back(uint16_t(k + 1));
            } else {
                for (size_t k = 0; k < iKeys.size() && k < 0xFFFE; ++k)
                    if (iKeys[k] == wanted) {
                        keyNumbers.push_back(uint16_t(k + 1));
                        break;
                    }
            }
        }
        if (keyNumbers.empty()) return;
    } else {
        keyNumbers.push_back(kAnyUnit);
    }
    std::vector<uint16_t> layers;
    if (layerNumbers) {
        // A layer number that does not fit a key unit has no entries.
        for (size_t i = 0; i < layerCount; ++i)
            if (layerNumbers[i] >= 0 && layerNumbers[i] < kAnyUnit) layers.push_back(uint16_t(layerNumbers[i]));
    } else {
        layers.push_back(kAnyUnit);
    }

    const int64_t passBudget = 2 * int64_t(iTableEnd - iTableStart) + 64;
    for (uint16_t layer : layers) {
        for (uint16_t keyNumber : keyNumbers) {
            search.key[0] = char16_t(layer);
            search.key[1] = char16_t(keyNumber);
            search.budget = passBudget;
            const TNodeRef root{iRoot.get(), nullptr, nullptr, 0, 0};
            MatchNode(search, root, 0);
            if (iStop) return;
        }
    }
}

std::vector<uint64_t> CType1TextIndex::Find(DataInputStream& reader, const MString& text, TCompareFlags flags,
                                            const int32_t* layerNumbers, size_t layerCount,
                                            const std::vector<String>* attributeKeys) {
    std::vector<uint64_t> found;
    Find(
        [&](uint64_t position) {
            found.push_back(position);
            return true;
        },
        reader, text, flags, layerNumbers, layerCount, attributeKeys);
    return found;
}

bool TReportedPositions::Contains(uint64_t position) const {
    if (std::binary_search(iPositions.begin(), iPositions.begin() + ptrdiff_t(iSorted), position)) return true;
    return std::find(iPositions.begin() + ptrdiff_t(iSorted), iPositions.end(), position) != iPositions.end();
}

void TReportedPositions::Add(uint64_t position) {
    if (iPositions.size() - iSorted > 1024) {
        std::sort(iPositions.begin(), iPositions.end());
        iSorted = iPositions.size();
    }
    iPositions.push_back(position);
}

}  // namespace OrvalisCore
