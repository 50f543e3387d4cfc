#pragma once
// Cuts the lines it is fed (26.6 units, curves flattened) into the dashes of a dash array
// and has each dash stroked solid by a graphics context. The pattern runs on across the
// vertices of a contour and starts again with each contour.

#include <cstdint>
#include <vector>

#include "base/Point.h"
#include "geometry/FlattenTraverser.h"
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
    // Ends the path: a dash still open is drawn up to the current point.
    void Finish();
    // The first non-zero code of a dash's stroke; later dashes are not drawn.
    int32_t Code() const { return iCode; }

private:
    void Emit();
    void EmitDot(const Point& at);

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
};

}  // namespace OrvalisCore
