/*
 * Tests text search: over labels and attributes in one layer or all, fuzzy, limited by a deadline,
 * and for streets inside places or postcode areas. It then checks the pieces such a search rests
 * on, namely word boundaries and the match found within a single object. Searches report ids
 * through a callback whose false answer ends the current layer. The street test installs a finder
 * of its own that logs its calls, and it must put the previous finder back before that local
 * object goes away.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TestMapDataBase.h"
#include "base/SteadyClock.h"
#include "base/String.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;
using namespace std::string_view_literals;

namespace {

const TClipRegion kEverything{Rect()};
// Deadlines are readings of the steady clock in nanoseconds, so the largest value is never
// reached.
constexpr int64_t kNoDeadline = INT64_MAX;

void Fill(CTestMapDataBase& db) {
    // The texts put "mill" in different positions: inside a later attribute (1), at the start of a
    // label (2 and 3) and at the end of a name behind an empty label (5). Object 4 has no text at
    // all and must never match.
    db.Add("roads", MapObjectType::Line, {{0, 0}, {10, 0}}, u"Main Street\0ref=A1\0note=old mill road"sv);  // 1
    db.Add("roads", MapObjectType::Line, {{0, 5}, {10, 5}}, u"Mill Lane\0ref=B7"sv);                        // 2
    db.Add("water", MapObjectType::Polygon, {{0, 0}, {9, 0}, {9, 9}}, u"Millpond"sv);                      // 3
    db.Add("roads", MapObjectType::Line, {{0, 9}, {10, 9}}, u""sv);                                        // 4
    db.Add("places", MapObjectType::Point, {{50, 50}}, u"\0name=Old Mill"sv);                              // 5
}

// A null layer searches all layers. An empty key list searches all values of an object, and a
// stopAfter of 0 or 1 makes the callback answer false from the first hit on.
std::vector<uint64_t> FindText(CTestMapDataBase& db, const char* text, TCompareFlags flags, const char* layer,
                               std::vector<String> keys = {}, int64_t deadline = kNoDeadline,
                               size_t stopAfter = SIZE_MAX) {
    std::vector<uint64_t> ids;
    auto callback = [&](std::unique_ptr<MapObject> object) {
        ids.push_back(object->Id());
        return ids.size() < stopAfter;
    };
    if (layer) {
        db.FindText(String(text), callback, flags, String(layer), keys, kEverything, deadline);
    } else {
        db.FindTextInAllLayers(String(text), callback, flags, keys, kEverything, deadline);
    }
    return ids;
}

}  // namespace

TEST(FindText, ValuesOfTheLabelAndAttributes) {
    CTestMapDataBase db;
    Fill(db);
    using Ids = std::vector<uint64_t>;
    const TCompareFlags fold(TCompareFlags::FoldCase), prefix(TCompareFlags::Prefix, TCompareFlags::FoldCase);
    EXPECT_EQ(FindText(db, "mill", fold, "roads"), (Ids{1, 2}));  // the third item of 1 holds it
    // Without FoldCase the capitals do not match "Mill" or "mill".
    EXPECT_EQ(FindText(db, "MILL", TCompareFlags(), "roads"), Ids{});
    // Prefix asks for the start of a value, not of a word: "Mill Lane" qualifies, while "old mill
    // road" in object 1 does not.
    EXPECT_EQ(FindText(db, "mill", prefix, "roads"), Ids{2});
    // Keys restrict the search to the named attributes. Object 1 has no name attribute but matches
    // through ref, and "main" is not found under ref because it stands in the label.
    EXPECT_EQ(FindText(db, "a1", fold, "roads", {String("name"), String("ref")}), Ids{1});
    EXPECT_EQ(FindText(db, "main", fold, "roads", {String("ref")}), Ids{});
    EXPECT_EQ(FindText(db, "main", fold, "roads", {String("")}), Ids{1});  // the empty key is the label
    EXPECT_EQ(FindText(db, "mill", fold, "nowhere"), Ids{});
    EXPECT_EQ(FindText(db, "mill", fold, "roads", {}, kNoDeadline, 1), Ids{1});

    // Every layer; a false answer ends only the current one.
    EXPECT_EQ(FindText(db, "mill", fold, nullptr), (Ids{1, 2, 3, 5}));
    // The first hit in each layer ends that layer alone, so object 2 is skipped but the layers
    // behind it are still searched.
    EXPECT_EQ(FindText(db, "mill", fold, nullptr, {}, kNoDeadline, 0), (Ids{1, 3, 5}));
}

// With the fuzzy flag and without the prefix flag a value also matches when the whole of
// it is within two edits of the text; a part of a value still has to match as it is, and a
// text of three units or fewer is never taken fuzzily.
TEST(FindText, FuzzyMatchesWholeValues) {
    CTestMapDataBase db;
    Fill(db);
    using Ids = std::vector<uint64_t>;
    const TCompareFlags fuzzy(TCompareFlags::Fuzzy), loose(TCompareFlags::Loose);
    // The two swapped letters are at most two edits away from "Main Street". The loose flag used
    // next does not accept them, so tolerance for typing errors comes from the fuzzy flag alone.
    EXPECT_EQ(FindText(db, "Mian Street", fuzzy, "roads"), Ids{1});
    EXPECT_EQ(FindText(db, "Mian Street", loose, "roads"), Ids{});
    // Against "Mill Lane" this differs in m/M, l/L and m/n. Counted with case that would be three
    // edits, so the match shows that the fuzzy comparison ignores case.
    EXPECT_EQ(FindText(db, "mill lame", fuzzy, nullptr), Ids{2});
    // One missing letter is one edit.
    EXPECT_EQ(FindText(db, "Milpond", fuzzy, nullptr), Ids{3});
    EXPECT_EQ(FindText(db, "Old Mlil", fuzzy, "places"), Ids{5});
    EXPECT_EQ(FindText(db, "Mian", fuzzy, "roads"), Ids{});  // a part of "Main Street"
    EXPECT_EQ(FindText(db, "B8", fuzzy, "roads"), Ids{});   // too short: "B7" is not found
    // A short text still matches where it occurs exactly.
    EXPECT_EQ(FindText(db, "B7", fuzzy, "roads"), Ids{2});
}

TEST(FindText, DeadlineInThePastFindsNothing) {
    CTestMapDataBase db;
    Fill(db);
    // One nanosecond back is enough, because the steady clock does not run backwards.
    const int64_t past = SteadyNanoseconds() - 1;
    EXPECT_EQ(FindText(db, "mill", TCompareFlags::FoldCase, "roads", {}, past), std::vector<uint64_t>{});
    EXPECT_EQ(FindText(db, "mill", TCompareFlags::FoldCase, nullptr, {}, past), std::vector<uint64_t>{});
    // The deadline is read before each object: one that passes during the search stops it.
    int calls = 0;
    // 50 ms leave the search time to begin and fetch its first object before the deadline passes.
    const int64_t soon = SteadyNanoseconds() + 50'000'000;
    // The hook runs when an object is fetched and waits on the first call until the deadline is
    // over. Object 1 had already passed the check and is still reported. The check before the
    // second object then ends the search, so the hook runs once although object 2 would match too.
    db.onNext = [&] {
        if (++calls == 1)
            while (SteadyNanoseconds() <= soon) {
            }
    };
    EXPECT_EQ(FindText(db, "mill", TCompareFlags::FoldCase, "roads", {}, soon), std::vector<uint64_t>{1});
    EXPECT_EQ(calls, 1);
}

namespace {

// Places and postcode areas by label; streets are the "roads" objects whose first point
// lies in the area's bounds and whose label contains the street text.
class CTestStreetFinder final : public MStreetAreaFinder {
public:
    // Records the calls in order, so a test can see which lookups were made and that none were
    // made for incomplete input.
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<MapObject>> FindPlaceObjects(std::span<CMapDataBase* const> dbs, TCompareFlags,
                                                             const MString& text, const TClipRegion&) override {
        calls.push_back("place " + text.ToUtf8());
        return Areas(dbs, "places", text);
    }
    std::vector<std::unique_ptr<MapObject>> FindPostcodeObjects(std::span<CMapDataBase* const> dbs,
                                                                const MString& postcode,
                                                                const TClipRegion&) override {
        calls.push_back("postcode " + postcode.ToUtf8());
        return Areas(dbs, "postcodes", postcode);
    }
    std::vector<std::unique_ptr<MapObject>> FindStreetObjectsInArea(std::span<CMapDataBase* const> dbs,
                                                                    const MapObject& area, TCompareFlags flags,
                                                                    const MString& street,
                                                                    const TClipRegion&) override {
        calls.push_back("streets in " + area.Label().ToUtf8());
        std::vector<std::unique_ptr<MapObject>> found;
        EXPECT_EQ(dbs.size(), 1u);
        // Searches by the bounding rectangle of the area, not its outline, so a street in a corner
        // outside a triangular area counts as inside.
        dbs[0]->FindObjects(String("roads"), TClipRegion(area.Bounds()), [&](std::unique_ptr<MapObject> o) {
            // Ownership of matching streets moves to the result; the others are dropped when the
            // callback returns. It answers true throughout so that the whole layer is read.
            if (o->Label().Find(street, flags) != npos) found.push_back(std::move(o));
            return true;
        });
        return found;
    }

private:
    // Shared by places and postcodes, which differ in their layer alone. Labels must be equal to
    // the last character, and the flags and clip given to the finder play no part.
    static std::vector<std::unique_ptr<MapObject>> Areas(std::span<CMapDataBase* const> dbs, const char* layer,
                                                         const MString& label) {
        std::vector<std::unique_ptr<MapObject>> found;
        dbs[0]->FindObjects(String(layer), TClipRegion(Rect()), [&](std::unique_ptr<MapObject> o) {
            if (o->Label().View() == label.View()) found.push_back(std::move(o));
            return true;
        });
        return found;
    }
};

}  // namespace

TEST(FindText, StreetsInPlacesAndPostcodeAreas) {
    CTestMapDataBase db;
    // The last argument is the object's id. The areas get 70 and 80 so that they cannot be
    // confused with the street ids 1 to 3. The bounds of the two areas overlap between x = 50 and
    // 100, where street 2 lies.
    db.Add("places", MapObjectType::Polygon, {{0, 0}, {100, 0}, {100, 100}}, u"Ashby", 70);
    db.Add("postcodes", MapObjectType::Polygon, {{50, 0}, {300, 0}, {300, 100}}, u"AB1", 80);
    db.Add("roads", MapObjectType::Line, {{10, 10}, {20, 10}}, u"High Street", 1);
    db.Add("roads", MapObjectType::Line, {{60, 10}, {70, 10}}, u"High Road", 2);
    db.Add("roads", MapObjectType::Line, {{200, 10}, {210, 10}}, u"High Street", 3);
    const String street("High"), place("Ashby"), postcode("AB1"), none("");

    CTestStreetFinder finder;
    // The finder is shared beyond this database and held by pointer, while the one installed here
    // is a local. The old one is kept so that it can be restored below.
    MStreetAreaFinder* previous = SetStreetAreaFinder(&finder);
    // Without a street text, or with neither place nor postcode, the answer is empty and the
    // finder is not even asked.
    EXPECT_TRUE(db.FindStreetsInPlaceOrPostcode(none, place, postcode, TCompareFlags(), kEverything).empty());
    EXPECT_TRUE(db.FindStreetsInPlaceOrPostcode(street, none, none, TCompareFlags(), kEverything).empty());
    EXPECT_TRUE(finder.calls.empty());

    const auto streets = db.FindStreetsInPlaceOrPostcode(street, place, postcode, TCompareFlags(), kEverything);
    std::vector<std::pair<uint64_t, int64_t>> found;
    // A found street carries the id of its area as user data, which is how the two copies of
    // street 2 can be told apart.
    for (const auto& s : streets) found.emplace_back(s->Id(), s->UserData());
    // Places first, then postcode areas; a street in both comes twice.
    EXPECT_EQ(found, (std::vector<std::pair<uint64_t, int64_t>>{{1, 70}, {2, 70}, {2, 80}, {3, 80}}));
    // Both kinds of area are looked up before streets are searched in the first of them.
    EXPECT_EQ(finder.calls, (std::vector<std::string>{"place Ashby", "postcode AB1", "streets in Ashby",
                                                      "streets in AB1"}));
    // Installing returns the finder that was in force, which confirms that nothing replaced it
    // meanwhile. From here on the local finder is no longer referred to.
    EXPECT_EQ(SetStreetAreaFinder(previous), &finder);
    // With no finder installed a complete request fails with Unimplemented. If one was there
    // before the test, it answers and no error is expected.
    EXPECT_EQ(CodeOf([&] { db.FindStreetsInPlaceOrPostcode(street, place, none, TCompareFlags(), kEverything); }),
              previous ? 0u : ErrorCode::Unimplemented);
}

// A position is a gap before the unit of that index. The start, the end and positions beyond the
// end count as boundaries.
TEST(FindText, WordBoundaries) {
    struct Case {
        std::u16string_view text;
        size_t position;
        bool ignorePunctuation;
        bool expected;
    };
    // Spaces, hyphen, apostrophe, slash and colon separate words, a full stop does not. When
    // punctuation is ignored, a run of it is looked through: in "x ..b" it leads back to a space
    // and in "ab)." on to the end, so both are boundaries. In "a..b" the run has letters on both
    // sides and joins them into one word.
    const Case cases[] = {
        {u"Main Street", 4, false, true},   {u"Main Street", 2, false, false}, {u"Main Street", 0, false, true},
        {u"Main Street", 11, false, true},  {u"Main Street", 99, false, true}, {u"Main Street", 5, false, true},
        {u"Main-street", 5, false, true},   {u"O'Neil", 2, false, true},       {u"a/b", 2, false, true},
        {u"a:b", 1, false, true},           {u"a.b", 2, false, false},         {u"a.b", 2, true, false},
        {u"(ab)", 1, false, false},         {u"(ab)", 1, true, true},          {u"ab).", 2, true, true},
        {u"a\u00a0b", 1, false, true},      {u"a\u3000b", 2, false, true},     {u"a..b", 2, true, false},
        {u"x ..b", 3, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWordBoundary(Text(c.text), c.position, c.ignorePunctuation), c.expected)
            << String(c.text).ToUtf8() << " at " << c.position;
    }
}

TEST(FindText, MatchingAttribute) {
    struct Case {
        std::u16string_view attributes;
        const char* text;
        TCompareFlags flags;
        // Null means that all items are tried. Otherwise it is a list of names separated by spaces
        // or commas, where * matches any rest of a name and $ stands for the label.
        const char* keys;
        // With word matching the text may be a whole word within the value. Without it the text
        // must be the whole value, or its start if the prefix flag is set.
        bool wordMatch;
        int32_t found;
        const char* key;
        // The range of the match within the value, with the end not included. Both are 0 when
        // nothing is found.
        int64_t start, end;
    };
    const TCompareFlags fold(TCompareFlags::FoldCase), prefix(TCompareFlags::FoldCase, TCompareFlags::Prefix);
    // In "Streetside Street" the first hit, 0 to 6, runs on into "side", so the search continues
    // and finds 11 to 17. Items are tried in stored order, which is why "a1" reports ref before
    // name unless the keys rule ref out. Surrounding spaces are ignored on both sides, yet the
    // range still counts from the untrimmed value: " main " gives 1 to 5.
    const Case cases[] = {
        {u"Main Street"sv, "main", fold, nullptr, true, 1, "", 0, 4},
        {u"Main Street"sv, "main", fold, nullptr, false, 0, "", 0, 0},
        {u"Main Street"sv, "main", prefix, nullptr, false, 1, "", 0, 4},
        {u"Main Street"sv, "main street", fold, nullptr, false, 1, "", 0, 11},
        {u"Mainstreet"sv, "street", fold, nullptr, true, 0, "", 0, 0},
        {u"Main-street"sv, "street", fold, nullptr, true, 1, "", 5, 11},
        {u"Mainstreet"sv, "main", prefix, nullptr, true, 1, "", 0, 4},  // a prefix need not end a word
        {u"Mainstreet"sv, "main", fold, nullptr, true, 0, "", 0, 0},
        // The second occurrence is the word.
        {u"Streetside Street"sv, "street", fold, nullptr, true, 1, "", 11, 17},
        {u"X\0ref=A1\0name=a1"sv, "a1", fold, nullptr, false, 1, "ref", 0, 2},
        {u"X\0ref=A1\0name=a1"sv, "a1", fold, "name", false, 1, "name", 0, 2},
        {u"A1\0ref=A1"sv, "a1", fold, "na* ref", false, 1, "ref", 0, 2},
        {u"A1\0ref=A1"sv, "a1", fold, "$,name", false, 1, "", 0, 2},
        {u"A1\0ref="sv, "a1", fold, "ref", false, 0, "", 0, 0},
        {u"\0name=New York"sv, "york", fold, "name", true, 1, "name", 4, 8},
        {u" main "sv, " main ", TCompareFlags(), nullptr, false, 1, "", 1, 5},  // spaces trimmed
        {u""sv, "main", fold, nullptr, true, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        // Matching needs the attributes alone, so an object without layer or geometry will do.
        auto object = MakeBasicMapObject(nullptr, MapObjectType::Point, nullptr, 1, 0);
        object->SetStringAttributes(Text(c.attributes));
        const String keys(c.keys ? c.keys : "");
        // The null pointer has to be passed on as such, because a null key list and a list of keys
        // are different requests.
        const TAttributeMatch match =
            object->FindMatchingAttribute(String(c.text), c.flags, c.keys ? &keys : nullptr, c.wordMatch);
        const std::string label = String(c.attributes).ToUtf8() + " / " + c.text;
        EXPECT_EQ(match.found, c.found) << label;
        EXPECT_EQ(match.key.ToUtf8(), c.key) << label;
        EXPECT_EQ(match.start, c.start) << label;
        EXPECT_EQ(match.end, c.end) << label;
        if (match.found) {
            // The match hands back the complete value of the attribute, not just the matching
            // part, so start and end can be applied to it directly. It is checked only after a
            // hit, where the key names the item that matched.
            EXPECT_EQ(match.value.View(), Text(c.attributes).Attribute(match.key).View());
        }
    }
}

// Known types give a readable name, so the letters c, i, t become "city". A type without a name
// falls back to its three letters, so the result is not empty for unknown types such as q, q, q.
TEST(FindText, FeatureTypeName) {
    auto object = MakeBasicMapObject(nullptr, MapObjectType::Line, nullptr, 1, 0);
    object->SetFeatureInfo(FeatureInfo(FeatureType(RoadTypes::Motorway)));
    EXPECT_EQ(object->FeatureTypeName().ToUtf8(), "motorway");
    object->SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('c', 'i', 't')));
    EXPECT_EQ(object->FeatureTypeName().ToUtf8(), "city");
    object->SetFeatureInfo(FeatureInfo(FeatureTypeFromLetters('q', 'q', 'q')));
    EXPECT_EQ(object->FeatureTypeName().ToUtf8(), "qqq");
}
