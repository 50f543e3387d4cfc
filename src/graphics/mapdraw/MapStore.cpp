// Gathering the objects of one drawing into the store and ordering its labels.

#include "graphics/mapdraw/MapStore.h"

#include <algorithm>
#include <deque>
#include <tuple>

#include "base/Rounding.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Path.h"
#include "geometry/ViewTransform.h"
#include "mapdata/WritableMapDataBase.h"
#include "graphics/mapdraw/StyleChoice.h"
#include "style/LayerStyle.h"
#include "style/LineStyle.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"
#include "style/MapView.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

namespace {

constexpr char16_t kMapBorderLayer[] = u"map-border";

// Whole map units, rounded half away from zero and kept inside int32.
Rect RoundedRect(const RectFP& r) {
    return Rect(RoundClamped(r.minX), RoundClamped(r.minY), RoundClamped(r.maxX), RoundClamped(r.maxY));
}

// Whether a database layer name files under the style layer: "*" under every one, any
// other when it is the style layer's name or one of its sub-layers ("water/river" under
// "water", but not "waterway").
bool LayerNameMatches(const MString& dataBaseLayer, const MString& styleLayer) {
    if (dataBaseLayer.Length() == 1 && dataBaseLayer[0] == u'*') return true;
    const size_t n = styleLayer.Length();
    if (dataBaseLayer.Length() < n) return false;
    if (!std::equal(styleLayer.Data(), styleLayer.Data() + n, dataBaseLayer.Data())) return false;
    return dataBaseLayer.Length() == n || dataBaseLayer[n] == u'/';
}

// Whether a line style or any overlay along it is dashed.
bool LineIsDashed(const TLineStyle& line) {
    if (line.dashArray) return true;
    for (const TLineOverlay* o = line.firstOverlay.get(); o; o = o->next.get())
        if (o->line.dashArray) return true;
    return false;
}

// Whether the style dashes a line (in any of its forms) or an area's border.
bool DashesLines(const TObjectStyle& style) {
    return LineIsDashed(style.line) || LineIsDashed(style.bridge.line) || LineIsDashed(style.tunnel.line);
}
bool DashesBorders(const TObjectStyle& style) { return style.borderDashArray != nullptr; }

// Display units (1/64 pixel) a whole object may reach from the view's origin and still be
// kept whole: well inside int32, for the stroker's arithmetic around it.
constexpr double kWholeObjectReach = 1 << 30;

}  // namespace

// What every query of the gathering shares.
struct CMapStore::TQuery {
    CMapDataBaseArray* dataBases = nullptr;
    const CMapDrawParam* param = nullptr;
    TClipRegion clip;
    int32_t clipMode = 0;
    bool useArena = false;
    // Objects that are dashed are cut here rather than by the databases, keeping their
    // whole geometry for the dashes (drawings only).
    bool keepDashedWhole = false;
};

TMapStoreLayer& TMapStoreLevel::Layer(const TLayerStyle& style, uint64_t index) {
    auto place = std::lower_bound(layers.begin(), layers.end(), index,
                                  [](const std::unique_ptr<TMapStoreLayer>& l, uint64_t i) { return l->styleLayerIndex < i; });
    if (place != layers.end() && (*place)->styleLayerIndex == index) return **place;
    return **layers.insert(place, std::make_unique<TMapStoreLayer>(level, index, style.Conditions().size() + 1));
}

TMapStoreLevel& CMapStore::Level(int32_t level) {
    auto place = std::lower_bound(iLevels.begin(), iLevels.end(), level,
                                  [](const TMapStoreLevel& l, int32_t v) { return l.level < v; });
    if (place != iLevels.end() && place->level == level) return *place;
    return *iLevels.emplace(place, level);
}

CMapStore::CMapStore(const MMapView& map, const CMapDrawParam* param, const RectFP& clip, bool useArena,
                     int32_t clipMode)
    : iStyle(map.MapStyle()) {
    TQuery query;
    query.dataBases = &map.DataSet();
    query.param = param;
    query.clip = TClipRegion(RoundedRect(clip));
    query.clipMode = clipMode;
    query.useArena = useArena;
    query.keepDashedWhole = true;
    Gather(query);

    const TViewTransform& view = map.ViewTransform();
    for (TMapStoreLevel& level : iLevels) {
        for (auto& layer : level.layers) {
            for (TMapObjectList& list : layer->lists) {
                for (auto& object : list) object->Transform(view);
            }
        }
    }
    // A whole object that reaches too far for display units is left out: its dashes are
    // drawn along the piece, as far from the view as the region reaches.
    for (auto i = iWholeObjects.begin(); i != iWholeObjects.end();) {
        RectFP bounds;
        view.MapRectToDisplayFP(RectFP(i->second->Bounds()), bounds, true);
        if (!(std::max({-bounds.minX, -bounds.minY, bounds.maxX, bounds.maxY}) < kWholeObjectReach)) {
            i = iWholeObjects.erase(i);
            continue;
        }
        i->second->Transform(view);
        ++i;
    }
}

CMapStore::CMapStore(CMapDataBaseArray* dataBases, const CMapDrawParam* param, std::shared_ptr<CMapStyle> style,
                     const RectFP& clip, bool useArena)
    : iStyle(std::move(style)) {
    TQuery query;
    query.dataBases = dataBases;
    query.param = param;
    query.clip = TClipRegion(RoundedRect(clip));
    query.useArena = useArena;
    Gather(query);
}

CMapStore::~CMapStore() {
    // The style first, then every object, and the arena they may lie in last (by the order
    // of the members, spelled out for the style).
    iStyle.reset();
    iWholeObjects.clear();
    iLevels.clear();
}

void CMapStore::Gather(const TQuery& query) {
    if (!iStyle || !query.dataBases) return;
    const size_t count = query.dataBases->Count();

    // Every database gets the arena back to null when the gathering ends, thrown or not.
    std::deque<TArenaUse> arenaUses;
    if (query.useArena) {
        for (size_t i = 0; i < count; ++i) arenaUses.emplace_back((*query.dataBases)[i], iArena);
    }

    for (size_t i = 0; i < count; ++i) {
        const CMapDataBase& dataBase = (*query.dataBases)[i];
        if (dataBase.GetFileType() == FileType::MapFile) {
            iVersion = int32_t(uint32_t(dataBase.MajorVersion()) | (uint32_t(dataBase.MinorVersion()) << 16));
            break;
        }
    }

    for (size_t i = 0; i < count; ++i) {
        CMapDataBase& dataBase = (*query.dataBases)[i];
        if (!query.clip.bounds.IsEmpty() && !dataBase.ExtendedBounds().Intersects(query.clip.bounds)) continue;
        if (query.param && !query.param->MapIsEnabled(dataBase.Handle())) continue;
        if (MWritableMapDataBase* writable = dataBase.Writable()) writable->UpdateLayers();
        // One context serves every query of the database.
        std::unique_ptr<CMapDataContext> context = dataBase.CreateContext();
        const auto& layers = iStyle->layers;
        for (size_t index = 0; index < layers.size(); ++index) {
            AddLayerObjects(dataBase, *context, query, *layers[index], index);
        }
    }
}

void CMapStore::AddLayerObjects(CMapDataBase& dataBase, CMapDataContext& context, const TQuery& query,
                                const TLayerStyle& style, uint64_t index) {
    TMapDataQuery dataQuery;
    dataQuery.clip = query.clip;
    dataQuery.clipMode = query.clipMode;
    dataQuery.detailSelector = iStyle->metresPerPixel;
    dataQuery.nearestDetailAccepted = true;
    dataQuery.furtherValue = double(iStyle->scale);
    dataQuery.styleLayer = &style;

    // A database's excluded area is cut out of the region, as its own finds do; an empty
    // clip stands for the database's extent (its extended bounds for the map border).
    if (!dataBase.ExcludedAreaIgnored() && !dataBase.ExcludedArea().IsEmpty()) {
        Outline searched;
        if (query.clip.bounds.IsEmpty()) {
            if (style.name == Text(kMapBorderLayer)) {
                searched.SetRect(dataBase.ExtendedBounds());
            } else {
                if (MWritableMapDataBase* writable = dataBase.Writable()) writable->UpdateExtent();
                searched.SetRect(dataBase.Extent());
            }
        }
        const MPath& region = query.clip.bounds.IsEmpty() ? searched : query.clip.outline;
        const Outline difference = region.Clip(ClipOperation::Difference, dataBase.ExcludedArea());
        dataQuery.clip = TClipRegion(difference);
        if (dataQuery.clip.bounds.IsEmpty()) return;
        dataQuery.clipMode = 1;
    }

    // Layers that dash lines or borders get their objects whole and cut them here, as the
    // databases would, keeping the whole geometry of those whose dashes need it. Lines are cut
    // to the region's rectangle, so its whole line stands for a piece of any region; an
    // area's piece of a region that is not a rectangle has borders the whole area lacks.
    const int64_t conditions = int64_t(style.Conditions().size());
    bool dashedLines = false, dashedBorders = false;
    for (int64_t s = 0; s <= conditions; ++s) {
        dashedLines = dashedLines || DashesLines(StyleOf(style, uint64_t(s)));
        dashedBorders = dashedBorders || DashesBorders(StyleOf(style, uint64_t(s)));
    }
    const bool cutHere = query.keepDashedWhole && dataQuery.clipMode == 1 && !dataQuery.clip.bounds.IsEmpty() &&
                         (dashedLines || (dashedBorders && dataQuery.clip.exact));
    const TClipRegion& region = dataQuery.clip;
    if (cutHere) dataQuery.clipMode = 0;

    // The names are held while they are read: a writable database may replace its list.
    const std::vector<std::shared_ptr<String>> names = dataBase.Layers();
    for (const std::shared_ptr<String>& name : names) {
        if (!name || !LayerNameMatches(*name, style.name)) continue;
        const MString& queried = (name->Length() == 1 && (*name)[0] == u'*') ? style.name : *name;
        if (query.param && !query.param->LayerIsEnabled(queried)) continue;
        dataQuery.layer = &queried;
        if (!context.StartQuery(dataQuery)) continue;

        TMapStoreLayer* layer = nullptr;
        int32_t currentLevel = 0;
        while (std::unique_ptr<MapObject> object = context.Next()) {
            // A style index the layer does not have counts as none.
            const int64_t matched = object->UserData();
            const uint64_t styleNumber = (matched >= 0 && matched < conditions) ? uint64_t(matched) + 1 : 0;
            std::unique_ptr<MapObject> whole;
            if (cutHere) {
                std::unique_ptr<MapObject> piece;
                if (object->Clip(region, piece, nullptr, false)) {
                    if (!piece) continue;  // nothing of it in the region
                    const TObjectStyle& objectStyle = StyleOf(style, styleNumber);
                    const MapObjectType kind = object->Type();
                    if ((kind == MapObjectType::Line && LineIsDashed(LineFor(objectStyle, object->GetFeatureInfo()))) ||
                        (kind == MapObjectType::Polygon && region.exact && DashesBorders(objectStyle)))
                        whole = std::move(object);
                    object = std::move(piece);
                }
            }
            const int32_t level = object->GetFeatureInfo().Level();
            if (!layer || level != currentLevel) {
                layer = &Level(level).Layer(style, index);
                currentLevel = level;
            }
            if (whole) iWholeObjects.emplace(object.get(), std::move(whole));
            layer->List(styleNumber, object->Type()).push_back(std::move(object));
        }
    }
}

void CMapStore::GetLabelOrder(std::vector<TMapStoreLabelEntry>& out, uint64_t first, uint64_t last,
                              const CMapStyle& style) const {
    out.clear();
    for (const TMapStoreLevel& level : iLevels) {
        for (const auto& layer : level.layers) {
            const uint64_t a = layer->styleLayerIndex;
            if (a < first || a > last || a >= style.layers.size()) continue;
            const TLayerStyle& layerStyle = *style.layers[a];
            const uint64_t styles = std::min<uint64_t>(layer->styleCount, layerStyle.Conditions().size() + 1);
            for (uint64_t s = 0; s < styles; ++s) {
                const TObjectStyle& objectStyle = s == 0 ? layerStyle.style : layerStyle.Conditions()[s - 1]->style;
                out.push_back({layer.get(), s, objectStyle.priority});
            }
        }
    }
    // Stable, so that entries of one layer and style stay in ascending level.
    std::stable_sort(out.begin(), out.end(), [](const TMapStoreLabelEntry& x, const TMapStoreLabelEntry& y) {
        return std::tuple(x.priority, x.layer->styleLayerIndex, x.style) <
               std::tuple(y.priority, y.layer->styleLayerIndex, y.style);
    });
}

}  // namespace OrvalisCore
