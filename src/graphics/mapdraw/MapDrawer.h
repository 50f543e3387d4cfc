#pragma once
// One drawing of the map: the object pass that fills areas, draws the casings and centres
// of lines, bridges, raised buildings and rasters, level by level and layer group by layer
// group. The map makes one drawer per drawing, gives it the store of the drawing's objects
// and runs the passes stratum by stratum; the label pass shares the drawer's state.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "base/Rect.h"
#include "base/String.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/Color.h"
#include "graphics/mapdraw/LabelDrawer.h"
#include "graphics/mapdraw/MapStore.h"
#include "mapdata/FeatureInfo.h"

namespace OrvalisCore {

class CIcon;
class CLabelGraphicsContext;
class CMapDataBase;
class CMapDrawParam;
class CMapStyle;
class GraphicsContext;
class MMapView;
class TTestZGraphicsContext;
class TLayerStyle;
struct TLineStyle;
struct TMapDataQuery;
struct TObjectStyle;

// A wall or roof of a raised polygon, drawn in ascending key order.
struct TExtrudedFace {
    int32_t key = 0;
    int32_t shade = 0;  // 0..255 and more: how far the face colour goes towards white
    Contour contour;    // closed, 1/64 pixel
};

class MapDrawer {
    // Tests reach the placement steps of the label pass through it.
    friend class MapDrawerLabelProbe;

public:
    // The contexts are the map's and must outlive the drawer; the label and Z contexts may
    // be null (no icons are tested, bridges are not held apart).
    MapDrawer(const MMapView& map, GraphicsContext& target, const CMapDrawParam* param,
              CLabelGraphicsContext* labelContext, GraphicsContext* labelTestContext,
              TTestZGraphicsContext* zContext);
    // One pass of the map over its own contexts: with drawing, the drawing of the view
    // into the target (parameters required); without, the hit test, where the target is
    // the perspective context or null, and the parameters may be null. The map's style
    // must be built first.
    MapDrawer(const MMapView& map, GraphicsContext* target, const CMapDrawParam* param, bool drawing);
    ~MapDrawer();
    MapDrawer(const MapDrawer&) = delete;
    MapDrawer& operator=(const MapDrawer&) = delete;

    void SetStore(std::shared_ptr<CMapStore> store) { iStore = std::move(store); }
    const std::shared_ptr<CMapStore>& Store() const { return iStore; }
    const std::shared_ptr<CMapStyle>& Style() const { return iStyle; }
    bool DrawsObjects() const { return iDrawObjects; }
    bool DrawsLabels() const { return iDrawLabels; }
    // The drawers of a style's main and extra labels, shared by the label pass.
    LabelDrawer& MainLabelDrawer() { return iMainLabel; }
    LabelDrawer& ExtraLabelDrawer() { return iExtraLabel; }

    // The whole pass: background, objects and labels stratum by stratum, then the notices
    // drawn with the map. A view without pixels or an empty clip draws nothing.
    void Draw();
    // The start of the pass: the label context cleared, the store gathered once over the
    // drawing rectangle grown by the style's margin, and with a target its background.
    void SetUp();
    // The view rectangle in pixels and the drawing rectangles in 1/64 pixel, the clip
    // grown to a perspective target's bounds.
    void InitRectangles();

    // Hit testing against what the label context holds (the search circle): appends the
    // objects of the style layer that drawing would make touch it, from every enabled
    // database, while result holds fewer than maximum.
    void HitTestLayer(const TLayerStyle& layer, std::vector<std::unique_ptr<MapObject>>& result, uint64_t maximum);
    // The same for one database.
    void HitTestObjects(const TLayerStyle& layer, std::vector<std::unique_ptr<MapObject>>& result, uint64_t maximum,
                        CMapDataBase& dataBase);
    // The query of the layer over the view grown by the layer's margin, the database's
    // excluded area cut out; false when nothing is left to search. search receives the
    // searched rectangle in map units.
    bool MakeLayerQuery(TMapDataQuery& query, const TLayerStyle& layer, const CMapDataBase& dataBase,
                        Rect& search) const;

    // The object pass for style layers first..end-1, every level of the store from the
    // lowest up; layers of one group are drawn together.
    void DrawObjects(uint64_t first, uint64_t end);
    // The label pass for style layers first..end-1 (built in the label placement files).
    void DrawLabels(uint64_t first, uint64_t end);
    // Queues one face of a raised polygon.
    void AddExtrudedFace(int32_t key, int32_t shade, Contour contour);

    // What the label pass did, for measuring it: places tested, texts rendered for those
    // tests, labels drawn and the glyphs replayed for them.
    struct TLabelStats {
        uint64_t places = 0;
        uint64_t renderings = 0;
        uint64_t labels = 0;
        uint64_t glyphs = 0;
    };
    const TLabelStats& LabelStats() const { return iLabelStats; }

    // The view in pixels and in 1/64 pixel, and the clip the drawing keeps to.
    const Rect& ViewRect() const { return iViewRect; }
    const Rect& ViewRect64() const { return iViewRect64; }
    const Rect& ClipRect() const { return iClip; }

private:
    using TRun = std::vector<const TMapStoreLayer*>;

    void DrawBackground();
    void DrawNotices();
    // Whether one contour of the object, in display units, touches the search circle.
    bool HitTestContour(const MapObject& object, const TObjectStyle& style, Contour& contour);

    void DrawRun(const TMapStoreLevel& level, const TRun& run);
    void DrawPolygons(const TMapObjectList& polygons, const TObjectStyle& style);
    void DrawArrays(const TMapObjectList& arrays, const TObjectStyle& style);
    void DrawLines(const TMapStoreLevel& level, const TRun& run);
    void DrawBridgeFootprints(const TMapStoreLayer& layer, int32_t level);
    void DrawCasings(const TMapStoreLayer& layer, int32_t level, const TLineStyle*& current);
    void DrawCentres(const TMapStoreLayer& layer, const TLineStyle*& current);
    void DrawOverlays(const TObjectStyle& style, const MapObject& object, bool casings);
    void DrawBridgeSides(const MapObject& object, const TObjectStyle& style, int32_t level);
    // The line's repeated symbol and end icons: in the object pass those that are not
    // labels, in the label pass those that are.
    void DrawLineSymbols(const TLineStyle& line, const MapObject& object, const MPath& path, bool labelPass = false);

    // The label pass. Labels go into the label context in priority order; every candidate
    // place is first drawn into the label test context, which only reports overlaps, and
    // the glyphs that test rendered are replayed when the place is taken.
    //
    // The labels of one layer list and style of the store.
    void DrawLabelEntry(const TMapStoreLabelEntry& entry);
    // The icon of a point object (p in 1/64 pixel) and its label around it.
    void DrawPointLabel(LabelDrawer& drawer, const Point& p, uint8_t iconMode);
    // Labels along a line, and its symbols that count as labels.
    void DrawLineLabel(LabelDrawer& drawer, const MapObject& object, FeatureInfo info);
    // A label inside an area (1/64 pixel); reference, when given, is the area's "_c" point.
    void DrawAreaLabel(LabelDrawer& drawer, const MPath& area, const Point* reference);
    // Tries the eight places around a box (pixels) for the label; anchor (1/64 pixel) is
    // where a triangle points.
    void PlaceAroundBox(LabelDrawer& drawer, const Rect& box, const Point& anchor);
    // Tries places along a path (pixels; length 0 for a point), placed set to whether one
    // was taken. Unless fit, the label is not stretched to its path.
    void PlaceOnPath(LabelDrawer& drawer, TFlatPath& path, bool fit, bool* placed);
    // PlaceOnPath along the first contour of the path.
    void PlaceOnContour(LabelDrawer& drawer, const MPath& path, bool fit, bool* placed);
    void PlaceInArea(LabelDrawer& drawer, const MPath& area, const RectFP& bounds, const Point* reference);
    // Tests the label at the position (pixels) and draws it when it fits: 0 drawn (or
    // nothing to draw), non-zero not placed.
    int32_t DrawLabelAt(LabelDrawer& drawer, Point2<double> position, CIcon* icon);
    // Icons in the label context at p (pixels); mode 2 draws without testing, mode 1 tests
    // the part inside the layer only.
    void DrawIcon(CIcon& icon, const Point& p, TColor color);
    int32_t DrawLabelIcon(CIcon& icon, const Point& p, TColor color, int32_t mode);
    int32_t TestLabelIcon(CIcon& icon, const Point& p, int32_t mode);

    // The layout variants a label is tried in, in order: the present layout first, then
    // abbreviated, wrapped, both, and the condensed ones, as far as the label style allows.
    // The drawer may be wrapped here first, when its text is wider than its wrap width.
    // Returns how many of variants are set; lay each out with UseLayout before trying it.
    int32_t LayoutVariants(LabelDrawer& drawer, std::array<int32_t, 7>& variants);
    void UseLayout(LabelDrawer& drawer, int32_t flags);

    // Raised polygons: false when the polygon is to be drawn flat.
    bool Extrude(const MapObject& object, double top, double base);
    bool ExtrudeInPerspective(const MapObject& object, double top, double base);
    void DrawExtrudedFaces(const TObjectStyle& style);

    const MMapView& iMap;
    std::shared_ptr<CMapStyle> iStyle;
    std::shared_ptr<CMapStore> iStore;
    GraphicsContext& iTarget;
    CLabelGraphicsContext* iLabelContext;
    GraphicsContext* iLabelTestContext;
    TTestZGraphicsContext* iZContext;
    const CMapDrawParam* iParam;
    Rect iViewRect;
    Rect iViewRect64;
    Rect iViewRect64Copy;
    Rect iClip;
    // The region the store was cut to, in display units grown by a pixel, when it was: line
    // labels are laid along the part of a line inside it, as the store keeps curves whole.
    Rect iLineLabelClip = Rect::Everything();
    bool iDrawObjects = true;
    bool iDrawLabels = true;
    // A drawing pass, not a hit test; passed on to the store.
    bool iDrawing = true;
    // Without one, the target is the label test context, which draws nothing.
    bool iHasTarget = true;
    // The state of the label pass: its two label drawers, the keys of labels placed once
    // per cell, and the path a line label is being laid along.
    LabelDrawer iMainLabel;
    LabelDrawer iExtraLabel;
    std::set<String> iRepeatKeys;
    TFlatPath iLabelPath;
    std::vector<TExtrudedFace> iFaces;
    // Draws the label accepted at the position; the glyphs its test recorded from
    // glyphIndex on are replayed.
    int32_t DrawAcceptedLabel(LabelDrawer& drawer, Point2<double> position, int32_t glyphIndex);
    TLabelStats iLabelStats;
};

// Draws the start icon at the path's first point turned along its first segment and the
// end icon, mirrored, at its last point turned along its last segment; the points are 1/64
// pixel, and so are the translations the icons get. 0, or the first failing icon's code.
int32_t DrawPathEndSymbols(GraphicsContext& context, CLabelGraphicsContext* labelContext, const MContour& path,
                           CIcon* startIcon, CIcon* endIcon, bool allowOutside);

}  // namespace OrvalisCore
