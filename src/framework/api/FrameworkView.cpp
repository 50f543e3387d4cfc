// The framework's view operations: pan, rotate, zoom, scale, fitting, limits, size,
// resolution and view states. The view itself is the map's; the framework adds the limit
// geometry, the follow mode and the tail that redraws and tells observers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/Result.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/tiles/TileServer.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// The rotation methods here take degrees while the map's rotation calls take radians. Each angle
// is multiplied by this once, just before it is handed to the map.
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// A set may hold contours that are all empty, so testing for contours alone would not do. Callers
// use this before PointBounds, which has no meaningful bounds to give for a set without points.
bool HasPoint(const TContourSet& set) {
    return std::any_of(set.contours.begin(), set.contours.end(), [](const auto& c) { return !c.empty(); });
}

// The bounds of every point of a set that has one.
RectFP PointBounds(const TContourSet& set) {
    bool first = true;
    RectFP box;
    for (const std::vector<OutlinePointFP>& contour : set.contours) {
        for (const OutlinePointFP& p : contour) {
            // The first point seeds the box, so the values of a default RectFP never widen the
            // bounds.
            if (first)
                box = RectFP(p.x, p.y, p.x, p.y);
            else
                box = RectFP(std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x),
                             std::max(box.maxY, p.y));
            first = false;
        }
    }
    return box;
}

// A display distance truncated towards zero into int32 (NaN as 0), in 64 bits so that the
// shifts below cannot overflow.
int64_t Truncated(double v) {
    if (!(v == v)) return 0;
    // Converting a double outside the integer's range is undefined, so the clamp comes before the
    // cast.
    return int64_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The shift that closes a gap at one edge while the area overhangs the other: gapLow is
// the room before the area, gapHigh the room after it.
int64_t Shift(int64_t gapLow, int64_t gapHigh) {
    // The smaller amount is taken so that closing one gap cannot open another. With 30 pixels free
    // before the area and 200 overhanging after it the shift is 30; with only 10 overhanging it is
    // 10.
    if (gapLow > 0 && gapHigh < 0) return std::min(-gapHigh, gapLow);
    // The mirror case returns a negative shift: gapLow -50 and gapHigh 20 give -20. Gaps on both
    // sides, or on neither, give 0.
    if (gapLow < 0 && gapHigh > 0) return -std::min(-gapLow, gapHigh);
    return 0;
}

// Both sides must lie in 1..kMaxViewSide. It throws, so it has to be called inside Guarded, and
// before anything is allocated or changed for the new size.
void RequireViewSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxViewSide || height > kMaxViewSide)
        throw Result(ErrorCode::InvalidArgument);
}

}  // namespace

// The common tail of every view change, called after the map has been moved. The limits are
// applied before observers are told, so they see the corrected view.
void Framework::ViewChanged() {
    iDrawnState = 0;
    EnforceViewLimits();
    Changed(&MFrameworkObserver::OnViewChange);
}

// Works on the map directly and not through the framework's own Pan or SetViewToGeometry. Those
// end in ViewChanged, which calls this method, and would recurse.
void Framework::EnforceViewLimits() {
    if (!HasPoint(iViewLimits)) return;
    TContourSet display = iViewLimits;
    // An area that cannot be expressed in display pixels under the current view leaves the view as
    // it is.
    if (ConvertGeometryCoords(display, CoordinateType::DisplayPixels) != ErrorCode::None) return;
    const RectFP box = PointBounds(display);
    const int32_t w = iMap->Width(), h = iMap->Height();
    CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
    // The area is refitted only when it is smaller than the view in both directions, with one
    // pixel of tolerance. In an 800 by 600 view a 700 by 500 area is refitted, while one of 700 by
    // 900 is only shifted.
    if (w - 1 > box.maxX - box.minX && h - 1 > box.maxY - box.minY) {
        iMap->SetViewToContourSet(iViewLimits, 0, 0, true, perspective);
        return;
    }
    const int64_t shiftX = Shift(Truncated(box.minX), Truncated(w - box.maxX));
    const int64_t shiftY = Shift(Truncated(box.minY), Truncated(h - box.maxY));
    if (shiftX == 0 && shiftY == 0) return;
    const double cx = w / 2, cy = h / 2;
    // The shift is subtracted because Pan carries the first point to the second. A gap of 30 on
    // the left of an 800 pixel view moves the point at 400 to 370, which draws the area's left
    // edge back to 0.
    iMap->Pan(cx, cy, CoordinateType::DisplayPixels, cx - double(shiftX), cy - double(shiftY),
              CoordinateType::DisplayPixels, perspective);
}

// The offsets move the view, not the map's content: with dx 100 in an 800 pixel wide view, the
// point shown at 400 goes to 300, so more of the map's right side appears.
uint32_t Framework::Pan(int32_t dx, int32_t dy) {
    const double cx = iMap->Width() / 2, cy = iMap->Height() / 2;
    return Pan(cx, cy, CoordinateType::DisplayPixels, cx - dx, cy - dy, CoordinateType::DisplayPixels);
}

uint32_t Framework::Pan(const Point& from, const Point& to) {
    return Pan(from.x, from.y, CoordinateType::DisplayPixels, to.x, to.y, CoordinateType::DisplayPixels);
}

// The other pans and SetViewCenter end here. The two points may be in different coordinate types,
// and the map is moved so that the first lands where the second is.
uint32_t Framework::Pan(double fromX, double fromY, int32_t fromType, double toX, double toY, int32_t toType) {
    return Guarded([&] {
        iMap->Pan(fromX, fromY, fromType, toX, toY, toType, ActivePerspectiveContext());
        ViewChanged();
    });
}

// Centring is a pan of the given point to the middle of the display, so scale and rotation are
// kept.
uint32_t Framework::SetViewCenter(double x, double y, int32_t type) {
    return Pan(x, y, type, iMap->Width() / 2, iMap->Height() / 2, CoordinateType::DisplayPixels);
}

Point2<double> Framework::FlatDisplayPoint(double x, double y, int32_t type) const {
    // Rotation and zoom act on the flat view: the point goes to map units through the
    // perspective and back to display pixels without it.
    if (type != CoordinateType::MapUnits) iMap->ConvertPoint(x, y, type, CoordinateType::MapUnits, ActivePerspectiveContext());
    // The null perspective is what makes the result flat. A point already in map units needs only
    // this step, as map units do not depend on the perspective.
    iMap->ConvertPoint(x, y, CoordinateType::MapUnits, CoordinateType::DisplayPixels, nullptr);
    return {x, y};
}

// Changes the map without redrawing or telling observers, so the caller must follow it with
// ViewChanged. It throws on failure and belongs inside Guarded.
void Framework::RotateAndZoomView(double angle, double factor, double x, double y, int32_t type) {
    const ViewState saved = GetViewState();
    const Point2<double> about = FlatDisplayPoint(x, y, type);
    iMap->RotateAndZoom(angle * kRadiansPerDegree, factor, about.x, about.y);
    const ViewState now = GetViewState();
    // GetViewState reports the centre as NaN when it cannot be converted to degrees. That is how a
    // rotation or zoom that left the projection's usable range is noticed; the saved view is then
    // put back before the error is raised.
    if (std::isnan(now.centerLongitude) || std::isnan(now.centerLatitude)) {
        SetViewState(saved);
        throw Result(ErrorCode::ProjectionOverflow);
    }
    // A limit area that has become smaller than the view is zoomed up to fill it.
    if (!HasPoint(iViewLimits)) return;
    TContourSet display = iViewLimits;
    if (ConvertGeometryCoords(display, CoordinateType::DisplayPixels) != ErrorCode::None) return;
    const RectFP box = PointBounds(display);
    const double w = iMap->Width(), h = iMap->Height();
    const double bw = box.maxX - box.minX, bh = box.maxY - box.minY;
    // The smaller ratio is used, so neither side grows past the view: a 400 by 200 area in an 800
    // by 600 view gives min(2, 3) = 2 and becomes 800 by 400. The tests for more than 0 keep a
    // point or a line from dividing by zero.
    if (bw > 0 && bw < w && bh > 0 && bh < h) iMap->RotateAndZoom(0, std::min(w / bw, h / bh), about.x, about.y);
}

uint32_t Framework::RotateAndZoom(double angle, double factor, double x, double y, int32_t type) {
    return Guarded([&] {
        RotateAndZoomView(angle, factor, x, y, type);
        ViewChanged();
    });
}

// A factor of 1 leaves the scale alone. Multiplying by 0.5 keeps the half pixel of an odd size: a
// width of 801 turns about 400.5.
uint32_t Framework::Rotate(double angle) {
    return RotateAndZoom(angle, 1, iMap->Width() * 0.5, iMap->Height() * 0.5, CoordinateType::DisplayPixels);
}

uint32_t Framework::Rotate(double angle, double x, double y, int32_t type) { return RotateAndZoom(angle, 1, x, y, type); }

uint32_t Framework::Zoom(double factor) {
    return RotateAndZoom(0, factor, iMap->Width() * 0.5, iMap->Height() * 0.5, CoordinateType::DisplayPixels);
}

uint32_t Framework::Zoom(double factor, double x, double y, int32_t type) { return RotateAndZoom(0, factor, x, y, type); }

// Sets an absolute angle, where Rotate adds to the current one.
uint32_t Framework::SetRotation(double angle) {
    return Guarded([&] {
        iMap->SetRotation(angle * kRadiansPerDegree);
        ViewChanged();
    });
}

uint32_t Framework::SetRotationAbout(double angle, double x, double y, int32_t type) {
    return Guarded([&] {
        // The map turns the flat view, so the fixed point is first taken out of the perspective.
        const Point2<double> about = FlatDisplayPoint(x, y, type);
        iMap->SetRotationAbout(angle * kRadiansPerDegree, about.x, about.y);
        ViewChanged();
    });
}

double Framework::Rotation() const { return iMap->RotationDegrees(); }

uint32_t Framework::SetScaleDenominator(double scale) {
    return Guarded([&] {
        iMap->SetScaleDenominator(scale);
        ViewChanged();
    });
}

uint32_t Framework::SetScaleDenominatorInView(double scale) {
    return Guarded([&] {
        iMap->SetScaleDenominatorInView(scale, ActivePerspectiveContext());
        ViewChanged();
    });
}

double Framework::ScaleDenominatorInView() const {
    // This value is what the caller gets when the map throws, since Guarded's code is not returned
    // here.
    double scale = std::numeric_limits<double>::quiet_NaN();
    Guarded([&] { scale = iMap->GetScaleDenominatorInView(ActivePerspectiveContext()); });
    return scale;
}

double Framework::ScaleDenominatorFromZoomLevel(double zoomLevel, int32_t tileSizePixels) const {
    return iMap->ScaleDenominatorFromZoom(zoomLevel, tileSizePixels);
}

double Framework::ZoomLevelFromScaleDenominator(double scale, int32_t tileSizePixels) const {
    return iMap->ZoomFromScaleDenominator(scale, tileSizePixels);
}

// Returns the angle that was in force before the call, in degrees, even if setting the new one
// fails.
double Framework::SetLabelUpAngle(double angle) {
    const Point2<double> old = iMap->LabelUpVector();
    // The arguments are x then y, so the angle is measured from the upward axis: (0, 1) gives 0
    // and (1, 0) gives 90. A zero vector has no direction and is reported as 0.
    const double previous = old.x == 0 && old.y == 0 ? 0 : std::atan2(old.x, old.y) * kDegreesPerRadian;
    const double a = angle * kRadiansPerDegree;
    const Point2<double> vector = angle == 0 ? Point2<double>(0, 1) : Point2<double>(std::sin(a), std::cos(a));
    Guarded([&] {
        iMap->SetLabelUpVector(vector);
        ViewChanged();
    });
    return previous;
}

void Framework::SetLabelUpVector(const Point2<double>& vector) {
    Guarded([&] {
        iMap->SetLabelUpVector(vector);
        ViewChanged();
    });
}

// The mode is a set of bits: 1 follows the position, 2 the heading and 4 the scale. Mode 5 takes
// position and scale from the navigator and leaves the rotation alone. Setting the current mode
// again does nothing, not even a redraw.
uint32_t Framework::SetFollowMode(int32_t mode) {
    if (mode == iFollowMode) return ErrorCode::None;
    return Guarded([&] {
        iFollowMode = mode;
        // Without a navigator there is nothing to follow yet, so only the mode is stored and the
        // view redrawn.
        if (const CNavigator* navigator = Navigator()) {
            Point position;
            double heading = 0;
            double scale = 0;
            navigator->GetNavigationView(position, heading, scale, nullptr);
            FollowInView((mode & 1) ? std::optional(Point2<double>(position.x, position.y)) : std::nullopt,
                         (mode & 4) ? std::optional(scale) : std::nullopt,
                         (mode & 2) ? std::optional(heading) : std::nullopt);
        }
        ViewChanged();
    });
}

// An empty optional leaves that part of the view unchanged. The rotation is already in radians,
// and the caller must run ViewChanged afterwards.
void Framework::FollowInView(std::optional<Point2<double>> position, std::optional<double> scaleDenominator,
                             std::optional<double> rotationRadians) {
    // Zooming and turning go about the view's centre, so the position is placed last: it
    // then stays at the offset point whatever the scale and the rotation.
    if (scaleDenominator) iMap->SetScaleDenominator(*scaleDenominator);
    if (rotationRadians) iMap->SetRotation(*rotationRadians);
    if (position)
        iMap->SetViewCenter(*position, CoordinateType::MapUnits,
                            Point2<double>(iNavigationViewOffsetX, iNavigationViewOffsetY), false,
                            ActivePerspectiveContext());
}

uint32_t Framework::SetViewToRect(double minX, double minY, double maxX, double maxY, int32_t type, int32_t margin,
                                  int32_t minScaleDenominator) {
    return SetViewToGeometry(TContourSet(RectFP(minX, minY, maxX, maxY), type), margin, minScaleDenominator);
}

// Geometry without a point is an error here, whereas SetViewToObjects treats it as nothing to do.
uint32_t Framework::SetViewToGeometry(const TContourSet& geometry, int32_t margin, int32_t minScaleDenominator) {
    return Guarded([&] {
        if (!HasPoint(geometry)) throw Result(ErrorCode::InvalidArgument);
        iMap->SetViewToContourSet(geometry, margin, minScaleDenominator, true, ActivePerspectiveContext());
        ViewChanged();
    });
}

uint32_t Framework::SetViewToObjects(const std::vector<std::unique_ptr<MapObject>>& objects, int32_t margin,
                                     int32_t minScaleDenominator) {
    std::vector<const MapObject*> pointers;
    pointers.reserve(objects.size());
    // The pointers are only borrowed for the call. A null entry is passed on and skipped by the
    // overload below.
    for (const std::unique_ptr<MapObject>& object : objects) pointers.push_back(object.get());
    return SetViewToObjects(pointers.data(), pointers.size(), margin, minScaleDenominator);
}

uint32_t Framework::SetViewToObjects(const MapObject* const* objects, size_t count, int32_t margin,
                                     int32_t minScaleDenominator) {
    if (!objects || count == 0) return ErrorCode::None;
    return Guarded([&] {
        TContourSet set(CoordinateType::MapUnits, false);
        for (size_t i = 0; i < count; ++i) {
            const MapObject* object = objects[i];
            if (!object) continue;
            for (size_t c = 0; c < object->ContourCount(); ++c) {
                const ContourView contour = object->Contour(c);
                // A new contour is started only when the last one has points, so empty contours do
                // not pile up: contours of 4, 0 and 3 points give two. The reference below is
                // taken after this, because growing the vector may move its elements.
                if (!set.contours.back().empty()) set.contours.emplace_back();
                std::vector<OutlinePointFP>& points = set.contours.back();
                for (size_t p = 0; p < contour.PointCount(); ++p) points.emplace_back(contour.Point(p));
            }
        }
        // Objects without a point leave nothing to fit, and the view stays.
        if (!HasPoint(set)) return;
        // The inner call returns its failure as a code, which is thrown again so that this
        // method's own Guarded passes it on.
        if (const uint32_t code = SetViewToGeometry(set, margin, minScaleDenominator)) throw Result(code);
    });
}

uint32_t Framework::SetViewToObject(const MapObject* object, int32_t margin, int32_t minScaleDenominator) {
    return SetViewToObjects(&object, 1, margin, minScaleDenominator);
}

// Without a geometry the limit area is the map's own limit rectangle. No ViewChanged runs here, so
// the new area takes effect at the next view change.
uint32_t Framework::SetViewLimits(double minScaleDenominator, double maxScaleDenominator) {
    return Guarded([&] {
        iMap->SetScaleLimits(minScaleDenominator, maxScaleDenominator);
        const RectFP limits = iMap->ViewLimits();
        // The map's rectangle may have its corners in either order, so each pair is sorted first.
        iViewLimits = TContourSet(RectFP(std::min(limits.minX, limits.maxX), std::min(limits.minY, limits.maxY),
                                         std::max(limits.minX, limits.maxX), std::max(limits.minY, limits.maxY)),
                                  CoordinateType::MapUnits);
    });
}

uint32_t Framework::SetViewLimits(double minScaleDenominator, double maxScaleDenominator,
                                  const TContourSet& geometry) {
    return Guarded([&] {
        if (!HasPoint(geometry)) throw Result(ErrorCode::InvalidArgument);
        iMap->SetScaleLimits(minScaleDenominator, maxScaleDenominator);
        TContourSet limits = geometry;
        limits.closed = true;
        // The limits are kept in map units, which stay valid as the view moves. The conversion is
        // done on a copy, so a failure leaves the previous area in iViewLimits.
        if (const uint32_t code = ConvertGeometryCoords(limits, CoordinateType::MapUnits)) throw Result(code);
        iViewLimits = std::move(limits);
    });
}

uint32_t Framework::SetViewToLimits() {
    return Guarded([&] {
        iMap->SetViewToLimits(ActivePerspectiveContext());
        ViewChanged();
    });
}

uint32_t Framework::Resize(int32_t width, int32_t height) {
    return Guarded([&] {
        RequireViewSize(width, height);
        // An unchanged size returns before any allocation and without a redraw, which lets
        // SetViewState call this each time.
        if (width == iMap->Width() && height == iMap->Height()) return;
        auto bitmap = std::make_shared<C32BitColorBitmapGraphicsContext>(iMap->Engine(), width, height);
        auto perspective = std::make_unique<CPerspectiveGraphicsContext>(*bitmap, MakePerspectiveCamera(width, height));
        // The map is given both the outgoing and the incoming perspective, so the old context must
        // still be alive here. Both new contexts already exist, so running out of memory while
        // making them leaves the old view intact.
        iMap->SetViewDimensions(width, height, ActivePerspectiveContext(), iPerspectiveOn ? perspective.get() : nullptr);
        // The perspective context draws into the bitmap context, so it goes first.
        iPerspectiveContext = std::move(perspective);
        iBitmapContext = std::move(bitmap);
        ViewChanged();
    });
}

void Framework::SetResolutionDpi(double dpi) {
    if (std::isnan(dpi)) return;
    // 72 / 0 is infinite and the map takes only finite sizes: the clamp is done here.
    const double points = std::clamp(72 / dpi, 1.0 / 256, 256.0);
    Guarded([&] {
        iMap->SetPixelSize(points);
        iTileServer.reset();
        ViewChanged();
    });
}

double Framework::ResolutionDpi() const { return 72 / iMap->PixelSize(); }

ViewState Framework::GetViewState() const {
    ViewState state;
    state.width = iMap->Width();
    state.height = iMap->Height();
    double x = state.width * 0.5, y = state.height * 0.5;
    // A centre that does not convert is marked with NaN rather than reported as an error;
    // RotateAndZoomView depends on this.
    if (ConvertCoords(x, y, CoordinateType::DisplayPixels, CoordinateType::Degrees) != ErrorCode::None)
        x = y = std::numeric_limits<double>::quiet_NaN();
    state.centerLongitude = x;
    state.centerLatitude = y;
    state.scaleDenominator = iMap->ScaleDenominator();
    state.rotation = iMap->RotationDegrees();
    state.perspectiveOn = iPerspectiveOn;
    state.perspectiveParam = iPerspectiveParam;
    return state;
}

// Size and camera are checked before anything changes, so an invalid state is refused whole. The
// steps after that can each run ViewChanged, so observers may be told of views in between before
// the final one.
uint32_t Framework::SetViewState(const ViewState& state) {
    return Guarded([&] {
        RequireViewSize(state.width, state.height);
        RequireCamera(state.perspectiveParam, state.width, state.height);
        if (const uint32_t code = Resize(state.width, state.height)) throw Result(code);
        iMap->SetRotation(state.rotation * kRadiansPerDegree);
        if (state.perspectiveOn != iPerspectiveOn) {
            if (state.perspectiveOn) MakePerspectiveContext(iMap->Width(), iMap->Height());
            iPerspectiveOn = state.perspectiveOn;
            ViewChanged();
        }
        iPerspectiveParam = state.perspectiveParam;
        MakePerspectiveContext(iMap->Width(), iMap->Height());
        if (iPerspectiveOn) ViewChanged();
        // The centre is placed once the size, rotation and perspective are settled, because it is
        // worked out through the active perspective context.
        iMap->SetViewCenter(Point2<double>(state.centerLongitude, state.centerLatitude), CoordinateType::Degrees,
                            Point2<double>(0, 0), true, ActivePerspectiveContext());
        iMap->SetScaleDenominator(state.scaleDenominator);
        ViewChanged();
    });
}

void Framework::ForceRedraw() { Guarded([&] { ViewChanged(); }); }

// Resets the drawn state and applies the limits once, then sends all six notifications, the view
// change first. Calling ViewChanged as well would send that one twice.
void Framework::ForceRedrawAll() {
    Guarded([&] {
        iDrawnState = 0;
        EnforceViewLimits();
        for (void (MFrameworkObserver::*change)() :
             {&MFrameworkObserver::OnViewChange, &MFrameworkObserver::OnMainDataChange,
              &MFrameworkObserver::OnDynamicDataChange, &MFrameworkObserver::OnStyleChange,
              &MFrameworkObserver::OnLayerChange, &MFrameworkObserver::OnNoticeChange})
            Changed(change);
    });
}

}  // namespace OrvalisCore
