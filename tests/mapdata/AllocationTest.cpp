// Heap allocations counted: short conditions that read no string attribute make none, and
// a query of the in-memory database makes one for each object it copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "mapdata/ExpressionParser.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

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

// The in-memory database copies every object a query finds: one allocation for each plain
// object, whatever its contours and text, and nothing more once a context has run a query.
TEST(MemoryDataBaseAllocation, OneAllocationForEachObjectFound) {
    CMemoryMapDataBase db;
    const Text layer(u"roads");
    for (int32_t i = 0; i < 20; ++i) {
        Outline geometry;
        for (int32_t c = 0; c <= i % 3; ++c) {  // one to three contours
            Contour& contour = geometry.AppendContour();
            for (int32_t p = 0; p < 2 + i; ++p) contour.AppendPoint(OutlinePoint(100 * i + p, c));
        }
        uint64_t id = 0;
        db.InsertMapObject(1, layer, geometry, i % 2 ? Text(u"Mill Lane\0ref=B2", 16) : Text(), FeatureInfo(), id,
                           true);
    }
    TMapDataQuery query;
    query.layer = &layer;
    query.clip = TClipRegion(Rect(0, 0, 999, 10));  // objects 0 to 9
    auto context = db.CreateContext();
    for (int32_t pass = 0; pass < 2; ++pass) {
        std::vector<std::unique_ptr<MapObject>> found;
        found.reserve(20);
        const size_t before = gAllocations;
        ASSERT_TRUE(context->StartQuery(query));
        while (auto object = context->Next()) found.push_back(std::move(object));
        EXPECT_EQ(found.size(), 10u);
        if (pass == 1) {
            EXPECT_EQ(gAllocations - before, found.size());
        }
    }
    const size_t before = gAllocations;
    auto loaded = db.LoadObject(CMemoryMapDataBase::FirstNewId + 5);
    EXPECT_EQ(gAllocations - before, 1u);
    EXPECT_EQ(loaded->ContourCount(), 3u);
}
