#pragma once
// Compiled conditions on map objects. A condition is compiled once and then asked for
// millions of objects whether they match, so the common shapes that only compare the
// object type, feature type or sub-type with integer constants are answered by a masked
// comparison, a set lookup or range checks instead of running the program:
//   @ == 2                          object type
//   OsmType == 'cit'                feature type ("@feature_type", "RoadType" alike)
//   (@feature_type & 3) == 1        masked
//   @feature_type in {'cit','tow'}  set
//   Type in [1, 5]                  range of sub-types ("@sub_type" alike)
// Every other condition runs its program over a CMapObjectDictionary.
//
// TAttributeTestTree picks the rule of a style layer that applies to an object: rules
// refine the rule before them by being one level deeper.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/String.h"
#include "mapdata/ExpressionProgram.h"

namespace OrvalisCore {

class MapObject;

class CMapAttributeTest {
public:
    // What a quick test reads: nothing (run the program), the object type, the feature
    // type, the sub-type.
    enum class QuickKind : int32_t { None = 0, ObjectType = 1, FeatureType = 2, SubType = 3 };
    // How it compares: masked equality with Value(), membership of Values(), or lying in
    // one of the ranges given by the pairs of Values().
    enum class QuickForm : int32_t { Equality = 0, Set = 1, Ranges = 2 };

    // userValue: what the maker wants to find again in the objects the test selects (a
    // style sheet stores the rule's index); level: the nesting level of a style rule.
    explicit CMapAttributeTest(int64_t userValue = 0, int32_t level = 0) : iUserValue(userValue), iLevel(level) {}
    virtual ~CMapAttributeTest() = default;
    CMapAttributeTest(const CMapAttributeTest&) = default;
    CMapAttributeTest& operator=(const CMapAttributeTest&) = default;

    // Compiles the condition and chooses a quick form where one applies. A syntax error
    // throws the parser's Result 10 and leaves an empty program, which fails to match
    // with Result 10.
    void SetCondition(const MString& condition);

    // Evaluation errors of the program (34 for a division by zero ...) propagate.
    bool Matches(const MapObject& object) const;
    // The same for the raw fields of an object.
    bool Matches(uint64_t id, int32_t type, const MString& layerName, uint32_t featureInfo,
                 const MString& stringAttributes) const;

    int64_t UserValue() const { return iUserValue; }
    void SetUserValue(int64_t value) { iUserValue = value; }
    int32_t Level() const { return iLevel; }
    void SetLevel(int32_t level) { iLevel = level; }
    // True when the condition names a variable that may read string attributes.
    bool ReadsAttributes() const { return iReadsAttributes; }

    QuickKind Kind() const { return iQuickKind; }
    QuickForm Form() const { return iQuickForm; }
    uint32_t Value() const { return iValue; }
    uint32_t Mask() const { return iMask; }
    std::span<const uint32_t> Values() const {
        return {iHeapValues.empty() ? iInlineValues : iHeapValues.data(), iValueCount};
    }
    // Empty when a quick form answers.
    const TExpressionProgram& Program() const { return iProgram; }

private:
    void Reset();
    void Analyse();
    // Gives up the quick form: the program runs.
    void KeepProgram();
    void AddValue(uint32_t v);
    bool QuickMatch(int32_t type, uint32_t featureInfo) const;

    int64_t iUserValue;
    int32_t iLevel;
    bool iReadsAttributes = false;
    QuickKind iQuickKind = QuickKind::None;
    QuickForm iQuickForm = QuickForm::Equality;
    uint32_t iValue = 0;
    uint32_t iMask = 0xFFFFFFFF;
    // Up to four values inline; beyond that all of them on the heap.
    uint32_t iInlineValues[4] = {};
    size_t iValueCount = 0;
    std::vector<uint32_t> iHeapValues;
    TExpressionProgram iProgram;
};

// The tests of a style layer or one query test; it does not own them.
class TAttributeTestTree {
public:
    TAttributeTestTree() = default;
    explicit TAttributeTestTree(const CMapAttributeTest& test)
        : iSingle(&test), iHasTests(true), iAnyReadsAttributes(test.ReadsAttributes()) {}

    // The list must outlive the tree.
    void Set(const std::vector<CMapAttributeTest*>& tests);
    void Set(const std::vector<CMapAttributeTest*>&& tests) = delete;

    bool HasTests() const { return iHasTests; }
    bool AnyTestReadsAttributes() const { return iAnyReadsAttributes; }

    // A single test matches when its level is 0. In a list, the first top-level test
    // that matches starts a chain: each later test one level deeper that matches becomes
    // the result and opens the next level, until a test of a lower level than the one
    // open ends the walk. Null when nothing matches.
    const CMapAttributeTest* FindMatch(const MapObject& object) const;
    const CMapAttributeTest* FindMatch(uint64_t id, int32_t type, const MString& layerName, uint32_t featureInfo,
                                       const MString& stringAttributes) const;

private:
    template <class TMatches>
    const CMapAttributeTest* Find(const TMatches& matches) const;

    const std::vector<CMapAttributeTest*>* iList = nullptr;
    const CMapAttributeTest* iSingle = nullptr;
    bool iHasTests = false;
    bool iAnyReadsAttributes = false;
};

}  // namespace OrvalisCore
