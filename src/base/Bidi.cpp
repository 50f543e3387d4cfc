#include "base/Bidi.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/ArabicShaping.h"
#include "base/CodePoint.h"

namespace OrvalisCore {

using namespace BidiClass;

bool TBidiState::Push(bool rightToLeft, uint8_t override) {
    int32_t current = stack[depth].level;
    int32_t level = rightToLeft ? (current + 1) | 1 : (current + 2) & ~1;
    if (level > kMaxLevel || depth + 1 >= kStackSize) return false;
    stack[++depth] = {uint8_t(level), override};
    return true;
}

void ReverseUnits(uint16_t* units, size_t count) { std::reverse(units, units + count); }
void ReverseInt32s(int32_t* values, size_t count) { std::reverse(values, values + count); }

namespace {

// A vector that keeps its first N elements inside the object and moves to the heap only
// when it grows beyond them.
template <class T, size_t N>
class InlineVector {
public:
    InlineVector() = default;
    InlineVector(const InlineVector&) = delete;
    InlineVector& operator=(const InlineVector&) = delete;

    size_t Size() const { return iSize; }
    bool Empty() const { return iSize == 0; }
    T& operator[](size_t i) { return iData[i]; }
    const T& operator[](size_t i) const { return iData[i]; }
    T& Back() { return iData[iSize - 1]; }
    T* begin() { return iData; }
    T* end() { return iData + iSize; }
    const T* begin() const { return iData; }
    const T* end() const { return iData + iSize; }
    void Push(const T& value) {
        if (iSize == iCapacity) Grow();
        iData[iSize++] = value;
    }
    void Resize(size_t size) { iSize = size; }  // shrinking only

private:
    void Grow() {
        size_t capacity = iCapacity * 2;
        auto heap = std::make_unique<T[]>(capacity);
        std::copy(iData, iData + iSize, heap.get());
        iHeap = std::move(heap);
        iData = iHeap.get();
        iCapacity = capacity;
    }

    T iInline[N] = {};
    std::unique_ptr<T[]> iHeap;
    T* iData = iInline;
    size_t iSize = 0;
    size_t iCapacity = N;
};

struct Run {
    size_t start;
    size_t length;
    uint32_t type;
    int32_t level;
    bool marks;        // made of non-spacing marks, before their type was resolved
    bool rightToLeft;  // reversed an odd number of times
};

using RunList = InlineVector<Run, 8>;

// Surrogates, paired or lone, are neutral: the code points above U+FFFF have no direction.
uint32_t TypeOf(uint16_t u) { return u >= 0xD800 && u <= 0xDFFF ? ON : TCodePoint::BidiType(u); }

bool IsStrongStart(uint32_t type) { return (type & (L | LRE | LRO)) != 0; }
bool IsStrongRightToLeftStart(uint32_t type) { return (type & (R | AL | RLE | RLO)) != 0; }
bool IsNeutral(uint32_t type) { return (type & (B | S | WS | ON)) != 0; }
uint32_t DirectionOfLevel(int32_t level) { return (level & 1) ? R : L; }

void Reverse(uint16_t* text, int32_t* positions, size_t start, size_t length) {
    ReverseUnits(text + start, length);
    if (positions) ReverseInt32s(positions + start, length);
}

// Consecutive characters of one type form a run; ES and CS characters stand alone, and a
// single space between two characters of a strong run's type joins that run.
void MakeRuns(const uint16_t* text, size_t count, RunList& runs, bool& hasArabic) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t type = TypeOf(text[i]);
        if (type == AL) hasArabic = true;
        if (!runs.Empty()) {
            Run& last = runs.Back();
            if (type == last.type && !(type & (ES | CS))) {
                ++last.length;
                continue;
            }
            if (type == WS && (last.type & (L | R | AL)) && i + 1 < count && TypeOf(text[i + 1]) == last.type) {
                ++last.length;
                continue;
            }
        }
        runs.Push({i, 1, type, 0, type == NSM, false});
    }
}

int32_t ParagraphLevel(const RunList& runs, int32_t paragraphType) {
    if (paragraphType == BidiParagraph::RightToLeft) return 1;
    if (paragraphType != BidiParagraph::Auto && paragraphType != BidiParagraph::AutoRightToLeft) return 0;
    for (const Run& run : runs) {
        if (IsStrongStart(run.type)) return 0;
        if (IsStrongRightToLeftStart(run.type)) return 1;
    }
    return paragraphType == BidiParagraph::AutoRightToLeft ? 1 : 0;
}

// Embedding codes push and pop levels and then vanish (as BN); every other run takes the
// current level and, under an override, its direction.
void ResolveExplicitLevels(TBidiState& state, RunList& runs) {
    for (Run& run : runs) {
        uint32_t type = run.type;
        if (type & (LRE | LRO | RLE | RLO)) {
            uint8_t override = type == LRO   ? TBidiState::kLeftToRight
                               : type == RLO ? TBidiState::kRightToLeft
                                             : TBidiState::kNoOverride;
            state.Push((type & (RLE | RLO)) != 0, override);
            run.type = BN;
        } else if (type == PDF) {
            state.Pop();
            run.type = BN;
        } else if (type != BN) {
            uint8_t override = state.Current().override;
            if (override == TBidiState::kLeftToRight) run.type = L;
            if (override == TBidiState::kRightToLeft) run.type = R;
        }
        run.level = state.Current().level;
    }
}

// Drops the BN runs with their characters and positions; returns the new count.
size_t RemoveBoundaryNeutrals(uint16_t* text, int32_t* positions, size_t count, RunList& runs) {
    if (std::none_of(runs.begin(), runs.end(), [](const Run& run) { return run.type == BN; })) return count;
    size_t out = 0, kept = 0;
    for (size_t i = 0; i < runs.Size(); ++i) {
        Run run = runs[i];
        if (run.type == BN) continue;
        std::memmove(text + out, text + run.start, run.length * sizeof(uint16_t));
        if (positions) std::memmove(positions + out, positions + run.start, run.length * sizeof(int32_t));
        run.start = out;
        out += run.length;
        runs[kept++] = run;
    }
    runs.Resize(kept);
    return out;
}

// The start type at run i: from the higher of its level and the level before it.
uint32_t StartType(const RunList& runs, size_t i, int32_t paragraphLevel) {
    int32_t before = i == 0 ? paragraphLevel : runs[i - 1].level;
    return DirectionOfLevel(std::max(before, runs[i].level));
}

bool StartsLevel(const RunList& runs, size_t i) { return i == 0 || runs[i].level != runs[i - 1].level; }

void ResolveWeakTypes(RunList& runs, int32_t paragraphLevel) {
    const size_t n = runs.Size();
    uint32_t sor = L, lastStrong = L;
    for (size_t i = 0; i < n; ++i) {
        bool levelStart = StartsLevel(runs, i);
        if (levelStart) sor = lastStrong = StartType(runs, i, paragraphLevel);
        Run& run = runs[i];
        uint32_t previous = i > 0 ? runs[i - 1].type : 0;
        uint32_t next = i + 1 < n ? runs[i + 1].type : 0;
        switch (run.type) {
            case L:
            case R:
                lastStrong = run.type;
                break;
            case AL:
                run.type = R;
                lastStrong = AL;
                break;
            case EN:
                if (lastStrong == AL) run.type = AN;
                break;
            case ES:
            case CS:
                if (previous == EN && next == EN) {
                    run.type = EN;
                } else if (run.type == CS && previous == AN && next == AN) {
                    run.type = AN;
                } else {
                    run.type = ON;
                }
                break;
            case ET:
                if (previous == EN) {
                    run.type = EN;
                } else {
                    size_t j = i + 1;
                    while (j < n && runs[j].type == ET) ++j;
                    if (j < n && runs[j].type == EN) {
                        for (size_t k = i; k < j; ++k) runs[k].type = EN;
                    } else {
                        run.type = ON;
                    }
                }
                break;
            case NSM:
                run.type = levelStart ? sor : previous;
                break;
            default:
                break;
        }
    }
    // European numbers after a left-to-right strong type are left to right.
    for (size_t i = 0; i < n; ++i) {
        if (StartsLevel(runs, i)) lastStrong = StartType(runs, i, paragraphLevel);
        Run& run = runs[i];
        if (run.type == L || run.type == R) lastStrong = run.type;
        if (run.type == EN && lastStrong == L) run.type = L;
    }
}

// Each sequence of neutrals at one level takes the direction of its two sides when they
// agree (numbers counting as right to left), else that of its level.
void ResolveNeutrals(RunList& runs, int32_t paragraphLevel) {
    const size_t n = runs.Size();
    auto strong = [](uint32_t type) { return (type & (EN | AN)) ? R : type; };
    for (size_t i = 0; i < n;) {
        if (!IsNeutral(runs[i].type)) {
            ++i;
            continue;
        }
        int32_t level = runs[i].level;
        size_t j = i;
        while (j < n && IsNeutral(runs[j].type) && runs[j].level == level) ++j;
        uint32_t before = StartsLevel(runs, i) ? StartType(runs, i, paragraphLevel) : runs[i - 1].type;
        uint32_t after = j < n && runs[j].level == level
                             ? runs[j].type
                             : DirectionOfLevel(std::max(level, j < n ? runs[j].level : paragraphLevel));
        before = strong(before);
        after = strong(after);
        uint32_t type = before == after && (before == L || before == R) ? before : DirectionOfLevel(level);
        for (size_t k = i; k < j; ++k) runs[k].type = type;
        i = j;
    }
}

// Reverses every maximal sequence of runs at or above each level from the highest down to
// the lowest odd one: the runs, their characters and positions.
void ReorderRuns(uint16_t* text, int32_t* positions, RunList& runs) {
    const size_t n = runs.Size();
    int32_t highest = 0, lowestOdd = 63;
    for (Run& run : runs) {
        if (run.level & 1) {
            if (run.type == L || run.type == EN || run.type == AN) ++run.level;
        } else {
            if (run.type == R) run.level += 1;
            if (run.type == EN || run.type == AN) run.level += 2;
        }
        highest = std::max(highest, run.level);
        if (run.level & 1) lowestOdd = std::min(lowestOdd, run.level);
        run.rightToLeft = false;
    }
    for (int32_t level = highest; level >= lowestOdd; --level) {
        for (size_t i = 0; i < n;) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && runs[j].level >= level) ++j;
            size_t start = runs[i].start;
            Reverse(text, positions, start, runs[j - 1].start + runs[j - 1].length - start);
            std::reverse(&runs[i], &runs[i] + (j - i));
            for (size_t k = i; k < j; ++k) {
                runs[k].start = start;
                start += runs[k].length;
                runs[k].rightToLeft = !runs[k].rightToLeft;
            }
            i = j;
        }
    }
}

// A surrogate pair reversed with its run stands as low, high: put it back in order.
void RepairSurrogatePairs(uint16_t* text, int32_t* positions, size_t start, size_t length) {
    for (size_t i = start; i + 1 < start + length; ++i) {
        if (text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i + 1] >= 0xD800 && text[i + 1] <= 0xDBFF) {
            std::swap(text[i], text[i + 1]);
            if (positions) std::swap(positions[i], positions[i + 1]);
            ++i;
        }
    }
}

void CollectLigature(void* context, size_t alefIndex) {
    static_cast<InlineVector<size_t, 8>*>(context)->Push(alefIndex);
}

// Shapes the Arabic letters, mirrors the right-to-left runs and removes the alefs of the
// lam-alef ligatures; returns the new count. A letter and the marks on it may have become
// runs of their own; runs at one level that are joined by a run of marks are shaped
// together, so that vowelled words still join.
size_t ShapeAndMirror(uint16_t* text, int32_t* positions, size_t count, RunList& runs, bool hasArabic) {
    InlineVector<size_t, 8> alefs;
    const size_t n = runs.Size();
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && runs[j].level == runs[i].level && (runs[j].marks || runs[j - 1].marks)) ++j;
        size_t start = runs[i].start;
        size_t length = runs[j - 1].start + runs[j - 1].length - start;
        if (hasArabic && length > 1) {
            size_t first = alefs.Size();
            ShapeArabic(text + start, length, CollectLigature, &alefs);
            for (size_t k = first; k < alefs.Size(); ++k) alefs[k] += start;
        }
        i = j;
    }
    for (const Run& run : runs) {
        if (!run.rightToLeft) continue;
        for (size_t k = run.start; k < run.start + run.length; ++k) text[k] = uint16_t(TCodePoint::Mirrored(text[k]));
        RepairSurrogatePairs(text, positions, run.start, run.length);
    }
    if (alefs.Empty()) return count;
    size_t out = alefs[0], next = 0;
    for (size_t i = alefs[0]; i < count; ++i) {
        if (next < alefs.Size() && alefs[next] == i) {
            ++next;
            continue;
        }
        text[out] = text[i];
        if (positions) positions[out] = positions[i];
        ++out;
    }
    return out;
}

}  // namespace

void BidiReorder(TBidiState& state, uint16_t* text, size_t count, size_t& newCount, int32_t paragraphType, bool reset,
                 int32_t* positions) {
    newCount = count;
    if (reset || state.depth < 0 || state.depth >= TBidiState::kStackSize) state.Clear();

    RunList runs;
    bool hasArabic = false;
    MakeRuns(text, count, runs, hasArabic);

    // One run without embeddings in force: left to right stays, right to left is reversed.
    if (runs.Size() == 1 && state.depth == 0 && state.stack[0].override == TBidiState::kNoOverride) {
        if (IsStrongStart(runs[0].type)) return;
        if (IsStrongRightToLeftStart(runs[0].type)) {
            if (reset) state.stack[0].level = 1;
            Reverse(text, positions, 0, count);
            runs[0].rightToLeft = true;
            newCount = ShapeAndMirror(text, positions, count, runs, hasArabic);
            return;
        }
    }

    if (reset) state.stack[0].level = uint8_t(ParagraphLevel(runs, paragraphType));
    if (runs.Empty()) return;
    ResolveExplicitLevels(state, runs);
    newCount = RemoveBoundaryNeutrals(text, positions, count, runs);
    if (newCount == 0) return;

    const int32_t paragraphLevel = state.ParagraphLevel();
    ResolveWeakTypes(runs, paragraphLevel);
    ResolveNeutrals(runs, paragraphLevel);
    ReorderRuns(text, positions, runs);
    newCount = ShapeAndMirror(text, positions, newCount, runs, hasArabic);
}

}  // namespace OrvalisCore
