// Gathering the objects of one drawing into the store and ordering its labels.

#include "graphics/mapdraw/MapStore.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <tuple>

#include "base/Rounding.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/DisplayPoints.h"
#include "geometry/Path.h"
#include "geometry/ViewTransform.h"
#include "graphics/DashedStrokeTraverser.h"
#include "graphics/mapdraw/StyleChoice.h"
#include "mapdata/WritableMapDataBase.h"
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

// Whether a line is dashed or repeats a symbol along it in the drawing of the objects (not
// among the labels): what depends on where along the whole line each point lies.
bool FollowsWholeLine(const TLineStyle& line) {
    return line.dashArray || (line.symbol && !(line.symbolFlags & LineSymbol::CountsAsLabel));
}

// Whether a line style or any overlay along it does.
bool LineFollowsWhole(const TLineStyle& line) {
    if (FollowsWholeLine(line)) return true;
    for (const TLineOverlay* o = line.firstOverlay.get(); o; o = o->next.get())
        if (FollowsWholeLine(o->line)) return true;
    return false;
}

// Whether what follows the whole line is drawn along something other than the line itself:
// the line truncated, or an overlay beside it or truncated. The parts of the line near the
// region do not show where those begin; the whole line is kept for them.
bool NeedsWholeLine(const TLineStyle& line) {
    if (line.truncateStart != 0 || line.truncateEnd != 0) return true;
    for (const TLineOverlay* o = line.firstOverlay.get(); o; o = o->next.get()) {
        if (FollowsWholeLine(o->line) && (o->offset != 0 || o->line.truncateStart != 0 || o->line.truncateEnd != 0))
            return true;
    }
    return false;
}

// Whether the style dashes a line or repeats a symbol along it (in any of its forms).
bool DashesLines(const TObjectStyle& style) {
    return LineFollowsWhole(style.line) || LineFollowsWhole(style.bridge.line) || LineFollowsWhole(style.tunnel.line);
}
bool DashesBorders(const TObjectStyle& style) { return style.borderDashArray != nullptr; }

// Display units (1/64 pixel) a whole object may reach from the view's origin and still be
// kept whole: well inside int32, for the stroker's arithmetic around it.
constexpr double kWholeObjectReach = 1 << 30;

// A square of map units whose every point lies within that reach in the view: around the point
// shown at the display's origin, as far as the view's coordinates stay within half the reach.
RectFP WholeObjectSquare(const TViewTransform& view) {
    const TAffineTransform& t = view.MapToDisplayTransform();
    PointFP origin;
    view.DisplayToMap(PointFP(0, 0), origin, true);
    const double half =
        kWholeObjectReach / std::max(std::fabs(t.a) + std::fabs(t.c), std::fabs(t.b) + std::fabs(t.d)) / 2;
    return RectFP(origin.x - half, origin.y - half, origin.x + half, origin.y + half);
}

// Whether an object in map units lies within that reach in the view (first against the square of
// WholeObjectSquare, which most objects lie in).
bool WithinWholeObjectReach(const MapObject& object, const TViewTransform& view, const RectFP& square) {
    const Rect b = object.Bounds();
    if (b.minX >= square.minX && b.minY >= square.minY && b.maxX <= square.maxX && b.maxY <= square.maxY) return true;
    RectFP bounds;
    view.MapRectToDisplayFP(RectFP(b), bounds, true);
    return std::max({-bounds.minX, -bounds.minY, bounds.maxX, bounds.maxY}) < kWholeObjectReach;
}

}  // namespace

// What every query of the gathering shares.
struct CMapStore::TQuery {
    CMapDataBaseArray* dataBases = nullptr;
    const CMapDrawParam* param = nullptr;
    TClipRegion clip;
    int32_t clipMode = 0;
    bool useArena = false;
    // For drawings, the view: objects that are dashed, or have symbols along them, are cut
    // here rather than by the databases, keeping where each piece lies along the whole line.
    const TViewTransform* view = nullptr;
    // With the view, its WholeObjectSquare.
    RectFP wholeObjectSquare;
};

TMapStoreLayer& TMapStoreLevel::Layer(const TLayerStyle& style, uint64_t index) {
    auto place =
        std::lower_bound(layers.begin(), layers.end(), index,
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
    query.view = &map.ViewTransform();
    query.wholeObjectSquare = WholeObjectSquare(*query.view);
    // Each object is converted to display units as it is filed.
    Gather(query);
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
    iLineParts.clear();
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

    // Layers that dash lines or borders, or repeat symbols along lines, get their objects whole
    // and cut them here, as the databases would, keeping where the pieces of those that need
    // it lie along the whole line. Lines are cut to the region's rectangle, so its whole line
    // stands for a piece of any region; an area's piece of a region that is not a rectangle
    // has borders the whole area lacks.
    const int64_t conditions = int64_t(style.Conditions().size());
    bool dashedLines = false, dashedBorders = false;
    for (int64_t s = 0; s <= conditions; ++s) {
        dashedLines = dashedLines || DashesLines(StyleOf(style, uint64_t(s)));
        dashedBorders = dashedBorders || DashesBorders(StyleOf(style, uint64_t(s)));
    }
    const bool cutHere = query.view && dataQuery.clipMode == 1 && !dataQuery.clip.bounds.IsEmpty() &&
                         (dashedLines || (dashedBorders && dataQuery.clip.exact));
    const TClipRegion& region = dataQuery.clip;
    // Lines cut to the region keep every segment that crosses its edge whole, with its own
    // points, and the segment before each piece (MapObject::Clip): the drawing cuts them where
    // it strokes them, so that they are drawn as the whole line is drawn. Pieces that reach
    // too far for display units are cut to the region as they are converted.
    const bool cutToRegion = query.view && dataQuery.clipMode == 1 && !region.bounds.IsEmpty();
    if (query.view) dataQuery.lineEdges = CurvesAtEdges::AllKeptWhole;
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
            bool wholeLine = false;
            if (cutHere) {
                std::unique_ptr<MapObject> piece;
                if (object->Clip(region, piece, nullptr, false, dataQuery.lineEdges)) {
                    if (!piece) continue;  // nothing of it in the region
                    const TObjectStyle& objectStyle = StyleOf(style, styleNumber);
                    const MapObjectType kind = object->Type();
                    if (kind == MapObjectType::Line) {
                        const TLineStyle& line = LineFor(objectStyle, object->GetFeatureInfo());
                        if (LineFollowsWhole(line)) {
                            wholeLine = NeedsWholeLine(line);
                            whole = std::move(object);
                        }
                    } else if (kind == MapObjectType::Polygon && region.exact && DashesBorders(objectStyle)) {
                        whole = std::move(object);
                    }
                    object = std::move(piece);
                }
            }
            const int32_t level = object->GetFeatureInfo().Level();
            if (!layer || level != currentLevel) {
                layer = &Level(level).Layer(style, index);
                currentLevel = level;
            }
            if (query.view) {
                std::unique_ptr<MapObject> shown;
                if (cutToRegion && object->Type() == MapObjectType::Line &&
                    !WithinWholeObjectReach(*object, *query.view, query.wholeObjectSquare))
                    shown = object->CutToRectInDisplayUnits(region.bounds, *query.view);
                if (shown)
                    object = std::move(shown);
                else
                    object->Transform(*query.view, DisplayRounding::Steady);
            }
            if (whole)
                KeepAlongLine(*object, std::move(whole), region.bounds, wholeLine, *query.view,
                              query.wholeObjectSquare);
            layer->List(styleNumber, object->Type()).push_back(std::move(object));
        }
    }
}

void CMapStore::KeepAlongLine(const MapObject& stored, std::unique_ptr<MapObject> whole, const Rect& region,
                              bool wholeLine, const TViewTransform& view, const RectFP& wholeObjectSquare) {
    // A whole object that reaches too far for display units is left out: its dashes are
    // drawn along the piece, as far from the view as the region reaches.
    if (!WithinWholeObjectReach(*whole, view, wholeObjectSquare)) return;
    TLineParts kept;
    // Points are brought to display units steadily (see DisplayRounding): the lengths measured
    // along the line from its start do not depend on how often it crosses the picture's edge
    // lines on its way.
    auto keepWhole = [&] {
        TLineParts line;
        for (size_t c = 0; c < whole->ContourCount(); ++c) {
            WritableContourView contour = whole->WritableContour(c);
            view.TransformContour(contour, DisplayRounding::Steady);
        }
        line.whole = std::move(whole);
        iLineParts.emplace(&stored, std::move(line));
    };
    if (wholeLine) return keepWhole();
    // The whole line is converted point by point as the store converts the objects (the same
    // points kept, the same display units) and measured line by line as the dasher measures
    // it; the lines that reach the region are kept in runs, each with the length before it.
    // Elsewhere nothing can show, and only the lengths are taken, up to the last line that
    // reaches the region (the lengths of a contour after it matter only to the symbols of the
    // contours after it). Curves are measured by the dasher as it flattens them: such a line
    // is kept whole, wherever its curves lie (a curve may pass through the region while the
    // lines between its points do not reach it).
    // Lines between kept points lie within the point step of the lines between the points, so
    // those that reach the region are found among the lines between the points that reach it
    // grown by the point step.
    const int64_t grow = view.PointStep();
    const int64_t nearMinX = int64_t(region.minX) - grow, nearMaxX = int64_t(region.maxX) + grow;
    const int64_t nearMinY = int64_t(region.minY) - grow, nearMaxY = int64_t(region.maxY) + grow;
    // Which sides of the grown region a point lies beyond: a line reaches the region (its
    // bounds meet it) unless both its ends lie beyond one side. Without branches, for the
    // look over every point.
    auto beyond = [&](const Point& p) {
        return unsigned(p.x < nearMinX) | unsigned(p.x > nearMaxX) << 1 | unsigned(p.y < nearMinY) << 2 |
               unsigned(p.y > nearMaxY) << 3;
    };
    auto reaches = [&](const Point& a, const Point& b) { return (beyond(a) & beyond(b)) == 0; };
    double before = 0;  // the lengths of the object's contours before this one
    bool curved = false;
    const size_t contours = whole->ContourCount();
    for (size_t c = 0; c < contours && !curved; ++c) {
        const ContourView contour = whole->Contour(c);
        const size_t count = contour.PointCount();
        const OutlinePoint* outline = contour.OutlinePoints();
        const Point* plain = contour.Points();
        auto mapPoint = [&](size_t i) { return outline ? outline[i].ToPoint() : plain[i]; };
        // The last point the walk needs: the end of the last line that reaches the region, or
        // all of the contour with its line back to the start.
        size_t last = 0;
        bool closing = false;
        if (c + 1 < contours) {
            last = count;
            closing = contour.Closed();
        } else if (count > 1) {
            closing = contour.Closed() && reaches(mapPoint(count - 1), mapPoint(0));
            if (closing) last = count;
            if (!closing) {
                // The points after the last line found are not walked: their types are gathered
                // here (those of points on the curve are 0).
                static_assert(PointType::OnCurve == 0);
                int32_t types = outline ? outline[count - 1].type : PointType::OnCurve;
                unsigned next = beyond(mapPoint(count - 1));
                for (size_t i = count - 1; i > 0; --i) {
                    if (outline) types |= outline[i - 1].type;
                    const unsigned here = beyond(mapPoint(i - 1));
                    if ((here & next) == 0) {
                        last = i;
                        break;
                    }
                    next = here;
                }
                curved = types != PointType::OnCurve;
            }
            if (curved) break;
            if (last == 0) continue;  // nothing of it reaches the region
        }
        double distance = 0;
        bool running = false, started = false;
        Point fromShown, firstMap, firstShown;
        unsigned fromBeyond = 0;  // beyond() of the point the line under way starts at
        Contour* run = nullptr;
        // A line that reaches the region goes to the run under way, or begins one.
        auto keep = [&](const Point& fromPoint, const Point& to) {
            if (!running) {
                run = &kept.parts.AppendContour();
                run->AppendPoint(OutlinePoint(fromPoint));
                kept.starts.push_back(distance);
                kept.along.push_back(before + distance);
                running = true;
            }
            run->AppendPoint(OutlinePoint(to));
        };
        ForEachDisplayPoint<DisplayRounding::Steady>(
            view, count, mapPoint, [&](size_t i) { return outline ? outline[i].type : int32_t(PointType::OnCurve); },
            [&](size_t i, const Point& shown) {
                const Point map = mapPoint(i);
                const unsigned here = beyond(map);
                curved = curved || (outline && outline[i].type != PointType::OnCurve);
                if (started) {
                    if ((fromBeyond & here) == 0)
                        keep(fromShown, shown);
                    else
                        running = false;
                    distance += CDashedStrokeTraverser::LineLength(fromShown, shown);
                } else {
                    firstMap = map;
                    firstShown = shown;
                    started = true;
                }
                fromBeyond = here;
                fromShown = shown;
                return i < last;
            });
        // A closed contour's line back to its start, when it ends elsewhere.
        if (closing && fromShown != firstShown) {
            if ((fromBeyond & beyond(firstMap)) == 0) keep(fromShown, firstShown);
            distance += CDashedStrokeTraverser::LineLength(fromShown, firstShown);
        }
        before += distance;
    }
    if (curved) return keepWhole();
    iLineParts.emplace(&stored, std::move(kept));
}

CMapStore::TAlongLine CMapStore::AlongLine(const MapObject& stored) const {
    const auto found = iLineParts.find(&stored);
    if (found == iLineParts.end()) return {stored, nullptr, nullptr, false};
    const TLineParts& kept = found->second;
    if (kept.whole) return {*kept.whole, nullptr, nullptr, false};
    return {kept.parts, kept.starts.data(), kept.along.data(), true};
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
