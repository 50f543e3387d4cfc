#pragma once
// The map objects of one drawing: gathered once from every enabled database for every
// layer of the built style, filed by level, style layer, conditional style and object
// kind. The drawing and the label placement read the store; they never query databases.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Rect.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

class CMapDataBaseArray;
class CMapDrawParam;
class CMapStyle;
class MMapView;
class TLayerStyle;
class TViewTransform;

using TMapObjectList = std::vector<std::unique_ptr<MapObject>>;

// The objects of one style layer at one level. Style number s (0: the layer's own style,
// s >= 1: its conditional style s-1) owns the lists 4s to 4s+3, one per object kind
// (points, lines, polygons, arrays), each in the order the databases delivered.
struct TMapStoreLayer {
    TMapStoreLayer(int32_t aLevel, uint64_t index, uint64_t styles)
        : level(aLevel), styleLayerIndex(index), styleCount(styles), lists(4 * styles) {}

    TMapObjectList& List(uint64_t style, MapObjectType kind) { return lists[4 * style + uint64_t(kind)]; }
    const TMapObjectList& List(uint64_t style, MapObjectType kind) const {
        return lists[4 * style + uint64_t(kind)];
    }

    int32_t level;
    uint64_t styleLayerIndex;
    uint64_t styleCount;  // the layer's conditional styles plus one
    std::vector<TMapObjectList> lists;
};

// The style layers holding objects of one level (the signed level of their FeatureInfo),
// by style-layer index, lowest first.
struct TMapStoreLevel {
    explicit TMapStoreLevel(int32_t aLevel) : level(aLevel) {}

    // The layer list of the style layer, made at its sorted place when missing.
    TMapStoreLayer& Layer(const TLayerStyle& style, uint64_t index);

    int32_t level;
    std::vector<std::unique_ptr<TMapStoreLayer>> layers;
};

// One entry of the label order.
struct TMapStoreLabelEntry {
    const TMapStoreLayer* layer = nullptr;
    uint64_t style = 0;
    int32_t priority = 0;
};

class CMapStore {
public:
    // For the drawing of the map: the map's built style, the clip rectangle in map units
    // (rounded to whole units; empty for everything), the databases of the map's data set
    // and its view transform, to whose display units (1/64 pixel) every object is
    // converted. clipMode is passed to the databases.
    CMapStore(const MMapView& map, const CMapDrawParam* param, const RectFP& clip, bool useArena, int32_t clipMode);
    // For the framework: the objects stay in map units and whole (clip mode 0).
    CMapStore(CMapDataBaseArray* dataBases, const CMapDrawParam* param, std::shared_ptr<CMapStyle> style,
              const RectFP& clip, bool useArena);
    ~CMapStore();
    CMapStore(const CMapStore&) = delete;
    CMapStore& operator=(const CMapStore&) = delete;

    // Replaces the point objects of styles with a combinable icon that lie close together
    // by single cluster objects (attribute "_combined" their count), filed under the
    // conditional style that matches them.
    void CombineIcons(const RectFP& clip, const TViewTransform& view);
    // The entries of style layers first..last (both included), by label priority, then
    // style-layer index, then style number; equal ones in ascending level.
    void GetLabelOrder(std::vector<TMapStoreLabelEntry>& out, uint64_t first, uint64_t last,
                       const CMapStyle& style) const;

    // The levels, lowest first.
    const std::vector<TMapStoreLevel>& Levels() const { return iLevels; }
    // What the dashes and the repeated symbols of a stored object are drawn along, when its
    // style dashes its line or border or repeats a symbol along it: a pattern and a row of
    // symbols begin at the start of the line, so along a piece cut at the edge of a region that
    // moves with the view they would move with the view. For a piece that the drawing's region
    // cut, the parts of the whole line near the region (display units), each with where it
    // begins along the whole line; or the whole line itself (starts null), where its style
    // truncates or offsets it or it has curves. For any other object the object as stored.
    struct TAlongLine {
        const MPath& path;
        // Per contour of the path: pixels along its contour of the whole object before its
        // first point (where a dash pattern stands), and along the whole object, the contours
        // before it included (where a row of symbols stands). Null for a whole line.
        const double* starts;
        const double* along;
        // The path holds parts of the line (else it is the whole line, or the stored object).
        bool parts;
    };
    TAlongLine AlongLine(const MapObject& stored) const;
    const std::shared_ptr<CMapStyle>& Style() const { return iStyle; }
    // The format version of the first OVM1 map file gathered from (major in the low 16
    // bits, minor in the high); 0 when there was none.
    int32_t Version() const { return iVersion; }
    // The level's entry, made at its sorted place when missing.
    TMapStoreLevel& Level(int32_t level);

private:
    struct TQuery;

    void Gather(const TQuery& query);
    void AddLayerObjects(CMapDataBase& dataBase, CMapDataContext& context, const TQuery& query,
                         const TLayerStyle& style, uint64_t index);
    // Keeps what the dashes and symbols of the stored piece are drawn along (see AlongLine).
    void KeepAlongLine(const MapObject& stored, std::unique_ptr<MapObject> whole, const Rect& region, bool wholeLine,
                       const TViewTransform& view, const RectFP& wholeObjectSquare);

    // The parts of a whole line near a region, or the whole line (see AlongLine).
    struct TLineParts {
        Outline parts;
        std::vector<double> starts;
        std::vector<double> along;
        std::unique_ptr<MapObject> whole;
    };

    // Declared first so that it goes last: objects may lie in its blocks.
    TArena iArena;
    std::vector<TMapStoreLevel> iLevels;
    // Of the stored pieces whose dashes or symbols run along the whole line.
    std::unordered_map<const MapObject*, TLineParts> iLineParts;
    std::shared_ptr<CMapStyle> iStyle;
    int32_t iVersion = 0;
};

}  // namespace OrvalisCore
