/*
 * Checks texts that pack a label and key=value items into one string, divided by zero units.
 * Helpers translate between that form and a readable one with '|', so the tables can be plain
 * literals. The tests read items by key and in sequence, then edit them in place, and last build
 * comma-separated lists with a cap on the entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/Attributes.h"
#include "base/Result.h"

using namespace OrvalisCore;

namespace {

// Writes label-and-attribute text with '|' for the zero unit.
String Items(const char* text) {
    // A zero inside the literal would end it early, so '|' goes in first and is swapped once the
    // length is fixed.
    String s(text);
    for (size_t i = 0; i < s.Length(); ++i)
        if (s[i] == '|') s.WritableData()[i] = 0;
    return s;
}

std::string Show(const MString& s) {
    std::string out = s.ToUtf8();
    for (char& c : out)
        if (c == 0) c = '|';
    return out;
}

TEST(Attributes, Reading) {
    String s = Items("Main Street|ref=A1|maxspeed=50|k=a=b|empty=|bare");
    // Near misses are included: "max" is only a prefix of a key, "a" occurs only inside the value
    // of k, and "Main Street" is the label, not a key. A value runs on past a second '=', so k
    // gives "a=b".
    const std::pair<const char*, const char*> values[] = {{"", "Main Street"}, {"ref", "A1"}, {"maxspeed", "50"},
                                                          {"max", ""},         {"k", "a=b"},  {"empty", ""},
                                                          {"bare", ""},        {"a", ""},     {"Main Street", ""}};
    for (auto [key, value] : values) EXPECT_EQ(s.Attribute(String(key)).ToUtf8(), value) << key;
    // The table compares text only, where a missing key and an empty value look alike; a missing
    // key is also known by its null data.
    EXPECT_EQ(s.Attribute(String("max")).Data(), nullptr);
    EXPECT_EQ(String().Attribute(String()).Data(), nullptr);
    EXPECT_EQ(String("label only").Attribute(String()).ToUtf8(), "label only");

    std::vector<std::string> items;
    size_t position = 0;
    Text key, value;
    while (s.NextAttribute(position, key, value)) items.push_back(key.ToUtf8() + ":" + value.ToUtf8());
    EXPECT_EQ(items, (std::vector<std::string>{":Main Street", "ref:A1", "maxspeed:50", "k:a=b", "empty:", "bare:"}));
    EXPECT_EQ(position, s.Length());
    // The call that ends the loop clears both outputs; otherwise key would still hold "bare".
    EXPECT_TRUE(key.IsEmpty() && value.IsEmpty());
}

TEST(Attributes, Changing) {
    // An empty key addresses the label and an empty value removes the item. A removed label leaves
    // its separator while attributes follow, so that the first of them is not read as the label.
    struct Case {
        const char* before;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"Main Street|ref=A1|maxspeed=50", "ref", "M4", "Main Street|ref=M4|maxspeed=50"},
        {"Main Street|ref=A1|maxspeed=50", "ref", "", "Main Street|maxspeed=50"},
        {"Main Street|ref=A1|maxspeed=50", "name", "x", "Main Street|ref=A1|maxspeed=50|name=x"},
        {"Main Street|ref=A1|maxspeed=50", "", "High Road", "High Road|ref=A1|maxspeed=50"},
        {"Main Street|ref=A1|maxspeed=50", "", "", "|ref=A1|maxspeed=50"},
        {"Main Street|ref=A1|maxspeed=50", "maxspeed", "", "Main Street|ref=A1"},
        {"Main Street|ref=A1", "nothere", "", "Main Street|ref=A1"},
        {"Foo", "", "", ""},
        {"Foo", "a", "b", "Foo|a=b"},
        {"", "", "Bar", "Bar"},
        {"|a=1", "", "Bar", "Bar|a=1"},
        {"", "a", "b", "|a=b"},
        {"x|a=|b=2", "a", "1", "x|a=1|b=2"},  // an empty item is filled in place
        {"x|a|b=2", "a", "1", "x|a=1|b=2"},
        {"|a", "a", "1", "|a=1"},
        {"x|a=1", "a", "p|q", "x|a=pq"},  // zero units are dropped from values
        {"x|a=1", "a", "||", "x"},
    };
    for (const Case& c : cases) {
        String s = Items(c.before);
        s.SetAttribute(Items(c.key), Items(c.value));
        EXPECT_EQ(Show(s), c.after) << c.before << " " << c.key << "=" << c.value;
    }
    // A value may be a view into the text itself.
    String s = Items("Main|a=xyz");
    // Appending grows s from 10 to 16 units while the value still points into it, so the old
    // characters must survive the change.
    s.SetAttribute(String("b"), s.Attribute(String("a")));
    EXPECT_EQ(Show(s), "Main|a=xyz|b=xyz");
    // Views are never changed.
    Text view(s);
    view.SetAttribute(String("a"), String("q"));
    EXPECT_EQ(Show(s), "Main|a=xyz|b=xyz");
    // Either key would read back as something else: "a=b" set to v would parse as key a with value
    // "b=v", and the zero unit would split the item in two.
    for (const char* bad : {"a=b", "a|b"}) {
        try {
            s.SetAttribute(Items(bad), String("v"));
            FAIL() << bad;
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), ErrorCode::InvalidArgument);
        }
    }
}

TEST(Attributes, KeyValueLists) {
    String list;
    size_t count = 0;
    const std::pair<const char*, const char*> items[] = {{"name", "X"}, {"ref", ""}, {"type", "Y"}, {"extra", "Z"}};
    // The limit is 2: name makes the count 1, the empty ref is skipped uncounted, type makes it 2,
    // and extra is dropped.
    for (auto [key, value] : items) AppendKeyValue(list, String(key), String(value), count, 2);
    EXPECT_EQ(list.ToUtf8(), "name=X, type=Y");
    EXPECT_EQ(count, 2u);
    String plain;
    count = 0;
    // With an empty key the value is written alone, without '='.
    EXPECT_EQ(AppendKeyValue(plain, String(), String("v"), count, 5), 1u);
    EXPECT_EQ(plain.ToUtf8(), "v");
}

}  // namespace
