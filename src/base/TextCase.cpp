#include "base/TextCase.h"

#include "base/CodePoint.h"
#include "base/Compare.h"
#include "base/Utf.h"

namespace OrvalisCore {

namespace {

// Upper case of ASCII and Latin-1 by arithmetic, passing over the caseless scripts from
// U+2E00 to U+A63F. Returns where the general path has to take over: at U+00DF (which
// grows to SS) or at the first other unit above U+00FE.
size_t UpperFastPath(uint16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint16_t u = text[i];
        if (u >= 'a' && u <= 'z') {
            text[i] = uint16_t(u - 0x20);
        } else if (u < 0xE0) {
            if (u == 0xDF) return i;
        } else if (u <= 0xFE) {
            if (u != 0xF7) text[i] = uint16_t(u - 0x20);
        } else if (u < 0x2E00 || u > 0xA63F) {
            return i;
        }
    }
    return length;
}

// Lower case of ASCII and Latin-1 by arithmetic; returns the first unit above U+00FE.
size_t LowerFastPath(uint16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint16_t u = text[i];
        if (u >= 'A' && u <= 'Z') {
            text[i] = uint16_t(u + 0x20);
        } else if (u >= 0xC0 && u <= 0xDE) {
            if (u != 0xD7) text[i] = uint16_t(u + 0x20);
        } else if (u > 0xFE) {
            return i;
        }
    }
    return length;
}

void MapCodePoint(TextCase textCase, int32_t c, int32_t out[2], int32_t& count) {
    switch (textCase) {
        case TextCase::Lower:
            TCodePoint::LowerCase(c, out, count);
            break;
        case TextCase::Upper:
            TCodePoint::UpperCase(c, out, count);
            break;
        default:
            TCodePoint::TitleCase(c, out, count);
            break;
    }
}

// Converts [start, end) of a word unit by unit: the first titled units by the title-case
// mapping, the rest by wordCase. A mapping to one BMP code point is written in place, any
// other through Replace, which may grow the text (or, at a fixed capacity, cut what is
// inserted). Returns the new end of the word.
size_t ConvertWord(MString& text, size_t start, size_t end, TextCase wordCase, size_t titled) {
    for (size_t i = start, k = 0; i < end; ++k) {
        int32_t out[2];
        int32_t count = 1;
        MapCodePoint(k < titled ? TextCase::Title : wordCase, text[i], out, count);
        if (count == 1 && out[0] >= 0 && out[0] <= 0xFFFF) {
            text.WritableData()[i++] = uint16_t(out[0]);
            continue;
        }
        size_t before = text.Length();
        Utf32Iter mapped(out, size_t(count));
        text.Replace(i, i + 1, mapped);
        size_t grown = text.Length() - before;
        i += 1 + grown;
        end += grown;
    }
    return end;
}

// Word by word from start; the word count for the first-word rule starts there.
void ConvertWords(MString& text, size_t start, TextCase textCase, const TTitleCaseWords* words) {
    size_t wordIndex = 0;
    size_t pos = start;
    while (pos < text.Length()) {
        if (!IsWordCharacter(text[pos])) {
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < text.Length() && IsWordCharacter(text[end])) ++end;
        TextCase wordCase = textCase;
        bool asWritten = false;
        if (textCase == TextCase::Title && words) {
            auto found = words->find(String(text.Data() + pos, end - pos));
            if (found != words->end()) {
                if (found->second == TitleCaseRule::LowerCase && wordIndex != 0) wordCase = TextCase::Lower;
                asWritten = found->second == TitleCaseRule::AsWritten;
            }
        }
        ++wordIndex;
        if (!asWritten) {
            size_t titled = 0;
            if (wordCase == TextCase::Title) {
                // o'neil becomes O'Neil: the letter after an apostrophe in second place is
                // title-cased too.
                uint16_t second = end - pos > 2 ? text[pos + 1] : 0;
                titled = second == '\'' || second == 0x2019 ? 3 : 1;
                wordCase = TextCase::Lower;
            }
            end = ConvertWord(text, pos, end, wordCase, titled);
        }
        pos = end;
    }
}

}  // namespace

void MString::SetCase(TextCase textCase, const TTitleCaseWords* words) {
    if (!IsWritable() || textCase == TextCase::None || iLength == 0) return;
    size_t start = 0;
    if (textCase == TextCase::Upper) {
        start = UpperFastPath(WritableData(), iLength);
    } else if (textCase == TextCase::Lower) {
        start = LowerFastPath(WritableData(), iLength);
    }
    if (start < iLength) ConvertWords(*this, start, textCase, words);
}

void MString::CapitalizeFirst() {
    if (!IsWritable() || iLength == 0) return;
    uint16_t first = Data()[0];
    if (TCodePoint::Category(first) != CharCategory::Ll) return;
    int32_t out[2];
    int32_t count = 1;
    TCodePoint::TitleCase(first, out, count);
    if (count == 1 && out[0] <= 0xFFFF) WritableData()[0] = uint16_t(out[0]);
}

}  // namespace OrvalisCore
