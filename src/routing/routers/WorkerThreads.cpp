/*
 * Starts one thread per index, collects what each throws in a slot of its own, and reports a
 * failure only after every started thread has been joined, so the references the threads hold stay
 * valid.
 */
#include "routing/routers/WorkerThreads.h"

#include <exception>
#include <thread>
#include <vector>

namespace OrvalisCore::Router {

void RunOnWorkerThreads(size_t count, const std::function<void(size_t)>& work) {
    // Sized before any thread starts: each worker writes only its own element, which needs no
    // lock.
    std::vector<std::exception_ptr> failures(count);
    std::vector<std::thread> threads;
    threads.reserve(count);
    std::exception_ptr startFailure;
    try {
        for (size_t k = 0; k < count; ++k)
            threads.emplace_back([&work, &failures, k] {
                try {
                    work(k);
                } catch (...) {
                    failures[k] = std::current_exception();
                }
            });
    } catch (...) {
        startFailure = std::current_exception();
    }
    for (std::thread& thread : threads) thread.join();
    if (startFailure) std::rethrow_exception(startFailure);
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace OrvalisCore::Router
