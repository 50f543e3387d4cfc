#pragma once
// Bidirectional reordering: a simplified form of the Unicode Bidirectional Algorithm
// (explicit embeddings up to level 61, weak and neutral types resolved run by run) that
// turns a line of UTF-16 text from logical into display order in place, with Arabic
// letters shaped and mirrored characters replaced inside right-to-left stretches.

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

// The explicit embedding context, carried from one piece of a paragraph to the next.
// Entry 0 holds the paragraph level; depth is the index of the current entry.
struct TBidiState {
    static constexpr int32_t kMaxLevel = 61;
    static constexpr int32_t kStackSize = 64;
    // Override of an entry.
    static constexpr uint8_t kNoOverride = 0, kLeftToRight = 1, kRightToLeft = 2;

    struct Entry {
        uint8_t level;
        uint8_t override;
    };

    Entry stack[kStackSize] = {};
    int32_t depth = 0;

    void Clear() {
        depth = 0;
        stack[0] = {0, kNoOverride};
    }
    // Pushes the next odd (rightToLeft) or even level above the current one with the given
    // override; a level above 61 is ignored. Returns whether the push was made.
    bool Push(bool rightToLeft, uint8_t override);
    // Restores the previous entry; nothing at depth 0.
    void Pop() {
        if (depth > 0) --depth;
    }
    const Entry& Current() const { return stack[depth]; }
    int32_t ParagraphLevel() const { return stack[0].level; }
};

// Paragraph types of BidiReorder.
namespace BidiParagraph {
inline constexpr int32_t Auto = 0;             // the first strong character decides; else left to right
inline constexpr int32_t AutoRightToLeft = 1;  // the same, right to left without one
inline constexpr int32_t LeftToRight = 2;
inline constexpr int32_t RightToLeft = 3;
}  // namespace BidiParagraph

// Reorders count code units of text in place into display order and sets newCount to the
// number left (embedding codes, other boundary-neutral characters and the alefs of lam-alef
// ligatures are removed). With reset the state is cleared and paragraphType decides the
// paragraph level; without it the level and embeddings of the previous call go on.
// positions (may be null) holds one value per unit and is permuted and compacted with it.
void BidiReorder(TBidiState& state, uint16_t* text, size_t count, size_t& newCount, int32_t paragraphType, bool reset,
                 int32_t* positions);

void ReverseUnits(uint16_t* units, size_t count);
void ReverseInt32s(int32_t* values, size_t count);

}  // namespace OrvalisCore
