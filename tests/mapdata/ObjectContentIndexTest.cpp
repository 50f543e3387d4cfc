// The index of stored objects by content hash, against a plain model through long random
// runs: hashes that share their low bits (so that runs of slots form and are taken apart
// again), several objects of one hash, growth to thousands of objects and shrinking after
// most are removed.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "mapdata/ObjectContentIndex.h"

using namespace OrvalisCore;

TEST(ContentIndex, FollowsAModelOfAddsAndRemovals) {
    TContentIndex index;
    std::map<uint64_t, std::set<uint64_t>> model;  // hash: identifiers
    size_t size = 0;
    std::mt19937_64 random(7);
    uint64_t nextId = 1;
    auto check = [&](uint64_t hash, int32_t step) {
        const TContentIndex::TFound found = index.Find(hash);
        const auto entry = model.find(hash);
        ASSERT_EQ(found.present, entry != model.end()) << step << " " << hash;
        if (found.id) {
            EXPECT_TRUE(entry->second.count(found.id)) << step;
        }
        if (found.present && !found.id) {  // the caller names one again
            index.SetKnown(hash, *entry->second.begin());
            EXPECT_EQ(index.Find(hash).id, *entry->second.begin()) << step;
        }
    };
    for (int32_t phase = 0; phase < 2; ++phase) {
        // One hash in fifty has its low bits 0, so that those share their first slot.
        const uint64_t spread = phase == 0 ? 40 : 6000;
        for (int32_t step = 0; step < 40000; ++step) {
            const uint64_t n = random() % spread;
            const uint64_t hash = n % 50 == 0 ? n << 40 : n * 0x9E3779B97F4A7C15u;
            const bool grow = phase == 0 ? step < 20000 : step < 25000;
            if (random() % 100 < (grow ? 60 : 30)) {
                index.Add(hash, nextId);
                model[hash].insert(nextId++);
                ++size;
            } else if (!model.empty()) {
                auto entry = std::next(model.begin(), random() % model.size());
                const uint64_t id = *std::next(entry->second.begin(), random() % entry->second.size());
                index.Remove(entry->first, id);
                if (entry->second.erase(id) && entry->second.empty()) model.erase(entry);
                --size;
            }
            ASSERT_EQ(index.Size(), size) << step;
            check(hash, step);
            if (step % 1000 == 0)
                for (const auto& [h, ids] : model) check(h, step);
        }
    }
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    for (const auto& [h, ids] : model) EXPECT_FALSE(index.Find(h).present);
}
