#pragma once
// The words that title case treats specially; the conversions themselves are members of
// MString (SetCase, CapitalizeFirst in base/String.h).

#include <cstdint>
#include <map>

#include "base/String.h"

namespace OrvalisCore {

// Rules of TTitleCaseWords.
namespace TitleCaseRule {
inline constexpr int32_t LowerCase = 1;  // lower case unless it is the first word (of, the)
inline constexpr int32_t AsWritten = 2;  // left exactly as written (acronyms such as NASA)
}  // namespace TitleCaseRule

// Words, matched exactly as written, and their title-case rule.
class TTitleCaseWords : public std::map<String, int32_t> {
public:
    using std::map<String, int32_t>::map;
};

}  // namespace OrvalisCore
