/*
 * Runs compiled postfix programs on a stack of values. Operands are pushed, each operator replaces
 * its operands with one result, and the single value left at the end is the answer. Subscripts
 * take a side path: they leave the stack for a small buffer that the next variable lookup uses up.
 * The operators themselves are the shared functions of ExpressionValue, so this code only has to
 * keep the stack in order and reject programs that do not fit it. The result then becomes either a
 * plain truth value or the optional outputs, which are preset before the run so that an exception
 * leaves them defined.
 */
#include "mapdata/ExpressionProgram.h"

#include <cfloat>
#include <new>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

// The value stack of one run: room for kInline values inside the evaluator, so that
// short programs allocate nothing, and one heap block for longer ones. No instruction
// pushes more than one value, so a capacity of the instruction count always suffices.
// Slots are constructed on push and destroyed on pop.
class TValueStack {
public:
    static constexpr size_t kInline = 16;

    // The capacity is fixed here and Push does not check it, so it must cover every push of the
    // run.
    explicit TValueStack(size_t capacity) {
        if (capacity > kInline) {
            iHeap = std::allocator<TExpressionValue>().allocate(capacity);
            iData = iHeap;
            iCapacity = capacity;
        }
    }
    // Also runs when an instruction throws halfway: the values still on the stack are destroyed
    // first, which releases their shared texts, and only then is the block freed.
    ~TValueStack() {
        Pop(iSize);
        if (iHeap) std::allocator<TExpressionValue>().deallocate(iHeap, iCapacity);
    }
    // A copy would take over iData, which may point into the other object's iInline.
    TValueStack(const TValueStack&) = delete;
    TValueStack& operator=(const TValueStack&) = delete;

    size_t Size() const { return iSize; }
    // The value i places below the top (0: the top).
    TExpressionValue& operator[](size_t i) { return iData[iSize - 1 - i]; }
    // The slot is raw memory, so the value is constructed in place; an assignment would need a
    // live object there.
    void Push(TExpressionValue&& value) { new (iData + iSize++) TExpressionValue(std::move(value)); }
    // Does not check for underflow; callers establish the depth first, usually with Require.
    void Pop(size_t n) {
        while (n--) iData[--iSize].~TExpressionValue();
    }
    // Throws Result 10 unless the stack holds at least n values.
    void Require(size_t n) const {
        if (iSize < n) throw Result(ErrorCode::Corrupt);
    }

private:
    alignas(TExpressionValue) unsigned char iInline[kInline * sizeof(TExpressionValue)];
    TExpressionValue* iData = reinterpret_cast<TExpressionValue*>(iInline);
    TExpressionValue* iHeap = nullptr;
    // Must stay the allocated count, because deallocate has to be given the same number.
    size_t iCapacity = kInline;
    size_t iSize = 0;
};

// For 2 + 3 the program is Constant 2, Constant 3, Add: Add finds 3 on top and 2 below it, writes
// 5 over the 2 and pops the 3. Throws when an instruction finds too few operands or when the run
// does not end with exactly one value.
TExpressionValue RunProgram(const MVariableDictionary* dictionary, const TExpressionProgram& program) {
    using Op = TExpressionOpcode;
    TValueStack stack(program.size());
    int64_t indices[16];
    size_t indexCount = 0;
    for (const TExpressionInstruction& instruction : program) {
        switch (instruction.opcode) {
            case Op::Constant: {
                TExpressionValue value(instruction.number);
                // The number comes from the instruction and is not read again from the text.
                if (instruction.sharedText)
                    value.text = instruction.sharedText;
                else if (!instruction.text.IsEmpty())
                    value.text = std::make_shared<const String>(instruction.text);
                stack.Push(std::move(value));
                break;
            }
            case Op::Variable: {
                TExpressionValue value;
                // Without a dictionary, or when the lookup finds nothing, the value stays NaN
                // without text and is still pushed, so the stack depth does not depend on the
                // data.
                if (dictionary) {
                    // The id is bounded before the cast because converting a double outside int32
                    // is undefined. A NaN id fails the test for >= 0 and is looked up by name.
                    double id = instruction.number;
                    if (id >= 0)
                        dictionary->FindById(id < 2147483647.0 ? int32_t(id) : INT32_MAX, value, indices, indexCount);
                    else
                        dictionary->FindByName(instruction.text, value, indices, indexCount);
                }
                // Cleared even when no lookup took place; otherwise these subscripts would be
                // passed to the next variable.
                indexCount = 0;
                stack.Push(std::move(value));
                break;
            }
            case Op::Negate:
            case Op::BitNot:
            case Op::Not:
                stack.Require(1);
                stack[0] = ApplyUnary(instruction.opcode, stack[0]);
                break;
            case Op::Multiply:
            case Op::Divide:
            case Op::Remainder:
            case Op::Round:
            case Op::Add:
            case Op::Subtract:
            case Op::ShiftLeft:
            case Op::ShiftRight:
            case Op::Less:
            case Op::LessOrEqual:
            case Op::Equal:
            case Op::NotEqual:
            case Op::GreaterOrEqual:
            case Op::Greater:
            case Op::BitAnd:
            case Op::BitXor:
            case Op::BitOr:
            case Op::And:
            case Op::Or:
            case Op::EqualFoldCase:
            case Op::EqualFoldAccents:
            case Op::EqualFuzzy:
            case Op::WildMatch:
            case Op::Concatenate:
                stack.Require(2);
                // The left operand was pushed first and therefore lies deeper. The order matters
                // for operators such as Subtract and Less.
                stack[1] = ApplyBinary(instruction.opcode, stack[1], stack[0]);
                stack.Pop(1);
                break;
            case Op::InSet:
            case Op::NotInSet: {
                // The layout is x, the members, then their count on top. Require(1) also keeps
                // Size() - 1 below from wrapping around.
                stack.Require(1);
                int32_t count = ToInt(stack[0]);
                // With a count of 2 the members are stack[2] and stack[1] and x is stack[3], so
                // three values must lie below the count.
                if (count < 0 || stack.Size() - 1 < size_t(count) + 1) throw Result(ErrorCode::Corrupt);
                const TExpressionValue& x = stack[size_t(count) + 1];
                bool found = false;
                // Stops at the first match. An empty set never matches, so InSet gives 0 and
                // NotInSet gives 1.
                for (size_t i = 1; i <= size_t(count) && !found; ++i) found = Equal(x, stack[i]);
                // Removes the count and the members, which leaves x on top to be overwritten with
                // the result.
                stack.Pop(size_t(count) + 1);
                stack[0] = TExpressionValue(found == (instruction.opcode == Op::InSet) ? 1.0 : 0.0);
                break;
            }
            case Op::InRange:
            case Op::NotInRange: {
                stack.Require(3);
                // The operands were pushed in the order x, low bound, high bound.
                bool in = InRange(stack[2], stack[1], stack[0]);
                stack.Pop(2);
                stack[0] = TExpressionValue(in == (instruction.opcode == Op::InRange) ? 1.0 : 0.0);
                break;
            }
            case Op::Index:
                stack.Require(1);
                // Subscripts are collected in the order they were pushed. Those after the
                // sixteenth are dropped but still popped, so that the stack stays balanced.
                if (indexCount < 16) indices[indexCount++] = ToInt(stack[0]);
                stack.Pop(1);
                break;
            default:
                throw Result(ErrorCode::Corrupt);
        }
    }
    // An empty program ends here too, with a size of 0.
    if (stack.Size() != 1) throw Result(ErrorCode::Corrupt);
    return std::move(stack[0]);
}

}  // namespace

// Fills both text and sharedText; RunProgram prefers the shared one, so repeated runs do not copy
// the string.
TExpressionInstruction TExpressionInstruction::MakeConstant(const TExpressionValue& value) {
    TExpressionInstruction instruction(TExpressionOpcode::Constant, value.number);
    if (value.text) {
        instruction.text = *value.text;
        instruction.sharedText = value.text;
    }
    return instruction;
}

void PresetExpressionOutputs(double* number, MString* text, bool* truth) {
    if (number) *number = DBL_MAX;
    if (text) text->Clear();
    if (truth) *truth = false;
}

void SetExpressionOutputs(const TExpressionValue& value, double* number, MString* text, bool* truth) {
    if (text) {
        if (value.text)
            text->Set(*value.text);
        else
            text->Clear();
    }
    // The comparison of the number with itself is true only for NaN, which callers receive as
    // DBL_MAX.
    if (number) *number = value.number != value.number ? DBL_MAX : value.number;
    if (truth) *truth = IsTrue(value);
}

void EvaluateProgram(const MVariableDictionary* dictionary, const TExpressionProgram& program, double* number,
                     MString* text, bool* truth) {
    // Must come before the run: if RunProgram throws, these presets are what the caller sees.
    PresetExpressionOutputs(number, text, truth);
    SetExpressionOutputs(RunProgram(dictionary, program), number, text, truth);
}

bool ProgramIsTrue(const MVariableDictionary* dictionary, const TExpressionProgram& program) {
    return IsTrue(RunProgram(dictionary, program));
}

}  // namespace OrvalisCore
