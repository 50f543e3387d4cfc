// Short conditions that read no string attribute run without any heap allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "mapdata/ExpressionParser.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapObject.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
thread_local size_t gAllocations = 0;
}

void* operator new(size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace OrvalisCore;

namespace {

// The numeric properties of a town object: type 2, feature type tow, sub-type 3.
class TNumericDictionary : public MVariableDictionary {
public:
    bool FindById(int32_t id, TExpressionValue& value, const int64_t*, size_t) const override {
        if (id != 0 && id != 1) return false;
        value = TExpressionValue(id == 0 ? double(iInfo.Type()) : double(iInfo.SubType()));
        return true;
    }
    bool FindByName(const MString& name, TExpressionValue& value, const int64_t*, size_t) const override {
        std::u16string_view n = name.View();
        if (n == u"@")
            value = TExpressionValue(2.0);
        else if (n == u"@feature_type")
            return FindById(0, value, nullptr, 0);
        else if (n == u"Type")
            return FindById(1, value, nullptr, 0);
        else
            return false;
        return true;
    }

private:
    FeatureInfo iInfo{FeatureTypeFromLetters('t', 'o', 'w'), 3};
};

}  // namespace

TEST(ExpressionAllocation, QuickConditionsAllocateNothing) {
    TNumericDictionary dictionary;
    struct Case {
        const char16_t* condition;
        bool result;
    } cases[] = {
        {u"@ == 2", true},
        {u"@feature_type in {'cit','tow'}", true},
        {u"@feature_type notin {'cit'}", true},
        {u"Type in [1, 5]", true},
        {u"(@feature_type & 3) == 1", false},
        {u"@feature_type = 'vil' or Type > 2 and unknown = unknown", true},
        {u"-(Type * 2 + 1) round 1 < 0", true},
    };
    for (const Case& c : cases) {
        TExpressionProgram program;
        CompileExpression(Text(c.condition), program, nullptr);
        ProgramIsTrue(&dictionary, program);  // nothing is made lazily on the first run
        size_t before = gAllocations;
        bool result = ProgramIsTrue(&dictionary, program);
        EXPECT_EQ(gAllocations, before) << String(c.condition).ToUtf8();
        EXPECT_EQ(result, c.result) << String(c.condition).ToUtf8();
    }
    // The count sees allocations: a concatenation makes a text.
    TExpressionProgram concatenation;
    CompileExpression(Text(u"'a' .. Type"), concatenation, nullptr);
    size_t before = gAllocations;
    ProgramIsTrue(&dictionary, concatenation);
    EXPECT_GT(gAllocations, before);
}

// Compiled object conditions over a map object: neither the quick forms nor programs
// that read only numeric properties allocate.
TEST(ExpressionAllocation, ObjectConditionsAllocateNothing) {
    CBasicMapObject town(std::make_shared<String>("place"), MapObjectType::Polygon);
    town.SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('t', 'o', 'w'), 3));
    town.SetStringAttributes(Text(u"Springfield"));
    for (const char16_t* condition :
         {u"@ == 2", u"@feature_type in {'cit','tow'}", u"Type in [1, 5]", u"(OsmType & 3) == 3",
          u"RoadType in {1, 2, 3, 4, 5, 6, 7}", u"@feature_type notin {'cit'} and @level == 0 and @toll == 0"}) {
        CMapAttributeTest test;
        test.SetCondition(Text(condition));
        size_t before = gAllocations;
        bool result = test.Matches(town);
        EXPECT_EQ(gAllocations, before) << String(condition).ToUtf8();
        EXPECT_NE(result, condition == std::u16string_view(u"RoadType in {1, 2, 3, 4, 5, 6, 7}"));
    }
}
