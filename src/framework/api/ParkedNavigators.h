#pragma once
// Background navigator creations that nobody waits for any more. A framework that is
// destroyed, or that starts another creation, parks the future of the one still running
// here instead of waiting for it; the holder keeps the last one parked, so that parking
// the next releases (and, when still running, waits for) the one before, and the last is
// waited for at process exit. Guarded by a mutex, since frameworks on several threads
// may park at once.

#include <future>
#include <memory>
#include <utility>

#include "base/Result.h"

namespace OrvalisCore {

class CNavigator;

// The result of a background navigator creation: the code, and the navigator on success.
using TNavigatorCreation = std::pair<Result, std::unique_ptr<CNavigator>>;
using TNavigatorFuture = std::future<TNavigatorCreation>;

// Takes the future; null does nothing.
void ParkNavigatorFuture(std::unique_ptr<TNavigatorFuture> future);

}  // namespace OrvalisCore
