// The squares that a find near a location searches, checked against SQLite's R*Tree
// holding the same boxes: the objects a find returns are exactly those of the first
// square (cut to the clip) that holds enough of them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "base/String.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kKm = 32000;

class SqliteBoxes {
public:
    SqliteBoxes() {
        EXPECT_EQ(sqlite3_open(":memory:", &iDb), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(iDb, "CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX, minY, maxY)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    ~SqliteBoxes() { sqlite3_close(iDb); }
    void Insert(uint64_t id, const Rect& r) {
        Run("INSERT INTO boxes VALUES (?1, ?2, ?3, ?4, ?5)", {int64_t(id), r.minX, r.maxX, r.minY, r.maxY});
    }
    // The boxes meeting the rectangle, touching included (as the in-memory database counts).
    std::vector<uint64_t> Meeting(const Rect& r) {
        return Run("SELECT id FROM boxes WHERE maxX >= ?1 AND minX <= ?2 AND maxY >= ?3 AND minY <= ?4 ORDER BY id",
                   {r.minX, r.maxX, r.minY, r.maxY});
    }

private:
    std::vector<uint64_t> Run(const char* sql, std::initializer_list<int64_t> values) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(iDb, sql, -1, &s, nullptr), SQLITE_OK);
        int i = 1;
        for (int64_t v : values) sqlite3_bind_int64(s, i++, v);
        std::vector<uint64_t> ids;
        while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(uint64_t(sqlite3_column_int64(s, 0)));
        sqlite3_finalize(s);
        return ids;
    }
    sqlite3* iDb = nullptr;
};

}  // namespace

TEST(FindRTree, SquaresNearALocationAgreeWithSqlite) {
    CMapDataBaseArray array;
    auto& db = static_cast<CMemoryMapDataBase&>(array.Add(std::make_unique<CMemoryMapDataBase>()));
    SqliteBoxes boxes;
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> position(-60 * kKm, 60 * kKm), side(0, kKm / 2);
    const String layer("roads");
    for (int i = 0; i < 3000; ++i) {
        // Denser near the centre, so that every square adds objects.
        const int32_t scale = i % 3 == 0 ? 1 : i % 3 == 1 ? 8 : 40;
        const int32_t x = position(random) / scale, y = position(random) / scale;
        Outline line;
        Contour& contour = line.Contours().emplace_back();
        contour.AppendPoint(OutlinePoint(x, y));
        contour.AppendPoint(OutlinePoint{x + side(random), y + side(random)});
        uint64_t id = 0;
        db.InsertMapObject(1, layer, line, String("road"), FeatureInfo(), id, false);
        boxes.Insert(id, line.Bounds());
    }

    const Point centre{1234, -4321};
    const Rect clips[] = {Rect(), Rect(-5 * kKm, -40 * kKm, 50 * kKm, 3 * kKm)};
    for (const Rect& clip : clips) {
        // What each pass would find: the squares of 2, 8 and 32 km cut to the clip, then
        // the whole clip.
        std::vector<std::vector<uint64_t>> passes;
        for (const int32_t km : {2, 8, 32}) {
            Rect square(centre.x - km * kKm, centre.y - km * kKm, centre.x + km * kKm, centre.y + km * kKm);
            if (!clip.IsEmpty()) square.Intersection(clip);
            passes.push_back(boxes.Meeting(square));
        }
        passes.push_back(boxes.Meeting(clip.IsEmpty() ? Rect::Everything() : clip));
        for (size_t k = 0; k < passes.size(); ++k) {
            ASSERT_TRUE(k == 0 || passes[k].size() > passes[k - 1].size()) << k;
            TFindParam param;
            param.maxCount = int64_t(passes[k].size());
            // No deadline: under a loaded machine the default half second could end a pass early.
            param.timeOut = std::numeric_limits<double>::infinity();
            param.location.contours.front().push_back(OutlinePointFP(centre.x, centre.y));
            std::vector<uint64_t> ids;
            for (const auto& object :
                 FindInMapDataBase(array, param, TClipRegion(clip),
                                   TClipRegion(Rect(centre.x - 1, centre.y - 1, centre.x + 1, centre.y + 1))))
                ids.push_back(object->Id());
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, passes[k]) << "pass " << k << ", clip " << clip.minX;
        }
    }
}
