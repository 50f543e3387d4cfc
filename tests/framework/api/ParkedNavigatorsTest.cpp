// Parking futures of tasks on threads of their own (std::async), so this file also runs
// under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "framework/api/ParkedNavigators.h"
#include "routing/route/Navigator.h"

using namespace OrvalisCore;

namespace {

// A creation that finishes once released (or after 5 s at the latest).
std::unique_ptr<TNavigatorFuture> HeldCreation(std::shared_future<void> release, std::atomic<bool>& done) {
    return std::make_unique<TNavigatorFuture>(std::async(std::launch::async, [release, &done] {
        release.wait_for(std::chrono::seconds(5));
        done = true;
        return TNavigatorCreation(Result(6), nullptr);
    }));
}

}  // namespace

TEST(ParkedNavigators, ParkingTheNextReleasesThePreviousAfterItsTask) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{false}, second{false};
    // Parking returns without waiting for the task it parks.
    ParkNavigatorFuture(HeldCreation(released, first));
    EXPECT_FALSE(first);
    release.set_value();
    ParkNavigatorFuture(HeldCreation(released, second));
    EXPECT_TRUE(first);
    ParkNavigatorFuture(nullptr);  // nothing happens
    // The last is released (waited for) by the next parking or at exit.
    ParkNavigatorFuture(std::make_unique<TNavigatorFuture>(
        std::async(std::launch::deferred, [] { return TNavigatorCreation(Result(0), nullptr); })));
    EXPECT_TRUE(second);
}
