// The request worker's queue and thread. The worker starts a std::thread, so this file also
// runs under ThreadSanitizer.
#include "framework/api/RequestWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

namespace OrvalisCore {
namespace {

// Counts the requests destroyed, run or not.
struct TDestroyCounter {
    std::atomic<int>* destroyed = nullptr;
    explicit TDestroyCounter(std::atomic<int>* counter) : destroyed(counter) {}
    TDestroyCounter(TDestroyCounter&& other) noexcept : destroyed(std::exchange(other.destroyed, nullptr)) {}
    TDestroyCounter& operator=(TDestroyCounter&&) = delete;
    ~TDestroyCounter() {
        if (destroyed) ++*destroyed;
    }
};

struct TTestRequest {
    int id = 0;
    TDestroyCounter counter{nullptr};
};

// Records the ids run, in order; request 1 waits for the gate when one is given.
struct TRecorder {
    std::mutex mutex;
    std::vector<int> ran;
    std::binary_semaphore started{0};
    std::binary_semaphore gate{0};
    bool useGate = false;

    TRequestWorker<TTestRequest>::TRunner Runner() {
        return [this](TTestRequest& request) {
            if (request.id == 1 && useGate) {
                started.release();
                gate.acquire();
            }
            std::lock_guard lock(mutex);
            ran.push_back(request.id);
        };
    }
    std::vector<int> Ran() {
        std::lock_guard lock(mutex);
        return ran;
    }
};

// Waits until the recorder has run count requests.
void WaitForRuns(TRecorder& recorder, size_t count) {
    for (int i = 0; i < 5000 && recorder.Ran().size() < count; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(RequestWorker, RunsRequestsFirstInFirstOut) {
    TRecorder recorder;
    TRequestWorker<TTestRequest> worker(recorder.Runner());
    for (int i = 1; i <= 50; i++) worker.Queue(TTestRequest{i}, false);
    WaitForRuns(recorder, 50);
    std::vector<int> expected;
    for (int i = 1; i <= 50; i++) expected.push_back(i);
    EXPECT_EQ(recorder.Ran(), expected);
}

TEST(RequestWorker, ReplaceDestroysWaitingRequestsUnrunWhileTheRunningOneGoesOn) {
    TRecorder recorder;
    recorder.useGate = true;
    std::atomic<int> destroyed = 0;
    TRequestWorker<TTestRequest> worker(recorder.Runner());
    worker.Queue(TTestRequest{1}, false);
    recorder.started.acquire();  // request 1 is running and holds no lock
    worker.Queue(TTestRequest{2, TDestroyCounter(&destroyed)}, false);
    worker.Queue(TTestRequest{3, TDestroyCounter(&destroyed)}, false);
    EXPECT_EQ(worker.PendingCount(), 2u);
    worker.Queue(TTestRequest{4}, true);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(worker.PendingCount(), 1u);
    recorder.gate.release();
    WaitForRuns(recorder, 2);
    EXPECT_EQ(recorder.Ran(), (std::vector<int>{1, 4}));
}

TEST(RequestWorker, DestructionWaitsForTheRunningRequestAndDropsTheQueuedOnes) {
    TRecorder recorder;
    recorder.useGate = true;
    std::atomic<int> destroyed = 0;
    std::atomic<bool> keptAlive = true;
    auto keep = std::shared_ptr<void>(nullptr, [&](void*) { keptAlive = false; });
    auto worker = std::make_unique<TRequestWorker<TTestRequest>>(recorder.Runner(), std::move(keep));
    worker->Queue(TTestRequest{1}, false);
    recorder.started.acquire();
    for (int i = 2; i <= 4; i++) worker->Queue(TTestRequest{i, TDestroyCounter(&destroyed)}, false);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        recorder.gate.release();
    });
    worker.reset();
    // Back only after request 1 ended; the others were destroyed unrun, and what the runner
    // worked on went last.
    EXPECT_EQ(recorder.Ran(), std::vector<int>{1});
    EXPECT_EQ(destroyed, 3);
    EXPECT_FALSE(keptAlive);
    opener.join();
}

TEST(RequestWorker, ARunnerThatThrowsDoesNotStopTheWorker) {
    TRecorder recorder;
    auto record = recorder.Runner();
    TRequestWorker<TTestRequest> worker([&](TTestRequest& request) {
        record(request);
        if (request.id == 1) throw std::runtime_error("callback failed");
    });
    worker.Queue(TTestRequest{1}, false);
    worker.Queue(TTestRequest{2}, false);
    WaitForRuns(recorder, 2);
    EXPECT_EQ(recorder.Ran(), (std::vector<int>{1, 2}));
}

TEST(RequestWorker, DestroyedFromItsOwnThreadItDetachesAndEndsAfterTheRequest) {
    // The promise belongs to the deleter, so that it is not destroyed under set_value.
    auto released = std::make_shared<std::promise<void>>();
    std::future<void> done = released->get_future();
    auto keep = std::shared_ptr<void>(nullptr, [released](void*) { released->set_value(); });
    released.reset();
    std::unique_ptr<TRequestWorker<TTestRequest>> worker;
    std::binary_semaphore queued{0};
    worker = std::make_unique<TRequestWorker<TTestRequest>>(
        [&](TTestRequest&) {
            queued.acquire();
            worker.reset();  // joining itself would throw; the worker detaches instead
        },
        std::move(keep));
    worker->Queue(TTestRequest{1}, false);
    worker->Queue(TTestRequest{2}, false);
    queued.release();
    // The thread ends after the running request and releases the state, without running 2.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(RequestWorker, AThreadThatCannotStartThrowsTheSystemErrorAndKeepsNothing) {
    bool keptAlive = true;
    auto keep = std::shared_ptr<void>(nullptr, [&](void*) { keptAlive = false; });
    TThreadStarter failing = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    try {
        TRequestWorker<TTestRequest> worker([](TTestRequest&) {}, std::move(keep), failing);
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
    }
    EXPECT_FALSE(keptAlive);
}

}  // namespace
}  // namespace OrvalisCore
