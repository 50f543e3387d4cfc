#include "framework/api/ParkedNavigators.h"

#include <mutex>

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

void ParkNavigatorFuture(std::unique_ptr<TNavigatorFuture> future) {
    if (!future) return;
    TParkedFutures& parked = Parked();
    std::unique_ptr<TNavigatorFuture> previous;
    {
        const std::lock_guard<std::mutex> lock(parked.mutex);
        previous = std::exchange(parked.last, std::move(future));
    }
    // Released outside the lock: it may wait for its task.
    previous.reset();
}

}  // namespace OrvalisCore
