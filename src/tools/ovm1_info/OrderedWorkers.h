#pragma once
// Work on batches spread over a pool of threads, with the batches handed back in the order
// they were queued: what is written or summed from them comes out as one thread would
// make it, whatever the threads' timing. The number of batches in flight is bounded, so
// memory stays flat however many are queued over time.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace OrvalisCore {

// The number of threads for work spread over the cores: ORVALIS_THREADS when it holds a
// number from 1 to 1024, else the hardware's concurrency (at least 1).
size_t WorkerThreadCount();

template <class Batch>
class TOrderedWorkers {
public:
    // Runs on a worker: the batch and the worker's number (0 to threads - 1), for state
    // that each thread keeps of its own. It should catch what its items throw; anything
    // that escapes is kept with its batch and rethrown to the caller in place of handing
    // the batch back, so the first in queueing order is the one that reaches the caller.
    using Work = std::function<void(Batch&, size_t worker)>;
    // Runs on the caller's thread for each finished batch, in queueing order.
    using Done = std::function<void(Batch&)>;

    // Starts the threads. maxInFlight (at least 1) bounds the batches queued and not yet
    // handed back. A thread that cannot be started ends the ones already started, and
    // the error is passed on. Without threads, each batch is worked on and handed back
    // on the caller's thread as it is queued.
    TOrderedWorkers(size_t threads, size_t maxInFlight, Work work)
        : iWork(std::move(work)), iMaxInFlight(maxInFlight ? maxInFlight : 1) {
        try {
            for (size_t i = 0; i < threads; ++i) iThreads.emplace_back([this, i] { Run(i); });
        } catch (...) {
            Stop();
            throw;
        }
    }
    // Stops the workers (a batch being worked on is finished, the others dropped) and
    // joins them, also while an exception unwinds the caller.
    ~TOrderedWorkers() { Stop(); }
    TOrderedWorkers(const TOrderedWorkers&) = delete;
    TOrderedWorkers& operator=(const TOrderedWorkers&) = delete;

    // Queues the batch, then hands back the finished batches at the head of the queue,
    // waiting for the oldest while too many are in flight. Exceptions of done and of the
    // work pass on; the batches still queued are dropped with the workers.
    void Submit(Batch batch, const Done& done) {
        if (iThreads.empty()) {
            iWork(batch, 0);
            done(batch);
            return;
        }
        auto slot = std::make_shared<TSlot>();
        slot->batch = std::move(batch);
        {
            std::lock_guard lock(iMutex);
            iInFlight.push_back(slot);
            iWaiting.push_back(slot.get());
        }
        iWorkReady.notify_one();
        HandBack(done, iMaxInFlight);
    }
    // Hands back every queued batch, in order.
    void Finish(const Done& done) { HandBack(done, 0); }

private:
    struct TSlot {
        Batch batch;
        bool finished = false;
        std::exception_ptr failure;  // what the work let escape
    };

    // Hands back head batches: the finished ones, and then, waiting for each, as many as
    // needed to leave at most `keep` in flight.
    void HandBack(const Done& done, size_t keep) {
        for (;;) {
            std::shared_ptr<TSlot> head;
            {
                std::unique_lock lock(iMutex);
                if (iInFlight.empty()) return;
                if (!iInFlight.front()->finished) {
                    if (iInFlight.size() <= keep) return;
                    iWaitingForHead = true;
                    iBatchDone.wait(lock, [&] { return iInFlight.front()->finished; });
                    iWaitingForHead = false;
                }
                head = std::move(iInFlight.front());
                iInFlight.pop_front();
                if (head->failure) std::rethrow_exception(head->failure);
            }
            done(head->batch);
        }
    }

    void Run(size_t worker) {
        for (;;) {
            TSlot* slot = nullptr;
            {
                std::unique_lock lock(iMutex);
                iWorkReady.wait(lock, [&] { return iStopping || !iWaiting.empty(); });
                if (iStopping) return;
                slot = iWaiting.front();
                iWaiting.pop_front();
            }
            std::exception_ptr failure;
            try {
                iWork(slot->batch, worker);
            } catch (...) {
                failure = std::current_exception();
            }
            bool wake;
            {
                std::lock_guard lock(iMutex);
                // Moved, not copied: a copy let go of here after the lock could be the last
                // owner, and free the exception while the caller reads it.
                slot->failure = std::move(failure);
                slot->finished = true;
                // Only the head's end lets the caller go on; waking it for any other batch
                // costs a switch of threads for nothing.
                wake = iWaitingForHead && iInFlight.front().get() == slot;
            }
            if (wake) iBatchDone.notify_one();
        }
    }

    void Stop() noexcept {
        {
            std::lock_guard lock(iMutex);
            iStopping = true;
        }
        iWorkReady.notify_all();
        for (std::thread& t : iThreads) t.join();
        iThreads.clear();
    }

    const Work iWork;
    const size_t iMaxInFlight;
    std::mutex iMutex;
    std::condition_variable iWorkReady, iBatchDone;
    std::deque<std::shared_ptr<TSlot>> iInFlight;  // queueing order
    std::deque<TSlot*> iWaiting;                   // not yet taken by a worker
    bool iStopping = false;
    bool iWaitingForHead = false;  // the caller waits for the head batch to finish
    std::vector<std::thread> iThreads;
};

}  // namespace OrvalisCore
