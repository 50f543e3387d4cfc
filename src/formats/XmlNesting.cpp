#include "formats/XmlNesting.h"

namespace OrvalisCore {

namespace {

// Skips from p past the terminator, or to the end of the text when there is none.
const char* SkipPast(const char* p, const char* end, std::string_view terminator) {
    const std::string_view rest(p, size_t(end - p));
    const size_t found = rest.find(terminator);
    return found == std::string_view::npos ? end : p + found + terminator.size();
}

}  // namespace

// Walks the tags once, keeping the depth the parser would reach.
bool XmlNestingWithin(std::string_view text, int32_t limit) {
    const char* p = text.data();
    const char* const end = p + text.size();
    int32_t depth = 0;
    while (p != end) {
        if (*p++ != '<') continue;
        const std::string_view rest(p, size_t(end - p));
        if (rest.starts_with("!--")) {
            p = SkipPast(p, end, "-->");
        } else if (rest.starts_with("![CDATA[")) {
            p = SkipPast(p, end, "]]>");
        } else if (rest.starts_with("?")) {
            p = SkipPast(p, end, "?>");
        } else if (rest.starts_with("!")) {
            // The document type and other declarations: bracketed parts may hold '>'.
            int32_t brackets = 0;
            for (; p != end; ++p) {
                if (*p == '[') ++brackets;
                else if (*p == ']') --brackets;
                else if (*p == '>' && brackets <= 0) break;
            }
        } else if (rest.starts_with("/")) {
            if (depth > 0) --depth;
            p = SkipPast(p, end, ">");
        } else {
            char last = 0;
            for (; p != end && *p != '>'; ++p) {
                if (*p == '"' || *p == '\'') {
                    const char quote = *p++;
                    while (p != end && *p != quote) ++p;
                    if (p == end) break;
                }
                last = *p;
            }
            if (last != '/' && ++depth > limit) return false;
        }
    }
    return true;
}

}  // namespace OrvalisCore
