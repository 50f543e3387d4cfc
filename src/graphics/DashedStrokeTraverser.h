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
//
// Contours are fed whole, never cut to the clip first: the pattern's phase anywhere along a
// contour depends on the contour alone, so a line shows the same dashes in every picture
// that holds that part of it. A line may run far beyond what the context shows (millions of
// dashes of a line that crosses the picture). Dashes that cannot reach the context's clip,
// given how far the pen reaches beyond the centre line, are not stroked: they only move the
// pattern on, and where a line runs outside the clip for whole periods of the pattern those
// are passed in one step. Lines along which nothing can show are only measured, and the
// pattern is moved on over a run of them at once. The dashes that are stroked are whole,
// where the pattern puts them.
//
// The pattern's steps (each element begun; whole periods passed at once outside the clip
// take none of their own) are counted over the whole path, so that no pattern of tiny
// elements stalls drawing however many lines the path has, while a path of many lines
// under an ordinary pattern stays dashed to its end. Once kMaxSteps are spent, the rest of
// the path is stroked solid from where the pattern stopped, as one stroke with the dash
// then under way, if any, so that they meet without a seam. Lines too finely dashed to
// walk take no steps and stay faint.

#include <cmath>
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
    // Pattern steps over the whole path beyond which the rest of it is stroked solid.
    static constexpr int64_t kMaxSteps = int64_t(1) << 20;

    // The context strokes the dashes (without clip) under the transform, which may be
    // null, leaving out those its clip cannot show; the dash array is not empty.
    CDashedStrokeTraverser(GraphicsContext& target, const TAffineTransform* transform, const DashArray& dashes);

    // Starts a contour: the dash still open on the last one ends where that one ended. The
    // pattern begins as if the distance last given to StartAt had been passed (that pixels of
    // the line before the contour's first point, cut away), else at its start.
    void MoveTo(const PointFP& p) override;
    void StartAt(double distance) { iStart = distance; }
    void LineTo(const PointFP& p) override;
    // Ends the path: a dash still open is drawn up to the end of the last line, then the
    // lines too finely dashed to walk, then the rest past the steps' bound.
    void Finish();
    // The first non-zero code of a dash's stroke; later dashes are not drawn.
    int32_t Code() const { return iCode; }

    // Length of one whole pattern (twice the array for an odd count, where dash and gap
    // swap) with the elements as they are walked, and the share of it the dashes cover with
    // caps of the given length (0..1).
    static void Period(const DashArray& dashes, double capLength, double& period, double& dashShare);
    // The length in pixels that the dasher measures for the line between two points (26.6):
    // where a line's pattern stands at a point depends on these lengths of the lines before.
    static double LineLength(const Point& from, const Point& to) {
        const double dx = double(to.x) / 64 - double(from.x) / 64, dy = double(to.y) / 64 - double(from.y) / 64;
        return std::sqrt(dx * dx + dy * dy);
    }

private:
    void Emit();
    void EmitDot(const Point& at);
    // A line too finely dashed to walk: kept for Finish, the phase moved along it.
    void FaintLine(const PointFP& from, const PointFP& to, double length);
    // Moves the pattern on by a distance, drawing nothing.
    void Advance(double distance);
    // A line along which nothing can show, of these sides in pixels, joins the run of such
    // lines; the dash under way is dropped.
    void PassOver(double dx, double dy);
    bool HasUnseen() const { return iUnseen > 0; }
    // Moves the pattern on over the run of lines where no dash could show.
    void PassUnseen();
    // The steps are spent: the rest of the path, from a point of the current line (26.6),
    // goes to the solid stroke, after the dash under way.
    void StartSolid(const Point& from);
    void AppendSolid(const Point& p);
    // Whether anything of the line from..to (pixels before the transform) may show.
    bool MayShow(const PointFP& from, const PointFP& to) const;
    // The part of the line from..to (pixels before the transform, length apart) whose
    // dashes can reach the clip, as distances along it: showFrom > showTo when none can.
    void ShownStretch(const PointFP& from, const PointFP& to, double length, double& showFrom, double& showTo) const;

    GraphicsContext& iTarget;
    const TAffineTransform* iTransform;
    const DashArray& iDashes;
    int32_t iIndex = -1;  // element under way; -1 when no pattern is
    double iRemaining = 0;
    bool iPenDown = false;
    std::vector<Point> iPoints;  // the current dash, 26.6
    PointFP iCurrentPixel;
    PointFP iDirection{1, 0};  // of the line the current dash lies on
    int32_t iCode = 0;
    double iPeriod = 0;
    double iDashShare = 0;
    Outline iFaint;            // the lines too finely dashed to walk, 26.6
    bool iFaintOpen = false;   // the last line went to iFaint's last contour
    int64_t iSteps = 0;        // of the pattern, over the whole path
    Outline iSolid;            // the rest of the path once the steps are spent, 26.6
    bool iSolidOpen = false;   // the last line went to iSolid's last contour
    // The clip widened by the pen's reach and some, in device pixels; dashes wholly outside
    // it are left out. Without one (iSkips false) every dash is stroked.
    RectFP iShown;
    bool iSkips = false;
    bool iDashShows = false;  // some of the current dash lies where it can be seen
    // The length of the run of lines since the pattern was last placed, where nothing could
    // show.
    double iUnseen = 0;
    double iStart = 0;  // where the next contour's pattern begins
};

}  // namespace OrvalisCore
