// The framework's small operations: fields read and set, questions passed to the map or
// the navigator, lengths in typographic units and the length of the track.

#include <cmath>
#include <cstring>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/TrackLength.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapDataBase.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

// Answers most queries by asking the navigator or the map at the moment of the call, and gives a
// neutral value such as null, zero or a default point when there is no navigator. Navigation
// settings flow the other way: the framework keeps its own copy, each setter changes that copy,
// and the whole is then pushed to the navigator if there is one. Several display option setters
// return the previous value, so that a caller can restore it later. Indexed lookups check their
// range and fall back to null or an empty entry.
RouterType Framework::ActualRouterType() const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator ? navigator->GetRouter().GetRouterType() : RouterType::Default;
}

// The pointer refers to the framework's own element, so it must not be kept across a change to
// that container.
const RouteProfile* Framework::BuiltInProfile(size_t index) const {
    return index < iBuiltInProfiles.size() ? &iBuiltInProfiles[index] : nullptr;
}

const RouteProfile* Framework::Profile(size_t index) const {
    return index < iCurrentProfiles.size() ? &iCurrentProfiles[index] : nullptr;
}

// Assigns the whole structure, so values set directly on the navigator are overwritten. With no
// navigator the settings simply stay in iNavigationSettings until this is called again.
void Framework::ApplyNavigationSettings() {
    if (CNavigator* navigator = Navigator()) navigator->Settings() = iNavigationSettings;
}

void Framework::SetNavigationSettings(const TNavigationSettings& settings) {
    iNavigationSettings = settings;
    ApplyNavigationSettings();
}

void Framework::SetNavigationMinimumFixDistance(int32_t metres) {
    iNavigationSettings.minimumFixDistance = metres;
    ApplyNavigationSettings();
}

void Framework::SetNavigationDistanceTolerance(int32_t metres) {
    iNavigationSettings.routeDistanceTolerance = metres;
    ApplyNavigationSettings();
}

void Framework::SetNavigationTimeTolerance(int32_t seconds) {
    iNavigationSettings.routeTimeTolerance = seconds;
    ApplyNavigationSettings();
}

void Framework::SetNavigationImmediateReRoute(bool immediate) {
    iNavigationSettings.immediateReRoute = immediate;
    ApplyNavigationSettings();
}

const RouteSegment* Framework::CurrentRouteSegment() const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator ? navigator->GetCurrentSegment() : nullptr;
}

double Framework::TimeToDestination() const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator ? navigator->GetTimeLeft() : 0;
}

Point Framework::RouteStart() const {
    const CNavigator* navigator = NavigatorForQuery();
    // A lone waypoint does not make a route, so it gives the default point instead of serving as
    // both start and end.
    if (!navigator || navigator->Waypoints().size() < 2) return Point();
    return navigator->Waypoints().front().point;
}

Point Framework::RouteEnd() const {
    const CNavigator* navigator = NavigatorForQuery();
    if (!navigator || navigator->Waypoints().size() < 2) return Point();
    return navigator->Waypoints().back().point;
}

bool Framework::NavigationDataHasGradients() const {
    const CMapDataBaseArray& dataBases = iMap->DataSet();
    // The count is tested first because an empty set has no element 0. Only the first database
    // decides the answer.
    return dataBases.Count() > 0 && dataBases[0].HasGradients();
}

uint64_t Framework::RouterSearchCount() const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator ? navigator->GetRouter().NodesExpanded() : 0;
}

bool Framework::TrafficInfoEnabled() const {
    const CNavigator* navigator = NavigatorForQuery();
    return navigator && navigator->GetRouter().UseDynamicRoutingInfo();
}

// Both offsets are stored or neither is: (0.2, 0.7) leaves the old pair in place, while the limits
// -0.5 and 0.5 themselves are accepted.
void Framework::SetNavigationViewOffset(double x, double y) {
    // Written so that NaN, which compares false, is refused.
    if (!(x >= -0.5 && x <= 0.5 && y >= -0.5 && y <= 0.5)) return;
    iNavigationViewOffsetX = x;
    iNavigationViewOffsetY = y;
}

void Framework::SetLocale(const char* locale) {
    iLocale = locale ? locale : "";
    CopiedInputsChanged();
    if (CNavigator* navigator = Navigator()) {
        navigator->SetLocale(iLocale);
        navigator->GetRouter().SetLocale(iLocale);
    }
}

TMatrix4x4 Framework::PerspectiveTransform() const { return iPerspectiveContext->Transform().Projection(); }

TAffineTransform Framework::MapTransform() const { return iMap->ViewTransform().MapToDisplayTransform(); }

double Framework::ScaleDenominator() const { return iMap->ScaleDenominator(); }

// PixelLength() acts as pixels per map unit: at 0.5, 10 map units give 5 pixels, and
// PixelsToMapUnits divides to get 10 back.
double Framework::MapUnitsToPixels(double distance) const { return distance * iMap->ViewTransform().PixelLength(); }

double Framework::PixelsToMapUnits(double distance) const { return distance / iMap->ViewTransform().PixelLength(); }

// A null, unknown or differently cased unit returns the length unchanged, as if already in pixels.
// With a PixelSize() of 0.75, dpi is 96, so 12 pt gives 16 pixels and 1 pc gives the same.
double Framework::PixelsFromUnits(double length, const char* unit) const {
    if (!unit || std::strlen(unit) != 2) return length;
    // Dots per inch: a display pixel measures PixelSize() points of 1/72 inch.
    const double dpi = 72 / iMap->PixelSize();
    const std::string_view u(unit, 2);
    if (u == "pt") return length * dpi / 72;
    if (u == "pc") return length * dpi / 72 * 12;
    if (u == "cm") return length * dpi / 2.54;
    if (u == "mm") return length * dpi / 25.4;
    if (u == "in") return length * dpi;
    return length;
}

bool Framework::SetBackgroundInLimitsOnly(bool inLimitsOnly) {
    const bool previous = std::exchange(iDrawParam->backgroundWithinViewLimits, inLimitsOnly);
    // Setting the same value again leaves iDrawnState untouched; only a real change resets it.
    if (previous != inLimitsOnly) iDrawnState = 0;
    return previous;
}

bool Framework::ObjectStoreOption() const { return iDrawParam->wideSearch; }

bool Framework::SetObjectStoreOption(bool wide) { return std::exchange(iDrawParam->wideSearch, wide); }

bool Framework::NavigationRedrawOption() const { return iDrawParam->navigationRedraw; }

bool Framework::SetNavigationRedrawOption(bool redraw) { return std::exchange(iDrawParam->navigationRedraw, redraw); }

double Framework::DrawValue() const { return iDrawParam->drawValue; }

double Framework::SetDrawValue(double value) {
    const double previous = iDrawParam->drawValue;
    // NaN has to be caught here, since std::clamp compares and would let it through. Other values
    // are limited, so 0.5 becomes 1 and 45 becomes 30.
    if (std::isnan(value)) return previous;
    iDrawParam->drawValue = std::clamp(value, 1.0, 30.0);
    return previous;
}

uint32_t Framework::SetMetatileShift(uint32_t shift) {
    const uint32_t previous = uint32_t(iMetatileShift);
    // Only 0, 1 and 2 are accepted. A larger shift is ignored, and the return value does not
    // reveal that.
    if (shift <= 2) iMetatileShift = int32_t(shift);
    return previous;
}

TBlendStyleSet Framework::BlendStyle() const { return iMap->BlendStyle(); }

StyleSheetData Framework::StyleSheetEntry(size_t index) const {
    const std::vector<StyleSheetData>& sheets = iMap->StyleSheets();
    return index < sheets.size() ? sheets[index] : StyleSheetData();
}

std::string Framework::StyleSheetText(size_t index) const {
    const std::vector<StyleSheetData>& sheets = iMap->StyleSheets();
    return index < sheets.size() ? sheets[index].text : std::string();
}

const std::vector<StyleSheetData>& Framework::StyleSheetList() const { return iMap->StyleSheets(); }

const VariableDictionary& Framework::StyleVariables() const { return iMap->StyleVariables(); }

XmlErrorPosition Framework::StyleSheetErrorPosition() const {
    return {iStyleErrorPosition[0], iStyleErrorPosition[1], iStyleErrorPosition[2]};
}

void Framework::StartTracking() {
    iTracking = true;
    // Opens a new contour so that new points are not joined to the earlier ones. An empty last
    // contour is reused, so repeated calls do not pile up empty ones. The first test also protects
    // back(), which needs a non-empty list.
    if (iTrack.contours.empty() || !iTrack.contours.back().empty()) iTrack.contours.emplace_back();
}

double Framework::TrackLength() const {
    GraphicsContext* perspective = ActivePerspectiveContext();
    // The callback converts each point in place from the track's own coordinate type to degrees,
    // using the one perspective context fetched above.
    return TrackGeometryLength(iTrack, [&](PointFP& point) {
        iMap->ConvertPoint(point.x, point.y, iTrack.coordinateType, CoordinateType::Degrees, perspective);
    });
}

std::string Framework::ProgramFileDate() const {
    try {
        return GetProgramFileDate(*iMap);
    } catch (...) {
        return std::string();
    }
}

}  // namespace OrvalisCore
