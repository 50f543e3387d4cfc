/*
 * Keeps the latest guidance data for a reader on another thread. Setters replace their part under
 * one mutex and, except for the state code, raise the count before releasing it, so a reader can
 * compare Count() with the count of its last Copy().
 */
#include "engine/legend/ThreadSafeNavigationState.h"

#include "routing/route/Route.h"

namespace OrvalisCore {

ThreadSafeNavigationState::ThreadSafeNavigationState() {
    iNavigation.second = TNavigatorTurn();
    iNavigation.continuation = TNavigatorTurn();
}

ThreadSafeNavigationState::ThreadSafeNavigationState(const Contents& contents)
    : iNavigation(contents.navigation), iInstructions(contents.instructions), iCount(contents.count) {}

void ThreadSafeNavigationState::SetRoute(const Route* route) {
    // Built before locking, so the mutex is held only for the move.
    RouteProfile profile = route ? route->Profile() : RouteProfile(RouteProfileType::Car);
    std::lock_guard lock(iMutex);
    iNavigation.profile = std::move(profile);
    CountChange();
}

void ThreadSafeNavigationState::SetTurns(const TNavigatorTurn& first, const TNavigatorTurn* second,
                                         const TNavigatorTurn* third, double value1, double value2) {
    std::lock_guard lock(iMutex);
    iNavigation.first = first;
    // A null turn overwrites the earlier one, so no turn of a previous report lingers.
    iNavigation.second = second ? *second : TNavigatorTurn();
    iNavigation.continuation = third ? *third : TNavigatorTurn();
    iNavigation.distanceLeft = value1;
    iNavigation.timeLeft = value2;
    CountChange();
}

void ThreadSafeNavigationState::SetNavigationState(int32_t state) {
    std::lock_guard lock(iMutex);
    iNavigation.state = state;
}

void ThreadSafeNavigationState::SetInstructions(const MString& text) {
    String copy(text);
    std::lock_guard lock(iMutex);
    iInstructions = std::move(copy);
    CountChange();
}

String ThreadSafeNavigationState::Instructions() const {
    std::lock_guard lock(iMutex);
    return iInstructions;
}

ThreadSafeNavigationState::Contents ThreadSafeNavigationState::Copy() const {
    std::lock_guard lock(iMutex);
    // Counted changes finish under this mutex, so the count matches the contents: after a copy
    // with count 5, the next SetTurns makes Count() 6.
    return Contents{iNavigation, iInstructions, Count()};
}

}  // namespace OrvalisCore
