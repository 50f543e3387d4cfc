// The navigator writes the state on its thread while the map draws the legend on another:
// this file runs under ThreadSanitizer too.
#include "engine/legend/ThreadSafeNavigationState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "routing/route/Route.h"

namespace {

using namespace OrvalisCore;

TEST(ThreadSafeNavigationState, StartsEmpty) {
    const ThreadSafeNavigationState state;
    const ThreadSafeNavigationState::Contents contents = state.Copy();
    EXPECT_EQ(contents.count, 0);
    EXPECT_EQ(state.Count(), 0);
    EXPECT_EQ(contents.navigation.state, 0);
    EXPECT_EQ(contents.navigation.profile, RouteProfile(RouteProfileType::Car));
    EXPECT_EQ(contents.navigation.first.turn.type, TurnType::None);
    // ASSERT rather than EXPECT, because the second turn is dereferenced below: a failure must end
    // the test before an empty optional is read.
    ASSERT_TRUE(contents.navigation.second.has_value());
    ASSERT_TRUE(contents.navigation.continuation.has_value());
    EXPECT_EQ(contents.navigation.second->turn.type, TurnType::None);
    EXPECT_EQ(contents.navigation.distanceLeft, 0);
    EXPECT_EQ(contents.navigation.timeLeft, 0);
    EXPECT_TRUE(contents.instructions.IsEmpty());
}

TEST(ThreadSafeNavigationState, ConcurrentWritersAndReadersSeeWholeChanges) {
    constexpr int32_t kWriters = 4;
    constexpr int32_t kRounds = 1500;
    ThreadSafeNavigationState state;
    std::atomic<bool> done{false};
    std::atomic<int32_t> torn{0};
    std::atomic<int32_t> backwards{0};

    // Each change writes one value everywhere, so a copy that mixes two changes shows.
    const auto reader = [&] {
        // Each reader keeps its own last count, starting from the 0 of a fresh state.
        int32_t last = 0;
        while (!done.load()) {
            const ThreadSafeNavigationState::Contents c = state.Copy();
            const double v = c.navigation.first.distance;
            // A copy taken before the first write passes as well, since its distances and time are
            // all 0. The continuation must hold a value even though the writers pass null for it,
            // as it is dereferenced here.
            if (c.navigation.distanceLeft != v || c.navigation.timeLeft != v || c.navigation.second->distance != v ||
                c.navigation.continuation->distance != 0)
                torn++;
            // An equal count is fine: two copies may be taken with no counted change between them.
            if (c.count < last) backwards++;
            last = c.count;
            (void)state.Instructions();
        }
    };
    std::vector<std::thread> readers;
    for (int32_t i = 0; i < 2; i++) readers.emplace_back(reader);

    std::vector<std::thread> writers;
    for (int32_t w = 0; w < kWriters; w++) {
        writers.emplace_back([&state, w] {
            const Route walk{RouteProfile(RouteProfileType::Walk)};
            for (int32_t i = 0; i < kRounds; i++) {
                TNavigatorTurn turn;
                // The writers' ranges do not overlap, so no two changes share a value: writer 2 in
                // round 10 writes 3010, and writer 3 starts at 4500.
                turn.distance = w * kRounds + i;
                state.SetTurns(turn, &turn, nullptr, turn.distance, turn.distance);
                state.SetInstructions(String(std::to_string(i).c_str()));
                state.SetNavigationState(w);  // not counted
                state.SetRoute(i % 2 ? &walk : nullptr);
            }
        });
    }
    for (std::thread& t : writers) t.join();
    // Set only after the writers have joined, so the readers keep copying during all the writes;
    // set any earlier, they could stop before a torn copy appears.
    done = true;
    for (std::thread& t : readers) t.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    // Three counted calls a round: 4 x 1500 x 3 = 18000. Clearing the route counts too, as does
    // setting a text another writer has just set.
    EXPECT_EQ(state.Count(), kWriters * kRounds * 3);
    EXPECT_EQ(state.Copy().count, state.Count());
    // Every writer ends on "1499", so the result does not depend on which one finishes last.
    EXPECT_EQ(state.Instructions(), String(std::to_string(kRounds - 1).c_str()));
}

TEST(ThreadSafeNavigationState, ACopyMadeFromContentsIsSeparate) {
    ThreadSafeNavigationState state;
    state.SetInstructions(String("Arrive"));
    state.SetNavigationState(7);
    ThreadSafeNavigationState copy(state.Copy());
    // The count travels with the contents: 1 for the instructions, nothing for the navigation
    // state.
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Instructions(), String("Arrive"));
    EXPECT_EQ(copy.Copy().navigation.state, 7);
    state.SetInstructions(String("Turn"));
    EXPECT_EQ(copy.Instructions(), String("Arrive"));
    EXPECT_EQ(copy.Count(), 1);
}

}  // namespace
