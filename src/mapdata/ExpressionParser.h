#pragma once
// The expression parser: compiles conditions into programs, or evaluates them directly
// while it reads them. Syntax errors throw Result 10.
//
// Grammar, lowest precedence first; binary operators group from the left:
//   and && or ||                      (one level: a or b and c is (a or b) and c)
//   bitand & bitor | xor ^
//   lt < le <= eq = == neq != ge >= gt > eqc eqa eqf eqw, in/notin [lo, hi] or {m, ...}
//   << >>
//   + - ..                            (.. concatenates texts)
//   * / % round
//   unary - ~ ! +
//   ( expression ), numbers (12, 1.5e3, #ff, 0x1F), 'text' or "text" (\\ and \' or \"
//   escape), variables with optional subscripts (name[i][j])
// Only spaces separate tokens. A parse ends at the first token that no rule can take;
// text after it is ignored.

#include <cstddef>

#include "mapdata/ExpressionProgram.h"

namespace OrvalisCore {

// Appends the program of the whole text to program (callers empty it first). On an
// error the program is left as it was. The dictionary, when given, is not needed for
// compiling.
void CompileExpression(const MString& text, TExpressionProgram& program, const MVariableDictionary* dictionary);

// Evaluates the text directly: IsTrue of its value. Blank text is false.
bool EvaluateCondition(const MVariableDictionary* dictionary, const MString& text);

// Evaluates the whole text directly; the outputs are preset and filled as by
// EvaluateProgram.
void EvaluateExpressionText(const MVariableDictionary* dictionary, const MString& text, double* number, MString* string,
                            bool* truth);

// Evaluates the parenthesised expression with which the text begins (after spaces);
// the text after its ')' is not read. consumed receives the number of code units up to
// and including that ')'.
void EvaluateExpression(const MVariableDictionary* dictionary, const MString& text, double* number, MString* string,
                        bool* truth, size_t* consumed);

}  // namespace OrvalisCore
