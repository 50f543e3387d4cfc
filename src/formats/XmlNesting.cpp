#include "formats/XmlNesting.h"

namespace OrvalisCore {

namespace {

// The parser's character classes. White space is space, tab, line feed and carriage return
// only; a zero byte ends the text for the parser wherever it stands.
bool IsParserSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Element names end at white space, '/', '>', '?' and the end; quotes belong to the name.
bool IsParserNameChar(char c) { return c != '\0' && !IsParserSpace(c) && c != '/' && c != '>' && c != '?'; }
// Attribute names also end at '<', '=' and '!'.
bool IsParserAttributeNameChar(char c) { return IsParserNameChar(c) && c != '<' && c != '=' && c != '!'; }

// A cursor over the text that reads a zero byte at and past its end, as the parser does
// on its zero-terminated copy.
class TNestingCursor {
public:
    explicit TNestingCursor(std::string_view text) : iP(text.data()), iEnd(text.data() + text.size()) {}

    char At(size_t offset = 0) const { return size_t(iEnd - iP) > offset ? iP[offset] : '\0'; }
    void Skip(size_t count) { iP += count; }
    bool StartsWith(std::string_view prefix) const {
        for (size_t i = 0; i < prefix.size(); ++i)
            if (At(i) != prefix[i]) return false;
        return true;
    }
    template <class P>
    void SkipWhile(P&& predicate) {
        while (predicate(At())) ++iP;
    }
    void SkipSpaces() { SkipWhile(IsParserSpace); }
    // Past the terminator, searched from here; false at a zero byte before it.
    bool SkipPast(std::string_view terminator) {
        while (!StartsWith(terminator)) {
            if (At() == '\0') return false;
            ++iP;
        }
        iP += terminator.size();
        return true;
    }
    // Past a document type declaration after "<!DOCTYPE ": to its '>', jumping over
    // bracketed parts with their own brackets counted; false at a zero byte.
    bool SkipDocumentType() {
        while (At() != '>') {
            if (At() == '\0') return false;
            if (At() != '[') {
                ++iP;
                continue;
            }
            ++iP;
            for (int64_t depth = 1; depth > 0; ++iP) {
                const char c = At();
                if (c == '\0') return false;
                depth += c == '[' ? 1 : c == ']' ? -1 : 0;
            }
        }
        ++iP;
        return true;
    }
    // Past the attributes and the end of a start tag after its name. 1: the element has
    // content, 0: it was an empty-element tag, -1: the parser fails here.
    int32_t SkipRestOfStartTag() {
        SkipSpaces();
        while (IsParserAttributeNameChar(At())) {
            SkipWhile(IsParserAttributeNameChar);
            SkipSpaces();
            if (At() != '=') return -1;
            ++iP;
            SkipSpaces();
            const char quote = At();
            if (quote != '\'' && quote != '"') return -1;
            ++iP;
            SkipWhile([quote](char c) { return c != quote && c != '\0'; });
            if (At() != quote) return -1;
            ++iP;
            SkipSpaces();
        }
        if (At() == '>') {
            ++iP;
            return 1;
        }
        if (At() == '/' && At(1) == '>') {
            iP += 2;
            return 0;
        }
        return -1;
    }

private:
    const char* iP;
    const char* const iEnd;
};

}  // namespace

// Runs the parser's grammar without its recursion: depth counts the elements open. Where
// the parser would fail the walk ends, since the parser goes no deeper than that either.
bool XmlNestingWithin(std::string_view text, int32_t limit) {
    TNestingCursor cursor(text);
    if (cursor.StartsWith("\xEF\xBB\xBF")) cursor.Skip(3);
    int64_t depth = 0;
    for (;;) {
        // What comes next: at the top level markup after white space; inside an element
        // character data, then markup or the element's end tag.
        cursor.SkipSpaces();
        if (depth > 0) cursor.SkipWhile([](char c) { return c != '<' && c != '\0'; });
        if (cursor.At() != '<') return true;
        if (depth > 0 && cursor.At(1) == '/') {
            cursor.Skip(2);
            cursor.SkipWhile(IsParserNameChar);
            cursor.SkipSpaces();
            if (cursor.At() != '>') return true;
            cursor.Skip(1);
            --depth;
            continue;
        }
        cursor.Skip(1);
        bool passed = true;
        if (cursor.At() == '?') {
            // The XML declaration and processing instructions end at "?>" after the '?'.
            cursor.Skip(1);
            passed = cursor.SkipPast("?>");
        } else if (cursor.StartsWith("!--")) {
            cursor.Skip(3);
            passed = cursor.SkipPast("-->");
        } else if (cursor.StartsWith("![CDATA[")) {
            cursor.Skip(8);
            passed = cursor.SkipPast("]]>");
        } else if (cursor.StartsWith("!DOCTYPE") && IsParserSpace(cursor.At(8))) {
            // Only the document type has a bracketed internal subset.
            cursor.Skip(9);
            passed = cursor.SkipDocumentType();
        } else if (cursor.At() == '!') {
            // Any other declaration ends at the first '>', brackets or not.
            cursor.Skip(1);
            passed = cursor.SkipPast(">");
        } else {
            if (!IsParserNameChar(cursor.At())) return true;
            cursor.SkipWhile(IsParserNameChar);
            const int32_t content = cursor.SkipRestOfStartTag();
            if (content < 0) return true;
            // An element is one level deeper than the one it is in, empty or not.
            if (depth + 1 > limit) return false;
            if (content > 0) ++depth;
        }
        if (!passed) return true;
    }
}

}  // namespace OrvalisCore
