// Saving a map database with the selection of a find: text searches, conditions, layers,
// clip and counts, and no deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "framework/MapDataBaseArray.h"
#include "framework/SerializedSave.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

TDataBaseCreateParam Mercator() {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    return param;
}

void InsertPoint(CMemoryMapDataBase& db, const char* layer, Point p, const MString& label) {
    Outline geometry;
    geometry.AppendContour().AppendPoint(OutlinePoint(p));
    uint64_t id = 0;
    db.InsertMapObject(0, String(layer), geometry, label, FeatureInfo(), id, true);
}

// Saves with the parameters and loads the file into a new database: its layers and the
// labels of its objects in identifier order.
struct TSaved {
    std::vector<String> layers;
    std::vector<String> labels;
};

TSaved SaveAndLoad(CMemoryMapDataBase& db, const TFindParam& param) {
    MemoryOutputStream out;
    SaveSerialized(db, out, param);
    CMemoryMapDataBase back(Mercator());
    MemoryInputStream in(out.Data(), out.Size());
    back.ReadSerialized(in);
    TSaved saved;
    for (const auto& layer : back.Layers()) saved.layers.emplace_back(*layer);
    std::vector<std::unique_ptr<MapObject>> objects;
    back.FindObjectsInAllLayers(TClipRegion(Rect()), [&](std::unique_ptr<MapObject> o) {
        objects.push_back(std::move(o));
        return true;
    });
    std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a->Id() < b->Id(); });
    for (const auto& o : objects) saved.labels.emplace_back(o->Label());
    return saved;
}

std::vector<String> Strings(std::initializer_list<const char*> texts) {
    std::vector<String> strings;
    for (const char* t : texts) strings.emplace_back(t);
    return strings;
}

TEST(SerializedSave, SelectionOfAFind) {
    CMemoryMapDataBase db(Mercator());
    InsertPoint(db, "roads", {0, 0}, Text(u"Mill Road"));
    InsertPoint(db, "roads/minor", {100, 0}, Text(u"Mill Lane"));
    InsertPoint(db, "poi", {200, 0}, Text(u"Mill Cafe"));
    InsertPoint(db, "poi/food", {300, 0}, Text(u"Bakery"));
    InsertPoint(db, "poi", {5000, 5000}, Text(u"Far Mill"));

    TFindParam param;
    TSaved all = SaveAndLoad(db, param);
    EXPECT_EQ(all.layers, Strings({"roads", "roads/minor", "poi", "poi/food"}));
    EXPECT_EQ(all.labels.size(), 5u);

    param.layers = String("roads/ poi");
    TSaved some = SaveAndLoad(db, param);
    EXPECT_EQ(some.layers, Strings({"roads", "roads/minor", "poi"}));
    EXPECT_EQ(some.labels, Strings({"Mill Road", "Mill Lane", "Mill Cafe", "Far Mill"}));

    param.condition = String("@id >= 4294967298");  // from the third object on
    EXPECT_EQ(SaveAndLoad(db, param).labels, Strings({"Mill Cafe", "Far Mill"}));

    // A search text: only the matches, in the layers selected, within the clip.
    param.condition.Clear();
    param.text = String("mill");
    param.flags = TCompareFlags(TCompareFlags::FoldCase);
    param.clip = TContourSet(RectFP(-10, -10, 1000, 1000), CoordinateType::MapUnits);
    TSaved found = SaveAndLoad(db, param);
    EXPECT_EQ(found.layers, Strings({"roads", "roads/minor", "poi"}));
    std::sort(found.labels.begin(), found.labels.end());
    EXPECT_EQ(found.labels, Strings({"Mill Cafe", "Mill Lane", "Mill Road"}));

    param.maxCount = 1;
    EXPECT_EQ(SaveAndLoad(db, param).labels.size(), 1u);
}

// The shortest time-out does not cut a save short, with or without a search text.
TEST(SerializedSave, NoDeadline) {
    CMemoryMapDataBase db(Mercator());
    const int n = 3000;
    for (int i = 0; i < n; ++i) InsertPoint(db, "pins", {i * 10, 0}, Text(u"Pin"));
    TFindParam param;
    param.timeOut = 0;
    EXPECT_EQ(SaveAndLoad(db, param).labels.size(), size_t(n));
    param.text = String("Pin");
    EXPECT_EQ(SaveAndLoad(db, param).labels.size(), size_t(n));
}

}  // namespace
