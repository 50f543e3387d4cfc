/*
 * Cuts text into tokens by moving one cursor over it. The constructors set the character sets and
 * skip leading delimiters, and Next skips the delimiters after each token, so the cursor rests on
 * the start of a token or at the end, and More can simply compare pointers. NextNonEmpty, All and
 * Count are loops or checks around Next. The text and both sets are held as plain pointers, so
 * their storage must outlive the tokenizer.
 */
#include "base/Tokenizer.h"

#include <algorithm>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

const uint16_t kSpace[] = {' '};

// Finds the terminating zero, so the sets can be searched as begin and end ranges; set must not be
// null.
const uint16_t* EndOf(const char16_t* set) {
    const char16_t* p = set;
    while (*p) ++p;
    return reinterpret_cast<const uint16_t*>(p);
}

}  // namespace

TTokenizer::TTokenizer(const MString& text, const char16_t* delimiters, const char16_t* singleTokens, bool quotes)
    : iCurrent(text.Data()), iEnd(text.Data() + text.Length()), iQuotes(quotes) {
    if (delimiters) {
        iDelimiters = reinterpret_cast<const uint16_t*>(delimiters);
        iDelimitersEnd = EndOf(delimiters);
    } else {
        iDelimiters = kSpace;
        iDelimitersEnd = kSpace + 1;
    }
    iSingleTokens = singleTokens ? reinterpret_cast<const uint16_t*>(singleTokens) : nullptr;
    iSingleTokensEnd = singleTokens ? EndOf(singleTokens) : nullptr;
    SkipDelimiters();
}

TTokenizer::TTokenizer(const MString& text, const Text* delimiters, const Text* singleTokens, bool quotes)
    : iCurrent(text.Data()), iEnd(text.Data() + text.Length()), iQuotes(quotes) {
    if (delimiters) {
        iDelimiters = delimiters->Data();
        iDelimitersEnd = iDelimiters + delimiters->Length();
    } else {
        iDelimiters = kSpace;
        iDelimitersEnd = kSpace + 1;
    }
    iSingleTokens = singleTokens ? singleTokens->Data() : nullptr;
    iSingleTokensEnd = singleTokens ? iSingleTokens + singleTokens->Length() : nullptr;
    SkipDelimiters();
}

bool TTokenizer::IsDelimiter(uint16_t c) const { return std::find(iDelimiters, iDelimitersEnd, c) != iDelimitersEnd; }

bool TTokenizer::IsSingleToken(uint16_t c) const {
    return iSingleTokens && std::find(iSingleTokens, iSingleTokensEnd, c) != iSingleTokensEnd;
}

// A unit that is in both sets is not skipped, because it has to come out as a token. With
// delimiters " ," and single token ",", the text "a , b" gives "a", "," and "b".
void TTokenizer::SkipDelimiters() {
    while (iCurrent != iEnd && IsDelimiter(*iCurrent) && !IsSingleToken(*iCurrent)) ++iCurrent;
}

Text TTokenizer::Next() {
    if (iCurrent == iEnd) return Text();
    const uint16_t quote = *iCurrent;
    // A quotation mark counts only where a token starts; inside a plain token, as in ab'c, it is
    // an ordinary character.
    if (!iQuotes || (quote != '\'' && quote != '"')) {
        const uint16_t* start = iCurrent;
        if (IsSingleToken(*iCurrent)) {
            ++iCurrent;
        } else {
            while (iCurrent != iEnd && !IsDelimiter(*iCurrent) && !IsSingleToken(*iCurrent)) ++iCurrent;
        }
        Text token(start, size_t(iCurrent - start));
        SkipDelimiters();
        iLastQuoted = false;
        return token;
    }
    const uint16_t* start = ++iCurrent;
    bool escapes = false;
    while (iCurrent != iEnd && *iCurrent != quote) {
        // Stepping over both units keeps an escaped quote from ending the token. Before other
        // characters the backslash is plain text.
        if (*iCurrent == '\\' && iEnd - iCurrent >= 2 && (iCurrent[1] == '\\' || iCurrent[1] == quote)) {
            escapes = true;
            iCurrent += 2;
        } else {
            ++iCurrent;
        }
    }
    Text token(start, size_t(iCurrent - start));
    if (escapes) {
        // The view cannot leave out the backslashes, so the token is rebuilt in iBuffer under the
        // same escape test: a\'b in single quotes becomes a'b.
        iBuffer.Clear();
        for (const uint16_t* p = start; p != iCurrent; ++p) {
            if (*p == '\\' && iCurrent - p >= 2 && (p[1] == '\\' || p[1] == quote)) ++p;
            iBuffer.Append(*p);
        }
        token = Text(iBuffer);
    }
    // Without a closing quote the token runs to the end of the text, and there is nothing to step
    // over.
    if (iCurrent != iEnd) ++iCurrent;  // the closing quote
    SkipDelimiters();
    iLastQuoted = true;
    return token;
}

Text TTokenizer::NextNonEmpty() {
    Text token = Next();
    if (token.IsEmpty()) throw Result(ErrorCode::Corrupt);
    return token;
}

std::vector<String> TTokenizer::All() {
    std::vector<String> tokens;
    for (Text token = Next(); !token.IsEmpty(); token = Next()) tokens.emplace_back(token);
    return tokens;
}

size_t TTokenizer::Count() const {
    // Next moves the cursor and may rewrite iBuffer, so the counting is done on a copy.
    TTokenizer copy(*this);
    size_t count = 0;
    while (!copy.Next().IsEmpty()) ++count;
    return count;
}

}  // namespace OrvalisCore
