/*
 * Checks that conditions on map objects select the right objects, whichever way they are
 * evaluated. A condition compiles either to a quick form, which tests one masked number of the
 * object, or to an expression program, and the tests examine which was chosen, what it holds and
 * what it answers. Objects are built from raw feature info words, so the expected values depend on
 * the bit layout seen in NonRoute. Later tests cover errors, picking a rule from a levelled list,
 * and a random comparison of quick answers with separately compiled programs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "mapdata/ExpressionParser.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapObject.h"
#include "mapdata/MapObjectDictionary.h"

using namespace OrvalisCore;

namespace {

using Kind = CMapAttributeTest::QuickKind;
using Form = CMapAttributeTest::QuickForm;

constexpr uint32_t kCity = FeatureTypeFromLetters('c', 'i', 't');
constexpr uint32_t kTown = FeatureTypeFromLetters('t', 'o', 'w');

// SetCondition throws on a malformed condition, so pass valid text here. The user value and the
// level matter just to the tree tests, which identify a match by the one and nest by the other.
CMapAttributeTest Compiled(const std::string& condition, int64_t userValue = 0, int32_t level = 0) {
    CMapAttributeTest test(userValue, level);
    test.SetCondition(String(condition));
    return test;
}

std::unique_ptr<CBasicMapObject> Object(MapObjectType type, uint32_t featureInfo) {
    auto o = std::make_unique<CBasicMapObject>(std::make_shared<String>("layer"), type);
    o->SetFeatureInfo(FeatureInfo::FromValue(featureInfo));
    return o;
}

// The feature type takes 15 bits from bit 6 and the sub-type 11 bits from bit 21, while the lowest
// two bits stay 0, which marks a non-route. A feature type above 32767 would spill into the
// sub-type. Type 32 with sub-type 0 gives 2048, the value of the plain points below.
uint32_t NonRoute(uint32_t featureType, uint32_t subType) { return (featureType << 6) | (subType << 21); }

}  // namespace

TEST(MapAttributeTest, QuickFormsAreChosenWhereTheyApply) {
    // In the rows with Kind::None just the kind and the presence of a program are checked, so
    // their form, value and mask are fillers. Spelling matters: "@ == 2" is quick, while "@type ==
    // 2" is left to the program. So is the set with 3000000000, which is integral but above the
    // signed 32-bit maximum of 2147483647.
    struct Case {
        const char* condition;
        Kind kind;
        Form form;
        uint32_t value;
        // All ones when the condition has no '&', so that masking changes nothing.
        uint32_t mask;
        // The members of a set, or the bounds of a range as a flat pair: [1, 5] is held as 1, 5.
        std::vector<uint32_t> values;
    } cases[] = {
        {"@ == 2", Kind::ObjectType, Form::Equality, 2, ~0u, {}},
        {"@type == 2", Kind::None, Form::Equality, 0, ~0u, {}},
        {"@ == 2.5", Kind::None, Form::Equality, 0, ~0u, {}},
        {"1 == @", Kind::None, Form::Equality, 0, ~0u, {}},
        {"OsmType == 'cit'", Kind::FeatureType, Form::Equality, kCity, ~0u, {}},
        {"RoadType == 4", Kind::FeatureType, Form::Equality, 4, ~0u, {}},
        {"@feature_type in {'cit','tow'}", Kind::FeatureType, Form::Set, 0, ~0u, {kCity, kTown}},
        {"RoadType in {1,2,3,4,5,6}", Kind::FeatureType, Form::Set, 0, ~0u, {1, 2, 3, 4, 5, 6}},
        {"Type in [1, 5]", Kind::SubType, Form::Ranges, 0, ~0u, {1, 5}},
        {"@sub_type == 7", Kind::SubType, Form::Equality, 7, ~0u, {}},
        {"(@feature_type & 3) == 1", Kind::FeatureType, Form::Equality, 1, 3, {}},
        {"(Type & 12) in [4, 8]", Kind::SubType, Form::Ranges, 0, 12, {4, 8}},
        {"(OsmType & #ff) in {1, 2}", Kind::FeatureType, Form::Set, 0, 255, {1, 2}},
        // Not quick: the comparison binds before '&'; a set the program must test; no
        // constant; a computed operand; non-integral constants; the variable not first.
        {"@feature_type & 3 == 1", Kind::None, Form::Equality, 0, ~0u, {}},
        {"@feature_type notin {'cit'}", Kind::None, Form::Equality, 0, ~0u, {}},
        {"@feature_type == @sub_type", Kind::None, Form::Equality, 0, ~0u, {}},
        {"Type + 1 in [1, 5]", Kind::None, Form::Equality, 0, ~0u, {}},
        {"Type + 1 in {3}", Kind::None, Form::Equality, 0, ~0u, {}},
        {"Type in [0.5, 5]", Kind::None, Form::Equality, 0, ~0u, {}},
        {"(Type & 1.5) == 1", Kind::None, Form::Equality, 0, ~0u, {}},
        {"Type in {1, 3000000000}", Kind::None, Form::Equality, 0, ~0u, {}},
        {"@ == 2 and Type == 1", Kind::None, Form::Equality, 0, ~0u, {}},
        {"name == 'x' or Type == 1", Kind::None, Form::Equality, 0, ~0u, {}},
        {"$Type == 1", Kind::None, Form::Equality, 0, ~0u, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        CMapAttributeTest t = Compiled(c.condition);
        EXPECT_EQ(t.Kind(), c.kind);
        // A compiled condition holds either a quick form or a program, not both.
        EXPECT_EQ(t.Program().empty(), c.kind != Kind::None);
        if (c.kind == Kind::None) continue;
        EXPECT_EQ(t.Form(), c.form);
        EXPECT_EQ(t.Mask(), c.mask);
        // The single value is checked for equalities alone. The list below is compared for each
        // quick form and must be empty for an equality.
        if (c.form == Form::Equality) { EXPECT_EQ(t.Value(), c.value); }
        EXPECT_EQ(std::vector<uint32_t>(t.Values().begin(), t.Values().end()), c.values);
    }
}

TEST(MapAttributeTest, VariablesAreReadByIdAndAttributeReadsAreFlagged) {
    CMapAttributeTest t = Compiled("@feature_type notin {'cit'} and Type != @sub_type");
    int rewrites = 0;
    for (const TExpressionInstruction& i : t.Program())
        if (i.opcode == TExpressionOpcode::Variable) {
            // Type and @sub_type are two spellings of one variable and share number 1, while the
            // instruction keeps the text as written.
            EXPECT_EQ(i.number, i.text.View() == u"@feature_type" ? 0 : 1);
            ++rewrites;
        }
    // Makes sure the loop really met the three variables instead of passing over an empty program.
    EXPECT_EQ(rewrites, 3);
    EXPECT_FALSE(t.ReadsAttributes());

    struct Case {
        const char* condition;
        // True once any part of the condition needs the object's own attributes, as ref does in
        // the last row. Built-in variables such as @layer do not count.
        bool reads;
    } cases[] = {
        {"name == 'Main Street'", true}, {"@layer == 'roads'", false},   {"@ == 2", false},
        {"OsmType == 'cit'", false},     {"FeatureType == 'cit'", true},  // answered by the dictionary, but not
                                                                          // recognised here
        {"@one_way and ref", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Compiled(c.condition).ReadsAttributes(), c.reads) << c.condition;
}

TEST(MapAttributeTest, Matching) {
    auto city = Object(MapObjectType::Polygon, NonRoute(kCity, 3));
    auto town = Object(MapObjectType::Point, NonRoute(kTown, 9));
    // The low bits 3 make this a route, with type 4 (primary road) from bit 6 and speed limit 50
    // from bit 15.
    auto primary = Object(MapObjectType::Line, 3 | (4u << 6) | (50u << 15));
    // The length is given because the text contains a null character, where a plain C string would
    // end: 11 + 1 + 5 + 11 = 28.
    city->SetStringAttributes(String(u"Springfield\0name=Springfield", 28));

    struct Case {
        const char* condition;
        bool city, town, primary;
    } cases[] = {
        {"@ == 2", true, false, false},
        {"@type == 2", true, false, false},
        {"@feature_type in {'cit','tow'}", true, true, false},
        {"Type in [1, 5]", true, false, false},  // a route's sub-type reads 0
        {"Type in [0, 5]", true, false, true},
        {"Type in ['-1', 0]", false, false, true},        // a quoted bound reads as a signed number
        {"(@feature_type & 3) == 0", true, false, true},  // 3380 & 3 = 0, 20983 & 3 = 3, 4 & 3 = 0
        {"RoadType == 4", false, false, true},
        {"name == 'Springfield'", true, false, false},
        {"@speed_limit >= 50", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        CMapAttributeTest t = Compiled(c.condition);
        EXPECT_EQ(t.Matches(*city), c.city);
        EXPECT_EQ(t.Matches(*town), c.town);
        EXPECT_EQ(t.Matches(*primary), c.primary);
        // The overload taking separate fields must agree with the one taking an object. The 2 is
        // the polygon's type number, as in "@ == 2".
        EXPECT_EQ(t.Matches(0, 2, Text(u"layer"), city->GetFeatureInfo().Value(), city->StringAttributes()), c.city);
    }
}

TEST(MapAttributeTest, ErrorsAndResets) {
    // Leaves a mask of 3 behind on purpose. If it survived into the next condition, that would
    // test (type & 3) == 5, which can never hold.
    CMapAttributeTest t = Compiled("(@feature_type & 3) == 1");
    t.SetCondition(Text(u"@feature_type == 5"));
    EXPECT_EQ(t.Mask(), ~0u);  // every new condition starts from a fresh mask
    EXPECT_EQ(t.Value(), 5u);

    try {
        // The missing bracket makes compiling fail while a valid condition is still in place.
        t.SetCondition(Text(u"@feature_type == (1"));
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
    }
    // The failed call has also dropped the previous condition, leaving neither a program nor a
    // quick form.
    EXPECT_TRUE(t.Program().empty());
    EXPECT_EQ(t.Kind(), Kind::None);
    auto o = Object(MapObjectType::Point, 2048);
    try {
        // A test without a usable condition throws instead of answering false, so a broken rule
        // cannot pass for one that doesn't match.
        t.Matches(*o);
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
    }

    // This compiles, so the error appears only when an object is matched. It also shows that the
    // test can be reused after a failed condition.
    t.SetCondition(Text(u"@ / 0 == 1"));
    try {
        t.Matches(*o);
        FAIL();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::DivideByZero);
    }
}

// The list is a tree flattened by levels, where children follow their parent one level deeper. In
// the first case test 0 matches, its child 1 fails, its child 2 matches and becomes the answer,
// and test 3, back at level 0, ends the chain. When a level-0 test fails, its children are passed
// over, as in the second case, where test 3 wins.
TEST(AttributeTestTree, PicksTheDeepestRuleOfTheFirstMatchingChain) {
    auto o = Object(MapObjectType::Point, 2048);
    // Conditions "1" and "0" match always and never.
    struct Case {
        std::vector<std::pair<int32_t, const char*>> tests;  // level, condition
        int expected;                                        // index, -1 for none
    } cases[] = {
        {{{0, "1"}, {1, "0"}, {1, "1"}, {0, "0"}}, 2},
        {{{0, "0"}, {1, "1"}, {1, "1"}, {0, "1"}}, 3},
        {{{0, "0"}, {1, "1"}, {1, "1"}, {0, "0"}}, -1},
        {{{0, "1"}, {1, "1"}, {2, "1"}, {1, "1"}}, 2},  // the walk ends at the level-1 test
        {{{0, "1"}, {2, "1"}, {1, "1"}}, 2},            // level 2 is skipped while 1 is open
        {{{0, "1"}, {0, "1"}}, 0},
        {{{1, "1"}, {0, "1"}}, 1},
        {{}, -1},
    };
    for (const Case& c : cases) {
        std::vector<CMapAttributeTest> tests;
        // The index serves as the user value, which lets the match be compared with the expected
        // index.
        for (size_t i = 0; i < c.tests.size(); ++i)
            tests.push_back(Compiled(c.tests[i].second, int64_t(i), c.tests[i].first));
        std::vector<CMapAttributeTest*> list;
        // Pointers are taken only once the vector is full, because push_back may move the elements
        // and leave earlier addresses dangling.
        for (CMapAttributeTest& t : tests) list.push_back(&t);
        TAttributeTestTree tree;
        tree.Set(list);
        EXPECT_EQ(tree.HasTests(), !list.empty());
        const CMapAttributeTest* match = tree.FindMatch(*o);
        EXPECT_EQ(match ? int(match->UserValue()) : -1, c.expected);
        const CMapAttributeTest* raw = tree.FindMatch(0, 0, Text(), 2048, Text());
        // Compares addresses, so both overloads must find the very same test, or both none.
        EXPECT_EQ(raw, match);
    }

    // A level-1 test with no level-0 parent before it is never reached, even though its condition
    // is true.
    CMapAttributeTest deep = Compiled("1", 0, 1);
    EXPECT_EQ(TAttributeTestTree(deep).FindMatch(*o), nullptr);
    // The final 1 makes this match any object, yet the condition still counts as reading an
    // attribute.
    CMapAttributeTest top = Compiled("name == 'x' or 1", 0, 0);
    TAttributeTestTree single(top);
    EXPECT_EQ(single.FindMatch(*o), &top);
    EXPECT_TRUE(single.AnyTestReadsAttributes());
    EXPECT_FALSE(TAttributeTestTree().HasTests());
    EXPECT_EQ(TAttributeTestTree().FindMatch(*o), nullptr);

    // The first test reads no attributes, so the answer is right only if the later one is examined
    // as well.
    std::vector<CMapAttributeTest*> two = {&deep, &top};
    TAttributeTestTree tree;
    tree.Set(two);
    EXPECT_TRUE(tree.AnyTestReadsAttributes());
}

// Over random objects and conditions of the shapes that quick forms take (and near
// misses), the quick answer always equals the program's, read by name.
TEST(MapAttributeTest, QuickFormsAgreeWithTheirPrograms) {
    // The fixed seed makes a failing round repeatable from run to run of the same build.
    std::mt19937 random(20240611);
    auto pick = [&](auto& list) -> auto& { return list[random() % std::size(list)]; };
    const char* variables[] = {"@", "@feature_type", "OsmType", "RoadType", "@sub_type", "Type", "$Type"};
    // Chosen around the edges: fractions, values beyond 32 bits, negative zero, and quoted text
    // with and without a number in it. -1 and 4294967295 share the same 32 bits, so mixing up
    // signed and unsigned comparison would show.
    const char* constants[] = {"0",    "1",    "2",         "3",          "4",     "5",      "9",     "31",   "32",
                               "2047", "3380", "'cit'",     "'tow'",      "'pub'", "#1f",    "-1",    "-5",   "2.5",
                               "1e10", "-0",   "'abc def'", "4294967295", "12",    "0x7fff", "20983", "'-1'", "'-3'"};
    auto constant = [&] { return std::string(pick(constants)); };
    // Puts a mask on about one operand in three. The mask may itself be fractional, negative or
    // quoted.
    auto operand = [&](const std::string& v) { return random() % 3 == 0 ? "(" + v + " & " + constant() + ")" : v; };
    auto condition = [&] {
        std::string v = operand(pick(variables));
        switch (random() % 6) {
            case 0:
                return v + " == " + constant();
            case 1: {
                std::string s = v + " in {";
                // Draws 0 to 6 members, so empty sets and repeated members occur too.
                for (unsigned i = 0, n = random() % 7; i < n; ++i) s += (i ? ", " : "") + constant();
                return s + "}";
            }
            case 2:
                return v + " in [" + constant() + ", " + constant() + "]";
            case 3:
                // This shape and the two after it are the near misses, which must stay with the
                // program.
                return v + " notin {" + constant() + "}";
            case 4:
                return v + " + " + constant() + " in [" + constant() + ", " + constant() + "]";
            default:
                return v + " == " + constant() + " or " + v + " == " + constant();
        }
    };
    const uint32_t featureTypes[] = {32, kCity, kTown, 12, 1, 3, 0x7FFF, 20983 & ~3u};
    std::vector<std::unique_ptr<CBasicMapObject>> objects;
    for (int i = 0; i < 60; ++i) {
        // One object in eight draws its type from -5 to 5, so negative and unusual numbers occur.
        // The others stay within 0 to 3.
        int32_t type = random() % 8 == 0 ? int32_t(random() % 11) - 5 : int32_t(random() % 4);
        uint32_t fi;
        // Numbers drawn one per statement: the order in which the operands of | or the
        // arguments of a call are evaluated is the compiler's.
        if (random() % 2) {
            const uint32_t bits = uint32_t(random());
            // Or-ing in 1, 2 or 3 ensures that the lowest two bits are not both 0, which would
            // make this a non-route.
            fi = bits | (1 + random() % 3);  // a route: anything in the other bits
        } else {
            // Three draws in four come from the short list, whose values the constants above can
            // hit. Purely random 15-bit types would rarely equal one.
            const uint32_t featureType = random() % 4 ? pick(featureTypes) : random() & 0x7FFF;
            const uint32_t subType = random() % 2 ? random() % 12 : random() % 2048;
            // 0x3C fills bits 2 to 5, which lie between the route marker and the feature type, so
            // stray bits there must not affect the answer.
            fi = NonRoute(featureType, subType) | (random() & 0x3C);
        }
        objects.push_back(Object(MapObjectType(type), fi));
    }

    // One counter for each quick kind, indexed by its enum value. A new kind needs a larger array.
    int quick[4] = {};
    for (int round = 0; round < 1500; ++round) {
        const std::string text = condition();
        SCOPED_TRACE(text);
        CMapAttributeTest test = Compiled(text);
        // The same text is compiled again into a program of its own, because a test with a quick
        // form keeps none to compare with.
        TExpressionProgram reference;
        CompileExpression(String(text), reference, nullptr);
        ++quick[int(test.Kind())];
        for (const auto& o : objects) {
            CMapObjectDictionary dictionary(*o);
            const bool expected = ProgramIsTrue(&dictionary, reference);
            // Stops at the first mismatch, as one wrong form could otherwise fail for many of the
            // 60 objects in each of 1500 rounds. The trace adds the condition, and the message
            // gives the object's type and feature info.
            ASSERT_EQ(test.Matches(*o), expected) << "type " << int(o->Type()) << " fi " << o->GetFeatureInfo().Value();
            ASSERT_EQ(test.Matches(o->Id(), int32_t(o->Type()), o->LayerNameText(), o->GetFeatureInfo().Value(),
                                   o->StringAttributes()),
                      expected);
        }
    }
    // Every kind was exercised.
    for (int n : quick) EXPECT_GT(n, 10);
}
