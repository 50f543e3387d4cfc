/*
 * Picks the worker count from the environment or the hardware.
 */
#include "tools/ovm1_info/OrderedWorkers.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace OrvalisCore {

size_t WorkerThreadCount() {
    if (const char* text = std::getenv("ORVALIS_THREADS")) {
        size_t count = 0;
        const char* end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, count);
        // Requiring at == end refuses trailing characters, so "8x" falls back to the hardware.
        if (error == std::errc() && at == end && count >= 1 && count <= 1024) return count;
    }
    // The library may return 0 when it cannot tell.
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware ? hardware : 1;
}

}  // namespace OrvalisCore
