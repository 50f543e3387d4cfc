#pragma once
// Random bits for the shapes of in-memory structures (hash tables, randomised trees) that
// outside input must not be able to steer into their worst cases: drawn once a process, so
// that no input can be made to collide or to unbalance them, while results never depend on
// them. No secret: nothing here is for keys.

#include <cstdint>

namespace OrvalisCore {

// The process's random seed: from the system's source of random bits, or, where it has
// none, from the time and where the process was placed in memory.
uint64_t ProcessRandomSeed();

// A bijective mix of 64 bits in which every input bit changes about half the output bits
// (the finaliser of the SplitMix64 generator).
inline uint64_t MixBits(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

}  // namespace OrvalisCore
