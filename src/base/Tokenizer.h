#pragma once
// Splits UTF-16 text into tokens separated by delimiter characters. Some characters may
// be tokens of their own, and quoted tokens ('...' or "...", with \\ and \<quote> as
// escapes) may be honoured. Tokens are views into the text, which must stay unchanged
// while the tokenizer is used.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/String.h"

namespace OrvalisCore {

class TTokenizer {
public:
    // The sets are zero-terminated; no delimiter set means the single space, no token set
    // means none. Delimiters at the start are skipped.
    TTokenizer(const MString& text, const char16_t* delimiters = nullptr, const char16_t* singleTokens = nullptr,
               bool quotes = false);
    TTokenizer(const MString& text, const Text* delimiters, const Text* singleTokens = nullptr, bool quotes = false);
    TTokenizer(const MString& text, std::nullptr_t, std::nullptr_t, bool quotes = false)
        : TTokenizer(text, static_cast<const char16_t*>(nullptr), nullptr, quotes) {}

    // True while unread text remains.
    bool More() const { return iCurrent != iEnd; }
    // The next token; an empty Text at the end. A token that had escapes is a view of the
    // tokenizer's own buffer, valid until the next call.
    Text Next();
    // As Next; throws Result 10 when the token is empty.
    Text NextNonEmpty();
    // Copies of the tokens up to the first empty one.
    std::vector<String> All();
    // The number of tokens All would return; the position does not move.
    size_t Count() const;
    bool LastWasQuoted() const { return iLastQuoted; }

private:
    bool IsDelimiter(uint16_t c) const;
    bool IsSingleToken(uint16_t c) const;
    void SkipDelimiters();

    const uint16_t* iCurrent;
    const uint16_t* iEnd;
    const uint16_t* iDelimiters;
    const uint16_t* iDelimitersEnd;
    const uint16_t* iSingleTokens;
    const uint16_t* iSingleTokensEnd;
    bool iQuotes;
    bool iLastQuoted = false;
    String iBuffer;
};

}  // namespace OrvalisCore
