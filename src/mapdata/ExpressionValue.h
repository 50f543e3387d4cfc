#pragma once
// Values and operators of the expression language in which conditions and style rules
// are written, and the interface through which expressions read variables.

#include <compare>
#include <cstdint>
#include <limits>
#include <memory>

#include "base/String.h"

namespace OrvalisCore {

// A value: a number (NaN when there is none) and, for strings, a shared immutable text.
// A string always carries its numeric reading as well. The default value, what an
// unknown variable yields, is NaN without text.
struct TExpressionValue {
    TExpressionValue() = default;
    explicit TExpressionValue(double value) : number(value) {}
    // A string value: the empty text gives the default value; otherwise a shared copy of
    // the text with its lenient numeric reading. String literals allow feature-type names
    // ('cit' reads as 3380); texts of attributes do not.
    TExpressionValue(const MString& value, bool allowFeatureTypeNames);
    // The same, sharing a text that is never modified afterwards.
    TExpressionValue(std::shared_ptr<const String> value, bool allowFeatureTypeNames);

    bool HasText() const { return text != nullptr; }

    double number = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<const String> text;
};

// The source of variables. Both lookups fill value and return true when the variable
// exists, and leave value alone and return false when it does not. indices are the
// subscripts written after the name (name[i][j]), at most 16, each converted to an
// integer; indexCount is 0 without subscripts.
class MVariableDictionary {
public:
    virtual ~MVariableDictionary() = default;
    // A variable by a numeric id that the caller agreed with the dictionary.
    virtual bool FindById(int32_t id, TExpressionValue& value, const int64_t* indices, size_t indexCount) const = 0;
    // A variable by its name exactly as written, prefixes such as '@' and '$' included.
    virtual bool FindByName(const MString& name, TExpressionValue& value, const int64_t* indices,
                            size_t indexCount) const = 0;
};

// The instruction set of compiled programs; the operators among them are shared with
// direct evaluation. 28 and 29 are not used.
enum class TExpressionOpcode : int32_t {
    Constant = 0,
    Variable = 1,
    Negate = 2,
    BitNot = 3,
    Not = 4,
    Multiply = 5,
    Divide = 6,
    Remainder = 7,
    Round = 8,
    Add = 9,
    Subtract = 10,
    ShiftLeft = 11,
    ShiftRight = 12,
    Less = 13,
    LessOrEqual = 14,
    Equal = 15,
    NotEqual = 16,
    GreaterOrEqual = 17,
    Greater = 18,
    BitAnd = 19,
    BitXor = 20,
    BitOr = 21,
    And = 22,
    Or = 23,
    InSet = 24,
    NotInSet = 25,
    InRange = 26,
    NotInRange = 27,
    EqualFoldCase = 30,
    EqualFoldAccents = 31,
    EqualFuzzy = 32,
    WildMatch = 33,
    Concatenate = 34,
    Index = 35
};

// A number from text: decimal (1,234 and 1 234 with thousands separators), hexadecimal
// after '#' or "0x", or, when allowed, a feature-type name. The empty text reads as 0.
// Text that is none of these throws Result 10, or reads as 0 when lenient; so does any
// text not starting with '#', '-', '.' or a digit when names are not allowed.
double ParseNumericValue(const MString& text, bool lenient, bool allowFeatureTypeNames);

// True for a non-empty text, or else for a number that is neither 0 nor NaN.
bool IsTrue(const TExpressionValue& value);
// The number truncated toward zero; NaN gives 0, numbers outside int32 give INT32_MIN.
int32_t ToInt(const TExpressionValue& value);
// Appends the text, or else the number as {:.16g}, or else nothing.
void ToText(const TExpressionValue& value, MString& out);

// Two texts are equal when their code units are; otherwise the numbers are compared,
// and two NaNs are equal.
bool Equal(const TExpressionValue& a, const TExpressionValue& b);
// Two texts by code units; otherwise the numbers, unordered when either is NaN.
std::partial_ordering Compare(const TExpressionValue& a, const TExpressionValue& b);
// lo <= x <= hi, each bound compared on its own.
bool InRange(const TExpressionValue& x, const TExpressionValue& lo, const TExpressionValue& hi);

// Applies a one-operand operator: Negate, BitNot or Not.
TExpressionValue ApplyUnary(TExpressionOpcode op, const TExpressionValue& a);
// Applies a two-operand operator (Multiply to Or, EqualFoldCase to Concatenate).
// Divide by 0 and Remainder by an integer 0 throw Result 34; any other opcode throws 10.
TExpressionValue ApplyBinary(TExpressionOpcode op, const TExpressionValue& a, const TExpressionValue& b);

}  // namespace OrvalisCore
