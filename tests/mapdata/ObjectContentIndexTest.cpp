// The index of stored objects by content hash, against a plain model through long random
// runs: hashes that share their low bits (so that runs of slots form and are taken apart
// again), several objects of one hash, growth to thousands of objects and shrinking after
// most are removed. And the keyed hash under the content hash, beside OpenSSL's SipHash.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/ExternalTool.h"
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

// SipHash-1-3 of words as OpenSSL's SIPHASH with one compression and three finalisation
// rounds computes it over their little-endian bytes: no words, one, and several, under the
// key of the reference's test vectors (bytes 0 to 15) and under random keys.
TEST(ContentIndex, SipHashAgreesWithOpenSsl) {
    std::mt19937_64 random(13);
    struct Case {
        uint64_t k0, k1;
        std::vector<uint64_t> words;
    };
    std::vector<Case> cases = {{0x0706050403020100u, 0x0F0E0D0C0B0A0908u, {}},
                               {0x0706050403020100u, 0x0F0E0D0C0B0A0908u, {0x0706050403020100u}},
                               {0x0706050403020100u, 0x0F0E0D0C0B0A0908u, {0, UINT64_MAX, 0x8000000000000001u}}};
    for (size_t n : {1, 2, 7, 40}) {
        Case c;
        c.k0 = random();
        c.k1 = random();
        for (size_t i = 0; i < n; ++i) c.words.push_back(random());
        cases.push_back(c);
    }
    auto littleEndian = [](uint64_t word) {
        std::string bytes;
        for (int32_t i = 0; i < 8; ++i) bytes += char(uint8_t(word >> (8 * i)));
        return bytes;
    };
    for (const Case& c : cases) {
        std::string key, message;
        for (char b : littleEndian(c.k0) + littleEndian(c.k1)) key += fmt::format("{:02x}", uint8_t(b));
        for (uint64_t word : c.words) message += littleEndian(word);
        const std::string mac = OrvalisTest::RunTool({"openssl", "mac", "-macopt", "hexkey:" + key, "-macopt", "size:8",
                                                      "-macopt", "c-rounds:1", "-macopt", "d-rounds:3", "SIPHASH"},
                                                     message);
        ASSERT_GE(mac.size(), 16u) << mac;
        uint64_t expected = 0;
        for (int32_t i = 0; i < 8; ++i) expected |= uint64_t(std::stoul(mac.substr(2 * i, 2), nullptr, 16)) << (8 * i);
        EXPECT_EQ(SipHash13(c.k0, c.k1, c.words), expected) << mac << " " << c.words.size();
    }
}
