// Drawing a map and finding what it draws around a display point: the view's bounds in map
// units, notices drawn with the map, the search circle of the hit test.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "ResultCode.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/NoticeManager.h"
#include "framework/MapDataBaseArray.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// A map over one memory database holding a square.
struct TestMap {
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<CMap> map;

    TestMap(int32_t width, int32_t height) {
        auto db = std::make_unique<CMemoryMapDataBase>();
        uint64_t id = 0;
        db->InsertMapObject(2, String("land"), Outline(Rect(0, 0, 64000, 64000)), String(""), FeatureInfo(), id, true);
        dataSet->Add(std::move(db));
        map = std::make_unique<CMap>(engine, dataSet, width, height);
    }
};

// The box of the pixels of the bitmap whose alpha is not 0.
Rect Covered(const Bitmap& bitmap) {
    Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (uint32_t y = 0; y < bitmap.Height(); ++y)
        for (uint32_t x = 0; x < bitmap.Width(); ++x)
            if (bitmap.Row(y)[x * 4] != 0)
                r = Rect(std::min(r.minX, int32_t(x)), std::min(r.minY, int32_t(y)), std::max(r.maxX, int32_t(x) + 1),
                         std::max(r.maxY, int32_t(y) + 1));
    return r;
}

// A notice of a fixed bitmap at a fixed place, counting its drawings.
class TFixedNotice : public CNotice {
public:
    TFixedNotice(uint32_t w, uint32_t h, Point position, int* calls) : iCalls(calls) {
        iBitmap.first = std::make_unique<Bitmap>(Bitmap::kArgb, w, h, w * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) iBitmap.first->Row(y)[x * 4] = 0xFF;
        iBitmap.second = position;
    }
    const TBitmapAndPosition& GetBitmap(const CMap&) override {
        ++*iCalls;
        return iBitmap;
    }

private:
    int* iCalls;
};

}  // namespace

TEST(MapDraw, ViewBoundsAreTheConvertedCorners) {
    TestMap t(40, 30);
    t.map->SetRotation(30);
    const RectFP bounds = t.map->ViewBoundsInMapUnits(nullptr);
    RectFP expected(1e300, 1e300, -1e300, -1e300);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {40.0, 30.0}, {0.0, 30.0}}) {
        double mx = x, my = y;
        t.map->ConvertPoint(mx, my, CoordinateType::DisplayPixels, CoordinateType::MapUnits);
        expected = RectFP(std::min(expected.minX, mx), std::min(expected.minY, my), std::max(expected.maxX, mx),
                          std::max(expected.maxY, my));
    }
    EXPECT_NEAR(bounds.minX, expected.minX, 1e-6);
    EXPECT_NEAR(bounds.minY, expected.minY, 1e-6);
    EXPECT_NEAR(bounds.maxX, expected.maxX, 1e-6);
    EXPECT_NEAR(bounds.maxY, expected.maxY, 1e-6);
}

TEST(MapDraw, NoticesDrawnWithTheMapOnly) {
    TestMap t(32, 32);
    EXPECT_FALSE(t.map->HasNotices());
    int withMap = 0, apart = 0, disabled = 0;
    auto drawn = std::make_unique<TFixedNotice>(4, 3, Point(10, 20), &withMap);
    drawn->SetDrawnWithMap(true);
    auto off = std::make_unique<TFixedNotice>(4, 3, Point(0, 0), &disabled);
    off->SetDrawnWithMap(true);
    off->SetEnabled(false);
    t.map->NoticeManager()->SetNotice(1, std::make_unique<TFixedNotice>(4, 3, Point(0, 0), &apart));
    t.map->NoticeManager()->SetNotice(2, std::move(drawn));
    t.map->NoticeManager()->SetNotice(3, std::move(off));
    EXPECT_TRUE(t.map->HasNotices());

    C32BitColorBitmapGraphicsContext target(t.engine, 32, 32);
    CMapDrawParam param;
    param.drawObjects = false;
    param.drawLabels = false;
    t.map->Draw(target, param, 0);
    EXPECT_EQ(withMap, 1);
    EXPECT_EQ(apart + disabled, 0);
    EXPECT_EQ(Covered(*target.Bitmap()), Rect(10, 20, 14, 23));

    t.map->NoticeManager()->SetNotice(1, nullptr);
    t.map->NoticeManager()->SetNotice(2, nullptr);
    t.map->NoticeManager()->SetNotice(3, nullptr);
    EXPECT_FALSE(t.map->HasNotices());
}

TEST(MapDraw, SearchCircleOfTheHitTest) {
    // The circle stays in the map's bitmap context: radius 0 and below test one pixel's
    // circle, 100000 one of 32767 pixels.
    struct Case {
        int32_t radius;
        Rect covered;
    };
    const Case cases[] = {
        {0, Rect(19, 9, 21, 11)}, {-7, Rect(19, 9, 21, 11)}, {3, Rect(17, 7, 23, 13)}, {100000, Rect(0, 0, 40, 30)}};
    TestMap t(40, 30);
    for (const Case& c : cases) {
        t.map->FindInDisplay(Point(20, 10), c.radius, 10);
        EXPECT_EQ(Covered(*t.map->BitmapContext().Bitmap()), c.covered) << c.radius;
    }
    // A point whose 1/64-pixel position leaves int32.
    EXPECT_EQ(CodeOf([&] { t.map->FindInDisplay(Point(1 << 25, 0), 1, 10); }), 15u);
    EXPECT_EQ(CodeOf([&] { t.map->FindInDisplay(Point(0, -(1 << 25) - 1), 1, 10); }), 15u);
    EXPECT_EQ(CodeOf([&] { t.map->FindInDisplay(Point((1 << 25) - 100, 0), 1, 10); }), 0u);

    TestMap empty(0, 30);
    EXPECT_TRUE(empty.map->FindInDisplay(Point(1 << 30, 0), 1, 10).empty());
}
