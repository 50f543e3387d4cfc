#pragma once
// Compiled expressions: a flat list of instructions in postfix order, run on a small
// value stack once per map object.

#include <memory>
#include <vector>

#include "mapdata/ExpressionValue.h"

namespace OrvalisCore {

// One instruction. number is the constant of Constant, and for Variable the id to look
// up (a negative number, -1 as compiled, looks up by name); 0 otherwise. text is the
// string of Constant (empty for none) and the name of Variable.
struct TExpressionInstruction {
    TExpressionInstruction() = default;
    TExpressionInstruction(TExpressionOpcode code, double value = 0, const MString& name = String())
        : opcode(code), number(value), text(name) {}
    // A Constant holding the value, sharing its text with the values it pushes.
    static TExpressionInstruction MakeConstant(const TExpressionValue& value);

    TExpressionOpcode opcode = TExpressionOpcode::Constant;
    double number = 0;
    String text;
    // The text of a Constant as made by MakeConstant, pushed without a copy; when it is
    // null a non-empty text is copied on every push.
    std::shared_ptr<const String> sharedText;
};

// A compiled program, owned by whoever compiled it. An empty program is invalid.
using TExpressionProgram = std::vector<TExpressionInstruction>;

// Runs the program, reading variables from the dictionary (null: every variable is
// unknown). Each output is optional. They are preset to the largest finite double, the
// empty text (when writable) and false; after a successful run number is the result's
// number (the largest double for NaN), text its text (empty for none), truth IsTrue.
// Errors throw Result (10 for a malformed program, 34 for a division by zero) and leave
// the preset outputs.
void EvaluateProgram(const MVariableDictionary* dictionary, const TExpressionProgram& program, double* number,
                     MString* text, bool* truth);
// IsTrue of the program's result.
bool ProgramIsTrue(const MVariableDictionary* dictionary, const TExpressionProgram& program);

// Presets and fills the outputs of an evaluation, shared by programs and direct evaluation.
void PresetExpressionOutputs(double* number, MString* text, bool* truth);
void SetExpressionOutputs(const TExpressionValue& value, double* number, MString* text, bool* truth);

}  // namespace OrvalisCore
