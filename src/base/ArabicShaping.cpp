#include "base/ArabicShaping.h"

namespace OrvalisCore {

namespace {

// Harakat and the other marks from fathatan to hamza below: passed over when letters join.
bool IsArabicMark(uint16_t u) { return u >= 0x064B && u <= 0x0655; }

uint16_t LamAlefLigature(uint16_t alef) {
    switch (alef) {
        case 0x0622:
            return 0xFEF5;
        case 0x0623:
            return 0xFEF7;
        case 0x0625:
            return 0xFEF9;
        case 0x0627:
            return 0xFEFB;
        default:
            return 0;
    }
}

constexpr uint16_t kLam = 0x0644;
constexpr uint16_t kRemoved = 0xFFFF;

// The index after i of the next unit that is not a mark (length when there is none).
size_t NextNonMark(const uint16_t* text, size_t length, size_t i) {
    do ++i;
    while (i < length && IsArabicMark(text[i]));
    return i;
}

}  // namespace

const TArabicForms* ArabicForms(int32_t c) {
    using namespace ArabicTables;
    if (c >= kFirstLetter && c <= kLastLetter) return &kForms[c - kFirstLetter];
    if (c >= 0xFEF5 && c <= 0xFEFB && (c & 1))
        return &kForms[size_t(kLastLetter - kFirstLetter + 1) + (c - 0xFEF5) / 2];
    return nullptr;
}

int32_t ShapeArabic(uint16_t* text, size_t length) { return ShapeArabic(text, length, nullptr, nullptr); }

int32_t ShapeArabic(uint16_t* text, size_t length, void (*onLigature)(void* context, size_t alefIndex), void* context) {
    // Lam-alef first, so that the letters around a ligature see the ligature: on screen the
    // alef stands left of its lam.
    int32_t ligatures = 0;
    for (size_t i = 0; i < length; ++i) {
        uint16_t ligature = LamAlefLigature(text[i]);
        if (!ligature) continue;
        size_t lam = NextNonMark(text, length, i);
        if (lam < length && text[lam] == kLam) {
            text[lam] = ligature;
            text[i] = kRemoved;
            ++ligatures;
            if (onLigature) onLigature(context, i);
        }
    }
    // Then each letter by the letters beside it, skipping marks. left is the base letter
    // left of the current one (read before it was replaced by a form); the letter on the
    // right is not yet replaced.
    uint16_t left = 0;
    for (size_t i = 0; i < length; ++i) {
        uint16_t letter = text[i];
        if (IsArabicMark(letter)) continue;
        const TArabicForms* forms = ArabicForms(letter);
        if (forms) {
            size_t r = NextNonMark(text, length, i);
            const TArabicForms* leftForms = ArabicForms(left);
            const TArabicForms* rightForms = r < length ? ArabicForms(text[r]) : nullptr;
            // The letter on the left is the logically next one: it must be able to join back
            // (have a final form), and this letter forwards (an initial or medial form).
            bool joinedLeft = (forms->initial || forms->medial) && leftForms && leftForms->final;
            bool joinedRight = (forms->final || forms->medial) && rightForms && rightForms->initial;
            uint16_t form = 0;
            if (joinedLeft && joinedRight) {
                form = forms->medial ? forms->medial : forms->final;
            } else if (joinedLeft) {
                form = forms->initial;
            } else if (joinedRight) {
                form = forms->final;
            }
            if (form) text[i] = form;
        }
        left = letter;
    }
    return ligatures;
}

}  // namespace OrvalisCore
