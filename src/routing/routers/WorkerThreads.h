#pragma once
// Work split over threads that the caller waits for: each worker's exception is caught on
// its thread and the first (in worker order) rethrown once all are joined, so nothing ends
// in std::terminate.

#include <cstddef>
#include <functional>

namespace OrvalisCore::Router {

// Runs work(k) for every k in [0, count), each on a new thread started in order of k, and
// joins them all in order. A thread that cannot be started ends the call with its
// std::system_error once the threads already started are joined.
void RunOnWorkerThreads(size_t count, const std::function<void(size_t)>& work);

}  // namespace OrvalisCore::Router
