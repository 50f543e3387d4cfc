#include "framework/api/ParkedNavigators.h"

#include "routing/route/Navigator.h"

namespace OrvalisCore {

namespace {

// Made at the first parking, after the tables a navigator creation reads were set up, so
// that it goes (waiting for its task) before they do at exit.
struct TParkedFutures {
    std::mutex mutex;
    std::unique_ptr<TNavigatorFuture> last;
};

TParkedFutures& Parked() {
    static TParkedFutures parked;
    return parked;
}

}  // namespace

bool TNavigatorClaim::Deliver() noexcept {
    const std::lock_guard<std::mutex> lock(iMutex);
    iDelivered = !iAbandoned;
    return iDelivered;
}

bool TNavigatorClaim::Abandon() noexcept {
    const std::lock_guard<std::mutex> lock(iMutex);
    iAbandoned = true;
    return iDelivered;
}

void ParkNavigatorCreation(std::unique_ptr<TPendingNavigator> pending) {
    if (!pending) return;
    if (pending->claim->Abandon()) {
        // The task has made its navigator and is returning it: it goes here, with the
        // maps it holds, once the future has it.
        pending->future.wait();
        pending.reset();
        return;
    }
    TParkedFutures& parked = Parked();
    auto future = std::make_unique<TNavigatorFuture>(std::move(pending->future));
    pending.reset();
    std::unique_ptr<TNavigatorFuture> previous;
    {
        const std::lock_guard<std::mutex> lock(parked.mutex);
        previous = std::exchange(parked.last, std::move(future));
    }
    // Released outside the lock: it may wait for its task.
    previous.reset();
}

}  // namespace OrvalisCore
