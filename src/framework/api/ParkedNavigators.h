#pragma once
// Background navigator creations that nobody waits for any more. A framework that is
// destroyed, that drops its navigator (an unload, a change of router type) or that starts
// another creation parks the one still pending here instead of waiting for it.
//
// A navigator holds a copy of the maps (and so keeps their files open), so a parked
// creation must not keep what it made: the navigator is dropped as soon as the creation
// ends, by the parking when the task has handed it over already, else by the task itself.
// The holder keeps the last parked future, so that parking the next releases (and, when
// its task is still running, waits for) the one before, and the last is waited for at
// process exit. Guarded by a mutex, since frameworks on several threads may park at once.

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "base/Result.h"

namespace OrvalisCore {

class CNavigator;

// The result of a background navigator creation: the code, and the navigator on success.
using TNavigatorCreation = std::pair<Result, std::unique_ptr<CNavigator>>;
using TNavigatorFuture = std::future<TNavigatorCreation>;

// Whether the navigator that a creation makes is still wanted. The task asks (Deliver)
// before it hands its navigator over; parking abandons the creation (Abandon). Whichever
// of the two comes second drops the navigator.
class TNavigatorClaim {
public:
    // False when the creation was abandoned: the task drops what it made.
    bool Deliver() noexcept { return !iOtherCame.exchange(true); }
    // True when the task has handed its navigator over already (its future is ready, or
    // about to be): the parking drops it.
    bool Abandon() noexcept { return iOtherCame.exchange(true); }

private:
    // Set by whichever of the two comes first.
    std::atomic<bool> iOtherCame{false};
};

// What a framework keeps of a pending creation: the task's future and the claim it checks.
struct TPendingNavigator {
    std::shared_ptr<TNavigatorClaim> claim = std::make_shared<TNavigatorClaim>();
    TNavigatorFuture future;
};

// Takes the creation and abandons it; null does nothing.
void ParkNavigatorCreation(std::unique_ptr<TPendingNavigator> pending);

}  // namespace OrvalisCore
