/*
 * The first call draws the seed in a static's thread-safe initialisation; later calls return the
 * same value.
 */
#include "base/RandomSeed.h"

#include <chrono>
#include <random>

namespace OrvalisCore {

uint64_t ProcessRandomSeed() {
    static const uint64_t seed = [] {
        try {
            std::random_device device;
            const uint64_t high = device();
            // Each draw is a 32-bit value; the shift is applied before the xor.
            return high << 32 ^ device();
        } catch (...) {
            // No source of random bits.
            return MixBits(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           uint64_t(reinterpret_cast<uintptr_t>(&seed)));
        }
    }();
    return seed;
}

}  // namespace OrvalisCore
