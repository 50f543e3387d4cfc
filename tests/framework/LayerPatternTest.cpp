// Layer patterns over lists of databases: which layers are visited, in what order, and
// when the walks stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/MapDataBaseArray.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

using namespace OrvalisCore;

namespace {

std::string Utf8(const MString& s) { return s.ToUtf8(); }

// A database of named layers, each holding `perLayer` point objects labelled
// "database:layer:index". Text searches only record which layers they were asked for.
class TestDataBase : public CMapDataBase, public MWritableMapDataBase {
public:
    // Layers get their indexes in the order given, and the expected lists of the tests depend on
    // that order.
    TestDataBase(std::string name, std::vector<std::string> layers, int perLayer = 2, bool writable = false)
        : iName(std::move(name)), iPerLayer(perLayer), iWritable(writable) {
        for (const auto& l : layers) AddLayer(String(l));
    }

    // The context keeps a reference to this database and reads its name, layers and count on each
    // step, so it must not outlive it.
    std::unique_ptr<CMapDataContext> CreateContext() override { return std::make_unique<Context>(*this); }
    // The flag alone decides whether callers see a writable database; with the default false,
    // layers left in `pending` cannot be picked up through this interface.
    MWritableMapDataBase* Writable() override { return iWritable ? this : nullptr; }
    void InsertMapObject(int32_t, const MString&, const MPath&, const MString&, FeatureInfo, uint64_t&, bool) override {}
    void DeleteMapObjects(uint64_t, uint64_t, uint64_t& count, const MString&) override { count = 0; }
    // The answer is taken before `pending` is cleared. Clearing makes a second call add nothing
    // and return false, so a layer is not added twice.
    bool UpdateLayers() override {
        for (const auto& l : pending) AddLayer(String(l));
        const bool changed = !pending.empty();
        pending.clear();
        return changed;
    }
    // Records "one:*" for a database named "one", which tells a search of the whole database from
    // a search by layer name. The callback is not called, and `textSearches` must point to a list
    // beforehand.
    void FindTextInAllLayers(const MString&, MapObjectCallback, TCompareFlags, const std::vector<String>&,
                             const TClipRegion&, int64_t) override {
        textSearches->push_back(iName + ":*");
    }
    // Records the database and the single layer asked for, such as "two:water".
    void FindText(const MString&, MapObjectCallback, TCompareFlags, const MString& layer, const std::vector<String>&,
                  const TClipRegion&, int64_t) override {
        textSearches->push_back(iName + ":" + Utf8(layer));
    }

    std::vector<std::string> pending;  // layers that UpdateLayers adds
    // Not owned; two databases may share one list, which then shows the order of searches across
    // both.
    std::vector<std::string>* textSearches = nullptr;

private:
    // Walks one layer, making its objects on demand instead of storing them.
    class Context final : public CMapDataContext {
    public:
        explicit Context(TestDataBase& db) : iDb(db) {}
        // Valid after Start() has found the layer, since `iLayer` is -1 until then. With two
        // objects per layer the calls give "one:road:0", "one:road:1", then null; the index moves
        // on inside the label expression.
        std::unique_ptr<MapObject> Next() override {
            if (iNext >= iDb.iPerLayer) return nullptr;
            auto object = std::make_unique<COnCurveMapObject>(iDb.Layer(size_t(iLayer)), MapObjectType::Point);
            object->AppendContour().AppendPoint(OutlinePoint(0, 0));
            object->SetLabel(String(iDb.iName + ":" + Utf8(*iDb.Layer(size_t(iLayer))) + ":" + std::to_string(iNext++)));
            return object;
        }

    protected:
        // Resetting the counter lets the same context run again from the first object. The layer
        // is looked up by name, so the query must carry one; a name this database lacks gives a
        // negative index and the answer false.
        bool Start() override {
            iNext = 0;
            iLayer = iDb.LayerIndex(*Query().layer);
            return iLayer >= 0;
        }

    private:
        TestDataBase& iDb;
        int32_t iLayer = -1;
        int iNext = 0;
    };

    std::string iName;
    int iPerLayer;
    bool iWritable;
};

// The two databases share "rail" but not "road", "roads" differs from "road" by one letter, and "a
// b,c" contains both separators, so it can be named only in quotes or by a wildcard. `list` points
// at the members, so a copied fixture would still refer to the original's databases.
struct Fixture {
    TestDataBase one{"one", {"road", "road/a", "roads", "rail", "a b,c"}};
    TestDataBase two{"two", {"rail", "road/b/c", "water"}};
    std::vector<CMapDataBase*> list{&one, &two};

    // With the default -1 the size never equals `stopAfter`, so the walk runs to its end; with 1
    // the first layer is recorded and then answered false.
    std::vector<std::string> Layers(const char16_t* pattern, int stopAfter = -1) {
        std::vector<std::string> visited;
        CMapDataBaseArray::ForEachMatchingLayer(list, Text(pattern), [&](CMapDataBase& db, const MString& layer) {
            visited.push_back(std::string(&db == &one ? "one:" : "two:") + Utf8(layer));
            return int(visited.size()) != stopAfter;
        });
        return visited;
    }

    // The labels of the objects found; the callback answers false to the labels given.
    std::vector<std::string> Objects(const char16_t* pattern, std::vector<std::string> refuse = {}) {
        // A label is recorded before the answer is worked out, so a refused object still appears
        // in the result.
        std::vector<std::string> found;
        CMapDataBaseArray::FindObjectsInLayers(list, Text(pattern), TClipRegion(Rect()),
                                               [&](std::unique_ptr<MapObject> o) {
                                                   found.push_back(Utf8(o->Label()));
                                                   return std::find(refuse.begin(), refuse.end(), found.back()) == refuse.end();
                                               });
        return found;
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST(LayerPatterns, TokensMatchLayersOnceInTokenDatabaseAndLayerOrder) {
    struct Case {
        const char16_t* pattern;
        Strings expected;
    };
    // "road/" takes the layer itself and those below it but not "roads", while "road*" takes all
    // of them, its star crossing slashes. Repeated tokens visit a layer once. In "rail road/" both
    // databases are searched for "rail" before either is searched for "road/". "Road" finds
    // nothing because case counts.
    const Case cases[] = {
        {u" * ", {"one:road", "one:road/a", "one:roads", "one:rail", "one:a b,c", "two:rail", "two:road/b/c", "two:water"}},
        {u"road/", {"one:road", "one:road/a", "two:road/b/c"}},
        {u"road", {"one:road"}},
        {u"road*", {"one:road", "one:road/a", "one:roads", "two:road/b/c"}},
        {u"road road,road", {"one:road"}},
        {u"rail road/", {"one:rail", "two:rail", "one:road", "one:road/a", "two:road/b/c"}},
        {u"'a b,c' ,water", {"one:a b,c", "two:water"}},
        {u"\"a b,c\"", {"one:a b,c"}},
        {u"r?il", {"one:rail", "two:rail"}},
        {u"Road nothing", {}},
        {u"rail '' water", {"one:rail", "two:rail"}},  // an empty quoted token ends the pattern
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.Layers(c.pattern), c.expected) << Utf8(Text(c.pattern));
    }
    Fixture f;
    // Without the stop, "two:rail" would come next.
    EXPECT_EQ(f.Layers(u"rail road/", 1), Strings{"one:rail"});  // a false answer ends the walk at once
}

TEST(LayerPatterns, AllLayersAndPerLayerFindsStopAsSpecified) {
    Fixture f;
    // Eight layers of two objects each, 16 labels, in database, layer and object order.
    const Strings every = {"one:road:0", "one:road:1", "one:road/a:0", "one:road/a:1", "one:roads:0", "one:roads:1",
                           "one:rail:0", "one:rail:1", "one:a b,c:0", "one:a b,c:1", "two:rail:0", "two:rail:1",
                           "two:road/b/c:0", "two:road/b/c:1", "two:water:0", "two:water:1"};
    EXPECT_EQ(f.Objects(u""), every);
    EXPECT_EQ(f.Objects(u"*"), every);
    EXPECT_EQ(f.Objects(u" *"), every);
    // Per layer: a false answer ends the walk after the current layer.
    EXPECT_EQ(f.Objects(u"rail road", {"one:rail:0"}), (Strings{"one:rail:0"}));
    // All layers: each layer of the database still stops at its first false answer, and
    // the walk ends after the database when the last answer there was false.
    EXPECT_EQ(f.Objects(u"*", {"one:road:0", "one:road/a:0", "one:roads:0", "one:rail:0", "one:a b,c:0"}),
              (Strings{"one:road:0", "one:road/a:0", "one:roads:0", "one:rail:0", "one:a b,c:0"}));
    // ... and goes on when a later answer in that database was true.
    Strings found = f.Objects(u"*", {"one:road:0"});
    // Refusing "one:road:0" costs just "one:road:1", leaving 15 of 16. The last answer in the
    // first database, for "one:a b,c:1", is true, so the second is searched too.
    EXPECT_EQ(found.size(), every.size() - 1);
    EXPECT_EQ(found.back(), "two:water:1");
}

TEST(LayerPatterns, WritableDataBasesAreSearchedWithTheirCurrentLayers) {
    TestDataBase db("w", {"a"}, 1, true);
    // The new layer is not yet in the database, so it can be found only if UpdateLayers() runs
    // before the pattern is matched. It also shows that "road/" needs no layer called "road".
    db.pending = {"road/new"};
    std::vector<CMapDataBase*> list{&db};
    std::vector<std::string> found;
    CMapDataBaseArray::FindObjectsInLayers(list, Text(u"road/"), TClipRegion(Rect()), [&](std::unique_ptr<MapObject> o) {
        found.push_back(Utf8(o->Label()));
        return true;
    });
    EXPECT_EQ(found, Strings{"w:road/new:0"});
}

TEST(LayerPatterns, TextSearchesStopAtTheDeadline) {
    Fixture f;
    std::vector<std::string> searches;
    f.one.textSearches = f.two.textSearches = &searches;
    const auto nothing = [](std::unique_ptr<MapObject>) { return true; };
    // The deadline 0 has already passed when a search starts, yet one search is still expected in
    // each such case: time is checked after a search, not before the first.
    const int64_t future = INT64_MAX, past = 0;
    CMapDataBaseArray::FindTextInLayers(f.list, Text(u"x"), nothing, TCompareFlags::Exact, Text(u""), {},
                                        TClipRegion(Rect()), future);
    // An empty pattern makes one whole-database search per database instead of one per layer.
    EXPECT_EQ(searches, (Strings{"one:*", "two:*"}));
    searches.clear();
    CMapDataBaseArray::FindTextInLayers(f.list, Text(u"x"), nothing, TCompareFlags::Exact, Text(u"*"), {},
                                        TClipRegion(Rect()), past);
    EXPECT_EQ(searches, (Strings{"one:*"}));
    searches.clear();
    CMapDataBaseArray::FindTextInLayers(f.list, Text(u"x"), nothing, TCompareFlags::Exact, Text(u"rail water"), {},
                                        TClipRegion(Rect()), future);
    // Named tokens search layer by layer, in token order and then database order; "water" exists
    // in the second database alone.
    EXPECT_EQ(searches, (Strings{"one:rail", "two:rail", "two:water"}));
    searches.clear();
    CMapDataBaseArray::FindTextInLayers(f.list, Text(u"x"), nothing, TCompareFlags::Exact, Text(u"rail water"), {},
                                        TClipRegion(Rect()), past);
    EXPECT_EQ(searches, (Strings{"one:rail"}));
}

TEST(LayerPatterns, TheArrayOwnsItsDataBasesInOrder) {
    CMapDataBaseArray array;
    array.Add(std::make_unique<TestDataBase>("one", std::vector<std::string>{"x"}, 1));
    array.Add(std::make_unique<TestDataBase>("two", std::vector<std::string>{"x"}, 1));
    std::vector<std::string> found;
    array.FindObjectsInLayers(Text(u"x"), TClipRegion(Rect()), [&](std::unique_ptr<MapObject> o) {
        found.push_back(Utf8(o->Label()));
        return true;
    });
    // The same layer name in two databases counts as two layers, so both are visited, in the order
    // they were added.
    EXPECT_EQ(found, (Strings{"one:x:0", "two:x:0"}));
    std::vector<std::string> layers;
    array.ForEachMatchingLayer(Text(u"x"), [&](CMapDataBase& db, const MString& layer) {
        // The layer count in front of the name shows that the callback receives a usable database:
        // one layer called "x" gives "1x".
        layers.push_back(std::to_string(db.LayerCount()) + Utf8(layer));
        return true;
    });
    EXPECT_EQ(layers, (Strings{"1x", "1x"}));
}
