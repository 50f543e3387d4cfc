/*
 * Holds one process-wide fault pointer; raising loads it once, so a concurrent reset cannot come
 * between the null test and the call.
 */
#include "framework/api/FrameworkBoundary.h"

#include <atomic>

namespace OrvalisCore {

namespace {

std::atomic<TBoundaryFault> gBoundaryFault{nullptr};

}  // namespace

void SetBoundaryFault(TBoundaryFault fault) noexcept { gBoundaryFault.store(fault, std::memory_order_relaxed); }

void RaiseBoundaryFault() {
    if (const TBoundaryFault fault = gBoundaryFault.load(std::memory_order_relaxed)) fault();
}

}  // namespace OrvalisCore
