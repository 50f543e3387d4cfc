#pragma once
// A worker thread that runs queued requests one at a time, first in first out, so that an
// application's own thread can hand long finds and route calculations over and hear the
// answer through a callback on the worker thread.
//
// The queue, its mutex, its condition variable, the stop flag, the runner and whatever the
// runner works on (the worker's own framework) live in one shared state that the thread
// holds too. The mutex guards only the queue and the stop flag and is never held while a
// request runs, so queueing never waits for a long request. Destruction stops the thread
// after the running request, never runs what is still queued, and joins outside the
// mutex. Should the last owner go on the worker thread itself (a callback destroying
// what owns the worker), the thread is detached instead of joining itself; it ends after
// the running request and takes the state with it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace OrvalisCore {

// Starts a thread running the function; throws std::system_error when it cannot. Tests
// give one that fails; empty means std::thread.
using TThreadStarter = std::function<std::thread(std::function<void()>)>;

template <class TRequest>
class TRequestWorker {
public:
    // Runs one request on the worker thread. Whatever it throws is dropped: the runner is
    // expected to report failures through the request's own callback.
    using TRunner = std::function<void(TRequest&)>;

    // Starts the thread. keep is released after the queue when the thread has ended: it
    // holds what the runner works on. std::system_error (resource unavailable, try again)
    // when no thread can be started; nothing is left running then.
    explicit TRequestWorker(TRunner runner, std::shared_ptr<void> keep = {}, const TThreadStarter& starter = {})
        : iState(std::make_shared<TState>()) {
        iState->keep = std::move(keep);
        iState->runner = std::move(runner);
        std::function<void()> loop = [state = iState] { Loop(*state); };
        iThread = starter ? starter(std::move(loop)) : std::thread(std::move(loop));
    }

    ~TRequestWorker() {
        {
            std::lock_guard lock(iState->mutex);
            iState->stop = true;
        }
        iState->wake.notify_one();
        if (!iThread.joinable()) return;
        if (iThread.get_id() == std::this_thread::get_id())
            iThread.detach();
        else
            iThread.join();
    }

    TRequestWorker(const TRequestWorker&) = delete;
    TRequestWorker& operator=(const TRequestWorker&) = delete;

    // Appends the request; with replacePending the requests still waiting are destroyed
    // unrun first (their callbacks are never called). A request already taken runs on.
    void Queue(TRequest request, bool replacePending) {
        // Made only when needed: an empty deque already allocates.
        std::optional<std::deque<TRequest>> dropped;
        {
            std::lock_guard lock(iState->mutex);
            if (replacePending && !iState->queue.empty()) dropped.emplace().swap(iState->queue);
            iState->queue.push_back(std::move(request));
        }
        iState->wake.notify_one();
        // The dropped requests' callbacks are destroyed here, outside the lock, since
        // destroying what they captured may take its own locks.
    }

    // Calls the function on each request waiting to be taken, under the queue's lock: it
    // must be short, and must neither destroy what a request holds nor take other locks.
    template <class TFunction>
    void ForEachPending(TFunction&& function) {
        std::lock_guard lock(iState->mutex);
        for (TRequest& request : iState->queue) function(request);
    }

    // The requests waiting to be taken.
    size_t PendingCount() const {
        std::lock_guard lock(iState->mutex);
        return iState->queue.size();
    }

private:
    struct TState {
        // Destroyed in reverse order: the queue's requests before the runner and before
        // what the runner works on.
        std::shared_ptr<void> keep;
        TRunner runner;
        std::deque<TRequest> queue;
        mutable std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
    };

    static void Loop(TState& state) {
        for (;;) {
            std::optional<TRequest> request;
            {
                std::unique_lock lock(state.mutex);
                state.wake.wait(lock, [&] { return state.stop || !state.queue.empty(); });
                if (state.stop) return;
                request.emplace(std::move(state.queue.front()));
                state.queue.pop_front();
            }
            try {
                state.runner(*request);
            } catch (...) {
                // A callback that throws must not end the process from this thread.
            }
        }
    }

    std::shared_ptr<TState> iState;
    std::thread iThread;
};

}  // namespace OrvalisCore
