#pragma once
// The skeleton of a polygon rasterised into a small 8-bit mask: thinned to lines one
// pixel wide, turned into a tree of branches, and read back as the longest way between
// two leaves. The interior label path of MContour uses it when no straight chord through
// the centroid serves.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "geometry/Path.h"

namespace OrvalisCore {

struct TAffineTransform;

struct TSkeletonBranch {
    std::unique_ptr<Contour> path;  // the branch's points, created with the first one
    int32_t length = 0;             // pixels appended
    int32_t distance = -1;          // pixels on the longest way through it to a leaf; -1 unknown
    int32_t target = -1;            // node at the far end

    // Counts the pixel; a point that continues the last run in the same direction
    // replaces the last point instead of adding one.
    void AppendPoint(const Point& p);
};

struct TSkeletonNode {
    static constexpr int32_t kMaxBranches = 8;

    int32_t x = 0;
    int32_t y = 0;
    TSkeletonBranch branches[kMaxBranches];
    int32_t branchCount = 0;
    int32_t resolvedCount = 0;  // branches whose distance is known
    bool upwardDone = false;
    bool downwardDone = false;

    bool FullyResolved() const { return resolvedCount == branchCount; }
};

// Works on an 8-bit mask (0 background, anything else foreground; rows rowBytes apart)
// and
// maps pixels back through the inverse transform: pixel (x, y) stands for the point
// (x + 1, y + 1) of the mask's plane.
class TSkeleton {
public:
    TSkeleton(uint8_t* pixels, size_t rowBytes, const TAffineTransform& inverse, int32_t width, int32_t height);

    // The path along the polygon: a horizontal line through the middle rows of a wide
    // shape, else the longest way through the skeleton, smoothed. Open; may be empty.
    Contour Run();
    // The same without border clearing, the horizontal test, thinning, corner removal and
    // smoothing.
    Contour RunWithoutThinning();

    // Appends a horizontal line when the middle rows hold a common run of foreground pixels
    // at least percent of the width long; false (nothing appended) otherwise, or when the
    // mask is more than twice as high as wide.
    bool FindHorizontalRun(int32_t percent);
    // One iteration of Zhang-Suen thinning; true when it removed a pixel.
    bool Thin();
    // Clears pixels that make a staircase corner in the thinned lines.
    void RemoveCorners();
    // Turns the foreground, pixel by pixel, into trees of nodes joined by branches.
    void BuildTree();
    // Records and clears the foreground neighbours of p inside the border; returns their
    // number.
    int32_t CollectNeighbours(const Point& p, Point (&neighbours)[8]);
    // The distance of every branch. Result 10 for a branch without its way back.
    void ComputeDistances();
    // Appends the longest way from a leaf through the tree.
    void ExtractLongestPath();
    // Drops points that deviate from the path's run, looking up to three points ahead.
    void SmoothPath();

    void ClearMarks();
    void ClearBorder();
    bool TakeFirstPixel(Point& p);
    void FreeBranches();
    void AppendPixel(MWritableContour& contour, int32_t x, int32_t y) const;
    void AppendPixelToBranch(TSkeletonBranch& branch, int32_t x, int32_t y) const;

    const std::vector<TSkeletonNode>& Nodes() const { return iNodes; }
    const Contour& Path() const { return iPath; }

private:
    uint8_t* Row(int32_t y) const { return iPixels + size_t(y) * iRowBytes; }
    bool Set(int32_t x, int32_t y) const { return Row(y)[x] != 0; }
    Point Mapped(int32_t x, int32_t y) const;
    bool Pass(bool first);
    void BinariseMask();
    void LongestPathAndFallback();

    Contour iPath;
    const TAffineTransform* iInverse;
    int32_t iWidth;
    int32_t iHeight;
    std::vector<TSkeletonNode> iNodes;
    uint8_t* iPixels;
    size_t iRowBytes;
};

// The longest run of foreground pixels within columns from .. to - 1 of one row (a later
// run replaces an earlier only when strictly longer); start from and length 0 when there
// is none. True when the stretch ends inside a run.
bool LongestRunInRow(const uint8_t* row, int32_t from, int32_t to, int32_t& start, int32_t& length);
// The eight neighbours of (x, y) in the order N, NE, E, SE, S, SW, W, NW (N the row above);
// returns how many are foreground.
int32_t GatherNeighbourhood(const uint8_t* pixels, uint32_t rowBytes, int32_t x, int32_t y, uint8_t (&out)[8]);
// Background-to-foreground changes round a neighbourhood, NW back to N included.
int32_t CountTransitions(const uint8_t (&neighbourhood)[8]);

}  // namespace OrvalisCore
