/*
 * Shortens words in a string by a dictionary, or with strip drops them. Adding a pair also stores
 * its title and upper case variants, and each non-empty short form as an entry with nothing to
 * replace it, so that text already shortened is recognised. Abbreviate cuts the string into
 * tokens, looks up the word tokens with Find and passes what remains to Output, which rewrites the
 * string in place where it can. The string's length is not settled until Finish.
 */
#include "base/Abbreviation.h"

#include <algorithm>
#include <cstring>

#include "base/CodePoint.h"
#include "base/Compare.h"
#include "base/Result.h"

namespace OrvalisCore {

namespace {

constexpr size_t kMaxFormLength = 65535;

bool HasCapitals(const MString& text) {
    for (size_t i = 0; i < text.Length(); ++i)
        if (TCodePoint::Category(text[i]) & (CharCategory::Lu | CharCategory::Lt)) return true;
    return false;
}

String Converted(const MString& text, TextCase textCase) {
    String converted(text);
    converted.SetCase(textCase);
    return converted;
}

// The output of Abbreviate: written over the text itself as long as it stays behind what
// has been read, moved to a separate buffer as soon as it would overtake it.
class Output {
public:
    explicit Output(uint16_t* text) : iText(text) {}

    bool IsEmpty() const { return iSpilled ? iBuffer.IsEmpty() : iWritten == 0; }
    // Appends count units; everything before readEnd in the text has been read.
    void Write(const uint16_t* units, size_t count, size_t readEnd) {
        // The limit is the end of the current token, so unread text is never overwritten. Writing
        // a four-unit form for a two-unit first word gives 0 + 4 > 2 and moves the output to the
        // buffer.
        if (!iSpilled) {
            if (iWritten + count <= readEnd) {
                // Source and target may overlap within the same string, hence memmove.
                std::memmove(iText + iWritten, units, count * sizeof(uint16_t));
                iWritten += count;
                return;
            }
            iBuffer.Set(iText, iWritten);
            iSpilled = true;
        }
        iBuffer.Append(units, count);
    }
    void Finish(MString& text) {
        if (iSpilled) {
            text.Set(iBuffer);
        } else {
            text.ResizeBuffer(iWritten);
        }
    }

private:
    uint16_t* iText;
    size_t iWritten = 0;
    bool iSpilled = false;
    String iBuffer;
};

}  // namespace

void TAbbreviationDictionary::Add(const MString& longForm, const MString& shortForm, int32_t rule) {
    // Checked before anything is stored, so a rejected pair leaves the dictionary unchanged.
    if (longForm.Length() > kMaxFormLength || shortForm.Length() > kMaxFormLength)
        throw Result(ErrorCode::InvalidArgument);
    const bool capitals = HasCapitals(shortForm);
    AddPair(longForm, shortForm, rule);
    String title = Converted(longForm, TextCase::Title);
    // A short form with capitals is kept as given: "street" with "St" also maps "STREET" to "St",
    // while with "st" it maps "STREET" to "ST".
    if (title != longForm) AddPair(title, capitals ? String(shortForm) : Converted(shortForm, TextCase::Title), rule);
    String upper = Converted(longForm, TextCase::Upper);
    if (upper != longForm && upper != title)
        AddPair(upper, capitals ? String(shortForm) : Converted(shortForm, TextCase::Upper), rule);
}

void TAbbreviationDictionary::AddPair(const MString& longForm, const MString& shortForm, int32_t rule) {
    if (rule == AbbreviationRule::Suffix) {
        suffixes.push_back({String(longForm), {String(shortForm), rule, int32_t(longForm.Length())}});
        if (!shortForm.IsEmpty())
            suffixes.push_back({String(shortForm), {String(), rule, int32_t(shortForm.Length())}});
    } else {
        // Assignment replaces an earlier entry for the same word, so the last pair added wins.
        words[String(longForm)] = {String(shortForm), rule, 0};
        if (!shortForm.IsEmpty()) words[String(shortForm)] = {String(), rule, 0};
    }
}

const TAbbreviationInfo* TAbbreviationDictionary::Find(const MString& word) const {
    auto found = words.find(String(word));
    if (found != words.end()) return &found->second;
    // Whole words take precedence; among suffixes the first one added wins. A suffix must be
    // shorter than the word, so it never matches a whole word.
    for (const TAbbreviationSuffix& suffix : suffixes) {
        size_t n = suffix.longSuffix.Length();
        if (n < word.Length() && word.Last(n) == suffix.longSuffix) return &suffix.info;
    }
    return nullptr;
}

void MString::Abbreviate(const TAbbreviationDictionary& dictionary, bool strip) {
    if (!IsWritable() || dictionary.IsEmpty()) return;
    uint16_t* text = WritableData();
    const size_t length = iLength;
    size_t begin = 0, end = length;
    while (begin < end && TCodePoint::IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && TCodePoint::IsWhiteSpace(text[end - 1])) --end;

    Output output(text);
    bool seenWord = false;
    for (size_t pos = begin; pos < end;) {
        const size_t spaceStart = pos;
        while (TCodePoint::IsWhiteSpace(text[pos])) ++pos;  // the text ends in a non-space
        const size_t tokenStart = pos;
        const bool isWord = IsWordCharacter(text[pos]);
        size_t tokenEnd = pos;
        if (isWord) {
            while (tokenEnd < end && IsWordCharacter(text[tokenEnd])) ++tokenEnd;
            // One full stop belongs to the word, so "St." is looked up with it and does not match
            // an entry "St".
            if (tokenEnd < end && text[tokenEnd] == '.') ++tokenEnd;
        } else {
            while (tokenEnd < end && !IsWordCharacter(text[tokenEnd])) ++tokenEnd;
        }
        pos = tokenEnd;

        const TAbbreviationInfo* info = nullptr;
        if (isWord) {
            const bool firstWord = !seenWord;
            // Set even if the word is then stripped, so the next word does not become the first.
            seenWord = true;
            info = dictionary.Find(Text(text + tokenStart, tokenEnd - tokenStart));
            // A last word must end the text as given, before its trailing spaces were cut.
            if (info && ((info->rule == AbbreviationRule::FirstWord && !firstWord) ||
                         (info->rule == AbbreviationRule::LastWord && tokenEnd != length) ||
                         (info->shortForm.IsEmpty() && !strip)))
                info = nullptr;
        }
        const bool suffix = info && info->rule == AbbreviationRule::Suffix;
        if (info && !suffix && strip) continue;  // the word goes, and the space before it
        // Spaces are written only between kept tokens, so stripping the first word leaves no
        // leading space.
        if (!output.IsEmpty()) output.Write(text + spaceStart, tokenStart - spaceStart, tokenEnd);
        if (!info) {
            output.Write(text + tokenStart, tokenEnd - tokenStart, tokenEnd);
        } else if (!suffix) {
            output.Write(info->shortForm.Data(), info->shortForm.Length(), tokenEnd);
        } else {
            // With suffix "street" and short form "st.", "Millstreet" keeps 10 - 6 = 4 units and
            // becomes "Millst.", or "Mill" when stripping. The clamps keep the subtraction from
            // wrapping below zero.
            size_t kept =
                tokenEnd - tokenStart - std::min(size_t(std::max(info->suffixLength, 0)), tokenEnd - tokenStart);
            output.Write(text + tokenStart, kept, tokenEnd);
            if (!strip) output.Write(info->shortForm.Data(), info->shortForm.Length(), tokenEnd);
        }
    }
    output.Finish(*this);
}

}  // namespace OrvalisCore
