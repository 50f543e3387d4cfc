// Combining point icons that lie close together into cluster objects.

#include "graphics/mapdraw/IconCombining.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <utility>

#include "geometry/ViewTransform.h"
#include "graphics/mapdraw/MapStore.h"
#include "style/Icon.h"
#include "style/MapStyle.h"

namespace OrvalisCore {

namespace {

constexpr char16_t kCombined[] = u"_combined";
constexpr char16_t kColor[] = u"_color";

// The weighted mean of two coordinates, rounded half away from zero.
int32_t WeightedMean(int32_t a, uint32_t wa, int32_t b, uint32_t wb) {
    const double mean = (double(a) * wa + double(b) * wb) / (double(wa) + double(wb));
    return int32_t(std::lround(mean));
}

// Cells by (column, row): only the occupied ones are kept, and the map visits them in
// the order of columns, then rows within a column.
using TCellKey = std::pair<int64_t, int64_t>;

}  // namespace

void TIconCombineCell::Merge(TIconCombineCell& into, TIconCombineCell& from) {
    if (from.count == 0) return;
    if (into.count == 0) {
        into = std::move(from);
        from = TIconCombineCell();
        return;
    }
    into.point = Point(WeightedMean(into.point.x, into.count, from.point.x, from.count),
                       WeightedMean(into.point.y, into.count, from.point.y, from.count));
    into.count += from.count;
    if (!(into.featureInfo == from.featureInfo)) into.featureInfo = FeatureInfo::FromValue(FeatureInfo::DefaultValue);
    if (!(into.color == from.color)) into.color.Clear();
    for (TIconCombineCell* cell : {&into, &from}) {
        if (cell->member) cell->member->reset();
        cell->member = nullptr;
    }
    from = TIconCombineCell();
}

void CombineIconsInGrid(std::vector<std::unique_ptr<MapObject>>& points, std::vector<std::unique_ptr<MapObject>>& out,
                        const RectFP& clip, const TViewTransform& view, double distance) {
    if (points.empty() || !(distance > 0)) return;
    const double cell = distance / view.PixelLength() * (view.FractionalBits() == 5 ? 32 : 1);
    if (!(cell > 0) || !std::isfinite(cell)) return;

    // The grid over the clip (kept to the range of map coordinates), in whole cells; its
    // size is checked in doubles, so that a huge clip or a tiny cell cannot overflow the
    // integer cell numbers.
    auto coordinate = [](double v) { return std::clamp(v, double(INT32_MIN), double(INT32_MAX)); };
    const double column0 = std::floor(coordinate(clip.minX) / cell);
    const double row0 = std::floor(coordinate(clip.minY) / cell);
    const double columns = std::ceil(coordinate(clip.maxX) / cell) - column0;
    const double rows = std::ceil(coordinate(clip.maxY) / cell) - row0;
    constexpr double kMaxCells = 4611686018427387904.0;  // 2^62 a side
    if (!(columns > 0 && rows > 0 && columns <= kMaxCells && rows <= kMaxCells)) return;

    const std::shared_ptr<String> layerName = points.front()->LayerName();
    const std::shared_ptr<Projection> projection = points.front()->Projection();

    std::map<TCellKey, TIconCombineCell> cells;
    for (std::unique_ptr<MapObject>& object : points) {
        if (!object || object->ContourCount() == 0 || object->Contour(0).PointCount() == 0) continue;
        const OutlinePoint first = object->Contour(0).Point(0);
        PointFP map;
        view.DisplayToMap(PointFP(first.x, first.y), map, true);
        const double column = std::floor(map.x / cell) - column0;
        const double row = std::floor(map.y / cell) - row0;
        if (!(column >= 0 && column < columns && row >= 0 && row < rows)) continue;

        TIconCombineCell one;
        one.point = Point(first.x, first.y);
        one.count = 1;
        one.featureInfo = object->GetFeatureInfo();
        one.color.Set(object->LocalizedStringAttribute(Text(kColor), nullptr));
        one.member = &object;
        TIconCombineCell::Merge(cells[TCellKey(int64_t(column), int64_t(row))], one);
    }

    // Each occupied cell takes in its right, lower-right and lower neighbours when their
    // points are closer than the distance (never its upper-right one).
    const double limit = distance * 64;
    for (auto& [key, here] : cells) {
        if (here.count == 0) continue;
        for (const TCellKey& neighbour : {TCellKey(key.first + 1, key.second), TCellKey(key.first + 1, key.second + 1),
                                         TCellKey(key.first, key.second + 1)}) {
            auto found = cells.find(neighbour);
            if (found == cells.end() || found->second.count == 0) continue;
            const double dx = double(found->second.point.x) - here.point.x;
            const double dy = double(found->second.point.y) - here.point.y;
            if (std::hypot(dx, dy) < limit) TIconCombineCell::Merge(here, found->second);
        }
    }

    // New objects in the order of the dense grid's cells (rows, then columns).
    std::vector<TCellKey> keys;
    for (const auto& [key, c] : cells) {
        if (c.count > 1) keys.emplace_back(key.second, key.first);
    }
    std::sort(keys.begin(), keys.end());
    for (const TCellKey& key : keys) {
        const TIconCombineCell& c = cells.at(TCellKey(key.second, key.first));
        auto object = std::make_unique<CBasicMapObject>(c.point, layerName, projection, 0, 0);
        object->SetFeatureInfo(c.featureInfo);
        object->SetStringAttribute(Text(kCombined), String(fmt::format("{}", c.count).c_str()));
        if (!c.color.IsEmpty()) object->SetStringAttribute(Text(kColor), c.color);
        out.push_back(std::move(object));
    }

    std::erase_if(points, [](const std::unique_ptr<MapObject>& object) { return !object; });
}

void CMapStore::CombineIcons(const RectFP& clip, const TViewTransform& view) {
    if (!iStyle) return;
    std::vector<std::unique_ptr<MapObject>> clusters;
    for (TMapStoreLevel& level : iLevels) {
        for (auto& layer : level.layers) {
            if (layer->styleLayerIndex >= iStyle->layers.size()) continue;
            const TLayerStyle& layerStyle = *iStyle->layers[layer->styleLayerIndex];
            const auto& conditions = layerStyle.Conditions();
            clusters.clear();
            for (uint64_t s = 0; s < layer->styleCount && s <= conditions.size(); ++s) {
                TMapObjectList& points = layer->List(s, MapObjectType::Point);
                if (points.empty()) continue;
                const TObjectStyle& style = s == 0 ? layerStyle.style : conditions[s - 1]->style;
                if (!style.icon || !style.canCombine) continue;
                CombineIconsInGrid(points, clusters, clip, view, 2 * style.icon->MaxRadius());
            }
            if (clusters.empty()) continue;

            // Filed after every style of the layer is done, so that no cluster is clustered
            // again. A layer without conditions takes them under its own style; in one with
            // conditions, a cluster none of them matches is dropped.
            TAttributeTestTree tree;
            tree.Set(layerStyle.ConditionTests());
            for (std::unique_ptr<MapObject>& cluster : clusters) {
                uint64_t styleNumber = 0;
                if (tree.HasTests()) {
                    const CMapAttributeTest* match = tree.FindMatch(*cluster);
                    if (!match || match->UserValue() < 0 || uint64_t(match->UserValue()) >= conditions.size()) continue;
                    styleNumber = uint64_t(match->UserValue()) + 1;
                }
                layer->List(styleNumber, MapObjectType::Point).push_back(std::move(cluster));
            }
        }
    }
}

}  // namespace OrvalisCore
