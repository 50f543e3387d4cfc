#include "base/GpxText.h"

#include <fmt/format.h>

namespace OrvalisCore {

std::string DegreesText(double degrees) {
    std::string s = fmt::format("{:.10f}", degrees);
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

}  // namespace OrvalisCore
