#pragma once

#include <cstdint>

#include "base/Result.h"

namespace OrvalisTest {

// The Result code that a call throws, or 0 when it returns.
template <typename F>
uint32_t CodeOf(F&& f) {
    try {
        f();
    } catch (const OrvalisCore::Result& r) {
        return r.Code();
    }
    return 0;
}

}  // namespace OrvalisTest
