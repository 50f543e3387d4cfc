// The expression compiler on arbitrary text: it either throws a Result or yields a
// program, and a program that compiled gives exactly what direct evaluation of the same
// text gives.
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "base/Result.h"
#include "base/String.h"
#include "mapdata/ExpressionParser.h"

using namespace OrvalisCore;

namespace {

// A few variables of every kind: a number, a text, one that reads its subscripts.
class TFuzzDictionary : public MVariableDictionary {
public:
    // Id 0 is the one id that resolves; returning false for the rest leaves `value` untouched.
    bool FindById(int32_t id, TExpressionValue& value, const int64_t*, size_t) const override {
        if (id != 0) return false;
        value = TExpressionValue(3380.0);
        return true;
    }
    bool FindByName(const MString& name, TExpressionValue& value, const int64_t* indices,
                    size_t indexCount) const override {
        if (name.View() == u"n") {
            value = TExpressionValue(42.0);
        } else if (name.View() == u"s") {
            value = TExpressionValue(Text(u"Main Street"), false);
        } else if (name.View() == u"a") {
            // Seeding with the count and multiplying by 31 makes the number, order and values of
            // the subscripts all show in the result: subscripts 2 and 3 give 2, then 2 * 31 + 2 =
            // 64, then 64 * 31 + 3 = 1987.
            double sum = double(indexCount);
            for (size_t i = 0; i < indexCount; ++i) sum = sum * 31 + double(indices[i]);
            value = TExpressionValue(sum);
        } else {
            return false;
        }
        return true;
    }
};

// What one evaluation left behind. Both runs start from the same defaults, so an output that
// neither writes still compares equal; `error` stays 0 unless a Result was thrown.
struct TOutcome {
    double number = DBL_MAX;
    String text;
    bool truth = false;
    uint32_t error = 0;
};

bool Same(const TOutcome& a, const TOutcome& b) {
    // NaN differs from itself, so the last clause lets two NaN results count as equal.
    return a.error == b.error && a.truth == b.truth && a.text == b.text &&
           (a.number == b.number || (a.number != a.number && b.number != b.number));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String source(reinterpret_cast<const char*>(data), size);
    TFuzzDictionary dictionary;

    TExpressionProgram program;
    try {
        CompileExpression(source, program, nullptr);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::Corrupt) abort();
        if (!program.empty()) abort();  // nothing half-built
        return 0;
    }
    if (program.empty()) abort();

    TOutcome compiled, direct;
    try {
        EvaluateProgram(&dictionary, program, &compiled.number, &compiled.text, &compiled.truth);
    } catch (const Result& r) {
        compiled.error = r.Code();
    }
    try {
        EvaluateExpressionText(&dictionary, source, &direct.number, &direct.text, &direct.truth);
    } catch (const Result& r) {
        direct.error = r.Code();
    }
    // Testing the compiled run is enough, since Same then requires the direct run to end with an
    // equal code.
    if (compiled.error != 0 && compiled.error != ErrorCode::DivideByZero) abort();
    if (!Same(compiled, direct)) abort();

    size_t consumed = 0;
    try {
        EvaluateExpression(&dictionary, source, nullptr, nullptr, nullptr, &consumed);
        // The zero test must come first, because `consumed - 1` would wrap around. The last
        // character consumed has to be the closing parenthesis; a thrown Result is accepted too.
        if (consumed == 0 || consumed > source.Length() || source[consumed - 1] != ')') abort();
    } catch (const Result&) {
    }
    return 0;
}
