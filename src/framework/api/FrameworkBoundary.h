#pragma once
// The boundary of every public framework operation: its work runs inside one handler that
// turns what is thrown into the operation's code, so that no exception reaches the
// application.

#include <cstdint>

#include "base/Result.h"

namespace OrvalisCore {

// A fault that tests make every boundary raise before the work, to check that each public
// operation reports through it; null (the default) for none.
using TBoundaryFault = void (*)();
void SetBoundaryFault(TBoundaryFault fault) noexcept;
void RaiseBoundaryFault();

// Runs the work; 0 when it returns, else a thrown Result's code, 2 for an allocation
// failure and 1 for anything else.
template <class F>
uint32_t Guarded(F&& work) noexcept {
    try {
        RaiseBoundaryFault();
        work();
        return ErrorCode::None;
    } catch (...) {
        return CurrentExceptionCode();
    }
}

}  // namespace OrvalisCore
