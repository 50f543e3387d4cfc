// Object conditions on arbitrary text: compiling either throws Result 10 and leaves an
// empty program, or gives a test whose answer for every object equals that of the same
// text's program run with every variable looked up by name, errors included.
#include <cstdlib>
#include <memory>

#include "base/Result.h"
#include "base/String.h"
#include "mapdata/ExpressionParser.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectDictionary.h"

using namespace OrvalisCore;

namespace {

// Sample objects that each condition is tried on: six with differing feature infos but the same
// layer name and attributes, and a last one with no layer name, an out-of-range type and no
// attributes set.
struct TObjects {
    TObjects() {
        // The shifted fields reach their extremes too: 2047 << 21 fills bits 21 to 31.
        const uint32_t infos[] = {2048,
                                  (uint32_t(FeatureTypeFromLetters('c', 'i', 't')) << 6) | (3u << 21),
                                  (uint32_t(FeatureTypeFromLetters('t', 'o', 'w')) << 6) | (2047u << 21) | (15u << 2),
                                  3 | (4u << 6) | (1u << 11) | (50u << 15),
                                  1 | (24u << 6) | 0xFFFF0000u,
                                  2 | (31u << 6)};
        int32_t type = -1;
        for (uint32_t fi : infos) {
            // Counting from -1 and masking with 3 gives the types 3, 0, 1, 2, 3, 0.
            auto o = std::make_unique<CBasicMapObject>(std::make_shared<String>("road"), MapObjectType(type++ & 3));
            o->SetFeatureInfo(FeatureInfo::FromValue(fi));
            // The length is passed because the text holds zeros: 11 + 1 + 16 + 1 + 6 = 35 units.
            o->SetStringAttributes(String(u"Main Street\0name=Main Street\0ref=42", 35));
            objects.push_back(std::move(o));
        }
        auto odd = std::make_unique<CBasicMapObject>(nullptr, MapObjectType(-7));
        objects.push_back(std::move(odd));
    }
    std::vector<std::unique_ptr<CBasicMapObject>> objects;
};

// The truth of a run, or 2 + the error code.
template <class F>
uint64_t Outcome(const F& run) {
    try {
        return run() ? 1 : 0;
    } catch (const Result& r) {
        return 2 + uint64_t(r.Code());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and reused by later ones.
    static const TObjects objects;
    const String text(reinterpret_cast<const char*>(data), size);
    CMapAttributeTest test;
    try {
        test.SetCondition(text);
    } catch (const Result& r) {
        if (r.Code() != ErrorCode::Corrupt || !test.Program().empty() ||
            test.Kind() != CMapAttributeTest::QuickKind::None)
            abort();
        return 0;
    }
    TExpressionProgram reference;
    // Outside any try: text that SetCondition accepted must compile here too, or the uncaught
    // Result ends the run.
    CompileExpression(text, reference, nullptr);
    for (const auto& o : objects.objects) {
        const CMapObjectDictionary dictionary(*o);
        const uint64_t expected = Outcome([&] { return ProgramIsTrue(&dictionary, reference); });
        if (Outcome([&] { return test.Matches(*o); }) != expected) abort();
        // The overload taking the object's fields one by one must agree as well, down to the error
        // code.
        if (Outcome([&] {
                return test.Matches(o->Id(), int32_t(o->Type()), o->LayerNameText(), o->GetFeatureInfo().Value(),
                                    o->StringAttributes());
            }) != expected)
            abort();
    }
    return 0;
}
