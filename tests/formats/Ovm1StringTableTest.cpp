// Attribute strings with references into the table of compressed strings.

#include <gtest/gtest.h>

#include "Ovm1TestSupport.h"
#include "base/Result.h"
#include "formats/ovm1/Reader.h"
#include "formats/ovm1/StringTable.h"

using namespace Ovm1Test;
using OrvalisTest::Ovm1TestMap;
using namespace std::literals;

namespace {

// String i is "k", a letter cycling through the alphabet, "=" and i in decimal. Index 299 gives
// 299 % 26 = 13, the letter n, so "kn=299".
std::vector<std::u16string> Numbered(size_t n) {
    std::vector<std::u16string> strings;
    for (size_t i = 0; i < n; i++) {
        std::u16string s = u"k" + std::u16string(1, char16_t(u'a' + i % 26)) + u"=";
        for (char c : std::to_string(i)) s += char16_t(c);
        strings.push_back(s);
    }
    return strings;
}

// Packs each number into one UTF-16 unit. References count from 1, so Refs({1, 3}) names
// strings[0] and strings[2] of the table.
std::u16string Refs(std::initializer_list<int> numbers) {
    std::u16string s;
    for (int n : numbers) s += char16_t(n);
    return s;
}

}  // namespace

// A run starts after a zero unit and "=". Expansion drops that "=" and puts the named strings in
// its place, separated by zero units. Items before the run stay, and a run that is empty or
// contains a zero unit leaves the whole text as stored.
TEST(Ovm1Strings, ReferenceRunsExpand) {
    struct Case {
        const char* name;
        std::optional<size_t> tableSize;  // none: the file has no table 5
        std::u16string stored;
        std::u16string expected;  // empty with corrupt set
        bool corrupt = false;
        bool utf8 = true;
    };
    // The s suffix keeps the embedded zero unit. A plain literal would end at it when converted to
    // a string.
    std::u16string many = u"x\0="s;
    std::u16string manyExpected = u"x"s;
    const auto strings = Numbered(400);
    for (int i = 1; i <= 130; i++) {
        many += char16_t(i);
        // References 129 and 130 are valid in a table of 400, yet they must vanish from the result
        // instead of expanding or staying as raw units.
        if (i <= 128) manyExpected += u"\0"s + strings[size_t(i - 1)];
    }
    const Case cases[] = {
        {"two references", 5, u"Label\0="s + Refs({1, 3}), u"Label\0ka=0\0kc=2"s},
        {"items before the run stay", 5, u"Label\0a=b\0="s + Refs({2}), u"Label\0a=b\0kb=1"s},
        {"a reference beyond the table", 5, u"Label\0="s + Refs({6}), u"", true},
        {"a marker without references", 5, u"a\0="s, u"a\0="s},
        {"no table: kept as stored", std::nullopt, u"Label\0="s + Refs({1}), u"Label\0="s + Refs({1})},
        {"a zero unit inside the run", 5, u"a\0="s + Refs({1}) + u"\0"s + Refs({2}), u"a\0="s + Refs({1}) + u"\0"s + Refs({2})},
        {"only the first 128 references", 400, many, manyExpected},
        {"references beyond 127 in UTF-8", 400, u"L\0="s + Refs({300, 1}), u"L\0kn=299\0ka=0"s},
        {"and in UTF-16", 400, u"L\0="s + Refs({300, 1}), u"L\0kn=299\0ka=0"s, false, false},
        {"an empty label", 5, u"\0="s + Refs({5}), u"\0ke=4"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ovm1TestMap map;
        // A reference such as 300 takes two bytes in UTF-8 but one unit in UTF-16, so both formats
        // are run with the same numbers.
        map.info.stringFormat = c.utf8;
        if (c.tableSize) map.strings = OrvalisTest::Ovm1StringTable{Numbered(*c.tableSize)};
        map.layers.push_back({"layer", {Ovm1Object::Point(10, 10).WithAttributes(c.stored)}});
        // Opening stands outside the try block: a reference beyond the table must not stop the map
        // from opening, only the reading of the object that holds it.
        OpenedMap opened(map.Build());
        try {
            auto object = opened.db->LoadObject(map.Position(0, 0));
            EXPECT_FALSE(c.corrupt);
            EXPECT_EQ(Units(object->StringAttributes()), Units(c.expected));
        } catch (const Result& r) {
            EXPECT_TRUE(c.corrupt);
            EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
        }
    }
}

TEST(Ovm1Strings, TableBeyondTheCacheIsReadThroughItsOffsets) {
    const auto strings = Numbered(20000);
    Ovm1TestMap map;
    map.header.positionWidth = 5;
    map.strings = OrvalisTest::Ovm1StringTable{strings};
    // Two objects naming the same uncached string, and one naming a cached one in between.
    map.tree.leafCapacity = 10;
    // The numbers straddle the cache limit: 10240 names strings[10239], the last cached one, and
    // 10241 names strings[10240], the first that is not cached.
    map.layers.push_back({"layer",
                          {Ovm1Object::Point(1, 1).WithAttributes(u"A\0="s + Refs({15001})),
                           Ovm1Object::Point(2, 2).WithAttributes(u"B\0="s + Refs({15001, 2})),
                           Ovm1Object::Point(3, 3).WithAttributes(u"C\0="s + Refs({19999, 10240, 10241}))}});
    OpenedMap opened(map.Build(), 512, 2);
    const CType1StringTable& table = *opened.db->Reader().stringTable;
    EXPECT_EQ(table.Count(), 20000u);
    EXPECT_EQ(table.CachedCount(), 10240u);
    auto objects = opened.Query("layer");
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(Units(objects[0]->StringAttributes()), Units(u"A\0"s + strings[15000]));
    EXPECT_EQ(Units(objects[1]->StringAttributes()), Units(u"B\0"s + strings[15000] + u"\0"s + strings[1]));
    EXPECT_EQ(Units(objects[2]->StringAttributes()),
              Units(u"C\0"s + strings[19998] + u"\0"s + strings[10239] + u"\0"s + strings[10240]));
}

TEST(Ovm1Strings, DamagedTablesAreCorrupt) {
    // A count whose offsets do not fit into the table.
    Ovm1TestMap map;
    map.extra = [](OrvalisTest::Ovm1Builder& b) {
        OrvalisTest::ByteWriter w;
        // The table claims a million strings but its content ends after these two numbers, so the
        // count has to be checked against the table's size.
        w.U32(1000000).U32(8);
        b.AddTable(5, w.Take());
    };
    try {
        // Here the constructor itself must throw, unlike for a bad reference, which shows only
        // when its object is read.
        OpenedMap opened(map.Build());
        ADD_FAILURE() << "opened";
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
    }
}
