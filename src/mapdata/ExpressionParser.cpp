#include "mapdata/ExpressionParser.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

using Op = TExpressionOpcode;

// Parentheses, subscripts, ranges, sets and unary operators nest at most this deep.
constexpr int kMaxDepth = 1000;

bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(uint16_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The characters that end a word.
bool IsDelimiter(uint16_t c) {
    return std::u16string_view(u" ()<=>!-+*/%&|[]{},.").find(char16_t(c)) != std::u16string_view::npos;
}

struct TBinaryOperator {
    std::u16string_view token;
    int level;  // 1 binds least
    Op opcode;  // InSet and NotInSet stand for in and notin, which take a range or a set
};

constexpr TBinaryOperator kBinaryOperators[] = {
    {u"and", 1, Op::And},
    {u"&&", 1, Op::And},
    {u"or", 1, Op::Or},
    {u"||", 1, Op::Or},
    {u"bitand", 2, Op::BitAnd},
    {u"&", 2, Op::BitAnd},
    {u"bitor", 2, Op::BitOr},
    {u"|", 2, Op::BitOr},
    {u"xor", 2, Op::BitXor},
    {u"^", 2, Op::BitXor},
    {u"lt", 3, Op::Less},
    {u"<", 3, Op::Less},
    {u"le", 3, Op::LessOrEqual},
    {u"<=", 3, Op::LessOrEqual},
    {u"eq", 3, Op::Equal},
    {u"=", 3, Op::Equal},
    {u"==", 3, Op::Equal},
    {u"neq", 3, Op::NotEqual},
    {u"!=", 3, Op::NotEqual},
    {u"ge", 3, Op::GreaterOrEqual},
    {u">=", 3, Op::GreaterOrEqual},
    {u"gt", 3, Op::Greater},
    {u">", 3, Op::Greater},
    {u"eqc", 3, Op::EqualFoldCase},
    {u"eqa", 3, Op::EqualFoldAccents},
    {u"eqf", 3, Op::EqualFuzzy},
    {u"eqw", 3, Op::WildMatch},
    {u"in", 3, Op::InSet},
    {u"notin", 3, Op::NotInSet},
    {u"<<", 4, Op::ShiftLeft},
    {u">>", 4, Op::ShiftRight},
    {u"+", 5, Op::Add},
    {u"-", 5, Op::Subtract},
    {u"..", 5, Op::Concatenate},
    {u"*", 6, Op::Multiply},
    {u"/", 6, Op::Divide},
    {u"%", 6, Op::Remainder},
    {u"round", 6, Op::Round},
};

TExpressionValue Truth(bool value) { return TExpressionValue(value ? 1.0 : 0.0); }

[[noreturn]] void SyntaxError() { throw Result(ErrorCode::Corrupt); }

// A recursive-descent parser over UTF-16 text that either appends postfix instructions
// to a program or, without one, computes the value of the text as it reads it.
class TExpressionParser {
public:
    TExpressionParser(const MVariableDictionary* dictionary, TExpressionProgram* program, const MString& text)
        : iDictionary(dictionary),
          iProgram(program),
          iStart(text.Data()),
          iPosition(text.Data()),
          iEnd(text.Data() + text.Length()) {}

    // The expression at the start of the text; what follows it is ignored.
    TExpressionValue ParseText() {
        Next(true);
        TExpressionValue value;
        ParseExpression(value);
        return value;
    }

    // A parenthesised expression after optional spaces; nothing after its ')' is read.
    TExpressionValue ParseParenthesised(size_t& consumed) {
        Next(true);
        if (!TokenIs(u"(")) SyntaxError();
        Enter();
        Next(true);
        TExpressionValue value;
        ParseExpression(value);
        if (!TokenIs(u")")) SyntaxError();
        consumed = size_t(iPosition - iStart);
        return value;
    }

private:
    // Reads the next token. At the end of the text the token is empty, which is an
    // error when a token is required.
    [[gnu::noinline]] void Next(bool required) {
        while (iPosition < iEnd && *iPosition == ' ') ++iPosition;
        if (iPosition == iEnd) {
            iToken = Text();
            iChar = 0;
            if (required) SyntaxError();
            return;
        }
        const uint16_t* start = iPosition;
        const uint16_t c = *iPosition++;
        iChar = c;
        auto nextIs = [this](uint16_t unit) { return iPosition < iEnd && *iPosition == unit; };
        switch (c) {
            case '!':
            case '=':
                if (nextIs('=')) ++iPosition;
                break;
            case '"':
            case '\'':
                ReadLiteral(start, c);
                return;
            case '#':
                while (iPosition < iEnd && IsHexDigit(*iPosition)) ++iPosition;
                break;
            case '%':
            case '(':
            case ')':
            case '*':
            case '+':
            case ',':
            case '-':
            case '/':
            case '[':
            case ']':
            case '{':
            case '}':
            case '~':
                break;
            case '&':
            case '|':
                if (nextIs(c)) ++iPosition;
                break;
            case '.':
                if (nextIs('.'))
                    ++iPosition;
                else if (iPosition < iEnd && IsDigit(*iPosition))
                    ReadDecimal(true);
                break;
            case '<':
            case '>':
                if (nextIs('=') || nextIs(c)) ++iPosition;
                break;
            default:
                if (c == '0' && (nextIs('x') || nextIs('X'))) {
                    ++iPosition;
                    while (iPosition < iEnd && IsHexDigit(*iPosition)) ++iPosition;
                } else if (IsDigit(c)) {
                    ReadDecimal(false);
                } else {
                    while (iPosition < iEnd && !IsDelimiter(*iPosition)) ++iPosition;
                }
        }
        iToken = Text(start, size_t(iPosition - start));
    }

    // The rest of a decimal number: digits with at most one '.' and one exponent letter,
    // each taken only when a digit follows it, and no '.' after the exponent.
    void ReadDecimal(bool pointSeen) {
        bool point = pointSeen, exponent = false;
        for (;;) {
            while (iPosition < iEnd && IsDigit(*iPosition)) ++iPosition;
            if (iEnd - iPosition < 2 || !IsDigit(iPosition[1])) return;
            uint16_t u = *iPosition;
            if (u == '.' && !point && !exponent)
                point = true;
            else if ((u == 'e' || u == 'E') && !exponent)
                exponent = true;
            else
                return;
            ++iPosition;
        }
    }

    // A quoted literal; a backslash escapes a backslash or the quote, any other
    // backslash is itself. The token keeps its quotes.
    void ReadLiteral(const uint16_t* start, uint16_t quote) {
        const uint16_t* p = iPosition;
        bool escaped = false;
        for (;;) {
            if (p == iEnd) SyntaxError();
            if (*p == quote) break;
            if (*p == '\\' && iEnd - p >= 2 && (p[1] == '\\' || p[1] == quote)) {
                escaped = true;
                p += 2;
            } else {
                ++p;
            }
        }
        if (escaped) {
            std::u16string resolved;
            resolved.reserve(size_t(p - start) + 1);
            resolved += char16_t(quote);
            for (const uint16_t* q = start + 1; q < p; ++q) {
                if (*q == '\\' && (q[1] == '\\' || q[1] == quote)) ++q;
                resolved += char16_t(*q);
            }
            resolved += char16_t(quote);
            iLiteral.Set(resolved.data(), resolved.size());
            iToken = Text(iLiteral);
        } else {
            iToken = Text(start, size_t(p + 1 - start));
        }
        iPosition = p + 1;
    }

    bool TokenIs(std::u16string_view token) const { return iToken.View() == token; }

    const TBinaryOperator* CurrentBinaryOperator() const {
        if (iToken.IsEmpty()) return nullptr;
        for (const TBinaryOperator& op : kBinaryOperators)
            if (TokenIs(op.token)) return &op;
        return nullptr;
    }

    void Enter() {
        if (++iDepth > kMaxDepth) SyntaxError();
    }
    void Leave() { --iDepth; }

    [[gnu::noinline]] void Emit(Op opcode, double number = 0) { iProgram->emplace_back(opcode, number); }

    // Emits an operator, or applies it to value (and right, for two operands). Kept out
    // of line, like everything with sizeable locals, so that the frames of the recursive
    // functions stay small.
    [[gnu::noinline]] void Apply(Op opcode, TExpressionValue& value, const TExpressionValue* right) {
        if (iProgram)
            Emit(opcode);
        else
            value = right ? ApplyBinary(opcode, value, *right) : ApplyUnary(opcode, value);
    }

    void Expect(std::u16string_view token) const {
        if (!TokenIs(token)) SyntaxError();
    }

    // A full expression: binary operators by level, grouping from the left. Operators
    // that wait for their right operand rise strictly in level, so at most one per level
    // waits and only parentheses, subscripts, sets and unary operators recurse.
    void ParseExpression(TExpressionValue& value) {
        struct TPending {
            const TBinaryOperator* op;
            TExpressionValue left;
        };
        TPending pending[6];
        int count = 0;
        ParseUnary(value);
        for (;;) {
            const TBinaryOperator* op = CurrentBinaryOperator();
            const int level = op ? op->level : 0;
            while (count > 0 && pending[count - 1].op->level >= level) {
                TPending& p = pending[--count];
                Apply(p.op->opcode, p.left, &value);
                value = std::move(p.left);
            }
            if (!op) return;
            if (op->opcode == Op::InSet || op->opcode == Op::NotInSet) {
                ParseMembership(op->opcode == Op::InSet, value);
                continue;
            }
            pending[count++] = {op, std::move(value)};
            value = TExpressionValue();
            Next(true);
            ParseUnary(value);
        }
    }

    // x in [lo, hi], x in {m1, ...}, and their notin forms.
    [[gnu::noinline]] void ParseMembership(bool in, TExpressionValue& value) {
        Next(true);
        if (TokenIs(u"["))
            ParseRange(in, value);
        else if (TokenIs(u"{"))
            ParseSet(in, value);
        else
            SyntaxError();
    }

    [[gnu::noinline]] void ParseRange(bool in, TExpressionValue& value) {
        Enter();
        Next(true);
        if (TokenIs(u"]")) SyntaxError();
        TExpressionValue bounds[2];
        ParseExpression(bounds[0]);
        Expect(u",");
        Next(true);
        ParseExpression(bounds[1]);
        Expect(u"]");
        Leave();
        Next(false);
        if (iProgram)
            Emit(in ? Op::InRange : Op::NotInRange);
        else
            value = Truth(InRange(value, bounds[0], bounds[1]) == in);
    }

    [[gnu::noinline]] void ParseSet(bool in, TExpressionValue& value) {
        Enter();
        Next(true);
        size_t count = 0;
        bool found = false;
        if (!TokenIs(u"}")) {
            for (;;) {
                TExpressionValue member;
                ParseExpression(member);
                ++count;
                if (!iProgram && !found) found = Equal(value, member);
                if (TokenIs(u"}")) break;
                Expect(u",");
                Next(true);
            }
        }
        Leave();
        Next(false);
        if (iProgram) {
            Emit(Op::Constant, double(count));
            Emit(in ? Op::InSet : Op::NotInSet);
        } else {
            value = Truth(found == in);
        }
    }

    [[gnu::noinline]] void ParseUnary(TExpressionValue& value) {
        Op opcode;
        switch (iChar) {
            case '-':
                opcode = Op::Negate;
                break;
            case '~':
                opcode = Op::BitNot;
                break;
            case '+':
                opcode = Op::Constant;
                break;  // unary plus changes nothing
            case '!':
                if (iToken.Length() == 1) {
                    opcode = Op::Not;
                    break;
                }
                [[fallthrough]];
            default:
                ParsePrimary(value);
                return;
        }
        Enter();
        Next(true);
        ParseUnary(value);
        Leave();
        if (opcode != Op::Constant) Apply(opcode, value, nullptr);
    }

    [[gnu::noinline]] void ParsePrimary(TExpressionValue& value) {
        if (iToken.IsEmpty()) SyntaxError();
        if (TokenIs(u"(")) {
            Enter();
            Next(true);
            ParseExpression(value);
            Expect(u")");
            Leave();
            Next(false);
        } else if (iChar == '#' || iChar == '.' || IsDigit(iChar) || iChar == '"' || iChar == '\'') {
            ParseConstant(value);
        } else {
            ParseVariable(value);
        }
    }

    // A number (strict, no feature-type names) or a quoted text (names allowed).
    [[gnu::noinline]] void ParseConstant(TExpressionValue& value) {
        if (iChar == '"' || iChar == '\'') {
            value = TExpressionValue(Text(iToken.Data() + 1, iToken.Length() - 2), true);
            if (iProgram) iProgram->push_back(TExpressionInstruction::MakeConstant(value));
        } else {
            value = TExpressionValue(ParseNumericValue(iToken, false, false));
            if (iProgram) Emit(Op::Constant, value.number);
        }
        Next(false);
    }

    // A variable name as written, then its subscripts. A compiled Variable takes the
    // subscripts collected by Index since the previous Variable, so a variable inside a
    // later subscript (a[1][n]) would take the earlier ones. The code of the subscripts
    // is therefore emitted last first, followed by one Index for each: the Index
    // instructions then collect them in their written order, after every variable inside
    // them has been read.
    [[gnu::noinline]] void ParseVariable(TExpressionValue& value) {
        const uint16_t* name = iToken.Data();  // a view into the source
        const size_t nameLength = iToken.Length();
        const size_t first = iProgram ? iSubscriptStarts.size() : iSubscripts.size();
        Next(false);
        while (TokenIs(u"[")) {
            Enter();
            Next(true);
            if (iProgram) iSubscriptStarts.push_back(iProgram->size());
            TExpressionValue index;
            ParseExpression(index);
            Expect(u"]");
            Leave();
            if (!iProgram) iSubscripts.push_back(ToInt(index));
            Next(false);
        }
        FinishVariable(Text(name, nameLength), first, value);
    }

    // Emits or looks up the variable whose subscripts follow position first of the
    // subscript stacks, and drops them from there.
    [[gnu::noinline]] void FinishVariable(const Text& name, size_t first, TExpressionValue& value) {
        if (iProgram) {
            const size_t count = iSubscriptStarts.size() - first;
            if (count > 1) {
                // Reverse the order of the subscripts' code, then the code inside each.
                const size_t begin = iSubscriptStarts[first], end = iProgram->size();
                std::reverse(iProgram->begin() + ptrdiff_t(begin), iProgram->end());
                size_t position = begin;
                for (size_t i = iSubscriptStarts.size(); i-- > first;) {
                    size_t length =
                        (i + 1 < iSubscriptStarts.size() ? iSubscriptStarts[i + 1] : end) - iSubscriptStarts[i];
                    std::reverse(iProgram->begin() + ptrdiff_t(position),
                                 iProgram->begin() + ptrdiff_t(position + length));
                    position += length;
                }
            }
            for (size_t i = 0; i < count; ++i) Emit(Op::Index);
            iSubscriptStarts.resize(first);
            iProgram->emplace_back(Op::Variable, -1.0, name);
        } else {
            value = TExpressionValue();
            const size_t count = std::min<size_t>(iSubscripts.size() - first, 16);
            if (iDictionary) iDictionary->FindByName(name, value, iSubscripts.data() + first, count);
            iSubscripts.resize(first);
        }
    }

    const MVariableDictionary* iDictionary;
    TExpressionProgram* iProgram;  // null: evaluate directly
    const uint16_t* iStart;
    const uint16_t* iPosition;
    const uint16_t* iEnd;
    Text iToken;
    uint16_t iChar = 0;  // the first unit of the token
    String iLiteral;     // a literal whose escapes were resolved
    // Subscripts of the variables being read: their values when evaluating, where
    // their code starts when compiling.
    std::vector<int64_t> iSubscripts;
    std::vector<size_t> iSubscriptStarts;
    int iDepth = 0;
};

bool IsBlank(const MString& text) {
    for (size_t i = 0; i < text.Length(); ++i)
        if (text[i] != ' ') return false;
    return true;
}

}  // namespace

void CompileExpression(const MString& text, TExpressionProgram& program, const MVariableDictionary* dictionary) {
    const size_t size = program.size();
    try {
        TExpressionParser(dictionary, &program, text).ParseText();
    } catch (...) {
        program.erase(program.begin() + ptrdiff_t(size), program.end());
        throw;
    }
}

bool EvaluateCondition(const MVariableDictionary* dictionary, const MString& text) {
    if (IsBlank(text)) return false;
    return IsTrue(TExpressionParser(dictionary, nullptr, text).ParseText());
}

void EvaluateExpressionText(const MVariableDictionary* dictionary, const MString& text, double* number, MString* string,
                            bool* truth) {
    PresetExpressionOutputs(number, string, truth);
    SetExpressionOutputs(TExpressionParser(dictionary, nullptr, text).ParseText(), number, string, truth);
}

void EvaluateExpression(const MVariableDictionary* dictionary, const MString& text, double* number, MString* string,
                        bool* truth, size_t* consumed) {
    PresetExpressionOutputs(number, string, truth);
    size_t used = 0;
    TExpressionValue value = TExpressionParser(dictionary, nullptr, text).ParseParenthesised(used);
    SetExpressionOutputs(value, number, string, truth);
    if (consumed) *consumed = used;
}

}  // namespace OrvalisCore
