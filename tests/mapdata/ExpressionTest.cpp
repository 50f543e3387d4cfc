/*
 * Checks that an expression text gives the same number, text, truth and error code whether it is
 * evaluated straight from the source or first compiled into a program and then run. Direct and
 * Compiled wrap the two routes and turn a thrown Result into a field of TOutcome, so a table row
 * can be compared as a whole. Further tests pin the instruction order of compiled programs, the
 * nesting limit, what a failed call leaves in its outputs, and how programs built by hand run.
 * Names are resolved through a TTestDictionary, which also records the last subscripts and id it
 * was asked for, so those checks must directly follow the evaluation they are about.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <string>
#include <thread>

#include "TestDictionary.h"
#include "base/Result.h"
#include "mapdata/ExpressionParser.h"

using namespace OrvalisCore;

namespace {

using Op = TExpressionOpcode;

// What an evaluation gave: its outputs, or the code it threw.
struct TOutcome {
    // DBL_MAX stands for a missing number. These defaults are also the expected outcome of a
    // failed evaluation: when compiling throws, EvaluateProgram never runs and the values set here
    // are what gets compared.
    double number = DBL_MAX;
    std::u16string text;
    bool truth = false;
    // Zero means that nothing was thrown.
    uint32_t error = 0;
    // The numbers are compared exactly, without a tolerance. This works for missing numbers
    // because they arrive as DBL_MAX; a NaN would not even equal itself.
    bool operator==(const TOutcome&) const = default;
};

// gtest uses this to print both sides of a failed EXPECT_EQ. The text goes through UTF-8 because a
// narrow stream cannot print char16_t strings.
std::ostream& operator<<(std::ostream& s, const TOutcome& o) {
    return s << "{number " << o.number << ", text '" << String(o.text.c_str()).ToUtf8() << "', truth " << o.truth
             << ", error " << o.error << "}";
}

// Evaluates the text without building a program. The outputs are kept even when the call throws,
// so a row with an error code also checks that the number, text and truth are left at their empty
// values.
TOutcome Direct(const MVariableDictionary* dictionary, std::u16string_view text) {
    TOutcome outcome;
    String s;
    try {
        EvaluateExpressionText(dictionary, Text(text), &outcome.number, &s, &outcome.truth);
    } catch (const Result& r) {
        outcome.error = r.Code();
    }
    outcome.text = s.ToUtf16String();
    return outcome;
}

// Compiles the text and then runs the program. Both steps share one try block, so a syntax error
// from the first and a division by zero from the second end up in the same field, just as they do
// in Direct.
TOutcome Compiled(const MVariableDictionary* dictionary, std::u16string_view text) {
    TOutcome outcome;
    TExpressionProgram program;
    String s;
    try {
        CompileExpression(Text(text), program, nullptr);
        EvaluateProgram(dictionary, program, &outcome.number, &s, &outcome.truth);
    } catch (const Result& r) {
        outcome.error = r.Code();
    }
    outcome.text = s.ToUtf16String();
    return outcome;
}

// Reduces a program to its opcodes, so that a test can pin the order of the instructions without
// spelling out their operands.
std::vector<Op> Opcodes(const TExpressionProgram& program) {
    std::vector<Op> ops;
    for (auto& instruction : program) ops.push_back(instruction.opcode);
    return ops;
}

// Lets a Result pass through, so a text that does not compile fails the calling test.
TExpressionProgram Compile(std::u16string_view text) {
    TExpressionProgram program;
    CompileExpression(Text(text), program, nullptr);
    return program;
}

// Returns the code that running the program throws, or 0 if it runs to its end; the truth value
// itself is dropped. No dictionary is passed, so this suits programs without variables.
uint32_t RunError(const TExpressionProgram& program) {
    try {
        ProgramIsTrue(nullptr, program);
        return 0;
    } catch (const Result& r) {
        return r.Code();
    }
}

}  // namespace

// Every operator, with numbers, texts and unknown values (u), evaluated directly and
// compiled: both must give the expected outputs. A NaN result reads as DBL_MAX.
TEST(Expression, DirectAndCompiledAgree) {
    constexpr double kNone = DBL_MAX;
    struct Row {
        // Operators of one rank run from left to right, and 'and' and 'or' share a rank: 1 or 0
        // and 0 is (1 or 0) and 0, which is 0. Comparisons bind tighter than the bit operators, so
        // 6 & 3 == 2 is 6 & 0 and gives 0. Chained comparisons reuse the earlier truth value: 3 >
        // 2 > 1 becomes 1 > 1, which is 0.
        const char16_t* text;
        // Remainders cut their operands to integers first: 7.9 % 2.9 is 7 % 2, so 1, and 5 % 0.5
        // divides by 0 and fails. A left shift takes its count modulo 64, so 1 << 64 is 1 and 1 <<
        // -1 equals 1 << 63. An operand of & beyond the int32 range becomes the smallest int32, as
        // 4000000000 & -1 shows.
        double number;
        // A text result carries a number as well. Three letters give a code that counts a as 1:
        // 'abc' is 1 * 1024 + 2 * 32 + 3, so 1091, and 'cit' is 3 * 1024 + 9 * 32 + 20, so 3380. A
        // text such as 'Main Street' gives 0, while the empty text gives no number at all.
        const char16_t* string = u"";
        // When this is set, the number in the row only fills its column and is not compared.
        uint32_t error = 0;
    } rows[] = {
        // arithmetic
        {u"1 + 2", 3},
        {u"7 - 10", -3},
        {u"2 * 3.5", 7},
        {u"7 / 2", 3.5},
        {u"5 / u", kNone},
        {u"u + 1", kNone},
        {u"7 % -3", 1},
        {u"-7 % 3", -1},
        {u"1e10 % -1", 0},
        {u"7.9 % 2.9", 1},
        {u"5 % 0", 0, u"", 34},
        {u"5 % 0.5", 0, u"", 34},
        {u"5 / 0", 0, u"", 34},
        {u"5 / -0", 0, u"", 34},
        {u"5 / 'x'", 0, u"", 34},
        {u"1.25 round 1", 1.3},
        {u"-2.5 round 0", -3},
        {u"-2.3 round 0", -2},
        {u"1234 round -2", 1200},
        {u"2.5 round u", 3},
        {u"u round 2", kNone},
        {u"1.5 round 400", 1.5},
        {u"1.5 round -400", 0},
        {u"1e300 round 10", 1e300},
        // shifts and bits
        {u"1 << 4", 16},
        {u"1 << 63", -9223372036854775808.0},
        {u"1 << 64", 1},
        {u"1 << -1", -9223372036854775808.0},
        {u"-1 << 1", -2},
        {u"8 >> 1", 4},
        {u"-8 >> 1", -4},
        {u"8 >> 33", 0},
        {u"-8 >> 40", -1},
        {u"6 & 3", 2},
        {u"6 | 3", 7},
        {u"6 ^ 3", 5},
        {u"6 bitand 3", 2},
        {u"6 bitor 3", 7},
        {u"6 xor 3", 5},
        {u"4000000000 & -1", -2147483648.0},
        {u"u | 1", 1},
        {u"~5", -6},
        {u"~ 5", -6},
        {u"~(5)", -6},
        {u"~u", -1},
        // unary
        {u"-u", kNone},
        {u"- 2 * 3", -6},
        {u"2 - -3", 5},
        {u"!0", 1},
        {u"! 5", 0},
        {u"!'0'", 0},
        {u"!u", 1},
        {u"!!5", 1},
        {u"+'abc'", 1091, u"abc"},
        {u"+u", kNone},
        // comparisons
        {u"'abc' = 'ABC'", 0},
        {u"'b' > 'a'", 1},
        {u"'10' < '9'", 1},
        {u"10 < '9'", 0},
        {u"'cit' = 3380", 1},
        {u"'cit' == 'city'", 0},
        {u"ft eq 'cit'", 1},
        {u"u = u", 1},
        {u"u == 1", 0},
        {u"u != 1", 1},
        {u"u < 1", 0},
        {u"u <= u", 0},
        {u"u >= 1", 0},
        {u"u > 1", 0},
        {u"1 neq 1", 0},
        {u"2 ge 2", 1},
        {u"2 gt 2", 0},
        {u"1 lt 2", 1},
        {u"1 le 1", 1},
        {u"'a' <= 'a'", 1},
        {u"'ab' < 'abc'", 1},
        {u"1 < 2 < 3", 1},
        {u"3 > 2 > 1", 0},
        // folded comparisons
        {u"'Abc' eqc 'aBC'", 1},
        {u"'Abc' eqc 'aBD'", 0},
        {u"'Caf\u00e9' eqa 'cafe'", 1},
        {u"'Caf\u00e9' eqc 'cafe'", 0},
        {u"cafe eqa 'CAFE'", 1},
        {u"'St. John' eqf 'st john'", 1},
        {u"'London Road' eqw 'Lon*'", 1},
        {u"'London Road' eqw 'lon*'", 0},
        {u"'London Road' eqw 'L?ndon*d'", 1},
        {u"name eqw 'Main*'", 1},
        {u"lower eqw 'Main*'", 0},
        {u"3 eqw 3", 1},
        {u"'3' eqc 3", 1},
        {u"'abc' eqc u", 0},
        {u"u eqf u", 1},
        // sets and ranges
        {u"3 in {1, 2, 3}", 1},
        {u"3 notin {1, 2, 3}", 0},
        {u"4 in {1, 2, 3}", 0},
        {u"u in {}", 0},
        {u"u notin {}", 1},
        {u"u in {u}", 1},
        {u"ft in {'cit', 'tow'}", 1},
        {u"@feature_type in {'cit','tow','vil'}", 1},
        {u"3 in [1, 5]", 1},
        {u"6 notin [1, 5]", 1},
        {u"'b' in ['a', 'c']", 1},
        {u"'b' in ['a', 5]", 1},
        {u"u in [1, 5]", 0},
        {u"u notin [1, 5]", 1},
        {u"3 in [1, 5] = 1", 1},
        {u"3 in [1, 5] and 0", 0},
        {u"1 + 2 in {3}", 1},
        // logic
        {u"1 and 0", 0},
        {u"1 && 2", 1},
        {u"1 or 0", 1},
        {u"0 || 0", 0},
        {u"1 or 0 and 0", 0},
        {u"0 and 1 or 1", 1},
        {u"'0' and 1", 1},
        {u"u or u", 0},
        // concatenation
        {u"1 .. 2", 12, u"12"},
        {u"0.1 .. ''", 0.1, u"0.1"},
        {u"u .. u", kNone},
        {u"'a' .. 1.5", 0, u"a1.5"},
        {u"'cit' .. ''", 0, u"cit"},
        {u"1e20 .. ''", 1e20, u"1e+20"},
        {u"1 + 2 .. 3", 33, u"33"},
        {u"name .. '!'", 0, u"Main Street!"},
        // precedence and grouping
        {u"1 + 2 * 3", 7},
        {u"(1 + 2) * 3", 9},
        {u"1 + 2 << 1", 6},
        {u"1 < 2 + 1", 1},
        {u"1 | 2 = 2", 1},
        {u"6 & 3 == 2", 0},
        {u"10 - 2 - 3", 5},
        {u"100 / 10 / 5", 2},
        {u"2 * 3 round 0", 6},
        {u"((((7))))", 7},
        // variables, subscripts and literals
        {u"n + 1", 43},
        {u"s42 + 1", 43},
        {u"s42", 42, u"42"},
        {u"zero", 0, u"0"},
        {u"name", 0, u"Main Street"},
        {u"arr", 0},
        {u"arr[3]", 1030},
        {u"arr[1][2]", 2012},
        {u"arr[1 + 1][n - 40]", 2022},
        {u"arr[arr[1]]", 1000 + 10 * 1010},
        {u"arr[n][n - 40]", 2422},
        {u"arr[1][arr[2][3]]", 2000 + 10 + 2023},
        {u"'it\\'s'", 0, u"it's"},
        {u"'a\\nb'", 0, u"a\\nb"},
        {u"\"say \\\"hi\\\"\"", 0, u"say \"hi\""},
        {u"'a\\\\'", 0, u"a\\"},
        {u"'cit'", 3380, u"cit"},
        {u"''", kNone},
        // numbers and what follows a complete expression
        {u"1e5", 100000},
        {u"1e-5", 1},
        {u".5", 0.5},
        {u"#ff", 255},
        {u"#", 0},
        {u"0x1F", 31},
        {u"#FFFFFFFF", -1},
        {u"1 2", 1},
        {u"1.5.3", 1.5},
        {u"12abc", 12},
        {u"a^b", kNone},
        {u"  7  ", 7},
        // syntax errors
        {u"", 0, u"", 10},
        {u"   ", 0, u"", 10},
        {u"((a)", 0, u"", 10},
        {u"'abc", 0, u"", 10},
        {u"'a\\'", 0, u"", 10},
        {u"x in 5", 0, u"", 10},
        {u"x in", 0, u"", 10},
        {u"x in []", 0, u"", 10},
        {u"x in [1 5]", 0, u"", 10},
        {u"x in [1, 5", 0, u"", 10},
        {u"x in {1 2}", 0, u"", 10},
        {u"x in {1,", 0, u"", 10},
        {u"x in {", 0, u"", 10},
        {u"1 +", 0, u"", 10},
        {u"1 and", 0, u"", 10},
        {u"(", 0, u"", 10},
        {u"x[1", 0, u"", 10},
        {u"x[", 0, u"", 10},
        {u"0x", 0, u"", 10},
        {u"0x + 1", 0, u"", 10},
        {u".", 0, u"", 10},
        {u"1 + .", 0, u"", 10},
        {u"-", 0, u"", 10},
        {u"~", 0, u"", 10},
        {u"~x", -1},
    };
    // In these rows arr gives 1000 per subscript, plus ten times the first, plus the second:
    // arr[1][2] is 2000 + 10 + 2, so 2012, and arr[n][n - 40] with n at 42 is 2000 + 420 + 2, so
    // 2422. Without subscripts it gives 0. A wrong order or count of subscripts therefore shows in
    // the result.
    TTestDictionary dictionary;
    for (const Row& row : rows) {
        TOutcome expected;
        // For an error row the expected outcome keeps its defaults: no number, no text, false.
        if (row.error) {
            expected.error = row.error;
        } else {
            expected.number = row.number;
            expected.text = row.string;
            // A value with a text is true whatever its number is, so the variable zero, with text
            // "0" and number 0, counts as true. Without a text, the number must be present and not
            // 0.
            expected.truth = !expected.text.empty() || (row.number != 0 && row.number != DBL_MAX);
        }
        TOutcome direct = Direct(&dictionary, row.text);
        TOutcome compiled = Compiled(&dictionary, row.text);
        std::string source = String(row.text).ToUtf8();
        EXPECT_EQ(direct, expected) << "direct: " << source;
        EXPECT_EQ(compiled, expected) << "compiled: " << source;
    }
}

TEST(Expression, CompiledForms) {
    // A set compiles to the tested value, the members in source order, their count as one more
    // constant, and then the operator.
    EXPECT_EQ(Opcodes(Compile(u"@feature_type in {'cit','tow','vil'}")),
              (std::vector<Op>{Op::Variable, Op::Constant, Op::Constant, Op::Constant, Op::Constant, Op::InSet}));
    TExpressionProgram set = Compile(u"@feature_type in {'cit','tow','vil'}");
    // A number of -1 marks a variable that is looked up by its text; from 0 upwards the number is
    // an id.
    EXPECT_EQ(set[0].number, -1);
    EXPECT_EQ(set[0].text.View(), u"@feature_type");
    EXPECT_EQ(set[1].text.View(), u"cit");
    // The number of a text constant is worked out while compiling and stored next to the text.
    EXPECT_EQ(set[1].number, 3380);
    // The member count. InSet needs it to know how many values on the stack belong to the set.
    EXPECT_EQ(set[4].number, 3);
    EXPECT_TRUE(set[4].text.IsEmpty());

    // A range has exactly two bounds, so no count is pushed.
    EXPECT_EQ(Opcodes(Compile(u"x in [1,5]")),
              (std::vector<Op>{Op::Variable, Op::Constant, Op::Constant, Op::InRange}));
    EXPECT_EQ(Opcodes(Compile(u"x in [1,5] and y")),
              (std::vector<Op>{Op::Variable, Op::Constant, Op::Constant, Op::InRange, Op::Variable, Op::And}));
    // 'or' is emitted before the second 'and' operand is read, which shows the shared rank: this
    // is (a or b) and c.
    EXPECT_EQ(Opcodes(Compile(u"a or b and c")),
              (std::vector<Op>{Op::Variable, Op::Variable, Op::Or, Op::Variable, Op::And}));
    // An empty set still pushes its count of 0, since the operator takes a count in every case.
    EXPECT_EQ(Opcodes(Compile(u"x notin {}")), (std::vector<Op>{Op::Variable, Op::Constant, Op::NotInSet}));
    // Unary plus emits no instruction, and the minus applies to a before the multiplication.
    EXPECT_EQ(Opcodes(Compile(u"-a * +b")), (std::vector<Op>{Op::Variable, Op::Negate, Op::Variable, Op::Multiply}));
    // Subscripts: the code of the last first, then one Index each.
    EXPECT_EQ(Opcodes(Compile(u"a[1]")), (std::vector<Op>{Op::Constant, Op::Index, Op::Variable}));
    TExpressionProgram subscripts = Compile(u"a[1][2 + b][3]");
    // Index takes the value on top of the stack. With the last subscript pushed first, the first
    // Index finds 1, the next one 2 + b and the last one 3, so the subscripts are collected in
    // source order.
    EXPECT_EQ(Opcodes(subscripts), (std::vector<Op>{Op::Constant, Op::Constant, Op::Variable, Op::Add, Op::Constant,
                                                    Op::Index, Op::Index, Op::Index, Op::Variable}));
    EXPECT_EQ(subscripts[0].number, 3);
    EXPECT_EQ(subscripts[1].number, 2);
    EXPECT_EQ(subscripts[4].number, 1);
    // The folding comparisons share one rank and group to the left, so an operator follows
    // directly after its right operand.
    EXPECT_EQ(Opcodes(Compile(u"a eqc b eqa c eqf d eqw e")),
              (std::vector<Op>{Op::Variable, Op::Variable, Op::EqualFoldCase, Op::Variable, Op::EqualFoldAccents,
                               Op::Variable, Op::EqualFuzzy, Op::Variable, Op::WildMatch}));
    // Words may hold '@', '$', ':', '#', '^', '~' and quotes; a leading '~' is a token.
    TExpressionProgram words = Compile(u"$a:b#c^d~e'f");
    // This must stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].text.View(), u"$a:b#c^d~e'f");
    EXPECT_EQ(Opcodes(Compile(u"~x")), (std::vector<Op>{Op::Variable, Op::BitNot}));
    // 1e-5 is the number 1 followed by the word e: the expression ends after 1.
    EXPECT_EQ(Compile(u"1e-5").size(), 1u);
    // Tabs are no separators: they belong to words.
    EXPECT_EQ(Compile(u"a\t+ b")[0].text.View(), u"a\t");
}

// A compile error leaves the program as it was; the parse-time dictionary is not needed.
TEST(Expression, CompileErrorsLeaveNothingBehind) {
    TExpressionProgram program = Compile(u"1");
    TTestDictionary dictionary;
    // The first two texts fail only after some operands have been read, so instructions may
    // already have been added and must be taken back. The program therefore has to return to its
    // single instruction.
    for (const char16_t* text : {u"1 + 2 + (3", u"x in {1, 2", u"'open", u""}) {
        try {
            CompileExpression(Text(text), program, &dictionary);
            ADD_FAILURE() << String(text).ToUtf8();
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
        }
        EXPECT_EQ(program.size(), 1u);
    }
    CompileExpression(Text(u"1 / 0"), program, &dictionary);  // fails only when it runs
    // Compiling appends to the program: the one instruction that was there, plus the constants 1
    // and 0 and the division, make 4.
    EXPECT_EQ(program.size(), 4u);
}

TEST(Expression, NestingDepth) {
    // Repeats the opening part, puts the inner text in the middle and repeats the closing part. An
    // empty closing part gives prefix operators or parentheses that are never closed.
    auto nested = [](size_t depth, std::u16string_view open, std::u16string_view inner, std::u16string_view close) {
        std::u16string s;
        for (size_t i = 0; i < depth; ++i) s += open;
        s += inner;
        for (size_t i = 0; i < depth; ++i) s += close;
        return s;
    };
    // 1000 levels are the deepest nesting that is accepted, on both routes.
    EXPECT_EQ(Direct(nullptr, nested(1000, u"(", u"1", u")")).number, 1);
    EXPECT_EQ(Compiled(nullptr, nested(1000, u"(", u"1", u")")).number, 1);
    // An even number of minus signs cancels out, so the result is 1 again.
    EXPECT_EQ(Direct(nullptr, nested(1000, u"-", u"1", u"")).number, 1);
    EXPECT_EQ(Compiled(nullptr, nested(1000, u"-", u"1", u"")).number, 1);
    // 1001 is the first depth that is refused. With 100000 the parser has to stop at its limit
    // instead of recursing through all the levels, which could exhaust the stack.
    for (size_t depth : {size_t(1001), size_t(100000)}) {
        for (auto text :
             {nested(depth, u"(", u"1", u")"), nested(depth, u"(", u"", u""), nested(depth, u"-", u"1", u""),
              nested(depth, u"!", u"1", u""), nested(depth, u"~", u"1", u""), nested(depth, u"a[", u"1", u"]"),
              nested(depth, u"1 in {", u"1", u"}"), nested(depth, u"1 in [", u"1, 1", u"]"),
              nested(depth, u"(-", u"1", u")")}) {
            EXPECT_EQ(Direct(nullptr, text).error, ErrorCode::Corrupt) << depth;
            EXPECT_EQ(Compiled(nullptr, text).error, ErrorCode::Corrupt) << depth;
        }
    }
    // Long flat expressions are no nesting.
    std::u16string sum = u"0";
    // Twenty times as many additions as the limit allows levels; they must not count towards the
    // depth.
    for (int i = 0; i < 20000; ++i) sum += u" + 1";
    EXPECT_EQ(Direct(nullptr, sum).number, 20000);
    EXPECT_EQ(Compiled(nullptr, sum).number, 20000);
}

// EvaluateExpression reads a single parenthesised group at the start of the text and reports where
// it ended. Whatever follows is not parsed, so the open quote in "(1) 'open" does no harm, whereas
// a text that does not start with a parenthesis is a syntax error.
TEST(Expression, EvaluateExpressionReadsOneParenthesis) {
    struct Case {
        const char16_t* text;
        double number;
        // Counts from the start of the text, leading spaces included: in "  (1)x" the two spaces
        // and three characters of the group make 5.
        size_t consumed;
        uint32_t error;
    } cases[] = {
        {u"(2*3) rest", 6, 5, 0}, {u"  (1)x", 1, 5, 0}, {u"(1) 'open", 1, 3, 0}, {u"((1 + 1) * 2)", 4, 13, 0},
        {u"2*3", 0, 0, 10},       {u"(2*3", 0, 0, 10},  {u"", 0, 0, 10},         {u"   ", 0, 0, 10},
        {u"(1 / 0)", 0, 0, 34},
    };
    for (const Case& c : cases) {
        double number = 0;
        // No row consumes 99 characters, so this value shows that a failed call leaves the count
        // untouched. The other outputs start with values that a failed call has to replace.
        size_t consumed = 99;
        String text(u"old");
        bool truth = true;
        try {
            EvaluateExpression(nullptr, Text(c.text), &number, &text, &truth, &consumed);
            // Reached only when nothing was thrown, so a row that expects an error fails here.
            EXPECT_EQ(c.error, 0u) << String(c.text).ToUtf8();
            EXPECT_EQ(number, c.number);
            EXPECT_EQ(consumed, c.consumed) << String(c.text).ToUtf8();
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), c.error) << String(c.text).ToUtf8();
            EXPECT_EQ(number, DBL_MAX);  // the preset outputs stay
            EXPECT_TRUE(text.IsEmpty());
            EXPECT_FALSE(truth);
            EXPECT_EQ(consumed, 99u);
        }
    }
}

TEST(Expression, EvaluateCondition) {
    TTestDictionary dictionary;
    // An empty or blank condition is simply false, although the same text is a syntax error when
    // it is evaluated as an expression.
    EXPECT_FALSE(EvaluateCondition(&dictionary, Text(u"")));
    EXPECT_FALSE(EvaluateCondition(&dictionary, Text(u"   ")));
    EXPECT_TRUE(EvaluateCondition(&dictionary, Text(u"name eqw 'Main*' and n > 40")));
    // True because the variable has the text "0"; its number alone would make it false.
    EXPECT_TRUE(EvaluateCondition(&dictionary, Text(u"zero")));
    EXPECT_FALSE(EvaluateCondition(&dictionary, Text(u"missing")));
    // Without a dictionary a name has no value, and a missing value is false.
    EXPECT_FALSE(EvaluateCondition(nullptr, Text(u"name")));
    EXPECT_THROW(EvaluateCondition(&dictionary, Text(u"(")), Result);
    EXPECT_THROW(EvaluateCondition(&dictionary, Text(u"1 / 0")), Result);
    // Direct evaluation passes the subscripts' integer values.
    EXPECT_TRUE(EvaluateCondition(&dictionary, Text(u"arr[2.7][-3]")));
    // 2.7 is cut to 2 and the negative subscript is passed on as it is.
    EXPECT_EQ(dictionary.lastIndices, (std::vector<int64_t>{2, -3}));
}

TEST(ExpressionProgram, Runs) {
    // Builds an instruction that pushes the number n.
    auto c = [](double n) { return TExpressionInstruction(Op::Constant, n); };
    double number = 0;
    String text(u"old");
    bool truth = false;
    // The text output starts as "old", so this also shows that a result without a text clears it.
    EvaluateProgram(nullptr, {c(1), c(2), TExpressionInstruction(Op::Add)}, &number, &text, &truth);
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(truth);
    EXPECT_TRUE(text.IsEmpty());

    EvaluateProgram(nullptr, {TExpressionInstruction(Op::Variable, -1, String(u"@"))}, &number, &text, &truth);
    EXPECT_EQ(number, DBL_MAX);
    EXPECT_FALSE(truth);

    // A constant written by hand with a text but no shared copy.
    EvaluateProgram(nullptr, {TExpressionInstruction(Op::Constant, 7, String(u"seven"))}, &number, &text, &truth);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(text.View(), u"seven");
    Text view(u"view");
    EvaluateProgram(nullptr, {c(1)}, &number, &view, nullptr);  // an unwritable text output is left alone
    EXPECT_EQ(view.View(), u"view");

    // The stack holds the tested value 3, the members 1, 2 and 3, and the count 3. The count is
    // not a member itself.
    EXPECT_TRUE(ProgramIsTrue(nullptr, {c(3), c(1), c(2), c(3), c(3), TExpressionInstruction(Op::InSet)}));
    EXPECT_FALSE(ProgramIsTrue(nullptr, {c(3), c(1), c(2), c(3), c(3), TExpressionInstruction(Op::NotInSet)}));
    EXPECT_FALSE(ProgramIsTrue(nullptr, {c(3), c(0), TExpressionInstruction(Op::InSet)}));
    // 8 >> 33 is 0. If the count were taken modulo 32, this would be 8 >> 1, so 4, and true.
    EXPECT_FALSE(ProgramIsTrue(nullptr, {c(8), c(33), TExpressionInstruction(Op::ShiftRight)}));
    // The order is value, lower bound, upper bound.
    EXPECT_TRUE(ProgramIsTrue(nullptr, {c(2), c(1), c(3), TExpressionInstruction(Op::InRange)}));
    EXPECT_FALSE(ProgramIsTrue(nullptr, {c(2), c(1), c(3), TExpressionInstruction(Op::NotInRange)}));

    // Programs longer than the inline stack.
    TExpressionProgram sum{c(0)};
    for (int i = 1; i <= 50; ++i) sum.insert(sum.end(), {c(i)});
    // The additions come only after all the constants, so 51 values are on the stack at once. The
    // sum of 1 to 50 is 50 * 51 / 2, which is 1275.
    for (int i = 1; i <= 50; ++i) sum.push_back(TExpressionInstruction(Op::Add));
    EvaluateProgram(nullptr, sum, &number, nullptr, nullptr);
    EXPECT_EQ(number, 1275);
}

TEST(ExpressionProgram, MalformedProgramsAndErrors) {
    auto c = [](double n) { return TExpressionInstruction(Op::Constant, n); };
    // Casts a plain number, so that opcodes outside the enumeration, such as -1 or 1000, can be
    // put into a program.
    auto op = [](int code) { return TExpressionInstruction(Op(code)); };
    struct Case {
        TExpressionProgram program;
        // 10 is the code for a program that cannot run to a single result: an empty one, one that
        // leaves two values behind, or one with too few operands or a bad count. 34 is what 5 / 0
        // and 5 % 0 give as texts.
        uint32_t error;
    } cases[] = {
        {{}, 10},
        {{op(9)}, 10},
        {{c(1), op(9)}, 10},
        {{c(1), c(2)}, 10},
        {{op(2)}, 10},
        {{op(35)}, 10},
        {{c(1), c(2), op(26)}, 10},
        {{c(1), c(-1), op(24)}, 10},
        {{c(1), c(1), op(24)}, 10},
        {{c(1), op(24)}, 10},
        {{c(1), c(1), c(1), op(28)}, 10},
        {{c(1), c(1), op(29)}, 10},
        {{c(1), op(36)}, 10},
        {{c(1), op(-1)}, 10},
        {{c(1), c(1), op(1000)}, 10},
        {{c(5), c(0), op(6)}, 34},
        {{c(5), c(0), op(7)}, 34},
        {{c(1), c(2), c(3), c(2147483648.0), op(24)}, 10},
    };
    for (const Case& k : cases) {
        // Both outputs start with values that differ from what a failed run must leave, so an
        // untouched output would be noticed.
        double number = 5;
        bool truth = true;
        try {
            EvaluateProgram(nullptr, k.program, &number, nullptr, &truth);
            ADD_FAILURE() << "no error for a program of " << k.program.size();
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), k.error) << "program of " << k.program.size();
            EXPECT_EQ(number, DBL_MAX);
            EXPECT_FALSE(truth);
        }
    }
    // Compile succeeds here; the division fails only when the program runs.
    EXPECT_EQ(RunError(Compile(u"1 / 0")), 34u);
    EXPECT_EQ(RunError(Compile(u"1 % 0")), 34u);
}

TEST(ExpressionProgram, SubscriptsAndIds) {
    TTestDictionary dictionary;
    auto c = [](double n) { return TExpressionInstruction(Op::Constant, n); };
    TExpressionInstruction variable(Op::Variable, -1, String(u"arr"));
    // Index hands its value to the next variable, which uses up the collected subscripts. The
    // first arr gets 2 and 7 and gives 2000 + 20 + 7, so 2027; the second has none and adds 0.
    TExpressionProgram program{
        c(2),     TExpressionInstruction(Op::Index), c(7), TExpressionInstruction(Op::Index), variable,
        variable, TExpressionInstruction(Op::Add)};
    double number = 0;
    EvaluateProgram(&dictionary, program, &number, nullptr, nullptr);
    EXPECT_EQ(number, 2027 + 0);
    EXPECT_TRUE(dictionary.lastIndices.empty());  // the second lookup got none

    // Subscripts beyond 16 are dropped.
    TExpressionProgram many;
    // The values 0 to 19 are offered as subscripts, and the first 16 of them, 0 to 15, have to
    // arrive.
    for (int i = 0; i < 20; ++i) many.insert(many.end(), {c(i), TExpressionInstruction(Op::Index)});
    many.push_back(variable);
    EvaluateProgram(&dictionary, many, &number, nullptr, nullptr);
    ASSERT_EQ(dictionary.lastIndices.size(), 16u);
    EXPECT_EQ(dictionary.lastIndices[15], 15);

    // A variable with a non-negative number is looked up by id.
    EvaluateProgram(&dictionary, {TExpressionInstruction(Op::Variable, 0, String(u"ignored"))}, &number, nullptr,
                    nullptr);
    EXPECT_EQ(number, 3380);
    EXPECT_EQ(dictionary.lastId, 0);
    // An id too large for an int32 is passed on as INT32_MAX instead of overflowing in the
    // conversion.
    EXPECT_FALSE(ProgramIsTrue(&dictionary, {TExpressionInstruction(Op::Variable, 1e12)}));
    EXPECT_EQ(dictionary.lastId, INT32_MAX);
}

// One program run by several threads at once, each with its own dictionary; the string
// constants it pushes are shared between them.
TEST(ExpressionProgram, SharedBetweenThreads) {
    // '..' binds tighter than '!=', so the last part compares "Main Streetx" with "x". All three
    // parts hold, and the program must be true on every run.
    TExpressionProgram program = Compile(u"name eqw 'Main*' and ft in {'cit', 'tow'} and name .. 'x' != 'x'");
    // Atomic because several threads may count a wrong result at the same time.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // The dictionary records its last lookup, so sharing one between the threads would be
            // a data race.
            TTestDictionary dictionary;
            for (int k = 0; k < 200; ++k)
                if (!ProgramIsTrue(&dictionary, program)) ++wrong;
        });
    // The threads use the program and the counter by reference, so they must end before the
    // counter is read and before both go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}
