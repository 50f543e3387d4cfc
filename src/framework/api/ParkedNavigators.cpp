#include "framework/api/ParkedNavigators.h"

#include "routing/route/Navigator.h"

namespace OrvalisCore {

namespace {

// Made at the first parking, after the tables a navigator creation reads were set up, so
// that it goes (waiting for its task) before they do at exit.
struct TParkedFutures {
    std::mutex mutex;
    std::unique_ptr<TPendingNavigator> last;
};

TParkedFutures& Parked() {
    static TParkedFutures parked;
    return parked;
}

}  // namespace

void ParkNavigatorCreation(std::unique_ptr<TPendingNavigator> pending) {
    if (!pending) return;
    if (pending->claim->Abandon()) {
        // The task has made its navigator and is returning it: it goes here, with the
        // maps it holds (destroying the future waits for the task to end).
        pending.reset();
        return;
    }
    TParkedFutures& parked = Parked();
    std::unique_ptr<TPendingNavigator> previous;
    {
        const std::lock_guard<std::mutex> lock(parked.mutex);
        previous = std::exchange(parked.last, std::move(pending));
    }
    // Released outside the lock: it may wait for its task.
    previous.reset();
}

}  // namespace OrvalisCore
