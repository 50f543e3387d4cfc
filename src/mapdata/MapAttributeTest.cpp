/*
 * Turns a compiled condition into a quick test where its shape allows, and matches map objects
 * against it. SetCondition compiles and then analyses the program: either the quick fields are
 * filled and the program is cleared, or the quick kind goes back to None and the program stays.
 * Both Matches overloads branch on that kind, so the two states must not be mixed. The tree then
 * walks tests by nesting level to find the deepest one that applies.
 */
#include "mapdata/MapAttributeTest.h"

#include <cmath>
#include <string_view>

#include "mapdata/ExpressionParser.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectDictionary.h"

namespace OrvalisCore {

namespace {

using Op = TExpressionOpcode;

// The constant of a Constant instruction as an int32, when it is one exactly: other
// numbers compare differently in the program than after truncation.
bool IntegralConstant(const TExpressionInstruction& instruction, uint32_t& out) {
    // The negated range check also turns away NaN, for which both comparisons are false, and it
    // keeps the cast to int32 defined. Negative numbers keep their bit pattern: -1 is returned as
    // 0xFFFFFFFF, while 2.5 is refused.
    const double v = instruction.number;
    if (instruction.opcode != Op::Constant || !(v >= -2147483648.0 && v <= 2147483647.0) || v != std::trunc(v))
        return false;
    out = uint32_t(int32_t(v));
    return true;
}

bool NameIs(const TExpressionInstruction& instruction, std::u16string_view name) {
    return instruction.text.View() == name;
}

}  // namespace

void CMapAttributeTest::Reset() {
    iReadsAttributes = false;
    iQuickKind = QuickKind::None;
    iQuickForm = QuickForm::Equality;
    iValue = 0;
    iMask = 0xFFFFFFFF;
    iValueCount = 0;
    iHeapValues.clear();
    iProgram.clear();
}

// Analyse sets the quick kind, and perhaps the mask and some values, before it knows that the
// whole shape fits. They must be undone here, or Matches would answer from a half-built test. The
// program and iReadsAttributes are left as they are.
void CMapAttributeTest::KeepProgram() {
    iQuickKind = QuickKind::None;
    iQuickForm = QuickForm::Equality;
    iValue = 0;
    iMask = 0xFFFFFFFF;
    iValueCount = 0;
    iHeapValues.clear();
}

void CMapAttributeTest::AddValue(uint32_t v) {
    if (iValueCount < 4) {
        iInlineValues[iValueCount++] = v;
        return;
    }
    // The fifth value moves the four inline ones over first, because Values() reads from the heap
    // alone once it holds anything.
    if (iHeapValues.empty()) iHeapValues.assign(iInlineValues, iInlineValues + 4);
    iHeapValues.push_back(v);
    ++iValueCount;
}

void CMapAttributeTest::SetCondition(const MString& condition) {
    Reset();
    try {
        CompileExpression(condition, iProgram, nullptr);
    } catch (...) {
        // The quick kind is None after Reset, so a later match goes to the program; clearing it
        // keeps a partly compiled one from being run.
        iProgram.clear();
        throw;
    }
    Analyse();
}

// Works on the program in postfix order: (@feature_type & 3) == 1 is variable, 3, BitAnd, 1,
// Equal.
void CMapAttributeTest::Analyse() {
    TExpressionProgram& p = iProgram;
    const size_t n = p.size();

    // @ == c: the object type.
    uint32_t value;
    if (n == 3 && p[0].opcode == Op::Variable && NameIs(p[0], u"@") && p[2].opcode == Op::Equal &&
        IntegralConstant(p[1], value)) {
        iQuickKind = QuickKind::ObjectType;
        iQuickForm = QuickForm::Equality;
        iValue = value;
        p.clear();
        return;
    }

    // The feature type and sub-type are read by id, which is quicker than by name even
    // when the program has to run.
    size_t first = n;
    // The loop visits the whole program even after a hit, since a program that is kept needs its
    // ids and the attribute flag as well. The quick kind is that of the last such variable, which
    // is harmless: the quick forms below accept nothing but constants after the first instruction.
    for (size_t i = 0; i < n; ++i) {
        TExpressionInstruction& instruction = p[i];
        if (instruction.opcode != Op::Variable) continue;
        if (NameIs(instruction, u"@feature_type") || NameIs(instruction, u"OsmType") ||
            NameIs(instruction, u"RoadType")) {
            iQuickKind = QuickKind::FeatureType;
            instruction.number = CMapObjectDictionary::FeatureTypeId;
            if (first == n) first = i;
        } else if (NameIs(instruction, u"@sub_type") || NameIs(instruction, u"Type")) {
            iQuickKind = QuickKind::SubType;
            instruction.number = CMapObjectDictionary::SubTypeId;
            if (first == n) first = i;
        } else if (instruction.text.IsEmpty() || instruction.text[0] != u'@') {
            iReadsAttributes = true;
        }
    }
    // Here first is n when neither type was found, so a set or range test on @ also keeps its
    // program.
    if (first != 0) return KeepProgram();

    // An optional mask: variable, constant, BitAnd.
    size_t k = 1;
    if (n > 2 && p[1].opcode == Op::Constant && p[2].opcode == Op::BitAnd) {
        uint32_t mask;
        if (!IntegralConstant(p[1], mask)) return KeepProgram();
        iMask &= mask;
        k = 3;
    }

    // Masked equality: [mask] constant Equal.
    if (n == k + 2 && p[k + 1].opcode == Op::Equal) {
        if (!IntegralConstant(p[k], value)) return KeepProgram();
        iQuickForm = QuickForm::Equality;
        iValue = value;
        p.clear();
        return;
    }

    const Op last = p[n - 1].opcode;
    if (last == Op::InSet) {
        // Members k to n - 3, then their count.
        uint32_t count;
        // The length check comes first so that the unsigned n - 2 - k cannot wrap. For variable,
        // 4, 6, 2, InSet, n is 5 and k is 1, which gives the two members that the count states. A
        // different count means that the operands are not a plain list of constants.
        if (n < k + 2 || !IntegralConstant(p[n - 2], count) || count != n - 2 - k) return KeepProgram();
        for (size_t i = k; i < n - 2; ++i) {
            if (!IntegralConstant(p[i], value)) return KeepProgram();
            AddValue(value);
        }
        iQuickForm = QuickForm::Set;
    } else if (last == Op::InRange && n == k + 3) {
        uint32_t lo, hi;
        if (!IntegralConstant(p[k], lo) || !IntegralConstant(p[k + 1], hi)) return KeepProgram();
        AddValue(lo);
        AddValue(hi);
        iQuickForm = QuickForm::Ranges;
    } else {
        return KeepProgram();
    }
    p.clear();
}

// The low two bits of the feature info tell routes from other objects. A route has a 5-bit type
// from bit 6 on and counts as sub-type 0; other objects have a 15-bit type there and the sub-type
// from bit 21 up. For example, 257 is (4 << 6) | 1, a route of type 4.
bool CMapAttributeTest::QuickMatch(int32_t type, uint32_t featureInfo) const {
    const bool route = (featureInfo & 3) != 0;
    uint32_t property;
    switch (iQuickKind) {
        case QuickKind::ObjectType:
            property = uint32_t(type);
            break;
        case QuickKind::FeatureType:
            property = (featureInfo >> 6) & (route ? 31 : 0x7FFF);
            break;
        default:
            property = route ? 0 : featureInfo >> 21;
            break;
    }
    property &= iMask;
    if (iQuickForm == QuickForm::Equality) return property == iValue;
    std::span<const uint32_t> values = Values();
    if (iQuickForm == QuickForm::Ranges) {
        // Signed, as the program compares: a bound of -1 lies below every property.
        const int64_t p = int32_t(property);
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            if (int32_t(values[i]) <= p && p <= int32_t(values[i + 1])) return true;
        return false;
    }
    for (uint32_t v : values)
        if (v == property) return true;
    return false;
}

bool CMapAttributeTest::Matches(const MapObject& object) const {
    if (iQuickKind != QuickKind::None) return QuickMatch(int32_t(object.Type()), object.GetFeatureInfo().Value());
    CMapObjectDictionary dictionary(object);
    return ProgramIsTrue(&dictionary, iProgram);
}

bool CMapAttributeTest::Matches(uint64_t id, int32_t type, const MString& layerName, uint32_t featureInfo,
                                const MString& stringAttributes) const {
    if (iQuickKind != QuickKind::None) return QuickMatch(type, featureInfo);
    CMapObjectDictionary dictionary(id, type, layerName, featureInfo, stringAttributes);
    return ProgramIsTrue(&dictionary, iProgram);
}

// Keeps the address of the list but computes the flags once, so Set must be called again after
// tests are added or their conditions change.
void TAttributeTestTree::Set(const std::vector<CMapAttributeTest*>& tests) {
    iSingle = nullptr;
    iList = tests.empty() ? nullptr : &tests;
    iHasTests = !tests.empty();
    iAnyReadsAttributes = false;
    for (const CMapAttributeTest* test : tests) iAnyReadsAttributes |= test->ReadsAttributes();
}

// Suppose the levels are 0, 1, 1, 0 and all but the second test match. The first test opens level
// 1, the third becomes the result and opens level 2, and the last ends the walk because 0 is below
// 2. Children of a top-level test that failed are skipped, as their level is not the open one.
template <class TMatches>
const CMapAttributeTest* TAttributeTestTree::Find(const TMatches& matches) const {
    if (iSingle) return iSingle->Level() == 0 && matches(*iSingle) ? iSingle : nullptr;
    if (!iList) return nullptr;
    const CMapAttributeTest* result = nullptr;
    int32_t open = 0;
    for (const CMapAttributeTest* test : *iList) {
        if (test->Level() < open) break;
        if (test->Level() == open && matches(*test)) {
            result = test;
            ++open;
        }
    }
    return result;
}

const CMapAttributeTest* TAttributeTestTree::FindMatch(const MapObject& object) const {
    return Find([&object](const CMapAttributeTest& test) { return test.Matches(object); });
}

const CMapAttributeTest* TAttributeTestTree::FindMatch(uint64_t id, int32_t type, const MString& layerName,
                                                       uint32_t featureInfo, const MString& stringAttributes) const {
    return Find([&](const CMapAttributeTest& test) {
        return test.Matches(id, type, layerName, featureInfo, stringAttributes);
    });
}

}  // namespace OrvalisCore
