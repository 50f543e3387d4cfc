#pragma once
// The engine's public facade: one object an application makes, keeps and calls for
// everything it does with maps. It holds three heavy parts, each of which it may share
// with other frameworks: the engine (fonts and map-data accessors), the map data set (the
// loaded map databases) and the map (view, style and notices). Around them it keeps its
// own drawing targets, perspective settings, the navigator and its settings, the observers
// it tells of changes, the recorded track and two worker threads. It serves the OpenLR
// encoder the conversions, nearest roads and routes that encoding needs.
//
// Every public operation that reports a code catches what it calls and returns the code:
// a Result its own, 2 when memory ran out, 1 for anything else, 0 on success. Operations
// that make an object return null on failure and write the code through their first
// argument. A framework serves one thread at a time and locks nothing; worker threads and
// the background navigator work on copies of their own (Copy).
//
// An operation that changes what the map shows marks the map for drawing and then tells
// every observer once; one that changes nothing tells nobody. Observers are held weakly:
// one that goes away is dropped at the next notification.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/CoordSet.h"
#include "base/Geodesic.h"
#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "base/XmlErrorPosition.h"
#include "engine/StyleSheetData.h"
#include "engine/legend/FrameworkObserver.h"
#include "engine/legend/LegendFramework.h"
#include "formats/openlr/EncoderFramework.h"
#include "framework/VariableDictionary.h"
#include "framework/api/FrameworkParam.h"
#include "framework/api/FrameworkWorkers.h"
#include "framework/api/MapDataSetObserver.h"
#include "framework/api/MapObjectGroup.h"
#include "framework/api/RouteCostMatrix.h"
#include "framework/api/ParkedNavigators.h"
#include "framework/api/PerspectiveParam.h"
#include "framework/api/TrackGeometry.h"
#include "framework/api/ViewState.h"
#include "geometry/AffineTransform.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/BlendStyle.h"
#include "graphics/Color.h"
#include "graphics/text/Font.h"
#include "routing/route/Navigator.h"

namespace OrvalisCore {

class Bitmap;
class C32BitColorBitmapGraphicsContext;
class CEditLayer;
class CEngine;
class CIcon;
class CMap;
class CMapDataBase;
class CMapDrawParam;
class CMapStore;
class CMapStyle;
class CPerspectiveGraphicsContext;
class CTileServer;
class FrameworkEngine;
class FrameworkMapDataSet;
class GraphicsContext;
class Legend;
class MBitmapObserver;
class MOutputStream;
class MPath;
class MapObject;
struct NoticePlacement;
class MemoryInputStream;
struct TLocationRef;
struct TrafficInfo;
struct CoordSet;
struct TNearestRoadInfo;
struct TRoutePointList;
struct TFindParam;
struct TMapMetaData;
struct TTileDrawParam;

class Framework : public MNavigatorObserver,
                  public MLegendFramework,
                  public OpenLR::MEncoderFramework,
                  private MMapDataSetObserver {
    // Tests reach the recorded track through it.
    friend struct FrameworkTestProbe;
    // Tests look at the workers' copies through it.
    friend struct FrameworkWorkerProbe;

public:
    // Creation.
    //
    // A framework made from the block: the engine (shared, or new with FontFile), the data
    // set (shared, or the main map MapFile), a map of Width x Height pixels, the style sheet
    // (StyleSheetFile, else StyleSheetText), its drawing contexts, the built-in route
    // profiles of the routing data and an edit layer on the default writable database.
    // Null with the code of the first step that failed: the font loading's code; the map
    // file's (63 not found, 11 unknown format); 15 without MapDataSet or MapFile, without
    // a style sheet, or for a side of 0 or less or beyond 32767; the style sheet's (65 file
    // not found, or an XML code).
    static std::unique_ptr<Framework> New(uint32_t& code, const FrameworkParam& param);
    // The same from a map file, a style sheet file and a font file.
    static std::unique_ptr<Framework> New(uint32_t& code, const MString& mapFile, const MString& styleSheetFile,
                                          const MString& fontFile, int32_t width, int32_t height,
                                          const std::string& mapKey);
    // The same over an engine and a data set shared with other frameworks, which then see
    // each other's loads: every framework on the set handles each change of the set, made
    // through any of them or the set itself, as one made through it (its map drawn again,
    // its observers told).
    static std::unique_ptr<Framework> New(uint32_t& code, std::shared_ptr<FrameworkEngine> engine,
                                          std::shared_ptr<FrameworkMapDataSet> mapDataSet,
                                          const MString& styleSheetFile, int32_t width, int32_t height,
                                          const std::string& mapKey);
    // An independent framework showing the same maps in the same way, for another thread:
    // its own engine with the same fonts and configuration, copies of the databases (the
    // flag: map files read their text index; in-memory databases and SQLite stores, also
    // temporary ones, are shared with the copy, but a temporary store for which no file
    // could be made in the temporary directory is copied), the same style sheets, style
    // variables, blend style, draw options (disabled maps under the copy's handles),
    // perspective, navigation settings, locale, router type and profiles, and the notices
    // and icons shared. The configuration and the style sheets are taken as held here: no
    // file but the fonts' and the maps' is read again. Not copied: observers, navigator,
    // track, view limits, workers and route display. Null with the code of the step that
    // failed (7 for a database that cannot be copied).
    std::unique_ptr<Framework> Copy(uint32_t& code, bool withTextIndex) const;
    // Parks a background navigator creation still running instead of waiting for it, and
    // stops the workers after the request each is running.
    ~Framework() override;
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    // The parts of the framework.
    const std::shared_ptr<FrameworkEngine>& EngineWrapper() const { return iEngine; }
    std::shared_ptr<CEngine> Engine() const override;
    const std::shared_ptr<FrameworkMapDataSet>& MapDataSet() const { return iMapDataSet; }
    const std::shared_ptr<CMap>& Map() const { return iMap; }
    const std::shared_ptr<CMapDrawParam>& DrawParam() const { return iDrawParam; }
    // Null until the edit layer is made.
    CEditLayer* EditLayer() const { return iEditLayer.get(); }
    // Null until a tile or area is drawn.
    const std::shared_ptr<CTileServer>& TileServer() const { return iTileServer; }
    // 0: the map must be drawn again before its bitmap is handed out.
    int32_t DrawnState() const { return iDrawnState; }

    // Observers and change notifications.
    //
    // Adds an observer unless it has expired or is there already.
    void AddObserver(std::weak_ptr<MFrameworkObserver> observer);
    // Removes the observer (and entries that expired); nothing when it has expired.
    void RemoveObserver(std::weak_ptr<MFrameworkObserver> observer);
    // The navigator's reports, passed on to every observer; turns and the state are kept
    // (a turn legend put on the map later starts from them).
    void OnRoute(const Route* route) override;
    void OnTurn(const TNavigatorTurn& first, const TNavigatorTurn* second, const TNavigatorTurn* continuation,
                double distanceLeft, double timeLeft) override;
    void OnNavigationState(int32_t state) override;

    // Map data sets. Loads and unloads bring the navigator, the route profiles and the view
    // limits up to date and tell observers of a main-data change, then of a view change; a
    // failure changes and tells nothing.
    //
    // Opens a map file or SQLite store (enciphered when the key is not empty) with the
    // framework's overlap setting: 63 not found, 11 unknown format or wrong key (a KML file
    // too: LoadMapObjects reads KML), 40 when its point format or projection differs from
    // the main map's.
    uint32_t LoadMap(const MString& fileName, const std::string& key);
    // A new writable database with the main map's projection: type 0 in memory, 1 an SQLite
    // store in the file (a private temporary one for an empty name); 7 for other types.
    uint32_t CreateWritableMap(int32_t type, String fileName);
    // 6 when no database has the handle (0 included), 15 for the main map and the
    // framework's own in-memory database. Every framework on the set drops its navigator
    // before using it again, and the edit layer moves to the default writable database.
    uint32_t UnloadMap(uint32_t handle);
    // The object of a database (handle 0: the default writable one); null with 6 when
    // there is no such database or object.
    std::unique_ptr<MapObject> LoadMapObject(uint32_t& code, uint32_t handle, uint64_t id);
    // Writes a whole database to a new file: 4 serialised ("OVmS"), 5 KML, 6 SQLite, 7 for
    // other types; 15 for an unknown handle.
    uint32_t SaveMap(uint32_t handle, const MString& fileName, int32_t fileType);
    // Writes the objects of a database that the find parameters select (without a time
    // limit) in the serialised form into the vector, which is emptied first: 15 for an
    // unknown handle, or a clip or location that cannot be put in map units.
    uint32_t SaveMap(uint32_t handle, std::vector<uint8_t>& data, const TFindParam& param);
    // Reads serialised map data, or a file of a type (4 serialised, 5 KML), into a writable
    // database (handle 0: the default one, in the main map's projection): 15 for an unknown
    // handle, 56 for a read-only database, 7 for a type the database cannot read. The file:
    // 6 when it is not there, 9 when it cannot be read (a folder), 3 when it is empty.
    // Serialised data: 10 for a wrong magic, 7 for another version. KML: the packed XML
    // error (0x10000000 and up, with line and column) of malformed XML or of a KML element
    // where it may not be, BadCoordinatesCode (0x40000000 and up, with the line and column
    // of the tuple; in a document not in UTF-8, of the coordinates' end) for coordinates that are not numbers or lie outside the map, 7 for a
    // placemark without geometry, 15 for a geometry without points. Observers hear of a
    // dynamic-data change when objects were read, also when the data failed after them.
    uint32_t LoadMapObjects(uint32_t handle, const std::vector<uint8_t>& data);
    uint32_t LoadMapObjects(uint32_t handle, const MString& fileName, int32_t fileType);
    // The overlap setting for maps opened from now on; returns the previous one.
    bool SetMapsOverlap(bool overlap);
    bool MapsOverlap() const { return iMapsOverlap; }
    // The main map's data set name and copyright text.
    String DataSetName() const;
    String Copyright() const;
    // Queries on the data set (see FrameworkMapDataSet).
    size_t MapCount() const;
    uint32_t MainMapHandle() const;
    uint32_t MemoryMapHandle() const;
    uint32_t LastMapHandle() const;
    uint32_t MapHandle(size_t position) const;
    bool MapIsEmpty(uint32_t handle) const;
    bool MapIsWritable(size_t position) const;
    std::unique_ptr<TMapMetaData> MapMetaData(size_t position) const;
    std::vector<String> LayerNames() const;
    String ProjectionText() const;

    // Workers and asynchronous requests
    //
    // Starts building the navigator on a thread of its own, over a copy of the framework
    // without text index, so that the first operation that needs the navigator finds it
    // ready: 0, also when there is a navigator already; the copy's code. A creation
    // started before and still running is parked, not waited for.
    uint32_t LoadNavigationData();
    // Queue a request on the find or the routing worker, made with a framework copy of its
    // own on the first request: 0; the copy's code, or 1 when no thread can be started,
    // with nothing queued and the framework as it was. The copy is made again first when
    // maps were loaded or unloaded (also through another framework on the data set), or the
    // style, the configuration, the profiles, the router type or the locale changed since
    // it was made; each request runs on the copy it was queued with. With replacePending
    // the requests still waiting are destroyed unrun, their callbacks never called.
    uint32_t QueueFindRequest(TFindWorkerRequest request, bool replacePending);
    uint32_t QueueRouteRequest(TRouteRequest request, bool replacePending);

    // Accessors
    //
    // Navigation and routing. Without a navigator the router type, the time to the
    // destination and the search count are 0, traffic information is off, the current
    // segment is null and the route's ends are (0, 0).
    RouterType ActualRouterType() const;
    RouterType PreferredRouterType() const { return iPreferredRouterType; }
    size_t BuiltInProfileCount() const { return iBuiltInProfiles.size(); }
    // Null for an index not below the count.
    const RouteProfile* BuiltInProfile(size_t index) const;
    const RouteProfile* Profile(size_t index) const;
    bool NavigationEnabled() const { return iNavigationSettings.navigationEnabled; }
    TNavigationSettings NavigationSettings() const { return iNavigationSettings; }
    // Each setter stores the value and copies the settings into the navigator.
    void SetNavigationSettings(const TNavigationSettings& settings);
    void SetNavigationMinimumFixDistance(int32_t metres);
    void SetNavigationDistanceTolerance(int32_t metres);
    void SetNavigationTimeTolerance(int32_t seconds);
    void SetNavigationImmediateReRoute(bool immediate);
    // How points are matched to roads when routes are made; zeros mean the defaults.
    TRoadMatchParams LocationMatchParam() const { return iLocationMatchParams; }
    void SetLocationMatchParam(const TRoadMatchParams& params) { iLocationMatchParams = params; }
    const RouteSegment* CurrentRouteSegment() const;
    // Seconds left on the current route.
    double TimeToDestination() const;
    // The first and last waypoints (map units) of a plan of at least two.
    Point RouteStart() const;
    Point RouteEnd() const;
    TRouteStatistics RouteStatistics() const { return iRouteStatistics; }
    // Whether the main map's routing data holds gradients.
    bool NavigationDataHasGradients() const;
    // The search steps of the router's last path calculation.
    uint64_t RouterSearchCount() const;
    // Whether the router uses its traffic information.
    bool TrafficInfoEnabled() const;
    // Where the followed position is shown, as fractions of the view width and height from
    // its centre: stored only when both lie in -0.5 .. 0.5 (NaN does not).
    void SetNavigationViewOffset(double x, double y);
    Point2<double> NavigationViewOffset() const { return {iNavigationViewOffsetX, iNavigationViewOffsetY}; }
    int32_t FollowMode() const { return iFollowMode; }
    // The language of instructions and road names ("en", "en_GB" ...; null: none), given
    // to the navigator and its router too.
    void SetLocale(const char* locale);
    std::string Locale() const override { return iLocale; }

    // Drawing and view.
    bool Perspective() const { return iPerspectiveOn; }
    OrvalisCore::PerspectiveParam PerspectiveParam() const { return iPerspectiveParam; }
    // The perspective context's matrix from flat-map pixels to the screen.
    TMatrix4x4 PerspectiveTransform() const;
    // The map's transform from map units to display units of 1/64 pixel.
    TAffineTransform MapTransform() const;
    double ScaleDenominator() const;
    std::shared_ptr<C32BitColorBitmapGraphicsContext> MapGraphicsContext() const { return iBitmapContext; }
    double MapUnitsToPixels(double distance) const;
    double PixelsToMapUnits(double distance) const;
    // A length in "pt", "pc", "cm", "mm" or "in" as display pixels at the map's
    // resolution; any other unit (null, "px", longer texts) is taken as pixels.
    double PixelsFromUnits(double length, const char* unit) const;
    // The draw options; each setter returns the previous value. A change of the
    // background's limit marks the map for drawing.
    bool SetBackgroundInLimitsOnly(bool inLimitsOnly);
    bool ObjectStoreOption() const;
    bool SetObjectStoreOption(bool wide);
    bool NavigationRedrawOption() const;
    bool SetNavigationRedrawOption(bool redraw);
    double DrawValue() const;
    // Kept within 1 .. 30; NaN changes nothing.
    double SetDrawValue(double value);
    // Stores 0, 1 or 2 and ignores anything else; returns the previous shift.
    uint32_t SetMetatileShift(uint32_t shift);
    int32_t MetatileShift() const { return iMetatileShift; }
    TBlendStyleSet BlendStyle() const;
    // An empty entry, or empty text, for an index out of range.
    StyleSheetData StyleSheetEntry(size_t index) const;
    std::string StyleSheetText(size_t index) const;
    const std::vector<StyleSheetData>& StyleSheetList() const;
    const VariableDictionary& StyleVariables() const;
    // Where the last failed style change found its sheet malformed; -1 three times when
    // the last change succeeded or the failure had no position.
    XmlErrorPosition StyleSheetErrorPosition() const;

    // The recorded track: each period of tracking is a contour of its own.
    void StartTracking();
    void EndTracking() { iTracking = false; }
    bool Tracking() const { return iTracking; }
    bool TrackIsDisplayed() const { return iTrackDisplayed; }
    TTrackGeometry Track() const { return iTrack; }
    // The geodesic length of the track in metres (its contours as rings when it is
    // closed); 0 when a point cannot be converted to degrees.
    double TrackLength() const;

    // The modification date of the running program, UTC, as YYYY-MM-DD; empty when it
    // cannot be found.
    std::string ProgramFileDate() const;

    // The framework's copies of the turns the navigator reported last (defaults where it
    // reported none), and the navigation state it reported last.
    const TNavigatorTurn& FirstTurn() const { return iFirstTurn; }
    const TNavigatorTurn& SecondTurn() const { return iSecondTurn; }
    const TNavigatorTurn& UncombinedFirstTurn() const { return iUncombinedFirstTurn; }
    int32_t NavigationState() const { return iNavigationState; }

    // Style sheets
    //
    // The map's list of style sheets (entry 0 the main sheet, the others overlays applied
    // in order), its style variables, its blend style and night mode. A change of the list
    // rebuilds the style: on success the map is marked for drawing and observers hear of a
    // style change; on failure the code is returned (an XML code with its position in
    // StyleSheetErrorPosition), the previous list, variables and blend style are put back
    // when the previous main sheet was not empty, and nobody is told. Sheets from files:
    // 15 for an empty name, 65 when it cannot be opened, 1 when it is empty, 9 when it
    // cannot be read whole. An index out of range gives 15 and changes nothing.
    uint32_t AppendStyleSheet(const MString& fileName);
    uint32_t AppendStyleSheet(const char* text, size_t length) override;
    uint32_t SetStyleSheet(const MString& fileName, size_t index);
    uint32_t SetStyleSheet(const StyleSheetData& entry, size_t index);
    uint32_t SetStyleSheet(const char* text, size_t length, size_t index) override;
    // The whole list, the variables when given, and the blend style (none when null),
    // which stays set even when the rebuild fails.
    uint32_t SetStyleSheet(const std::vector<StyleSheetData>& list, const VariableDictionary* variables,
                           const TBlendStyleSet* blendStyle);
    // The main sheet, index 0, is never deleted.
    uint32_t DeleteStyleSheet(size_t index) override;
    // Reads the entry's file again; 7 for a sheet given as text.
    uint32_t ReloadStyleSheet(size_t index);
    // A variable the sheets read; an empty value removes it. Only a change redraws and
    // tells the observers.
    void SetStyleVariable(const MString& name, const MString& value);
    void SetStyleVariable(const MString& name, int32_t value);
    // Replaces the blend style (null: none); returns the previous one. Only a change
    // redraws and tells the observers.
    TBlendStyleSet SetBlendStyle(const TBlendStyleSet* blendStyle) override;
    // Night mode is the night blend style in force; turning it off leaves no blend style.
    // Returns the previous state; only a change redraws and tells the observers.
    bool SetNightMode(bool on);
    bool NightMode() const;
    // The colour the night blend style is made from (its alpha kept at most 0xBF, 0xBF
    // reported as 0xFF); returns the previous colour. While night mode is on a new colour
    // shows at once.
    TColor SetNightModeColor(TColor color);
    TColor NightModeColor() const;
    // The style the map would use at the scale, built without changing the view; null when
    // it cannot be built.
    std::shared_ptr<CMapStyle> StyleForScale(double scaleDenominator);
    // The fill colour of the style's "outline" layer; -1 without one.
    int32_t OutlineLayerColor();

    // Coordinates
    //
    // Points in place from one coordinate type to another (CoordinateType: 0 degrees, 1
    // display pixels, through the perspective context while perspective is on, 2 map
    // units, 3 map metres). Points are converted in order and a failure leaves those
    // before it converted. 15 for a type outside 0 to 3 (also when both are equal), for a
    // set that cannot be what it says (RequireCoordSet: more than 2^31 - 1 points, a
    // negative stride, null arrays with points), for an interleaved length beyond 2^63 - 1
    // or a null array with points; 7 for map metres on
    // a map whose units are not 32nds of a metre; 13 for a point the perspective cannot
    // project or the projection cannot take. Equal types change nothing.
    uint32_t ConvertCoords(const WritableCoordSet& coords, int32_t fromType, int32_t toType) const;
    // Interleaved x, y doubles: length counts doubles, length / 2 points are converted.
    uint32_t ConvertCoords(double* pairs, size_t length, int32_t fromType, int32_t toType) const;
    uint32_t ConvertCoords(double& x, double& y, int32_t fromType, int32_t toType) const override;
    // The same, throwing the code as a Result.
    void ConvertCoordsOrThrow(double* pairs, size_t length, int32_t fromType, int32_t toType) const;
    void ConvertCoordsOrThrow(double& x, double& y, int32_t fromType, int32_t toType) const;
    // Every contour of the set, the set then of the type; a failure returns its code with
    // the contours before the failing one converted and the set keeping its old type.
    uint32_t ConvertGeometryCoords(TContourSet& set, int32_t toType) const;
    // Outlines in map units, each coordinate rounded half away from zero: Result 17 for
    // one that does not round into int32, the conversion's code for a failed conversion.
    // Closed sets and tracks in display pixels have their contours reversed, so that
    // polygons keep their winding in map units, where y runs up.
    Outline ContourSetToOutline(const TContourSet& set) const;
    Outline TrackGeometryToOutline(const TTrackGeometry& track) const;
    // The bounds of the view's four corners in the type (display pixels: (0, 0, w, h));
    // nothing is written on failure.
    uint32_t GetViewBounds(double& minX, double& minY, double& maxX, double& maxY, int32_t type) const;
    uint32_t GetViewBounds(RectFP& bounds, int32_t type) const;
    // The corners (0, 0), (w, 0), (w, h), (0, h) converted from display pixels; on failure
    // those before the failing one are converted and the rest stay in pixels.
    uint32_t GetViewCorners(std::array<Point2<double>, 4>& corners, int32_t type) const;
    // Degrees: the union of the databases' extents in degrees, those without extent left
    // out, all zeros when none has one. Other types: the bounds of the map's view-limit
    // rectangle converted from map units (the values are not meaningful on failure).
    uint32_t GetMapExtent(double& minX, double& minY, double& maxX, double& maxY, int32_t type) const;
    uint32_t GetMapExtent(RectFP& extent, int32_t type) const;

    // View
    //
    // Every operation that changes the view, on success, marks the map for drawing, keeps
    // the view within the limit geometry (EnforceViewLimits) and tells observers of a view
    // change; a failure tells nobody and leaves what the map changed before it. Non-finite
    // arguments give 15 and a point of another type is converted as ConvertCoords does.
    //
    // Pans and centres give 15 and change nothing when the view's centre would leave the
    // projection's range, or a point in degrees lies off the earth (CMap::Pan).
    //
    // Moves the view so that its content moves dx left and dy up.
    uint32_t Pan(int32_t dx, int32_t dy);
    // Moves the map point under the first display point to the second.
    uint32_t Pan(const Point& from, const Point& to);
    uint32_t Pan(double fromX, double fromY, int32_t fromType, double toX, double toY, int32_t toType);
    // Puts the point at the display centre.
    uint32_t SetViewCenter(double x, double y, int32_t type);
    // Rotates by the angle (degrees) and zooms by the factor (above 1 zooms in, kept
    // within the scale limits) about the point. 13 when the view's centre can no longer be
    // put in degrees: the view is then put back. A limit geometry smaller than the view
    // afterwards is zoomed up to fill it.
    uint32_t RotateAndZoom(double angle, double factor, double x, double y, int32_t type);
    // About the view centre, or the point.
    uint32_t Rotate(double angle);
    uint32_t Rotate(double angle, double x, double y, int32_t type);
    uint32_t Zoom(double factor);
    uint32_t Zoom(double factor, double x, double y, int32_t type);
    // Absolute rotation in degrees about the view centre, or the point.
    uint32_t SetRotation(double angle);
    uint32_t SetRotationAbout(double angle, double x, double y, int32_t type);
    double Rotation() const;
    // The map scale, or the scale measured in the view (perspective allowed for), about
    // the view centre.
    uint32_t SetScaleDenominator(double scale) override;
    uint32_t SetScaleDenominatorInView(double scale);
    // NaN when the view cannot be measured.
    double ScaleDenominatorInView() const;
    // Web-map zoom levels for tiles of that many pixels.
    double ScaleDenominatorFromZoomLevel(double zoomLevel, int32_t tileSizePixels) const;
    double ZoomLevelFromScaleDenominator(double scale, int32_t tileSizePixels) const;
    // Labels are drawn upright towards the angle (degrees clockwise from display up);
    // returns the previous angle.
    double SetLabelUpAngle(double angle);
    void SetLabelUpVector(const Point2<double>& vector);
    // Stores the follow mode (1 position, 2 heading, 4 scale) and, when it changed and a
    // navigator is there, applies the navigator's view at once: 6 when it has no position,
    // the mode then stored and the view unchanged.
    uint32_t SetFollowMode(int32_t mode);
    // Fits the view to a rectangle, a geometry or map objects, with a margin in pixels and
    // a smallest scale denominator, keeping the centre within the map's view limits. 15
    // for a geometry without a point; objects that are null or have no point are passed
    // over, and when none is left nothing happens.
    uint32_t SetViewToRect(double minX, double minY, double maxX, double maxY, int32_t type, int32_t margin,
                           int32_t minScaleDenominator);
    uint32_t SetViewToGeometry(const TContourSet& geometry, int32_t margin, int32_t minScaleDenominator);
    uint32_t SetViewToObjects(const std::vector<std::unique_ptr<MapObject>>& objects, int32_t margin,
                              int32_t minScaleDenominator);
    uint32_t SetViewToObjects(const MapObject* const* objects, size_t count, int32_t margin,
                              int32_t minScaleDenominator);
    uint32_t SetViewToObject(const MapObject* object, int32_t margin, int32_t minScaleDenominator);
    // Sets the scale limits (at least 100, at most 10^9; a maximum of 0 or less is 10^9)
    // and the area the view keeps within: the map's view-limit rectangle, or the
    // geometry (15 when it has no point, nothing then changed; a failed conversion returns
    // its code with the scale limits set). Acts at the next view change.
    uint32_t SetViewLimits(double minScaleDenominator, double maxScaleDenominator);
    uint32_t SetViewLimits(double minScaleDenominator, double maxScaleDenominator, const TContourSet& geometry);
    // Shows the whole of the map's view-limit rectangle.
    uint32_t SetViewToLimits();
    // 15 for a side of 0 or less or beyond 32767; the same size changes and tells nothing.
    uint32_t Resize(int32_t width, int32_t height) override;
    // The pixel size becomes 72 / dpi points, kept to 1/256 .. 256 (0 gives 256); NaN
    // changes nothing.
    void SetResolutionDpi(double dpi);
    double ResolutionDpi() const override;
    // The view as it can be shown again; a centre that cannot be put in degrees is NaN.
    ViewState GetViewState() const;
    // 15 for a size of 0 or less or beyond 32767, or perspective parameters that make no
    // camera, before anything changes.
    uint32_t SetViewState(const ViewState& state);
    // Tells observers of a view change, or of every kind of change (view, main data,
    // dynamic data, style, layers, notices in that order).
    void ForceRedraw();
    void ForceRedrawAll();

    // Perspective. While it is on, drawing and every conversion to or from display pixels
    // go through the perspective context.
    //
    // The camera for a display of that size. A position or azimuth given with its
    // automatic flag off moves or turns the view once, and the flag is switched on.
    TPerspectiveCamera MakePerspectiveCamera(double width, double height);
    // Switching on makes the context for the present size; either switch tells observers.
    void SetPerspective(bool on);
    // New parameters make the context again; observers hear only while perspective is on.
    // 15, nothing changed, for parameters that make no camera (a field of view,
    // declination, rotation or height that is not a finite number).
    uint32_t SetPerspective(const OrvalisCore::PerspectiveParam& param);
    // Map units (z 0) to display pixels, through the perspective while it is on.
    TMatrix4x4 MapToDisplayMatrix() const;
    // Whether extruded objects are drawn in three dimensions (the draw option).
    bool ExtrudedObjectsEnabled() const;

    // Drawing and layers
    //
    // The drawn state: 0 not drawn, 1 the map bitmap, 2 the in-memory database's labels, 3
    // the labels of every enabled database. A bitmap operation draws unless the state holds
    // its own value, and then stores it; any change of data, style, view or options sets 0.
    //
    // The map bitmap, drawn when it is not up to date (through the perspective context
    // while perspective is on); drawn, when given, tells whether it was. Null with the
    // drawing's code.
    const Bitmap* MapBitmap(uint32_t& code, bool* drawn);
    const Bitmap* MapBitmap(uint32_t& code) override { return MapBitmap(code, nullptr); }
    // Only the labels of every enabled database on a cleared bitmap; only those of the
    // framework's own in-memory database, whether it is drawn with the map or not. The
    // draw options and the label handler read as before afterwards, also when drawing
    // failed.
    const Bitmap* LabelBitmap(uint32_t& code, bool* drawn = nullptr);
    const Bitmap* MemoryDataBaseLabelBitmap(uint32_t& code, bool* drawn = nullptr);
    // Draws only labels at the style scale, handing each label's bitmap to the handler
    // (null: drawn into the bitmap, which is cleared first). The drawn state stays.
    uint32_t DrawLabels(MBitmapObserver* handler, double styleScale);
    // Writes the map bitmap to a file of a type: 0 PNG (paletted with the flag); 7 for
    // other types, 15 for an empty name, 6 when the file cannot be made, 55 when libpng
    // fails.
    uint32_t WriteMapImage(const MString& fileName, int32_t fileType, bool paletted);
    // A 32-bit colour context on the framework's engine; sides of 0 or less become 1. Null
    // when it cannot be made (a side beyond 32767, or memory).
    std::unique_ptr<C32BitColorBitmapGraphicsContext> CreateGraphicsContext(int32_t width, int32_t height) const;
    // The objects of the enabled databases in the rectangle (map units) under the style and
    // the draw options, kept in map units; the flag gathers them into an arena.
    std::unique_ptr<CMapStore> NewMapStore(std::shared_ptr<CMapStyle> style, const Rect& area, bool useArena) const;
    // The direction labels stand up in, and its angle in degrees clockwise from up (0 for
    // a zero vector).
    Point2<double> LabelUpVector() const;
    double LabelUpAngle() const;

    // Draw options, layers and maps; each tells the observers only of a change. Returns the
    // previous value.
    bool SetDrawBackground(bool draw) override;
    // Raised drawing of objects with heights; the value is stored even when unchanged.
    bool SetDrawExtrudedObjects(bool draw);
    // Disabling one layer leaves the others drawn.
    void EnableLayer(const MString& layer, bool enable);
    bool LayerIsEnabled(const MString& layer) const;
    // Replaces the set of disabled layers, always telling the observers.
    void SetDisabledLayers(const std::set<String, std::less<>>& layers);
    // Draws a database (handle 0: the default writable one) or not, then handles the
    // change as a load does; 0 when nothing changes, else the code of that handling.
    uint32_t EnableMapByHandle(uint32_t handle, bool enable);
    uint32_t EnableAllMaps();
    // Draws the framework's own in-memory database or not; always tells of a view change,
    // bringing the view back within its limits first.
    void EnableDrawingMemoryDataBase(bool enable);
    // Whether the style gives the object described a style and the options draw it.
    bool ObjectWouldBeDrawn(uint32_t& code, uint64_t id, int32_t kind, const MString& layer, uint32_t featureInfo,
                            const MString& attributes) override;

    // Notices over the map: copyright, legend, scale bar and turn instructions. They do not
    // need the map drawn again, unless notices were or are drawn with the map, whose
    // bitmap then holds them; observers hear of a notice change. Each returns 0 or the
    // code of what failed.
    uint32_t SetCopyrightNotice(const MString& text);
    uint32_t SetCopyrightNoticeFromMap();
    // Switch a notice that SetLegend, SetScaleBar or SetTurnInstructions made on or off; with
    // no such notice they change nothing and still answer 0.
    uint32_t EnableLegend(bool enable);
    uint32_t EnableScaleBar(bool enable);
    uint32_t EnableTurnInstructions(bool enable);
    bool LegendEnabled() const;
    bool ScaleBarEnabled() const;
    bool TurnInstructionsEnabled() const;
    // Whether the notices set so far are drawn into the map bitmap.
    uint32_t SetDrawNoticesWithMap(bool withMap);
    // The notices not drawn with the map, at their places in the view.
    uint32_t DrawNotices(GraphicsContext& context) const;
    // All notices not drawn with the map in one new bitmap, and its top-left corner in the
    // view; null when none shows (code 0), or with the code.
    std::unique_ptr<Bitmap> NoticeBitmap(uint32_t& code, Point& position) const;
    // Legends shown as notices, each made by a Legend on a private framework of its own
    // (CreateLegendFramework). A copy of the legend, or the legend itself (null removes the
    // legend notice), in a column of the width; one with a turn row hears the navigator.
    uint32_t SetLegend(const Legend& legend, double width, const char* unit, const NoticePlacement& placement);
    uint32_t SetLegend(std::unique_ptr<Legend> legend, double width, const char* unit,
                       const NoticePlacement& placement);
    // A grey scale bar on a transparent panel, metric or imperial.
    uint32_t SetScaleBar(bool metric, double width, const char* unit, const NoticePlacement& placement);
    // A white panel of the next turn in the colour of the style's route lines (grey
    // without), text of the size wrapped at the width; it hears the navigator.
    uint32_t SetTurnInstructions(bool metric, bool secondLine, double width, const char* unit,
                                 const NoticePlacement& placement, double textSize, const char* textSizeUnit);
    // The instruction text of the turn-instruction legend while it exists; empty without.
    // Setting it tells nobody (but marks the map for drawing while notices are drawn with it).
    void SetTurnInstructionText(const MString& text);
    String TurnInstructionText() const;
    // A private framework for a legend: its own engine with this one's fonts and settings,
    // a Web Mercator in-memory database holding one polygon of layer "_dummy", the first
    // style sheet, this resolution and locale, and no notices. Null with the code.
    std::unique_ptr<MLegendFramework> CreateLegendFramework(uint32_t& code) const override;

    // Tiles, icons, fonts and configuration.
    //
    // Tiles and areas through the framework's tile server, made for the larger side and
    // the metatile shift and made again when either changes: an empty bitmap with the code
    // on failure, 15 for a side of 0 or less (no server made), the server's codes (15 for a
    // zoom outside 0 to 21 or a bad quadkey, 7 for a map in neither tiling).
    Bitmap TileBitmap(uint32_t& code, int32_t tileSize, const MString& quadKey, const TTileDrawParam* param);
    Bitmap TileBitmap(uint32_t& code, int32_t tileSize, int32_t zoom, int32_t x, int32_t y,
                      const TTileDrawParam* param);
    // The area between two corners of a coordinate type, in whole map units (15 when a
    // corner leaves the int32 range).
    Bitmap AreaBitmap(uint32_t& code, int32_t width, int32_t height, double x1, double y1, double x2, double y2,
                      int32_t coordinateType, const TTileDrawParam* param);
    // The SVG document drawn at the width (below 1: the document's), its height following
    // the document; null when it cannot be drawn (the position, when given, tells where an
    // XML error lies).
    std::unique_ptr<Bitmap> CreateBitmapFromSvg(MemoryInputStream& document, XmlErrorPosition* position,
                                                int32_t width) const;
    // A PNG or JPEG file as an icon of the map under the id: 15 for an empty name or id, the
    // file's codes, 11 for another format.
    uint32_t LoadIcon(const MString& fileName, const MString& id, const Point& hotSpot, const Point& labelPosition);
    // Adds the icon to the map's icons; nothing is drawn again.
    void AddIcon(std::unique_ptr<CIcon> icon);
    // A font from a file or from bytes, recorded for copies of the framework (bytes always
    // as a copy of their own): 11 when no typeface reader accepts it (whatever the reader's
    // own complaint), 15 for null data with a length; nothing recorded then.
    uint32_t LoadFont(const MString& fileName);
    uint32_t LoadFont(const uint8_t* data, size_t length, bool copyData);
    // A font on the framework's engine, its typeface not yet chosen.
    Font MakeFont(const FontSpec& spec) const;
    // Reads the engine configuration, which copies take as read; the file name is recorded
    // only when the reading succeeds. Observers hear of a main-data change, then of a
    // dynamic-data change.
    uint32_t LoadConfigFile(const MString& fileName);
    // Shortens the words of the text that the engine's abbreviation dictionary knows.
    void Abbreviate(String& text) const;

    // Map objects, pushpins and tracks
    //
    // Objects of the application in a writable database (handle 0: the framework's own
    // in-memory database). Geometry in any coordinate type is converted to map units (13 or
    // 17 when it cannot be); the object's kind follows from it (FrameworkMapDataSet::
    // ObjectKindOfPath: 15 when it fits none). Identifiers in and out: 0 asks for a new one;
    // with replace an object of the identifier is replaced. 15 for an unknown handle or a
    // point, radius or distance beyond the int32 range of map units, 56 for a read-only
    // database. A successful change marks the map for drawing and tells of a dynamic-data
    // change; a failure tells nobody.
    uint32_t InsertMapObject(uint32_t mapHandle, const MString& layer, const TContourSet& geometry,
                             const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace) override;
    // The same with the path in map units, throwing the failure's Result.
    void InsertMapObjectInMapUnits(uint32_t mapHandle, const MString& layer, const MPath& path,
                                   const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace);
    uint32_t InsertPointMapObject(uint32_t mapHandle, const MString& layer, double x, double y, int32_t coordinateType,
                                  const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace) override;
    // A polygon approximating the circle; the radius is measured along x from the centre
    // in its own type. 15 for a radius of 0 or less.
    uint32_t InsertCircleMapObject(uint32_t mapHandle, const MString& layer, double x, double y, int32_t centreType,
                                   double radius, int32_t radiusType, const MString& attributes, uint32_t featureInfo,
                                   uint64_t& id, bool replace);
    // The polygon around the geometry at the distance, measured along x from its first
    // point; 15 for a distance of 0 or less or a geometry without a first point.
    uint32_t InsertEnvelopeMapObject(uint32_t mapHandle, const MString& layer, const TContourSet& geometry,
                                     double distance, int32_t distanceType, const MString& attributes,
                                     uint32_t featureInfo, uint64_t& id, bool replace);
    // A copy of the object (its own attributes and feature info unless given), or its
    // envelope at a distance above 0.
    uint32_t InsertCopyOfMapObject(uint32_t mapHandle, const MString& layer, const MapObject& object, double distance,
                                   int32_t distanceType, uint64_t& id, bool replace,
                                   const MString* attributes = nullptr, const uint32_t* featureInfo = nullptr);
    // A point of layer "pushpin" in the default database, replacing one of the identifier,
    // with "_color" set to the colour text and "_iconText" to the character's low 16 bits
    // when they are not empty or 0.
    uint32_t InsertPushPin(double x, double y, int32_t coordinateType, const MString& attributes, const MString& color,
                           uint32_t iconCharacter, uint64_t& id);
    // Deletes the objects with identifiers first to last that meet the condition (empty:
    // all) and counts them; only a deletion tells the observers.
    uint32_t DeleteObjects(uint32_t mapHandle, uint64_t first, uint64_t last, uint64_t& count,
                           const MString& condition) override;
    // Reads a GPX file into the database (FrameworkMapDataSet::LoadGpx).
    uint32_t LoadGpx(uint32_t mapHandle, const MString& fileName);
    // Tells the observers of a dynamic-data change, the drawn state kept.
    void NotifyDynamicDataChange();

    // The recorded track. Shown, it is one object of layer "track" in the default database,
    // under an identifier kept across deletions. Empties the track to one empty segment and
    // deletes the object.
    uint32_t DeleteTrack();
    // Shows or hides the track; 0 when the state is unchanged. A failure leaves the
    // previous state.
    uint32_t DisplayTrack(bool display);
    // The track as a GPX 1.1 document: 15 for an empty name, 6 when the file cannot be
    // made, 9 when writing fails (the part written stays); into the string, emptied first.
    // Times are seconds since 1970-01-01 00:00 UTC, 0 for none.
    uint32_t WriteTrackAsGpx(const MString& fileName) const;
    uint32_t TrackAsGpx(std::string& gpx) const;

    // Editing one line or polygon at a time through the edit layer: positions are display
    // pixels. Operations on the edited object give 6 when there is none.
    //
    // The database edited from now on (0: the default one): 15 for an unknown handle, 56
    // for a read-only one. The edit state is cleared; nobody is told.
    uint32_t EditSetMap(uint32_t mapHandle);
    uint32_t EditStartLine(double x, double y);
    uint32_t EditStartPolygon(double x, double y);
    uint32_t EditAppendPoint();
    uint32_t EditMovePoint(double x, double y);
    // 1 when a line would keep fewer than 2 points or a polygon fewer than 3.
    uint32_t EditDeletePoint();
    // Edits the line or polygon of layer "edit" passing nearest to the point within the
    // radius in millimetres (at least 0.5): 6 when none does.
    uint32_t EditSelectNearestPoint(double x, double y, double radiusMillimetres);
    uint32_t EditSetFeatureInfo(uint32_t featureInfo);
    uint32_t EditSetAttribute(const MString& key, const MString& value);
    uint32_t EditDeleteObject();
    // Moves the edited object into the layer (15 for an empty name or "edit", the object
    // then kept under edit) and ends the editing.
    uint32_t EditCommitObject(const MString& layer, uint64_t& id, bool replace);
    // Geodesic area (square metres) and length (metres) of the edited object.
    uint32_t EditObjectAreaAndLength(double& area, double& length);

    // Finds
    //
    // Each empties the output first (deleting what it held) and fills it only on success.
    // Clips and locations may be in any coordinate type; display pixels go through the
    // perspective context while perspective is on.
    uint32_t Find(std::vector<std::unique_ptr<MapObject>>& found, const TFindParam& param);
    // The objects of the layers in the rectangle of the corners, in the coordinate type.
    uint32_t Find(std::vector<std::unique_ptr<MapObject>>& found, int64_t maxCount, const MString& layers, double x1,
                  double y1, double x2, double y2, int32_t coordinateType);
    // The objects of the layers whose attributes (key patterns; empty: all) hold the text,
    // compared under the flags: without TCompareFlags::Prefix the text may stand anywhere
    // in a value, with it a value must begin with it.
    uint32_t Find(std::vector<std::unique_ptr<MapObject>>& found, int64_t maxCount, const MString& text,
                  TCompareFlags flags, const MString& layers, const MString& attributes);
    // The objects found, grouped by their descriptions (GroupFoundObjects).
    uint32_t FindGroups(std::vector<TMapObjectGroup>& groups, const TFindParam& param);
    // What drawing puts within the radius (pixels, rounded up) of the display point
    // (rounded half away from zero); 15 for a point outside the int32 range.
    uint32_t FindInDisplay(std::vector<std::unique_ptr<MapObject>>& found, int64_t maxCount, double x, double y,
                           double radius);
    // The point objects in the area, and the polygons overlapping it.
    uint32_t FindPointsInPath(std::vector<std::unique_ptr<MapObject>>& found, const TContourSet& area,
                              const TFindParam* param = nullptr);
    uint32_t FindPolygonsInPath(std::vector<std::unique_ptr<MapObject>>& found, const TContourSet& area,
                                const TFindParam* param = nullptr);
    // Address searches (see the address search): by the fields of the address, by one
    // part of it (0 building .. 9 postcode; lines of one street merged), and step by step
    // from the areas around the location (any coordinate type; null: everywhere).
    uint32_t FindAddress(std::vector<std::unique_ptr<MapObject>>& found, int64_t maxCount, const Address& address,
                         bool fuzzy);
    uint32_t FindAddressPart(std::vector<std::unique_ptr<MapObject>>& found, int64_t maxCount, const MString& text,
                             int32_t part, bool fuzzy, bool prefix);
    uint32_t FindAddressStepwise(std::vector<std::unique_ptr<MapObject>>& found, int64_t maxCount,
                                 const Address& address, const TContourSet* location);
    // The buildings along a street: named ones (label or "addr:housename") first, then by
    // house number (unreadable ones last), then by name. 15 when the street is no line.
    uint32_t FindBuildingsNearStreet(std::vector<std::unique_ptr<MapObject>>& found, const MapObject& street);
    // The road nearest to the point under the main profile and the location match
    // parameters, with heading in degrees (negative: none); 6 when none is in reach. With
    // display the view centres the road point at 1:10000, rotated to the road's heading,
    // and shows the position and direction there.
    uint32_t FindNearestRoad(TNearestRoadInfo& info, double x, double y, int32_t coordinateType, double heading,
                             bool display) override;
    // The same on the find worker: the result of queuing (the clip and location converted
    // to map units first); the objects, or the groups described on the worker's copy, go
    // to the callback on the worker thread, an empty list when the search failed. With
    // replace the requests still waiting are dropped, their callbacks never called.
    uint32_t FindAsync(std::function<void(std::unique_ptr<TFoundObjects>)> callback, const TFindParam& param,
                       bool replace);
    uint32_t FindAsync(std::function<void(std::unique_ptr<std::vector<TMapObjectGroup>>)> callback,
                       const TFindParam& param, bool replace);
    uint32_t FindAddressAsync(std::function<void(std::unique_ptr<TFoundObjects>)> callback, int64_t maxCount,
                              const Address& address, bool fuzzy, bool replace);

    // Location descriptions, in the framework's locale. Failures leave the address and the
    // text empty (the address possibly partly filled).
    //
    // The address of the object from the objects around it.
    uint32_t GetAddress(Address& address, const MapObject& object);
    // The address of the point; complete adds the places, areas and postcode around it.
    uint32_t GetAddress(Address& address, double x, double y, int32_t coordinateType, bool complete);
    // The address the object's own attributes give; 6, with the fields found, when it is
    // not specific enough.
    uint32_t GetAddressFromAttributes(Address& address, const MapObject& object);
    // The object's address as one line with its area and country.
    uint32_t GetAddressText(String& text, const MapObject& object);
    // The point's complete address as one line, starting with its longitude and latitude.
    uint32_t GetAddressText(String& text, double x, double y, int32_t coordinateType);
    // One group per object, named by its address attributes, the attribute that matched the
    // find's text ("[key=value]", or the value for the label), its label or "{feature
    // type}"; sorted by name, equal names joined, then sorted by the first object's score.
    // Failures are thrown.
    void GroupFoundObjects(std::vector<TMapObjectGroup>& groups, std::vector<std::unique_ptr<MapObject>> objects,
                           const TFindParam& param);

    // Routing
    //
    // The navigator is made when an operation first needs it (or collected from a
    // background creation); its failure is that operation's code (6 without routing data).
    //
    // The router kind of the next navigator; a different kind drops the navigator and its
    // routes.
    void SetPreferredRouterType(RouterType type);
    // Profiles: 7 while the routing data has built-in profiles; 15 for an index out of range.
    uint32_t AddProfile(const RouteProfile& profile);
    uint32_t SetMainProfile(const RouteProfile& profile);
    uint32_t SelectBuiltInProfile(uint64_t index);
    // Routes through the points, in the given order or the best one found; not made
    // current. 15 for fewer than two points or a point outside the int32 range, and for a
    // coordinate set that cannot be what it says (RequireCoordSet).
    std::unique_ptr<Route> CreateRoute(uint32_t& code, const RouteProfile& profile,
                                       const TRoutePointList& points) override;
    std::unique_ptr<Route> CreateRoute(uint32_t& code, const RouteProfile& profile, const CoordSet& points,
                                       int32_t coordinateType);
    std::unique_ptr<Route> CreateBestRoute(uint32_t& code, const RouteProfile& profile, const TRoutePointList& points,
                                           bool startFixed, bool endFixed, uint64_t tries);
    std::unique_ptr<Route> CreateBestRoute(uint32_t& code, const RouteProfile& profile, const CoordSet& points,
                                           int32_t coordinateType, bool startFixed, bool endFixed, uint64_t tries);
    // A route read from route XML or GPX text, or from the file the text names.
    std::unique_ptr<Route> ReadRoute(uint32_t& code, const RouteProfile& profile, const MString& text);
    // The same on the routing worker; the code and route go to the callback, which is
    // called for every request run. With clearQueue waiting requests are dropped uncalled.
    uint32_t StartCreateRoute(std::function<void(uint32_t, std::unique_ptr<Route>)> callback,
                              const RouteProfile& profile, const TRoutePointList& points, bool clearQueue);
    uint32_t StartCreateBestRoute(std::function<void(uint32_t, std::unique_ptr<Route>)> callback,
                                  const RouteProfile& profile, const TRoutePointList& points, bool startFixed,
                                  bool endFixed, uint64_t tries, bool clearQueue);
    // Plans a route of the request on this framework (the routing worker's copy).
    std::unique_ptr<Route> CreateRouteForRequest(uint32_t& code, const TRouteRequest& request);
    // Plans the routes of every profile through the points, makes them current, enables
    // navigation and shows them. 15, nothing changed, for a coordinate set that cannot be
    // what it says (RequireCoordSet).
    uint32_t StartNavigation(const TRoutePointList& points);
    uint32_t StartNavigation(const CoordSet& points, int32_t coordinateType);
    uint32_t StartNavigation(double startX, double startY, int32_t startType, double endX, double endY,
                             int32_t endType);
    // Installs a route (a copy), or one read from route XML or GPX text or a file; replace
    // false adds it beside the current ones (same ends only).
    uint32_t SetRoute(const Route& route, bool replace);
    uint32_t LoadRoute(const MString& text, bool replace);
    // 28 without a navigator.
    uint32_t ReverseWaypoints();
    uint32_t SelectRoute(uint64_t index);
    // Null without a navigator or route. RouteCount counts every profile's route once any
    // has one (0 before); GetRoute is null for a profile whose route is empty, as the
    // others are after the followed one was planned again from a position off it.
    const Route* CurrentRoute() const;
    const Route* GetRoute(uint64_t index) const;
    uint64_t RouteCount() const;
    bool Navigating() const;
    // Fits the view to the route; 0 doing nothing without it.
    uint32_t ViewRoute(uint64_t index, int32_t margin, int32_t minScaleDenominator);
    // Whether the points lie in one road network; groups receives each one's network.
    bool PointsAreConnected(uint32_t& code, const std::vector<Point2<double>>& points, int32_t coordinateType,
                            std::vector<int32_t>* groups);
    // 15 for an empty list or a point outside the int32 range.
    TRouteCostMatrix GetCostMatrix(uint32_t& code, const std::vector<Point2<double>>& starts,
                                   const std::vector<Point2<double>>& destinations, int32_t coordinateType);
    // The outline (map units) reachable within limit seconds (isTime) or metres; null
    // profile: the navigator's main one.
    TContourSet GetReachableArea(uint32_t& code, const RouteProfile* profile, double x, double y,
                                 int32_t coordinateType, double limit, bool isTime);
    // File type 7 route XML, 8 GPX; 7 for others.
    uint32_t WriteRouteAsXml(const Route& route, const MString& fileName, int32_t fileType) const;
    uint32_t WriteRouteAsXml(const Route& route, std::string& text, int32_t fileType) const;
    // Deletes the routes (keeping profiles) and their display objects; the position stays.
    uint32_t DeleteRoutes();

    // Navigation
    //
    // Ends navigation: the turns back to their defaults, navigation switched off (also in
    // the navigator) and the state 0; the routes stay.
    void EndNavigation();
    // Stores whether fixes are followed along the route, also in the navigator; switching
    // off sets the state to 0. Nothing is redrawn and nobody told. Returns the previous one.
    bool EnableNavigation(bool enable);
    // The last stored fix and the map angle of its course (degrees), or the position of the
    // last fix in the coordinate type; the outputs zeroed first. 51 without a navigator, 6
    // without a position, a failed conversion's code.
    uint32_t GetLastFix(TNavigatorFix& fix, double& course) const;
    uint32_t GetLastPosition(Point2<double>& point, int32_t coordinateType) const;
    // The segment after the current one on the current route; null without one.
    const RouteSegment* NextRouteSegment() const;
    // Copies of the objects the object watches found; those that cannot be copied are left
    // out. Empty without a navigator.
    std::vector<std::unique_ptr<MapObject>> GetWatchedObjects() const;
    // Texts in the framework's language: a distance in metres (metric, or miles and yards)
    // and a duration, appended to the text (nothing when it cannot be written or the value
    // is not finite); the same as new texts.
    void AppendDistance(MString& text, double metres, bool metric, bool abbreviate) const;
    String DistanceToString(double metres, bool metric, bool abbreviate) const;
    void AppendTime(MString& text, double seconds) const;
    // The numbered steps of the route, in miles and yards for the locales "en", "en_GB"
    // and "en_US", in metric units for all others.
    String RouteInstructions(const Route& route) const;
    // Whether distances are written in miles and yards for the locale.
    static bool LocaleIsImperial(const std::string& locale);
    // Follows a position fix: the navigator takes it (Result 15 for values that are not
    // finite, a longitude outside [-180, 180] or a latitude outside [-90, 90], or a point
    // that leaves the map, nothing then changed); a fix it does not store changes
    // nothing. When the navigator follows another route after the fix (planned again from
    // a position off the route, or the old one taken back when that plan fails), the routes
    // are shown again as StartNavigation shows them, observers first hearing of a
    // dynamic-data change. Then a measured position goes into the track while tracking (the
    // object shown again when the track is displayed), the view follows the position,
    // heading and scale as the follow mode asks (observers hear of a view change, then of
    // a notice change), the position and direction are shown and, when the watched objects
    // changed, the nearby objects. The navigator's creation code (6 without routing data).
    uint32_t Navigate(const TNavigatorFix& fix);
    // The nearest road to the fix's position, with its course as heading when it has one,
    // shown in the view; the road is copied out on success. 15 for a fix without position,
    // the output untouched.
    uint32_t FindNearestRoad(const TNavigatorFix& fix, TNearestRoadInfo* info);
    // Object watches of the navigator (made when needed): the watch's id, or 0 with the
    // code. The nearby objects are shown again when the found objects change.
    uint32_t AddObjectWatch(uint32_t& code, uint32_t id, const MString& layers, const MString& condition,
                            double distance, uint64_t maxObjectCount);
    uint32_t SetFlaggedRoadWatch(uint32_t& code, double distance, uint64_t maxObjectCount);
    // False without a navigator, which these never make; whether a watch was deleted, or
    // whether there were found objects.
    bool DeleteObjectWatch(uint32_t id);
    bool ClearObjectWatches();

    // Measures
    //
    // Points of any coordinate type are measured on the WGS84 ellipsoid after conversion
    // to degrees. Areas are signed: positive for rings running anticlockwise in longitude
    // and latitude, negative for clockwise ones, so that holes drawn the other way round
    // are taken off.
    //
    // The geodesic distance in metres between two points of the type; a failed conversion
    // throws its Result (13 for a display point that perspective cannot unproject, 7 for
    // map metres on a map not in metres).
    double DistanceInMeters(double x1, double y1, double x2, double y2, int32_t coordinateType) override;
    //
    // The sums over the contours, rings when the set is closed (perimeters counting the
    // closing edge), lines otherwise (no area); contours of fewer than two points add
    // nothing. A failed conversion returns its code with the sums of the contours before.
    uint32_t GetAreaAndLength(const TContourSet& set, double& area, double& length) const;
    // The same for one contour: 15 for an index not below the count.
    uint32_t GetContourAreaAndLength(const TContourSet& set, size_t index, double& area, double& length) const;
    // The points as a ring, or as a line: 0 when a point cannot be converted or the set
    // cannot be what it says (RequireCoordSet).
    double Area(const CoordSet& coords, int32_t coordinateType) const;
    double Length(const CoordSet& coords, int32_t coordinateType) const;
    // Terrain heights in metres, one per point, -32768 where no terrain data covers it: 6
    // when none does; a failed conversion's code with -32768 for every point; 15 and no
    // heights for a set that cannot be what it says (RequireCoordSet).
    std::vector<int32_t> Heights(uint32_t& code, const CoordSet& coords, int32_t coordinateType) const;
    // Metres left on the current route from the route position; 0 without one.
    double DistanceToDestination() const;
    // The duration in hours, minutes and seconds in the framework's language, as
    // AppendTime writes it.
    String TimeToString(double seconds) const;

    // Traffic
    //
    // Traffic information (a speed limit, or a closure for a speed of 0 or less) for the
    // vehicle types (vehicle-flag bits 26 to 31; 0 all but "other") goes to the navigator's
    // router, made when needed, and is shown as one object of layer "traffic" in the default
    // in-memory database. The identifier (0: a new one, written back) names both; a known
    // one replaces the object and adds to the router's information of that identifier.
    // The display object's sub-type holds the speed, limited to 0 .. 255 and rounded, and
    // for stretches of road 256 (traffic on the right) or 512 (on the left). When the router
    // refuses (7 without dynamic routing) the object is removed again and the identifier
    // given back as it came.
    //
    // By the location's type: lines, circles, rectangles, polygons and closed lines; 7 for
    // no speed limit (255 or more), an orientation against the line or both ways, points
    // and types above 7; 15 for the wrong number of points or a radius that is not above 0
    // or beyond the int32 range of map units.
    uint32_t AddTrafficInfo(uint64_t& id, const TrafficInfo& info, const TLocationRef& location);
    // The roads along one contour of at least two points: 15 otherwise, 6 when no road is
    // near its start.
    uint32_t AddLineSpeedLimit(uint64_t& id, const TContourSet& line, double speed, uint32_t vehicleTypes);
    // The roads inside the polygon: 15 when the set is not closed.
    uint32_t AddPolygonSpeedLimit(uint64_t& id, const TContourSet& polygon, double speed, uint32_t vehicleTypes);
    // The roads inside the area that the roads through the points (one contour of at least
    // three, closed once) enclose: 15 otherwise.
    uint32_t AddClosedLineSpeedLimit(uint64_t& id, const TContourSet& points, double speed, uint32_t vehicleTypes);
    // Closes the polygon to every vehicle type but "other".
    uint32_t AddForbiddenArea(uint64_t& id, const TContourSet& polygon);
    // Deletes the display object of the identifier and, with a navigator, the router's
    // information of it, also when there was no object.
    uint32_t DeleteTrafficInfo(uint64_t id);
    // Empties the router's information; the display objects stay.
    void ClearTrafficInfo();
    // Whether the router uses its traffic information; returns the previous setting. The
    // navigator's creation failure is thrown as its Result.
    bool UseTrafficInfo(bool use);
    // The lowest speed the information imposes on the vehicle types at the point; 255
    // without a navigator or on any failure.
    double TrafficInfoSpeed(double x, double y, int32_t coordinateType, uint32_t vehicleTypes);
    // Traffic messages: the element "OrvalisTrafficMessage" with the traffic information and
    // the location as an OpenLR document (or the route as an OpenLR line or closed line),
    // in UTF-8. The first failure ends the writing, what was written staying: 15 for an
    // empty id or the wrong number of points, 7 for a type above 7, the encoder's and the
    // stream's codes.
    uint32_t WriteTrafficMessageAsXml(MOutputStream& stream, const TrafficInfo& info, const TLocationRef& location);
    uint32_t WriteLineTrafficMessageAsXml(MOutputStream& stream, const TrafficInfo& info, const MString& id,
                                          const Route& route);
    uint32_t WriteClosedLineTrafficMessageAsXml(MOutputStream& stream, const TrafficInfo& info, const MString& id,
                                                const Route& route);

    // The camera of the perspective context for a display of that size from the perspective
    // parameters and the map's pixel size and scale (PerspectiveCameraFor).
    TPerspectiveCamera CameraForDisplay(double width, double height) const;

private:
    // Only the defaults; the factories initialise.
    Framework();
    // The style a framework made from another starts with in place of the block's style
    // sheet: the other's sheets as it holds them (no file is read again) and, unless null,
    // its variables and blend style.
    struct TCopiedStyle {
        const std::vector<StyleSheetData>& sheets;
        const VariableDictionary* variables;
        const TBlendStyleSet* blendStyle;
    };
    // Initialises a default-made framework from the block, or with the copied style; the
    // code of the first step that failed, the framework then left as far as it got.
    uint32_t Construct(const FrameworkParam& param, const TCopiedStyle* copiedStyle = nullptr);

    // Style sheets: gives the map the list and whichever of the variables and the blend
    // style are given and builds the style, keeping the error position; on failure puts
    // the previous ones back (when the previous main sheet was not empty) and throws the
    // Result on.
    void RebuildStyle(const std::vector<StyleSheetData>& list, const VariableDictionary* variables,
                      const TBlendStyleSet* blendStyle);
    // Copies the navigation settings into the navigator when there is one.
    void ApplyNavigationSettings();

    // Drawing: the map into the framework's context (or the perspective one) at the style
    // scale; a bitmap of a drawn state, drawing the labels only for states 2 and 3.
    void DrawMap(double styleScale);
    const Bitmap* DrawnBitmap(uint32_t& code, bool* drawn, int32_t state, bool memoryDataBaseOnly);
    // Changes notices and tells the observers of a notice change; the map must be drawn
    // again when notices were or are drawn with it. 0 or the code of what failed.
    uint32_t ChangeNotices(const std::function<void()>& change);
    // The tile server for the larger side and the metatile shift, made when needed (15 for
    // a side of 0 or less).
    void EnsureTileServer(int32_t width, int32_t height);
    // Loads the font, records it, and builds the style again.
    void LoadFontSource(const TTypefaceSource& source);

    // Objects: a point of a type in whole map units; a distance of a type measured along x
    // from a point, in whole map units (both 15 beyond int32); geometry as an outline in
    // map units; the tail of a successful insertion (a failure's code is thrown).
    Point MapPointOf(double x, double y, int32_t type) const;
    int32_t MapDistanceOf(double x, double y, int32_t pointType, double distance, int32_t distanceType) const;
    Outline OutlineOf(const TContourSet& geometry) const;
    void InsertedObject(uint32_t code);
    // The track as a contour set of its type; its object inserted or replaced (nothing
    // while its first segment is empty; periods too short for a line left out, a point at
    // the last fix when none is long enough) or deleted; its GPX document.
    TContourSet TrackContourSet() const;
    void UpdateTrackObject();
    void DeleteTrackObject();
    void WriteTrackGpx(MOutputStream& stream) const;
    // The edit layer, made on the default database when there is none; an edit operation
    // with its notification.
    CEditLayer& Editor();
    // Moves the edit layer to the default writable database when the one it worked on was
    // unloaded through another framework sharing the data set.
    void RebindEditLayerIfUnloaded();
    uint32_t Edited(const std::function<void(CEditLayer&)>& change);

    // Observers.
    void RemoveExpiredObservers();
    // Whether the observer is registered now.
    bool IsObserver(const MFrameworkObserver& observer) const;
    // Calls the function once on every observer alive when the walk reaches it, in order
    // of registration, dropping expired entries; what an observer throws ends the walk.
    template <class F>
    void NotifyObservers(F&& notify);
    // Marks the map for drawing, then tells the observers of one kind of change.
    void Changed(void (MFrameworkObserver::*change)());

    // After a change of the data set: the turns and navigation state reset, the built-in
    // and current profiles of the new routing data, no navigator nor route display, the
    // view limits the union of the extents, then observers told of a main-data and a view
    // change.
    void HandleMainDataChange();
    // A change of the data set made through this framework: the set tells the other
    // frameworks on it, this one is left to the caller, which handles the change itself
    // and passes on what its observers throw. The set's code.
    uint32_t ChangeDataSet(const std::function<uint32_t()>& change);
    // A change made through another framework on the set, or through the set itself: the
    // edit layer leaves a database that went, then the change is handled as if made here;
    // a failure there is dropped (nobody waits for its code).
    void OnMapDataSetChange() override;
    // Drops the navigator when databases it may use were unloaded through another
    // framework on the same set.
    void DropNavigatorIfDataSetChanged();
    // No navigator (a pending creation parked) and no display of its routes; true when
    // route objects were deleted (nobody is told).
    bool DropNavigator();
    // The navigator, or null. Every operation that reaches the navigator or its router
    // takes it through here or through EnsureNavigator, which first drop one made before
    // the data set last changed: its router may hold a database that another framework on
    // the set has unloaded since. Queries, which change nothing, take such a navigator for
    // none instead.
    CNavigator* Navigator();
    CNavigator* NavigatorForQuery() const;
    // Counts the changes of what copies carry that workers' requests depend on (maps,
    // also loaded or unloaded through another framework on the data set, style,
    // configuration, profiles, router type, locale), so that a worker's copy made before
    // one of them is made again before the next request is queued.
    void CopiedInputsChanged() { ++iCopiedInputs; }
    // After an unload from the data set (through any framework on it): the workers' copies
    // let go of the databases unloaded (FrameworkWorkers.h).
    void LetWorkersGoOfUnloadedMaps();
    // Routing: makes the navigator (or collects the background creation) unless there is
    // one; throws the creation's code.
    void EnsureNavigator();
    // Installs the navigator: the framework's map, observer, settings, profiles and locale.
    void SetNavigator(std::unique_ptr<CNavigator> navigator, RouterType type);
    // Router waypoints in map units from the points, with the location match parameters.
    std::vector<TRouterWaypoint> CreateRouterWaypoints(const TRoutePointList& points) const;
    std::unique_ptr<Route> CreateRouteInternal(uint32_t& code, const RouteProfile& profile,
                                               const TRoutePointList& points, bool bestOrder, bool startFixed,
                                               bool endFixed, uint64_t tries);
    uint32_t QueueRoute(TRouteRequest request, const TRoutePointList& points, bool clearQueue);
    void ResetTurns();
    // Registers a legend with a turn line as an observer and gives it the current route,
    // navigation state and turns: the navigator reports a state only when it changes.
    void RegisterTurnLegend(const std::shared_ptr<Legend>& legend);
    // Route display: replaces the route objects (28 without a current route); shows the
    // position and direction, keeping the last direction when the vector is (0, 0).
    uint32_t DisplayRoutes();
    void DisplayPosition(const Point& position, const Point& vector);
    // Deletes the route display objects; true when any was deleted.
    bool DeleteRouteObjects();
    // The same, forgetting the objects also when their deletion fails, and marking the map
    // for drawing when any was deleted; nobody is told.
    bool RemoveRouteDisplay();
    // Navigation: shows the objects the watches found, replacing those shown before (a
    // failed deletion is thrown; objects that cannot be shown are left out); the same
    // swallowing failures, for operations that report no code.
    void DisplayNearbyObjects();
    void RefreshNearbyObjects();
    // Navigate: shows the routes again when the navigator made another route current
    // during the fix (planning again off the route); the display's code is not reported.
    void ShowReplacedRoute();
    // Traffic: the router step after the display object's insertion, removing the object
    // and giving the caller's identifier back when it fails; the path along the roads
    // through the points (map units) with the router's traffic information off.
    template <class F>
    void AddToRouterOrRemove(uint64_t& id, uint64_t callerId, F&& addToRouter);
    void PathThroughPoints(const TContourSet& points, Contour& path, std::vector<TArcRef>* roads);

    // Measures: the points of a set in degrees one by one, a failed conversion thrown; one
    // contour's area (closed sets) and length added to the sums.
    NextPointFunction NextPointInDegrees(const CoordSet& coords, int32_t type) const;
    void AddContourAreaAndLength(const TContourSet& set, size_t index, double& area, double& length) const;

    // The perspective context for the display size, made from CameraForDisplay.
    void MakePerspectiveContext(int32_t width, int32_t height);
    // Throws 15 when the parameters make no camera for a display of that size.
    void RequireCamera(const OrvalisCore::PerspectiveParam& param, int32_t width, int32_t height) const;
    // The perspective context while perspective is on, else null: what conversions and
    // drawing go through.
    CPerspectiveGraphicsContext* ActivePerspectiveContext() const;
    // The change tail of view operations: marks the map for drawing, keeps the view within
    // the limit geometry, tells observers of a view change.
    void ViewChanged();
    // Refits the view to a limit geometry that has become smaller than the view, or shifts
    // it to close a gap at one edge while the geometry overhangs the opposite edge.
    void EnforceViewLimits();
    // A find request for the worker: the clip and the location as outlines in map units,
    // and the parameters with the location in map units too.
    std::unique_ptr<TFindRequest> MakeFindRequest(const TFindParam& param) const;
    // Moves the view as following the navigator does: to the scale and the rotation that
    // are given, then the position (map units) to the navigation view offset point.
    void FollowInView(std::optional<Point2<double>> position, std::optional<double> scaleDenominator,
                      std::optional<double> rotationRadians);
    // A point of the type as display pixels of the flat view, for rotating and zooming.
    Point2<double> FlatDisplayPoint(double x, double y, int32_t type) const;
    // Rotation and zoom without the change tail.
    void RotateAndZoomView(double angle, double factor, double x, double y, int32_t type);

    // The fields, in the order the destructor releases them last to first.
    std::shared_ptr<FrameworkEngine> iEngine;
    std::shared_ptr<FrameworkMapDataSet> iMapDataSet;
    std::shared_ptr<CMap> iMap;
    std::shared_ptr<CMapDrawParam> iDrawParam;
    // The framework's own drawing target of the view size, not the map's label context.
    std::shared_ptr<C32BitColorBitmapGraphicsContext> iBitmapContext;
    std::unique_ptr<CPerspectiveGraphicsContext> iPerspectiveContext;
    OrvalisCore::PerspectiveParam iPerspectiveParam;
    int32_t iDrawnState = 0;
    bool iPerspectiveOn = false;
    RouterType iPreferredRouterType = RouterType::Default;
    std::unique_ptr<TPendingNavigator> iPendingNavigator;
    // Read through Navigator(), NavigatorForQuery() or after EnsureNavigator() only.
    std::unique_ptr<CNavigator> iNavigator;
    // The router type the navigator was made for.
    RouterType iNavigatorRouterType = RouterType::Default;
    std::vector<std::weak_ptr<MFrameworkObserver>> iObservers;
    std::vector<RouteProfile> iBuiltInProfiles;
    std::vector<uint64_t> iRouteDisplayIds;
    std::vector<uint64_t> iWarningIds;
    uint64_t iRoutePositionIds[2] = {0, 0};
    bool iTracking = false;
    bool iTrackDisplayed = false;
    uint64_t iTrackObjectId = 0;
    TTrackGeometry iTrack;
    std::weak_ptr<Legend> iTurnLegend;
    TNavigatorTurn iFirstTurn;
    TNavigatorTurn iSecondTurn;
    TNavigatorTurn iUncombinedFirstTurn;
    // The distance (metres) and time (seconds) left that came with the turns.
    double iDistanceLeft = 0;
    double iTimeLeft = 0;
    int32_t iNavigationState = 0;
    // Set by the navigator's report of another current route; Navigate clears it before
    // the fix and shows the routes when the fix set it.
    bool iRouteReplaced = false;
    TNavigationSettings iNavigationSettings;
    TRoadMatchParams iLocationMatchParams;
    std::vector<RouteProfile> iCurrentProfiles;
    TRouteStatistics iRouteStatistics;
    double iNavigationViewOffsetX = 0;
    double iNavigationViewOffsetY = 0;
    std::shared_ptr<CTileServer> iTileServer;
    int32_t iMetatileShift = 1;
    std::string iLocale;
    int32_t iFollowMode = 7;
    bool iMapsOverlap = true;
    std::unique_ptr<CFindWorker> iFindWorker;
    std::unique_ptr<CRouteWorker> iRouteWorker;
    TContourSet iViewLimits{CoordinateType::MapUnits, false};
    // Column, line and byte index of the XML error of the last failed style rebuild.
    int64_t iStyleErrorPosition[3] = {-1, -1, -1};
    std::unique_ptr<CEditLayer> iEditLayer;
    // The handle of the database the edit layer works on, by which a database unloaded
    // through another framework on the same set is noticed (handles are never reused).
    uint32_t iEditLayerHandle = 0;
    // The data set's change count when the navigator was last known to be valid.
    uint64_t iDataSetChangeCount = 0;
    // Set while this framework changes the data set.
    bool iChangingDataSet = false;
    // See CopiedInputsChanged.
    uint64_t iCopiedInputs = 0;
    // The data set's unload count that the workers' copies were let go at.
    uint64_t iDataSetUnloadCount = 0;
};

template <class F>
void Framework::NotifyObservers(F&& notify) {
    // The walk goes over a copy, so that an observer may add or remove observers while it
    // is told; one removed meanwhile is passed over, so that nobody is told after
    // RemoveObserver returned. Each entry is locked once, keeping its observer alive
    // during the call.
    const std::vector<std::weak_ptr<MFrameworkObserver>> observers = iObservers;
    for (const std::weak_ptr<MFrameworkObserver>& entry : observers) {
        const std::shared_ptr<MFrameworkObserver> observer = entry.lock();
        if (observer && IsObserver(*observer)) notify(*observer);
    }
    RemoveExpiredObservers();
}

}  // namespace OrvalisCore
