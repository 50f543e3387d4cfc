#pragma once
// Cuts the lines it is fed (26.6 units, curves flattened) into the dashes of a dash array
// and has each dash stroked solid by a graphics context. The pattern runs on across the
// vertices of a contour and starts again with each contour.
//
// A line along which the whole pattern repeats in under a quarter of a device pixel shows
// no dashes, only a lighter line, and walking it dash by dash would cost one stroke per
// fraction of a pixel (millions on a long line). Such lines are drawn as one solid stroke
// whose paint alpha is scaled by the dash share, the part of the pattern the dashes cover
// (each lengthened by its caps, at most all of it); the pattern's phase is carried over
// them, so that dashes on the lines after go on as they would have.

#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "geometry/FlattenTraverser.h"
#include "geometry/Path.h"
#include "geometry/Stroke.h"

namespace OrvalisCore {

class GraphicsContext;
struct TAffineTransform;

class CDashedStrokeTraverser : public TFlattenTraverser {
public:
    // Pattern steps within one line beyond which the rest of the line is left undashed,
    // so that no pattern of tiny elements stalls drawing.
    static constexpr int64_t kMaxStepsPerLine = int64_t(1) << 20;

    // The context strokes the dashes (without clip) under the transform, which may be
    // null; the dash array is not empty.
    CDashedStrokeTraverser(GraphicsContext& target, const TAffineTransform* transform, const DashArray& dashes);

    void MoveTo(const PointFP& p) override;
    void LineTo(const PointFP& p) override;
    // Ends the path: a dash still open is drawn up to the current point, then the lines too
    // finely dashed to walk.
    void Finish();
    // The first non-zero code of a dash's stroke; later dashes are not drawn.
    int32_t Code() const { return iCode; }

    // Length of one whole pattern (twice the array for an odd count, where dash and gap
    // swap) with the elements as they are walked, and the share of it the dashes cover with
    // caps of the given length (0..1).
    static void Period(const DashArray& dashes, double capLength, double& period, double& dashShare);

private:
    void Emit();
    void EmitDot(const Point& at);
    // A line too finely dashed to walk: kept for Finish, the phase moved along it.
    void FaintLine(const PointFP& from, const PointFP& to, double length);
    // Moves the pattern on by a distance, drawing nothing.
    void Advance(double distance);

    GraphicsContext& iTarget;
    const TAffineTransform* iTransform;
    const DashArray& iDashes;
    int32_t iIndex = -1;  // element under way; -1 when no pattern is
    double iRemaining = 0;
    bool iPenDown = false;
    std::vector<Point> iPoints;  // the current dash, 26.6
    PointFP iCurrentPixel;
    PointFP iDirection{1, 0};  // of the line the current dash lies on
    bool iMoved = false;
    int32_t iCode = 0;
    double iPeriod = 0;
    double iDashShare = 0;
    Outline iFaint;            // the lines too finely dashed to walk, 26.6
    bool iFaintOpen = false;   // the last line went to iFaint's last contour

};

}  // namespace OrvalisCore
