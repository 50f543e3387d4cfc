/*
 * Parses a list such as "translate(10) rotate(45)" in one pass over its tokens. ParseTransformList
 * collects the numbers in each pair of parentheses, MakeTransform turns them into a matrix, and
 * that is folded into the caller's transform at once. A throw therefore leaves the functions
 * before the faulty one applied.
 */
#include <cmath>

#include "base/Result.h"
#include "base/Tokenizer.h"
#include "geometry/AffineTransform.h"
#include "style/svg/Values.h"

namespace OrvalisCore::Svg {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

bool Is(const MString& token, char16_t c) { return token.Length() == 1 && token[0] == c; }

// The transform a name and its arguments stand for; Result 10 for an unknown name or a
// wrong number of arguments.
TAffineTransform MakeTransform(const MString& name, const double* m, int count, double centreX, double centreY) {
    // The caller's array is unset past count, so count is tested before an optional argument is
    // read.
    if (name == "matrix" && count == 6) return {m[0], m[1], m[2], m[3], m[4], m[5]};
    if (name == "translate" && (count == 1 || count == 2)) return {1, 0, 0, 1, m[0], count == 2 ? m[1] : 0};
    if (name == "scale" && (count == 1 || count == 2)) return {m[0], 0, 0, count == 2 ? m[1] : m[0], 0, 0};
    if (name == "rotate" && (count == 1 || count == 3)) {
        const double angle = m[0] * kRadiansPerDegree;
        // rotate(90, 10, 0) keeps the point (10, 0) in place.
        const double cx = count == 3 ? m[1] : centreX;
        const double cy = count == 3 ? m[2] : centreY;
        // Moved to the centre, rotated, moved back.
        TAffineTransform t(1, 0, 0, 1, -cx, -cy);
        t.Concat({std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0});
        t.Concat({1, 0, 0, 1, cx, cy});
        return t;
    }
    if (name == "skewX" && count == 1) return {1, 0, std::tan(m[0] * kRadiansPerDegree), 1, 0, 0};
    if (name == "skewY" && count == 1) return {1, std::tan(m[0] * kRadiansPerDegree), 0, 1, 0, 0};
    throw Result(ErrorCode::Corrupt);
}

}  // namespace

void ParseTransformList(TAffineTransform& transform, const MString& text, double centreX, double centreY) {
    TTokenizer tokenizer(text, u" \t\r\n", u"(),");
    while (tokenizer.More()) {
        const Text name = tokenizer.Next();
        if (!Is(tokenizer.Next(), '(')) throw Result(ErrorCode::Corrupt);
        double arguments[6];
        int count = 0;
        Text token = tokenizer.Next();
        while (!Is(token, ')')) {
            // One comma may precede a number; a second one, or a ')' right after it, fails the
            // number check below.
            if (Is(token, ',')) token = tokenizer.Next();
            size_t used = 0;
            const double value = token.ToDouble(&used);
            // Testing count before the store keeps a seventh number out of the array.
            if (count == 6 || used == 0 || used != token.Length()) throw Result(ErrorCode::Corrupt);
            arguments[count++] = value;
            token = tokenizer.Next();
        }
        // "translate(10) scale(2)" takes x = 3 to 6, then to 16.
        transform.PreConcat(MakeTransform(name, arguments, count, centreX, centreY));
    }
}

}  // namespace OrvalisCore::Svg
