#pragma once
// The navigation state a legend's turn panel shows. The navigator's reports write it on
// their thread while the map draws the legend on another, so every part of it is guarded by
// its own mutex, and a change count, raised atomically after each change, tells the legend
// notice that it must draw the panel again without taking the mutex.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/String.h"
#include "routing/route/Navigator.h"
#include "routing/route/NavigatorTurn.h"

namespace OrvalisCore {

class Route;

class ThreadSafeNavigationState {
public:
    // All that the state holds, as one consistent copy.
    struct Contents {
        // The route's profile, the state code, the first, second and third turns (second
        // and continuation always hold a turn, a default one when none was reported) and
        // the distance and time left.
        TNavigationState navigation;
        // Replaces the generated instruction text when not empty.
        String instructions;
        int32_t count = 0;
    };

    // The built-in car profile, state 0, default turns, no instructions, count 0.
    ThreadSafeNavigationState();
    explicit ThreadSafeNavigationState(const Contents& contents);
    ThreadSafeNavigationState(const ThreadSafeNavigationState&) = delete;
    ThreadSafeNavigationState& operator=(const ThreadSafeNavigationState&) = delete;

    // The route's profile, or the built-in car profile without a route. Counts a change.
    void SetRoute(const Route* route);
    // The turns, default turns in place of null ones, and the two values. Counts a change.
    void SetTurns(const TNavigatorTurn& first, const TNavigatorTurn* second, const TNavigatorTurn* third,
                  double value1, double value2);
    // The state code alone does not count as a change: it shows with the next one.
    void SetNavigationState(int32_t state);
    // Counts a change.
    void SetInstructions(const MString& text);
    String Instructions() const;
    // A copy of everything, taken under the mutex.
    Contents Copy() const;
    // Read without the mutex.
    int32_t Count() const { return iCount.load(std::memory_order_acquire); }

private:
    void CountChange() { iCount.fetch_add(1, std::memory_order_acq_rel); }

    mutable std::mutex iMutex;
    TNavigationState iNavigation;
    String iInstructions;
    // Atomic arithmetic wraps, so the count may run on for ever.
    std::atomic<int32_t> iCount{0};
};

}  // namespace OrvalisCore
