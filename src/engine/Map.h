#pragma once
// One map view: the map data it shows, the style they are drawn in, the geometry of the
// view on the display, and the contexts that drawing needs. The engine, the data set, the
// icon list and the notice manager are shared; everything else belongs to the map. A map
// serves one thread at a time; only the style building takes its mutex.
//
// Coordinate types of points handed in and out: 0 degrees (longitude, latitude on WGS84,
// through the projection of the data set's first database), 1 display pixels, 2 map
// units, 3 map metres (map units / 32, point format 8 only). A perspective context, when
// given, projects display points.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/CoordSet.h"
#include "base/Point.h"
#include "base/Rect.h"
#include "engine/StyleSheetData.h"
#include "framework/VariableDictionary.h"
#include "geometry/ClipRegion.h"
#include "geometry/ViewTransform.h"
#include "graphics/BlendStyle.h"
#include "graphics/Color.h"
#include "style/MapView.h"

namespace OrvalisCore {

class C32BitColorBitmapGraphicsContext;
class CEngine;
class CIcon;
class CMapDataBase;
class CMapDataBaseArray;
class CMapDrawParam;
class CMapStyle;
class CNotice;
class CNoticeManager;
class CThreadSafeIconList;
class GraphicsContext;
class MNoticeLegend;
class MapObject;
class TTestLabelGraphicsContext;
class TTestZGraphicsContext;
struct NoticePlacement;
struct TFindParam;
struct TObjectStyle;

class CMap final : public MMapView {
public:
    static constexpr double kPointsPerMeter = 2834.6456692913384;
    static constexpr double kMillimetersPerPoint = 0.35277777777777775;
    static constexpr double kInchesPerMeter = 39.37007874;
    static constexpr double kEquatorMeters = 40075016.69;

    // A map over the data set's databases (at least one: Result 15 otherwise) with a display
    // size in pixels (negative sizes count as 0), its view fitted to the data when it has a
    // size. Results of the databases pass out.
    CMap(std::shared_ptr<CEngine> engine, std::shared_ptr<CMapDataBaseArray> dataSet, int32_t width, int32_t height);
    ~CMap() override;
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    // What the style and the drawing read.
    std::shared_ptr<MDrawingResources> DrawingResources() const override;
    MTextEngine& TextEngine() const override;
    CMapDataBaseArray& DataSet() const override { return *iDataSet; }
    const TViewTransform& ViewTransform() const override { return iViewTransform; }
    int32_t Width() const override { return iWidth; }
    int32_t Height() const override { return iHeight; }
    C32BitColorBitmapGraphicsContext& BitmapContext() const override { return *iBitmapContext; }
    GraphicsContext* LabelTestContext() const override;
    GraphicsContext* ZTestContext() const override;
    TTestLabelGraphicsContext& TestLabelContext() const { return *iLabelTestContext; }
    TTestZGraphicsContext& TestZContext() const { return *iZTestContext; }
    double PixelSize() const override { return iPixelSize; }
    double ScaleDenominator() const override { return iScaleDenominator; }
    double PixelsPerMeter() const override;
    Point2<double> LabelUpVector() const override { return iLabelUpVector; }
    const TVector3& LightVector() const override { return iLightVector; }
    const TVector3& HeightVector() const override { return iHeightVector; }
    const std::shared_ptr<CThreadSafeIconList>& IconList() const override { return iIconList; }

    const std::shared_ptr<CEngine>& Engine() const { return iEngine; }
    const std::shared_ptr<CMapDataBaseArray>& SharedDataSet() const { return iDataSet; }
    const std::shared_ptr<CNoticeManager>& NoticeManager() const { return iNoticeManager; }
    void SetIconList(std::shared_ptr<CThreadSafeIconList> list) { iIconList = std::move(list); }
    RectFP ViewLimits() const override { return iViewLimits; }
    double MinScaleDenominator() const { return iMinScaleDenominator; }
    double MaxScaleDenominator() const { return iMaxScaleDenominator; }
    double StyleScale() const { return iStyleScale; }
    const std::vector<StyleSheetData>& StyleSheets() const { return iStyleSheets; }
    const VariableDictionary& StyleVariables() const { return iStyleVariables; }
    const std::shared_ptr<CMapStyle>& BuiltStyle() const { return iMapStyle; }
    // The built style as the drawing reads it, null while there is none (see MapStyle()).
    std::shared_ptr<CMapStyle> MapStyle() const override { return iMapStyle; }
    TColor OutlineColor() const { return iOutlineColor; }
    bool HasMapExtentLayer() const override { return iHasMapExtentLayer; }
    bool OutlineHasUntypedObject() const { return iOutlineHasUntypedObject; }
    std::mutex& Mutex() const { return iMutex; }

    // Blend styles and night mode.
    const TBlendStyleSet& BlendStyle() const { return iBlendStyle; }
    const TBlendStyleSet& NightBlendStyle() const { return iNightBlendStyle; }
    void SetBlendStyle(const TBlendStyleSet& set);
    bool NightMode() const { return iBlendStyle == iNightBlendStyle; }
    // Returns the previous state.
    bool SetNightMode(bool on);
    // While night mode is on the new night style takes effect at once.
    void SetNightModeColor(TColor color);
    TColor NightModeColor() const;

    // Style sheets and the style built from them (MapStyleBuild.cpp). The built style is
    // kept until one of its inputs changes: the sheets, a variable, the blend style, the
    // style scale or the view's scale. Sheets read the variables as entities, with
    // "scale", "zoom" and "night" (while night mode is on) set at each building.
    //
    // Replaces those of the three given (all null: nothing happens), checks every element
    // of every sheet whatever its scale, then builds the style. A failure throws the
    // sheet's Result, XML codes with the column and line of the report; the members
    // stay replaced and, when the check failed, the earlier built style stays.
    void SetStyleSheets(const std::vector<StyleSheetData>* sheets, const VariableDictionary* variables,
                        const TBlendStyleSet* blendStyle, TStyleSheetErrorReport* report = nullptr);
    // False when the variable already has that value; an empty value removes it.
    bool SetStyleVariable(const String& name, const MString& value);
    bool SetStyleVariableInt(const String& name, int32_t value);
    // 0 builds the style for the view's own scale; Result 15 for a value that is not a
    // finite number within the int32 range.
    void SetStyleScale(double scale);
    // A new style from the sheets, not kept; with check nothing is passed over for its scale.
    std::shared_ptr<CMapStyle> BuildMapStyle(TStyleSheetErrorReport* report, bool check);
    // Builds and keeps the style when there is none, and takes the outline colour from it.
    void EnsureMapStyle(TStyleSheetErrorReport* report = nullptr);
    // The built style, built first when there is none.
    const CMapStyle& MapStyle();
    std::shared_ptr<CMapStyle> SharedMapStyle();
    // Builds the style again at its next use, as after loading a font it may choose.
    void DropBuiltStyle() { iMapStyle.reset(); }
    TColor OutlineLayerColor();
    // A style built for another scale (and style scale); the view and the style scale are
    // restored afterwards, also on failure. A perspective context widens the scale by
    // the view's width on the screen (Result 35 when its edges cannot be projected).
    std::shared_ptr<CMapStyle> GetMapStyleForScale(GraphicsContext* context, double scaleDenominator,
                                                   double styleScale, TStyleSheetErrorReport* report = nullptr);
    // The style an object is drawn with, null for none (and without a look-up when the
    // parameters switch objects off). It lives as long as the built style.
    const TObjectStyle* FindObjectStyle(const CMapDrawParam* param, uint64_t id, int32_t kind,
                                        const MString& layerName, uint32_t featureInfo,
                                        const MString& stringAttributes);

    // Icons the application adds by name (MapIcons.cpp). Maps may share one list.
    void AddIcon(std::unique_ptr<CIcon> icon);
    void DeleteIcon(const MString& name);
    void ShareIconList(const CMap& other);
    // The icon an object shows: the one its style's name attribute names (the map's list
    // first, then the style's icons), else the style's own; with its colour (the style's,
    // or the object's colour attribute) and, for text icons, its text. Null for none, the
    // colour then left alone.
    std::shared_ptr<CIcon> GetIconForObject(const TObjectStyle& style, const MapObject& object, TColor& color);
    // The same for the drawing, against the style built already.
    std::shared_ptr<CIcon> IconForObject(const MapObject& object, const TObjectStyle& style,
                                         TColor& color) const override;

    // The view. Non-finite arguments give Result 15 and change nothing; finite ones out of
    // range are clamped.
    void SetViewDimensions(int32_t width, int32_t height, GraphicsContext* before = nullptr,
                           GraphicsContext* after = nullptr);
    // Moves the map point under the first point to the second. Pan and SetViewCenter give
    // Result 15 and change nothing when the view's centre would leave the projection's
    // range (beyond the int32 map units, or, with a projection, without a finite place in
    // degrees), and for points in degrees beyond longitudes -180 to 180 or latitudes -90 to
    // 90: a view moved by a huge finite distance shows nothing and could not be moved back
    // exactly.
    void Pan(double x1, double y1, int32_t type1, double x2, double y2, int32_t type2,
             GraphicsContext* context = nullptr);
    // Puts the point at a display position given as a fraction of the view size from its
    // centre ((-0.5, -0.5) is the top-left corner); with keepInside the point is clamped to
    // the view limits first.
    void SetViewCenter(const Point2<double>& point, int32_t type, const Point2<double>& position, bool keepInside,
                       GraphicsContext* context = nullptr);
    void SetViewToContourSet(const TContourSet& set, double marginPixels, double minimumScaleDenominator,
                             bool keepInside, GraphicsContext* context = nullptr);
    void SetViewToLimits(GraphicsContext* context = nullptr);
    void SetViewLimits(const RectFP& limits) { iViewLimits = limits; }
    // A factor above 1 zooms in, kept within the scale limits; about a display point.
    void RotateAndZoom(double angle, double factor, double x, double y);
    void SetRotation(double angle);
    void SetRotationAbout(double angle, double x, double y);
    double RotationRadians() const;
    double RotationDegrees() const;
    void SetScaleDenominator(double scale);
    void SetScaleDenominatorInView(double scale, GraphicsContext* context = nullptr);
    void SetPerspectiveScaleDenominator(GraphicsContext* context, double scale);
    void SetScaleLimits(double minimum, double maximum);
    void SetScaleToZoomLevel(int32_t tileSizePixels);
    // The scale measured on the ground along the meridian through the view centre.
    double GetScaleDenominatorInView(GraphicsContext* context = nullptr) const;
    double ScaleDenominatorFromZoom(double zoom, int32_t tileSizePixels) const;
    double ZoomFromScaleDenominator(double scale, int32_t tileSizePixels) const;
    void SetPixelSize(double points);
    void SetLabelUpVector(const Point2<double>& vector);
    void UpdateScaleDenominator();

    // Conversion between coordinate types, in place. Points are converted in order; a
    // failure leaves those before it converted.
    void ConvertCoords(const WritableCoordSet& coords, int32_t fromType, int32_t toType, GraphicsContext* context = nullptr) const;
    // length counts doubles: length / 2 pairs are converted.
    void ConvertCoordArray(double* pairs, size_t length, int32_t fromType, int32_t toType,
                           GraphicsContext* context = nullptr) const;
    void ConvertPoint(double& x, double& y, int32_t fromType, int32_t toType, GraphicsContext* context = nullptr) const;
    // Every contour of the set in place, recording the new type.
    void ConvertGeometryCoords(TContourSet& set, int32_t toType, GraphicsContext* context = nullptr) const;
    // An outline in map units (Result 17 for points outside int32). With widenEmpty an
    // outline without width or height becomes the square of one map unit at its minimum.
    Outline ContourSetToOutline(const TContourSet& set, GraphicsContext* context, bool widenEmpty) const;
    double GetDistanceInMeters(double x1, double y1, double x2, double y2, int32_t type,
                               GraphicsContext* context = nullptr) const;
    // Heights in metres at points in map units; -32768 where there is no terrain height.
    std::vector<int32_t> GetHeights(const CoordSet& coords) const;
    Point2<double> ViewCenter(GraphicsContext* context = nullptr) const;

    void DegreesToMapUnits(double lon, double lat, PointFP& map) const;
    void MapUnitsToDegrees(const PointFP& map, double& lon, double& lat) const;
    void DegreesToMapPoint(double lon, double lat, Point& map) const;
    void IntDegreesToMapPoint(const Point& degrees, Point& map) const;
    void MapPointToIntDegrees(const Point& map, Point& degrees) const;
    void MetersToMapUnits(double& x, double& y) const;
    void MapUnitsToMeters(double& x, double& y) const;
    // Display pixels to map units and back.
    void DisplayToMapUnits(PointFP& point, GraphicsContext* context = nullptr) const;
    void MapUnitsToDisplay(PointFP& point, GraphicsContext* context = nullptr) const;
    Rect DegreeRectToMapRect(const RectFP& degrees) const;
    RectFP MapRectToDegreeRect(const RectFP& map) const;

    // Finds over the data set; the caller owns what is found.
    std::vector<std::unique_ptr<MapObject>> Find(const TFindParam& param, GraphicsContext* context = nullptr) const;
    // The point objects in the area.
    std::vector<std::unique_ptr<MapObject>> FindPointsInPath(const TContourSet& area,
                                                             GraphicsContext* context = nullptr,
                                                             const TFindParam* param = nullptr) const;
    // The polygons overlapping the area or containing a point.
    std::vector<std::unique_ptr<MapObject>> FindPolygonsInPath(const TContourSet& area,
                                                               GraphicsContext* context = nullptr,
                                                               const TFindParam* param = nullptr) const;

    // Drawing. Draw sets the style scale first (0: the view's own scale; a change drops
    // the built style), DrawWithParam keeps it; both build the style when there is none
    // and draw the view into the target: background, layers, labels, then the notices
    // drawn with the map.
    void Draw(GraphicsContext& target, const CMapDrawParam& param, double styleScale);
    void DrawWithParam(GraphicsContext& target, const CMapDrawParam& param);
    // Whether the notice manager holds a notice.
    bool HasNotices() const;

    // Notices by key, drawn in key order (MapNotices.cpp): copyright, legend, scale bar,
    // turn instructions. A notice set under a key that holds one keeps that one's enabled
    // and drawn-with-map flags. Each operation but ShareNoticeManager takes the notice
    // manager's mutex, which is held while notice bitmaps are made: a function given to
    // ForEachNotice must not call another notice operation.
    //
    // An empty text removes the copyright notice.
    void SetCopyrightNotice(const MString& text);
    // The copyright text of the first database.
    void SetCopyrightNoticeFromMap();
    // Kind 1 is the scale bar, 2 the turn instructions, any other the legend; a null legend
    // removes that notice. The placement's offsets are converted by the legend now, the
    // width at each drawing. A replaced notice's navigation state goes to the new legend.
    void SetLegendNotice(std::shared_ptr<MNoticeLegend> legend, double width, const char* unit,
                         const NoticePlacement& placement, int32_t kind);
    void EnableNotices(bool enable);
    // Nothing happens when there is no such notice.
    void EnableLegend(bool enable);
    void EnableScaleBar(bool enable);
    void EnableTurnInstructions(bool enable);
    // Whether there is such a notice and it is enabled.
    bool LegendEnabled() const;
    bool ScaleBarEnabled() const;
    bool TurnInstructionsEnabled() const;
    // Whether the notices set so far are drawn as part of the map image.
    void SetDrawNoticesWithMap(bool withMap);
    // Whether any notice, enabled or not, is drawn as part of the map image.
    bool NoticesDrawnWithMap() const;
    // This map shows the other map's notices, and notices set on either appear on both.
    void ShareNoticeManager(const CMap& other);
    // The enabled notices not drawn with the map, each at its position minus the origin.
    // Failures of the notice drawing pass out.
    void DrawNotices(GraphicsContext& context, const Point& origin) const;
    // The same notices in one new bitmap cut to the display, and its top-left corner in
    // display pixels; a null bitmap and (0, 0) when none has a visible part.
    std::pair<std::unique_ptr<Bitmap>, Point> DrawNoticesToBitmap() const;
    void ForEachNotice(const std::function<void(CNotice&)>& function, bool withMap) const;
    RectFP ViewBoundsInMapUnits(GraphicsContext* perspective) const override;
    void ForEachNoticeDrawnWithMap(const std::function<void(const Bitmap*, const Point&)>& visit) const override;

    // Hit testing: the objects that drawing would make touch the circle of the radius
    // (pixels, kept to 1..32767) around the display point, at most maximum of them, lines
    // cut into pieces merged again. A perspective context, when given, projects what is
    // tested. Result 15 when the point in 1/64 pixel leaves int32. The circle stays in the
    // map's bitmap context until the next drawing.
    std::vector<std::unique_ptr<MapObject>> FindInDisplay(const Point& point, int32_t radius, uint64_t maximum,
                                                          const CMapDrawParam* param = nullptr,
                                                          GraphicsContext* perspective = nullptr);
    // The hits of every enabled style layer and database, in style order.
    std::vector<std::unique_ptr<MapObject>> HitTestLayers(GraphicsContext* perspective, const CMapDrawParam* param,
                                                          uint64_t maximum);

private:
    CMapDataBase& FirstDataBase() const;
    // One point to map units, and from map units to a type.
    void ToMapUnits(PointFP& p, int32_t type, GraphicsContext* context) const;
    void FromMapUnits(PointFP& p, int32_t type, GraphicsContext* context) const;
    void MakeContexts();
    // Result 15 unless the view's centre lies where the projection can describe it.
    void RequireCentreInRange(const TViewTransform& view) const;
    // Moves the map by (dx, dy) map units, only to a view whose centre is within range.
    void MoveViewWithinRange(double dx, double dy);
    // SetViewToContourSet's steps, which may leave the view half changed on failure.
    void FitView(const TContourSet& set, double marginPixels, double minimumScaleDenominator, bool keepInside,
                 GraphicsContext* context);

    std::shared_ptr<CEngine> iEngine;
    std::shared_ptr<CMapDataBaseArray> iDataSet;
    std::shared_ptr<CThreadSafeIconList> iIconList;
    std::shared_ptr<CNoticeManager> iNoticeManager;
    std::shared_ptr<CMapStyle> iMapStyle;
    std::vector<StyleSheetData> iStyleSheets;
    double iScaleDenominator = 0;
    double iStyleScale = 0;
    VariableDictionary iStyleVariables;
    TBlendStyleSet iBlendStyle;
    TBlendStyleSet iNightBlendStyle;
    TViewTransform iViewTransform;
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    RectFP iViewLimits;
    std::unique_ptr<C32BitColorBitmapGraphicsContext> iBitmapContext;
    std::unique_ptr<TTestLabelGraphicsContext> iLabelTestContext;
    std::unique_ptr<TTestZGraphicsContext> iZTestContext;
    double iPixelSize = 0.5;
    double iMinScaleDenominator = 100;
    double iMaxScaleDenominator = 1e9;
    TColor iOutlineColor = 0xFFFFFFFF;
    bool iHasMapExtentLayer = false;
    bool iOutlineHasUntypedObject = false;
    Point2<double> iLabelUpVector{0, 1};
    TVector3 iLightVector;
    TVector3 iHeightVector;
    mutable std::mutex iMutex;
};

// The modification date of the running program's file, UTC, as YYYY-MM-DD.
std::string GetProgramFileDate(const CMap& map);

}  // namespace OrvalisCore
