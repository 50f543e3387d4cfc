// The observers of a framework and what the navigator reports to it.

#include <algorithm>

#include "framework/api/Framework.h"

namespace OrvalisCore {

void Framework::AddObserver(std::weak_ptr<MFrameworkObserver> observer) {
    RemoveExpiredObservers();
    const std::shared_ptr<MFrameworkObserver> added = observer.lock();
    if (!added) return;
    for (const std::weak_ptr<MFrameworkObserver>& entry : iObservers)
        if (entry.lock() == added) return;
    iObservers.push_back(std::move(observer));
}

void Framework::RemoveObserver(std::weak_ptr<MFrameworkObserver> observer) {
    const std::shared_ptr<MFrameworkObserver> removed = observer.lock();
    if (!removed) return;
    std::erase_if(iObservers, [&](const std::weak_ptr<MFrameworkObserver>& entry) {
        const std::shared_ptr<MFrameworkObserver> held = entry.lock();
        return !held || held == removed;
    });
}

bool Framework::IsObserver(const MFrameworkObserver& observer) const {
    return std::any_of(iObservers.begin(), iObservers.end(),
                       [&](const std::weak_ptr<MFrameworkObserver>& entry) { return entry.lock().get() == &observer; });
}

void Framework::RemoveExpiredObservers() {
    std::erase_if(iObservers, [](const std::weak_ptr<MFrameworkObserver>& entry) { return entry.expired(); });
}

void Framework::Changed(void (MFrameworkObserver::*change)()) {
    iDrawnState = 0;
    // Workers' copies carry the style and the configuration (a main-data change).
    if (change == &MFrameworkObserver::OnStyleChange || change == &MFrameworkObserver::OnMainDataChange)
        CopiedInputsChanged();
    NotifyObservers([change](MFrameworkObserver& observer) { (observer.*change)(); });
}

void Framework::OnRoute(const Route* route) {
    // A route planned again during a fix is shown by Navigate once the navigator is done
    // with the fix, not here, where the navigator is still in the middle of its plan; the
    // operations that install routes show them themselves.
    iRouteReplaced = true;
    NotifyObservers([route](MFrameworkObserver& observer) { observer.OnRoute(route); });
}

void Framework::OnTurn(const TNavigatorTurn& first, const TNavigatorTurn* second, const TNavigatorTurn* continuation,
                       double distanceLeft, double timeLeft) {
    // The copies keep a default turn where the navigator reports none; the observers get
    // the report as it came.
    iFirstTurn = first;
    iSecondTurn = second ? *second : TNavigatorTurn();
    iUncombinedFirstTurn = continuation ? *continuation : TNavigatorTurn();
    iDistanceLeft = distanceLeft;
    iTimeLeft = timeLeft;
    NotifyObservers(
        [&](MFrameworkObserver& observer) { observer.OnTurn(first, second, continuation, distanceLeft, timeLeft); });
}

void Framework::OnNavigationState(int32_t state) {
    iNavigationState = state;
    NotifyObservers([state](MFrameworkObserver& observer) { observer.OnNavigationState(state); });
}

}  // namespace OrvalisCore
