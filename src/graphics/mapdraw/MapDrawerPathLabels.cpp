// Labels along lines: the places tried along a path, text laid from the far end where it
// would otherwise read upside down, and the labels and label symbols of line objects.

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Rounding.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/GraphicsContext.h"
#include "graphics/GraphicsContextTransformer.h"
#include "graphics/LabelGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/mapdraw/PathLabelPlaces.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "mapdata/MapObject.h"
#include "style/Icon.h"
#include "style/LabelStyle.h"
#include "style/LineStyle.h"
#include "style/MapView.h"

namespace OrvalisCore {

namespace {

// The most places one label is tried at along one path, over all its layout variants.
constexpr int32_t kMaxPathPlaces = 10;

// Puts back the parts of a drawer's drawing parameters that a path placement changes, so
// that no pointer to the path outlives the placement.
class TPathParamGuard {
public:
    explicit TPathParamGuard(TextBoxParam& param)
        : iParam(param), iPath(param.baselinePath), iStart(param.startDistance), iFlags(param.flags) {}
    ~TPathParamGuard() {
        iParam.baselinePath = iPath;
        iParam.startDistance = iStart;
        iParam.flags = iFlags;
    }
    TPathParamGuard(const TPathParamGuard&) = delete;
    TPathParamGuard& operator=(const TPathParamGuard&) = delete;

private:
    TextBoxParam& iParam;
    TFlatPath* iPath;
    double iStart;
    uint8_t iFlags;
};

}  // namespace

TPathLabelOffsets::TPathLabelOffsets(double length, double width, int32_t labelPart, int32_t& budget)
    : iLength(length), iWidth(width), iBudget(budget) {
    iFirst = labelPart == 1 ? 0 : labelPart == 2 ? length - width : (length - width) / 2;
    iEndSide = iStartSide = iFirst;
    iEndOpen = labelPart != 2;
    iStartOpen = labelPart != 1;
}

bool TPathLabelOffsets::Next(double& offset) {
    if (iBudget <= 0) return false;
    if (!iStarted) {
        iStarted = true;
        if (iLength <= 0) {
            // A point: its one place.
            iEndOpen = iStartOpen = false;
            offset = 0;
        } else if (!(iWidth < iLength)) {
            iEndOpen = iStartOpen = false;
            return false;
        } else {
            offset = iFirst;
        }
        --iBudget;
        return true;
    }
    while (iEndOpen || iStartOpen) {
        const bool towardsEnd = iEndOpen && (iTowardsEnd || !iStartOpen);
        iTowardsEnd = !towardsEnd;
        if (towardsEnd) {
            const double next = iEndSide + iWidth + 1;
            if (next + iWidth >= iLength) {
                iEndOpen = false;
                continue;
            }
            offset = iEndSide = next;
        } else {
            const double next = iStartSide - iWidth - 1;
            if (next <= 0) {
                iStartOpen = false;
                continue;
            }
            offset = iStartSide = next;
        }
        --iBudget;
        return true;
    }
    return false;
}

bool ReadsUpsideDown(TFlatPath& path, double u, double w, const Point2<double>& up) {
    const PointFP a = path.PointAtDistance(u), b = path.PointAtDistance(u + w);
    const double dx = b.x - a.x, dy = b.y - a.y;
    return -dy * up.x - dx * up.y > 0;
}

void MapDrawer::PlaceOnPath(LabelDrawer& drawer, TFlatPath& path, bool fit, bool* placed) {
    if (placed) *placed = false;
    const TLabelStyle* style = drawer.LabelStyle();
    if (!style) return;
    const double length = path.TotalLength();
    if (length > 0 && drawer.Width() > 3 * length) return;

    TextBoxParam& param = drawer.DrawParam();
    const TPathParamGuard guard(param);
    if (!fit) param.flags &= uint8_t(~TextDrawParam::Justify);
    const bool along = style->position != LabelPosition::Horizontal && style->position != LabelPosition::Icon;
    if (along) param.baselinePath = &path;

    const Point2<double> up = iMap.LabelUpVector();
    CIcon* icon = drawer.Icon().get();
    // 0 when the label was drawn at offset u.
    auto tryAt = [&](double u, double w) -> int32_t {
        if (along) {
            if (ReadsUpsideDown(path, u, w, up)) {
                param.flags |= TextDrawParam::FromPathEnd;
                param.startDistance = length - u - w;
            } else {
                param.flags &= uint8_t(~TextDrawParam::FromPathEnd);
                param.startDistance = u;
            }
            return DrawLabelAt(drawer, Point2<double>(0, 0), nullptr);
        }
        // Horizontal text centred on its place; an icon's label position is turned with
        // the text by the up vector.
        const double half = w / 2;
        Point2<double> start;
        if (icon) {
            Point2<double> p = path.PointAtDistance(u);
            if (iTarget.ProjectPoint(p, 0)) return 1;
            const Point at = icon->LabelPosition();
            start = Point2<double>(p.x + at.x * up.y - at.y * up.x, p.y + at.x * up.x + at.y * up.y);
        } else {
            start = path.PointAtDistance(u + half);
        }
        start = Point2<double>(start.x - half * up.y, start.y - half * up.x);
        return DrawLabelAt(drawer, start, icon);
    };

    std::array<int32_t, 7> variants{};
    const int32_t count = LayoutVariants(drawer, variants);
    int32_t budget = kMaxPathPlaces;
    for (int32_t v = 0; v < count && budget > 0; ++v) {
        UseLayout(drawer, variants[size_t(v)]);
        const double w = drawer.Width();
        if (length > 0 && w > length) continue;
        TPathLabelOffsets offsets(length, w, drawer.LabelPart(), budget);
        for (double u = 0; offsets.Next(u);) {
            if (tryAt(u, w) == 0) {
                if (placed) *placed = true;
                return;
            }
        }
    }
}

void MapDrawer::PlaceOnContour(LabelDrawer& drawer, const MPath& path, bool fit, bool* placed) {
    if (placed) *placed = false;
    if (path.ContourCount() == 0 || path.Contour(0).PointCount() < 2) return;
    iLabelPath.Set(path.Contour(0), 6, 1, nullptr);
    PlaceOnPath(drawer, iLabelPath, fit, placed);
}

// The symbols read the route kind from the object itself, as the object pass does.
void MapDrawer::DrawLineLabel(LabelDrawer& drawer, const MapObject& object, FeatureInfo /*info*/) {
    const TLineStyle* line = drawer.LineStyle();
    const TLabelStyle* style = drawer.LabelStyle();
    if (!line) return;
    Outline truncated;
    const MPath* path = &object;
    if (line->truncateStart != 0 || line->truncateEnd != 0) {
        truncated = object.Truncate(line->truncateStart * 64, line->truncateEnd * 64);
        path = &truncated;
    }

    if (style && style->enabled && !drawer.LabelText().IsEmpty()) {
        Outline projected;
        const MPath* labelLine = path;
        int32_t error = 0;
        if (iTarget.IsPerspective()) {
            // Segments the store kept whole beyond its region may reach behind the camera,
            // where no point projects: what of the line the region holds is projected.
            Outline near;
            const MPath* seen = path;
            if (!(iLineLabelClip == Rect::Everything())) {
                near = path->ClipToRect(iLineLabelClip);
                seen = &near;
            }
            TGraphicsContextTransformer transformer(iTarget);
            projected = seen->TransformPoints(error, transformer, 6);
            labelLine = &projected;
        }
        if (error == 0 && labelLine->ContourCount() > 0 && labelLine->Contour(0).PointCount() > 1) {
            // A curve the store kept whole beyond its region is laid along where it is near
            // the view, as the pieces of other lines are.
            iLabelPath.Set(labelLine->Contour(0), 6, 1, labelLine == path ? &iLineLabelClip : nullptr);
            if (iLabelContext && iLabelContext->BitmapObserver()) {
                const PointFP half = iLabelPath.PointAtDistance(iLabelPath.TotalLength() / 2);
                iLabelContext->SetObjectPosition(Point(RoundClamped(half.x), RoundClamped(half.y)));
            }
            bool placed = false;
            PlaceOnPath(drawer, iLabelPath, true, &placed);
            if (placed && !drawer.AllowOtherLabels() && iZContext) {
                // No later label may cover the labelled line.
                const bool write = iZContext->WriteMode();
                const int32_t priority = iZContext->Priority();
                iZContext->SetWriteMode(true);
                iZContext->SetPriority(1);
                TStroke stroke;
                stroke.width = line->width;
                stroke.lineCap = TStroke::RoundCap;
                stroke.lineJoin = TStroke::RoundJoin;
                iZContext->SetStroke(stroke);
                iZContext->StrokePath(*labelLine, nullptr, true);
                iZContext->SetWriteMode(write);
                iZContext->SetPriority(priority);
            }
        }
    }
    DrawLineSymbols(*line, object, *path, true);
}

}  // namespace OrvalisCore
