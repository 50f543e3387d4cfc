// Combining point icons in a grid: the cases of one cell and its neighbours, and the
// invariants over random points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

#include "geometry/ViewTransform.h"
#include "graphics/mapdraw/IconCombining.h"

using namespace OrvalisCore;

namespace {

// 64 display units (one pixel) to the map unit.
TViewTransform PixelView() {
    const TAffineTransform t(64, 0, 0, 64, 0, 0);
    TViewTransform view;
    view.Set(0, &t);
    return view;
}

// A point object at the display point, with feature info and colour.
std::unique_ptr<MapObject> Icon(Point display, uint32_t info = 2048, const char16_t* color = u"") {
    auto object = std::make_unique<CBasicMapObject>(display, std::make_shared<String>(Text(u"poi")), nullptr, 0, 0);
    object->SetFeatureInfo(FeatureInfo::FromValue(info));
    if (*color) object->SetStringAttribute(Text(u"_color"), Text(color));
    return object;
}

std::string Attribute(const MapObject& object, const char16_t* key) {
    return object.LocalizedStringAttribute(Text(key), nullptr).ToUtf8();
}

}  // namespace

TEST(IconCombining, OneCellAndItsNeighbours) {
    // Cluster distance 10 pixels: cells of 10 map units over the clip (0, 0)-(100, 100).
    const TViewTransform view = PixelView();
    ASSERT_EQ(view.PixelLength(), 1);
    struct Case {
        const char* name;
        Point a, b;  // display units
        uint32_t infoA, infoB;
        const char16_t *colorA, *colorB;
        bool combined;
        uint32_t info;
        const char* color;
    } cases[] = {
        // The same cell always combines, however far apart in it.
        {"same cell", {32, 32}, {9 * 64 + 32, 9 * 64 + 32}, 300, 300, u"red", u"red", true, 300, "red"},
        {"infos differ", {32, 32}, {64, 64}, 300, 301, u"red", u"red", true, 2048, "red"},
        {"colours differ", {32, 32}, {64, 64}, 300, 300, u"red", u"blue", true, 300, ""},
        {"one colour", {32, 32}, {64, 64}, 300, 300, u"", u"red", true, 300, ""},
        // Right, lower and lower-right neighbours within the distance combine.
        {"right", {9 * 64, 320}, {11 * 64, 320}, 2048, 2048, u"", u"", true, 2048, ""},
        {"below", {320, 9 * 64}, {320, 11 * 64}, 2048, 2048, u"", u"", true, 2048, ""},
        {"lower right", {9 * 64, 9 * 64}, {11 * 64, 11 * 64}, 2048, 2048, u"", u"", true, 2048, ""},
        // Up-right neighbours never do; nor neighbours at the distance or farther.
        {"upper right", {9 * 64, 11 * 64}, {11 * 64, 9 * 64}, 2048, 2048, u"", u"", false, 0, ""},
        {"too far", {64, 320}, {11 * 64, 320}, 2048, 2048, u"", u"", false, 0, ""},
        {"outside", {32, 32}, {-64, 32}, 2048, 2048, u"", u"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<MapObject>> points;
        points.push_back(Icon(c.a, c.infoA, c.colorA));
        points.push_back(Icon(c.b, c.infoB, c.colorB));
        const MapObject* first = points[0].get();
        std::vector<std::unique_ptr<MapObject>> out;
        CombineIconsInGrid(points, out, RectFP(0, 0, 100, 100), view, 10);
        if (!c.combined) {
            ASSERT_EQ(points.size(), 2u);
            EXPECT_EQ(points[0].get(), first);  // left as they were, in order
            EXPECT_TRUE(out.empty());
            continue;
        }
        EXPECT_TRUE(points.empty());
        ASSERT_EQ(out.size(), 1u);
        const MapObject& cluster = *out[0];
        EXPECT_EQ(cluster.Type(), MapObjectType::Point);
        EXPECT_EQ(Attribute(cluster, u"_combined"), "2");
        EXPECT_EQ(Attribute(cluster, u"_color"), c.color);
        EXPECT_EQ(cluster.GetFeatureInfo().Value(), c.info);
        EXPECT_EQ(cluster.LayerNameText().ToUtf8(), "poi");
        const OutlinePoint p = cluster.Contour(0).Point(0);
        EXPECT_EQ(p.x, std::lround((c.a.x + c.b.x) / 2.0));
        EXPECT_EQ(p.y, std::lround((c.a.y + c.b.y) / 2.0));
    }

    // Clips beyond the map's coordinates and tiny cells stay within integer cell numbers.
    for (const auto& [clip, distance] : {std::pair(RectFP(-1e300, -1e300, 1e300, 1e300), 10.0),
                                         std::pair(RectFP(0, 0, 100, 100), 1e-300)}) {
        std::vector<std::unique_ptr<MapObject>> points, out;
        points.push_back(Icon({32, 32}));
        points.push_back(Icon({32, 32}));
        CombineIconsInGrid(points, out, clip, view, distance);
        EXPECT_EQ(points.size() + 2 * out.size(), 2u);
    }

    // Nothing happens for a distance of 0 or less, nor to an empty list.
    std::vector<std::unique_ptr<MapObject>> points, out;
    points.push_back(Icon({32, 32}));
    points.push_back(Icon({33, 33}));
    for (double d : {0.0, -1.0, std::nan("")}) CombineIconsInGrid(points, out, RectFP(0, 0, 100, 100), view, d);
    EXPECT_EQ(points.size(), 2u);
    EXPECT_TRUE(out.empty());
}

TEST(IconCombining, MergeWeighsByCount) {
    TIconCombineCell a, b, empty;
    a.point = Point(0, 0);
    a.count = 3;
    b.point = Point(5, -5);
    b.count = 1;
    TIconCombineCell::Merge(a, empty);
    EXPECT_EQ(a.count, 3u);
    TIconCombineCell::Merge(a, b);
    EXPECT_EQ(a.count, 4u);
    EXPECT_EQ(a.point, Point(1, -1));  // 1.25 and -1.25, half away from zero
    EXPECT_EQ(b.count, 0u);
    TIconCombineCell::Merge(empty, a);
    EXPECT_EQ(empty.count, 4u);
    EXPECT_EQ(a.count, 0u);
}

TEST(IconCombining, InvariantsOverRandomPoints) {
    // Each input ends in exactly one output (itself, or one cluster); the counts add up;
    // a cluster's members are whole cells of one cell and its right, lower-right and lower
    // neighbours, and its point is their mean.
    std::mt19937 random(5);
    struct View {
        int32_t bits;
        double scale;
    } views[] = {{0, 64}, {0, 3.5}, {5, 2}};
    for (const View& v : views) {
        const TAffineTransform t(v.scale, 0, 0, v.scale, 0, 0);
        TViewTransform view;
        view.Set(v.bits, &t);
        for (int round = 0; round < 20; ++round) {
            const double distance = 2 + random() % 40;
            const RectFP clip(0, 0, 3000, 2000);
            const double cell = distance / view.PixelLength() * (v.bits == 5 ? 32 : 1);
            std::vector<std::unique_ptr<MapObject>> points, out;
            std::vector<const MapObject*> inputs;
            std::map<const MapObject*, std::pair<int64_t, int64_t>> cellOf;
            std::map<const MapObject*, Point> pointOf;
            const int n = 50 + int(random() % 400);
            for (int i = 0; i < n; ++i) {
                PointFP display;
                view.MapToDisplay(PointFP{double(random() % 3000), double(random() % 2000)}, display, true);
                const Point d(int32_t(std::lround(display.x)), int32_t(std::lround(display.y)));
                PointFP map;
                view.DisplayToMap(PointFP(d.x, d.y), map, true);
                points.push_back(Icon(d));
                inputs.push_back(points.back().get());
                cellOf[inputs.back()] = {int64_t(std::floor(map.x / cell)), int64_t(std::floor(map.y / cell))};
                pointOf[inputs.back()] = d;
            }
            // Addresses of deleted objects may be reused by the clusters: noted before.
            CombineIconsInGrid(points, out, clip, view, distance);

            std::set<const MapObject*> kept;
            for (size_t i = 0; i < points.size(); ++i) {
                kept.insert(points[i].get());
                if (i) {
                    EXPECT_LT(std::find(inputs.begin(), inputs.end(), points[i - 1].get()),
                              std::find(inputs.begin(), inputs.end(), points[i].get()));
                }
            }
            // The removed inputs by cell: a cell is either wholly kept (one object) or
            // wholly removed.
            std::map<std::pair<int64_t, int64_t>, std::vector<Point>> removed;
            for (const MapObject* input : inputs) {
                if (!kept.contains(input)) removed[cellOf[input]].push_back(pointOf[input]);
            }
            size_t total = points.size();
            for (const auto& cluster : out) {
                const uint32_t count = uint32_t(std::stoul(Attribute(*cluster, u"_combined")));
                ASSERT_GT(count, 1u);
                total += count;
                const OutlinePoint p = cluster->Contour(0).Point(0);
                // Find a block of 2 x 2 cells whose unused removed cells give the count
                // and the mean (each of the count - 1 merges rounds by half a unit at most).
                bool found = false;
                for (auto& [key, members] : removed) {
                    if (found || members.empty()) continue;
                    const std::pair<int64_t, int64_t> block[] = {
                        key, {key.first + 1, key.second}, {key.first + 1, key.second + 1}, {key.first, key.second + 1}};
                    for (int subset = 1; subset < 16 && !found; subset += 2) {  // the anchor always
                        size_t c = 0;
                        double sx = 0, sy = 0;
                        bool usable = true;
                        for (int k = 0; k < 4; ++k) {
                            if (!(subset & (1 << k))) continue;
                            auto it = removed.find(block[k]);
                            if (it == removed.end() || it->second.empty()) {
                                usable = false;
                                break;
                            }
                            for (Point q : it->second) sx += q.x, sy += q.y, ++c;
                        }
                        if (!usable || c != count) continue;
                        const double tolerance = 0.5 * double(c - 1);
                        if (std::abs(sx / c - p.x) > tolerance || std::abs(sy / c - p.y) > tolerance) continue;
                        found = true;
                        for (int k = 0; k < 4; ++k) {
                            if (subset & (1 << k)) removed[block[k]].clear();
                        }
                    }
                }
                EXPECT_TRUE(found) << "cluster of " << count << " at " << p.x << "," << p.y;
            }
            EXPECT_EQ(total, size_t(n));
            for (const auto& [key, members] : removed) EXPECT_TRUE(members.empty());
        }
    }
}
