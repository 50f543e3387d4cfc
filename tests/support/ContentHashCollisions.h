#pragma once
// Lines crafted so that their contents all hash alike under an unkeyed hash that folds each
// value into its state with a step that can be undone, s' = (rotl(s, 26) ^ v) * K, as the
// memory database's content hash once did: from the state before a point, the point that
// brings the state to any chosen value can be worked out. Each line runs from the minimum
// corner of a box through two points inside it to the maximum corner, so that all have the
// box as their bounds; the second inner point returns the state to that of the first line.
// Header only, for the tests and the benchmarks.

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"

namespace OrvalisTest {

using CraftedLine = std::array<OrvalisCore::Point, 4>;

// `count` distinct lines of kind 1, feature info 2048, without layer name or attributes.
// With `collide` false the inner points are random, for comparison. `usable` may refuse a
// point (one that a file cannot give exactly, say).
inline std::vector<CraftedLine> CraftedLines(size_t count, const OrvalisCore::Rect& box, bool collide, uint64_t seed,
                                             const std::function<bool(const OrvalisCore::Point&)>& usable) {
    using OrvalisCore::Point;
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    auto step = [](uint64_t state, uint64_t value) { return (std::rotl(state, 26) ^ value) * kMultiplier; };
    auto valueOf = [](const Point& p) { return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y); };
    uint64_t inverse = kMultiplier;  // Newton's iteration: the inverse modulo 2^64
    for (int i = 0; i < 6; ++i) inverse *= 2 - kMultiplier * inverse;
    const uint64_t emptyText = uint64_t(std::hash<std::u16string_view>()(std::u16string_view()));

    const Point first{box.minX, box.minY};
    const Point last{box.maxX, box.maxY};
    uint64_t state = 0x243F6A8885A308D3u;
    for (uint64_t value : {uint64_t(0), emptyText, uint64_t(1) << 32 | 2048u, uint64_t(0), emptyText, uint64_t(1),
                           uint64_t(4) << 1, valueOf(first)})
        state = step(state, value);  // layer, kind and feature info, attributes, contours, points, first point

    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int32_t> x(box.minX, box.maxX), y(box.minY, box.maxY);
    auto inside = [&box](const Point& p) {
        return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
    };
    std::optional<uint64_t> target;  // the state after the inner points of the first line
    std::set<std::pair<int32_t, int32_t>> seen;
    std::vector<CraftedLine> lines;
    lines.reserve(count);
    while (lines.size() < count) {
        Point a;
        a.x = x(random);
        a.y = y(random);
        Point b;
        b.x = x(random);
        b.y = y(random);
        const uint64_t afterA = step(state, valueOf(a));
        if (collide && target) {
            const uint64_t value = std::rotl(afterA, 26) ^ (*target * inverse);
            b = Point{int32_t(uint32_t(value >> 32)), int32_t(uint32_t(value))};
        }
        if (!inside(b) || b == a || !usable(a) || !usable(b) || !seen.insert({a.x, a.y}).second) continue;
        if (!target) target = step(afterA, valueOf(b));
        lines.push_back({first, a, b, last});
    }
    return lines;
}

}  // namespace OrvalisTest
