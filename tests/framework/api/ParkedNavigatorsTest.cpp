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

// A creation that finishes once released (or after 5 s at the latest), and says whether
// its claim still wanted its result.
std::unique_ptr<TPendingNavigator> HeldCreation(std::shared_future<void> release, std::atomic<bool>& done,
                                                std::atomic<bool>* delivered = nullptr) {
    auto pending = std::make_unique<TPendingNavigator>();
    pending->future = std::async(std::launch::async, [release, &done, delivered, claim = pending->claim] {
        release.wait_for(std::chrono::seconds(5));
        const bool wanted = claim->Deliver();
        if (delivered) *delivered = wanted;
        done = true;
        return TNavigatorCreation(Result(6), nullptr);
    });
    return pending;
}

}  // namespace

TEST(ParkedNavigators, ParkingTheNextReleasesThePreviousAfterItsTask) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{false}, second{false}, firstDelivered{true};
    // Parking returns without waiting for the task it parks, whose result nobody wants.
    ParkNavigatorCreation(HeldCreation(released, first, &firstDelivered));
    EXPECT_FALSE(first);
    release.set_value();
    ParkNavigatorCreation(HeldCreation(released, second));
    EXPECT_TRUE(first);
    EXPECT_FALSE(firstDelivered);
    ParkNavigatorCreation(nullptr);  // nothing happens
    // The last is released (waited for) by the next parking or at exit.
    auto deferred = std::make_unique<TPendingNavigator>();
    deferred->future = std::async(std::launch::deferred, [] { return TNavigatorCreation(Result(0), nullptr); });
    ParkNavigatorCreation(std::move(deferred));
    EXPECT_TRUE(second);
}

// Whichever of the task's delivery and the parking comes second drops the navigator.
TEST(ParkedNavigators, TheSecondOfDeliveryAndParkingDropsTheNavigator) {
    TNavigatorClaim abandonedFirst;
    EXPECT_FALSE(abandonedFirst.Abandon());
    EXPECT_FALSE(abandonedFirst.Deliver());
    TNavigatorClaim deliveredFirst;
    EXPECT_TRUE(deliveredFirst.Deliver());
    EXPECT_TRUE(deliveredFirst.Abandon());
}
