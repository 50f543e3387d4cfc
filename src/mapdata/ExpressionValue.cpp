/*
 * Implements the values of the expression language: how text is read as a number, how values
 * compare, and what each operator yields. A value may carry a text beside its number, and the
 * comparisons follow one pattern: two texts are compared as texts, any other pair by number.
 * Arithmetic looks only at the numbers, and the integer operators first pass them through ToInt.
 * Missing values are NaN and flow through the arithmetic without an error; an exception comes only
 * from a zero divisor, an opcode that does not belong, or a strict numeric reading that fails.
 */
#include "mapdata/ExpressionValue.h"

#include <fmt/format.h>

#include <cmath>

#include "base/Result.h"
#include "mapdata/FeatureType.h"

namespace OrvalisCore {

namespace {

// Reads a base-16 integer (optional '-') that must use up the whole text.
bool ReadWholeHex(const uint16_t* text, size_t length, double& value) {
    size_t used = 0;
    int32_t v = Text(text, length).ToInt32(&used, 16);
    if (used != length) return false;
    value = v;
    return true;
}

// Reads a double that must use up the whole text.
bool ReadWholeDouble(const MString& text, double& value) {
    size_t used = 0;
    double v = text.ToDouble(&used);
    if (used != text.Length()) return false;
    value = v;
    return true;
}

bool IsNaN(double v) { return v != v; }

TExpressionValue Truth(bool value) { return TExpressionValue(value ? 1.0 : 0.0); }

// number rounded to digits decimal places, halves away from zero.
double RoundToDigits(double number, int32_t digits) {
    // Scales, rounds to a whole number and scales back. Negative digits round to the left of the
    // point: 1234.5 with -2 becomes 12.345, then 12, then 1200.
    double f = std::pow(10.0, double(digits));
    double scaled = number * f;
    // A scale beyond the range of doubles leaves nothing to round, or nothing at all.
    if (f == 0) return number < 0 ? -0.0 : 0.0;
    // Also catches 0 times an infinite scale, which is NaN; the number is then returned unchanged.
    if (!std::isfinite(scaled)) return number;
    // Negative numbers are mirrored so that halves move away from zero: -2.5 gives -3, where
    // floor(-2.5 + 0.5) would give -2.
    return number >= 0 ? std::floor(scaled + 0.5) / f : -std::floor(-scaled + 0.5) / f;
}

// The flags matter only between two texts. Otherwise at least one side has no text, and Equal
// compares the numbers.
bool FoldedEqual(const TExpressionValue& a, const TExpressionValue& b, TCompareFlags flags) {
    if (a.text && b.text) return a.text->Compare(*b.text, flags) == 0;
    return Equal(a, b);
}

// The joined text is read as a number again, so 1 .. 2 gives the text 12 with the number 12.
// Operands with neither text nor number add nothing; if nothing at all was added, the result is
// the default value and not an empty text.
TExpressionValue Concatenate(const TExpressionValue& a, const TExpressionValue& b) {
    String s;
    ToText(a, s);
    ToText(b, s);
    if (s.IsEmpty()) return {};
    TExpressionValue result;
    // Has to be read before s is moved into the shared text.
    result.number = ParseNumericValue(s, true, false);
    result.text = std::make_shared<const String>(std::move(s));
    return result;
}

}  // namespace

TExpressionValue::TExpressionValue(const MString& value, bool allowFeatureTypeNames) {
    // ParseNumericValue would read the empty text as 0, whereas an empty string value must stay
    // NaN.
    if (value.IsEmpty()) return;
    number = ParseNumericValue(value, true, allowFeatureTypeNames);
    text = std::make_shared<const String>(value);
}

TExpressionValue::TExpressionValue(std::shared_ptr<const String> value, bool allowFeatureTypeNames) {
    if (!value || value->IsEmpty()) return;
    number = ParseNumericValue(*value, true, allowFeatureTypeNames);
    text = std::move(value);
}

// The first character selects one way of reading, and a failure there does not try the others. It
// goes to the common end, which throws or returns 0.
double ParseNumericValue(const MString& text, bool lenient, bool allowFeatureTypeNames) {
    const size_t n = text.Length();
    if (n == 0) return 0;
    const uint16_t* p = text.Data();
    const uint16_t c = p[0];
    double value = 0;
    if (c == '#') {
        if (ReadWholeHex(p + 1, n - 1, value)) return value;
    } else if (c != '-' && c != '.' && (c < '0' || c > '9')) {
        // Returns 0 even when not lenient: without names, a text that starts like this is no
        // error.
        if (!allowFeatureTypeNames) return 0;
        FeatureType code = FeatureTypeFromName(text);
        if (code != NoFeatureType) return code;
    } else if (n >= 3 && c == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (ReadWholeHex(p + 2, n - 2, value)) return value;
    } else {
        // The plain reading comes first, so the cleaned copy is built only for text that needs it.
        if (ReadWholeDouble(text, value)) return value;
        // Leave out spaces and thousands separators: commas with a multiple of three
        // digits after them.
        String copy;
        // n - i counts the comma and what follows it, so a separator sits at a multiple of four.
        // In 1,234 the comma has n - i = 4 and is left out; in 1,23 it has 3 and is kept.
        for (size_t i = 0; i < n; ++i)
            if (p[i] != ' ' && !(p[i] == ',' && (n - i) % 4 == 0)) copy.Append(p[i]);
        if (ReadWholeDouble(copy, value)) return value;
    }
    if (!lenient) throw Result(ErrorCode::Corrupt);
    return 0;
}

// Any non-empty text counts, so the string '0' is true while the number 0 is false.
bool IsTrue(const TExpressionValue& value) {
    if (value.text && !value.text->IsEmpty()) return true;
    return value.number != 0 && !IsNaN(value.number);
}

int32_t ToInt(const TExpressionValue& value) {
    double v = value.number;
    if (IsNaN(v)) return 0;
    // The limits are exclusive because the cast truncates: -2147483648.9 still becomes
    // -2147483648. Infinities fail the test and give INT32_MIN.
    if (v > -2147483649.0 && v < 2147483648.0) return int32_t(v);
    return INT32_MIN;
}

void ToText(const TExpressionValue& value, MString& out) {
    if (value.text) {
        out.Append(*value.text);
    } else if (!IsNaN(value.number)) {
        char buffer[40];
        // Sixteen digits hide the usual rounding noise, so 0.1 + 0.2 is written as 0.3. The
        // longest output, with sign, point and exponent, fits well within 40 characters; it has no
        // terminator, hence the explicit size.
        auto result = fmt::format_to_n(buffer, sizeof buffer, "{:.16g}", value.number);
        out.Append(std::string_view(buffer, result.size));
    }
}

// The texts '1.0' and '1' differ, but '1.0' equals the number 1, because then only the numbers
// count.
bool Equal(const TExpressionValue& a, const TExpressionValue& b) {
    if (a.text && b.text) return *a.text == *b.text;
    return a.number == b.number || (IsNaN(a.number) && IsNaN(b.number));
}

// As texts '10' sorts before '9'; as soon as one side is a plain number, 10 is greater than 9. An
// unordered result makes all four order operators false, even for two NaNs, which Equal treats as
// equal.
std::partial_ordering Compare(const TExpressionValue& a, const TExpressionValue& b) {
    if (a.text && b.text) return a.text->Compare(*b.text) <=> 0;
    return a.number <=> b.number;
}

// False when a numeric comparison meets NaN, and the negated range test is then true.
bool InRange(const TExpressionValue& x, const TExpressionValue& lo, const TExpressionValue& hi) {
    return Compare(lo, x) <= 0 && Compare(x, hi) <= 0;
}

TExpressionValue ApplyUnary(TExpressionOpcode op, const TExpressionValue& a) {
    switch (op) {
        case TExpressionOpcode::Negate:
            return TExpressionValue(-a.number);
        case TExpressionOpcode::BitNot:
            // A NaN operand counts as 0 here, so the result is -1.
            return TExpressionValue(double(~ToInt(a)));
        case TExpressionOpcode::Not:
            return Truth(!IsTrue(a));
        default:
            throw Result(ErrorCode::Corrupt);
    }
}

TExpressionValue ApplyBinary(TExpressionOpcode op, const TExpressionValue& a, const TExpressionValue& b) {
    using Op = TExpressionOpcode;
    switch (op) {
        case Op::Multiply:
            return TExpressionValue(a.number * b.number);
        case Op::Divide:
            // Only a zero divisor is an error; a NaN divisor gives NaN.
            if (b.number == 0) throw Result(ErrorCode::DivideByZero);
            return TExpressionValue(a.number / b.number);
        case Op::Remainder: {
            // In 64 bits: INT32_MIN % -1 is 0, not a trap.
            int64_t divisor = ToInt(b);
            // The divisor is truncated first, so 0.5 and NaN also count as 0 and throw. The result
            // takes the sign of the dividend: -7 % 3 is -1.
            if (divisor == 0) throw Result(ErrorCode::DivideByZero);
            return TExpressionValue(double(int64_t(ToInt(a)) % divisor));
        }
        case Op::Round:
            // RoundToDigits would turn NaN into 0 when the scale underflows to 0.
            if (IsNaN(a.number)) return TExpressionValue(a.number);
            return TExpressionValue(RoundToDigits(a.number, ToInt(b)));
        case Op::Add:
            return TExpressionValue(a.number + b.number);
        case Op::Subtract:
            return TExpressionValue(a.number - b.number);
        case Op::ShiftLeft:
            // Shifts an unsigned value so that negative operands are well defined, and works in 64
            // bits, so 1 << 40 is kept. The count uses its low six bits: 64 shifts by nothing. At
            // most 32 significant bits are involved, so the double is exact.
            return TExpressionValue(double(int64_t(uint64_t(int64_t(ToInt(a))) << (uint32_t(ToInt(b)) & 63))));
        case Op::ShiftRight:
            // Keeps the sign: -8 >> 1 is -4.
            return TExpressionValue(double(int64_t(ToInt(a)) >> (uint32_t(ToInt(b)) & 63)));
        case Op::Less:
            return Truth(Compare(a, b) < 0);
        case Op::LessOrEqual:
            return Truth(Compare(a, b) <= 0);
        case Op::Equal:
            return Truth(Equal(a, b));
        case Op::NotEqual:
            return Truth(!Equal(a, b));
        case Op::GreaterOrEqual:
            return Truth(Compare(a, b) >= 0);
        case Op::Greater:
            return Truth(Compare(a, b) > 0);
        case Op::BitAnd:
            return TExpressionValue(double(ToInt(a) & ToInt(b)));
        case Op::BitXor:
            return TExpressionValue(double(ToInt(a) ^ ToInt(b)));
        case Op::BitOr:
            return TExpressionValue(double(ToInt(a) | ToInt(b)));
        case Op::And:
            // Both operands are already values here. In a program, a division by zero on the right
            // therefore throws even when the left side is false.
            return Truth(IsTrue(a) && IsTrue(b));
        case Op::Or:
            return Truth(IsTrue(a) || IsTrue(b));
        case Op::EqualFoldCase:
            return Truth(FoldedEqual(a, b, TCompareFlags::FoldCase));
        case Op::EqualFoldAccents:
            return Truth(FoldedEqual(a, b, TCompareFlags::Fold));
        case Op::EqualFuzzy:
            return Truth(FoldedEqual(a, b, TCompareFlags::Fuzzy));
        case Op::WildMatch:
            // The right operand is the pattern. Unless both sides have a text, the match is a
            // comparison of numbers.
            if (a.text && b.text) return Truth(a.text->WildMatch(*b.text));
            return Truth(Equal(a, b));
        case Op::Concatenate:
            return Concatenate(a, b);
        default:
            throw Result(ErrorCode::Corrupt);
    }
}

}  // namespace OrvalisCore
