// The framework's request worker: the time from queueing a request to its callback on the
// worker thread, with a runner that does nothing but call it, beside the floor of a bare
// std::condition_variable hand-off to a waiting thread and back; and the throughput of
// 100,000 requests queued at once, beside a bare mutex-guarded deque drained by one
// thread. Real time, since the time spent is mostly waiting.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "framework/api/RequestWorker.h"

using namespace OrvalisCore;

namespace {

constexpr int kThroughputCount = 100000;

// The answer a callback gives, waited for by the requesting thread.
class TReply {
public:
    void Give() {
        {
            std::lock_guard lock(iMutex);
            iCount++;
        }
        iDone.notify_one();
    }
    void WaitFor(int64_t count) {
        std::unique_lock lock(iMutex);
        iDone.wait(lock, [&] { return iCount >= count; });
    }

private:
    std::mutex iMutex;
    std::condition_variable iDone;
    int64_t iCount = 0;
};

// A request as the workers queue them: something to run and a callback.
struct TBenchRequest {
    int64_t payload = 0;
    std::function<void()> callback;
};

void BM_WorkerRoundTrip(benchmark::State& state) {
    TReply reply;
    TRequestWorker<TBenchRequest> worker([](TBenchRequest& request) { request.callback(); });
    int64_t sent = 0;
    for (auto _ : state) {
        worker.Queue(TBenchRequest{sent, [&] { reply.Give(); }}, false);
        reply.WaitFor(++sent);
    }
}

// The floor: one flag handed to a thread waiting on a condition variable, one handed back.
void BM_ConditionVariableRoundTrip(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    int64_t sent = 0;
    bool stop = false;
    TReply reply;
    std::thread peer([&] {
        int64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || sent > seen; });
                if (stop) return;
                seen = sent;
            }
            reply.Give();
        }
    });
    int64_t count = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            sent = ++count;
        }
        wake.notify_one();
        reply.WaitFor(count);
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    peer.join();
}

void BM_WorkerThroughput(benchmark::State& state) {
    TReply reply;
    TRequestWorker<TBenchRequest> worker([](TBenchRequest& request) { request.callback(); });
    int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kThroughputCount; i++) worker.Queue(TBenchRequest{i, [&] { reply.Give(); }}, false);
        sent += kThroughputCount;
        reply.WaitFor(sent);
    }
    state.SetItemsProcessed(state.iterations() * kThroughputCount);
}

// The peer: a deque of plain numbers under a mutex, drained by one thread.
void BM_BareQueueThroughput(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<int64_t> queue;
    bool stop = false;
    TReply reply;
    std::thread consumer([&] {
        for (;;) {
            int64_t value = 0;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || !queue.empty(); });
                if (stop) return;
                value = queue.front();
                queue.pop_front();
            }
            benchmark::DoNotOptimize(value);
            reply.Give();
        }
    });
    int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kThroughputCount; i++) {
            {
                std::lock_guard lock(mutex);
                queue.push_back(i);
            }
            wake.notify_one();
        }
        sent += kThroughputCount;
        reply.WaitFor(sent);
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    consumer.join();
    state.SetItemsProcessed(state.iterations() * kThroughputCount);
}

}  // namespace

BENCHMARK(BM_WorkerRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConditionVariableRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WorkerThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareQueueThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
