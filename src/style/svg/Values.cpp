/*
 * Reads attribute values in two ways. Dimensions and opacities go through ParseDimensionValue,
 * which moves a cursor over the raw UTF-16 text so that ParseDimension can call it again for each
 * bound of a clamp list. Number lists and style attributes are cut into tokens instead, with the
 * separators arriving as tokens of their own. Both list parsers append to the caller's vector
 * without clearing it, so what was read before a throw stays there.
 */
#include "style/svg/Values.h"

#include <algorithm>
#include <cmath>

#include "base/Numbers.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "base/Tokenizer.h"

namespace OrvalisCore::Svg {

namespace {

// Tokens of the lists are separated by these.
constexpr char16_t kWhiteSpace[] = u" \t\r\n";

// The factor of a two-letter unit; false for one that is not known.
bool UnitFactor(const TDimensionParam& param, const uint16_t* unit, double& factor) {
    const double pt = param.pixelsPerPoint;
    struct Entry {
        char16_t first, second;
        double factor;
    };
    // The physical units all scale with pt, at 72 points to the inch: with pixelsPerPoint 2, "1in"
    // gives 144, while "1px" stays 1. Letters must match in case.
    const Entry table[] = {{'e', 'm', param.em},     {'e', 'x', param.ex},
                           {'p', 'x', 1},            {'p', 't', pt},
                           {'p', 'c', 12 * pt},      {'c', 'm', 28.346456692913385 * pt},
                           {'m', 'm', 2.834645669291339 * pt}, {'i', 'n', 72 * pt}};
    for (const Entry& e : table) {
        // Reads two characters unchecked, so the caller must have tested the length.
        if (unit[0] == e.first && unit[1] == e.second) {
            factor = e.factor;
            return true;
        }
    }
    return false;
}

// Skips only the plain space, not the tabs and line ends of kWhiteSpace; a tab before a unit
// becomes part of the unit.
void SkipSpaces(const uint16_t*& p, const uint16_t* end) {
    while (p != end && *p == ' ') ++p;
}

bool Is(const MString& token, char16_t c) { return token.Length() == 1 && token[0] == c; }

// A token that must be one whole number, and a finite one: digits beyond the range of a
// double (1e310) read as infinity, which no length, dash or coordinate can be.
double WholeNumber(const MString& token) {
    size_t used = 0;
    const double value = token.ToDouble(&used);
    if (used == 0 || used != token.Length() || !std::isfinite(value)) throw Result(ErrorCode::Corrupt);
    return value;
}

}  // namespace

double ParseDimensionValue(const TDimensionParam& param, const uint16_t*& position, const uint16_t* end) {
    const uint16_t* p = position;
    const uint16_t* afterNumber;
    double value = ParseDoubleUtf16(p, size_t(end - p), &afterNumber);
    p = afterNumber;
    SkipSpaces(p, end);
    // Whatever follows the spaces counts as the unit, even a second number: in "10 20" it is "20".
    const uint16_t* unit = p;
    while (p != end && *p != ' ' && *p != ',') ++p;
    // Stored before the unit is examined, so the cursor has moved even when a throw follows.
    position = p;
    const size_t length = size_t(p - unit);
    // The unit is dropped only when both flags are off; "5px" then gives 5.
    if (!param.unitsAllowed && !param.percentageAllowed) return value;
    if (length == 0) return value;
    if (double factor; length == 2 && UnitFactor(param, unit, factor)) return value * factor;
    if (length == 1 && *unit == '%') {
        if (!param.percentageAllowed) throw Result(ErrorCode::Corrupt);
        // With a percentageBase of 200, "50%" gives 100.
        return value * param.percentageBase / 100;
    }
    if (!param.converter) throw Result(ErrorCode::Corrupt);
    param.converter->Convert(Text(unit, length), value);
    return value;
}

double ParseDimension(const TDimensionParam& param, const MString& text) {
    const uint16_t* p = text.Data();
    const uint16_t* const end = p + text.Length();
    double v = ParseDimensionValue(param, p, end);
    if (param.clampListAllowed) {
        for (int turn = 0; turn < 2; ++turn) {
            SkipSpaces(p, end);
            if (p == end || *p != ',') break;
            ++p;
            if (p == end) continue;  // a trailing comma uses up its turn
            const double bound = ParseDimensionValue(param, p, end);
            // The lower bound comes first, then the upper: "5,10,20" gives 10, and "5,10,8" gives
            // 8 because the upper bound is applied last.
            v = turn == 0 ? std::max(v, bound) : std::min(v, bound);
        }
    }
    // A NaN fails both comparisons and comes out as the maximum.
    return v < param.minimum ? param.minimum : std::min(param.maximum, v);
}

int32_t ParseOpacity(const MString& text) {
    TDimensionParam param;
    param.unitsAllowed = false;
    param.percentageAllowed = true;
    param.minimum = 0;
    param.maximum = 1;
    // A base of 1 puts percentages on the same scale as plain numbers: "20%" becomes 0.2 and ends
    // as 51.
    param.percentageBase = 1;
    const uint16_t* p = text.Data();
    const double v = ParseDimensionValue(param, p, p + text.Length());
    // Written so that a NaN gives 0.
    const double clamped = v > 1 ? 1 : (v > 0 ? v : 0);
    return Round(clamped * 255);
}

void ParseNumberList(std::vector<double>& numbers, const MString& text) {
    TTokenizer tokenizer(text, kWhiteSpace, u",");
    bool afterNumber = false;
    while (tokenizer.More()) {
        const Text token = tokenizer.Next();
        if (Is(token, ',')) {
            // Refuses a leading comma and a doubled one, as in "1,,2". The flag is not looked at
            // after the loop, which is why a trailing comma passes.
            if (!afterNumber) throw Result(ErrorCode::Corrupt);
            afterNumber = false;
            continue;
        }
        numbers.push_back(WholeNumber(token));
        afterNumber = true;
    }
}

void ParseStyleAttribute(std::vector<Text>& parts, const MString& text) {
    TTokenizer tokenizer(text, kWhiteSpace, u":;");
    auto isSeparator = [](const Text& token) { return Is(token, ':') || Is(token, ';'); };
    while (tokenizer.More()) {
        const Text name = tokenizer.Next();
        if (isSeparator(name) || !Is(tokenizer.Next(), ':')) throw Result(ErrorCode::Corrupt);
        if (!tokenizer.More()) {
            parts.push_back(name);
            parts.push_back(Text(text.Data() + text.Length(), 0));
            return;
        }
        const Text value = tokenizer.Next();
        // An empty value is accepted only at the end of the text, so "a:;b:c" throws here.
        if (isSeparator(value)) throw Result(ErrorCode::Corrupt);
        // Name and value are pushed together once both are known, which keeps parts in pairs.
        parts.push_back(name);
        parts.push_back(value);
        // A value is a single token: in "a:b c" the "c" stands where ';' must be, and throws.
        if (tokenizer.More() && !Is(tokenizer.Next(), ';')) throw Result(ErrorCode::Corrupt);
    }
}

}  // namespace OrvalisCore::Svg
