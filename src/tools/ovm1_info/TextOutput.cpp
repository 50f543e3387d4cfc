/*
 * Writes report text to standard output and formats numbers and counts for it.
 */
#include "tools/ovm1_info/TextOutput.h"

#include <fmt/format.h>

#include <cstdio>

namespace OrvalisCore {

void TStdoutTextOutput::Write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string FormatDouble(double value) { return fmt::format("{:g}", value); }

std::string CountText(uint64_t count, const char* unit) {
    std::string digits = fmt::format("{}", count);
    std::string text;
    size_t n = digits.size();
    for (size_t i = 0; i < n; i++) {
        // A comma goes in where a multiple of three digits remains: in 12345 before index 2, as 5
        // - 2 = 3.
        if (i > 0 && n > 4 && (n - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    if (unit) {
        text += ' ';
        text += unit;
        if (count != 1) text += 's';
    }
    return text;
}

}  // namespace OrvalisCore
