/*
 * Finds a line inside a closed polygon along which a label can run. FindInteriorLabelPath clips
 * the polygon and tries a straight chord through its centroid; if that is too short or the
 * centroid is unusable, it fills the polygon into a small mask and hands that to TSkeleton. The
 * skeleton accepts a wide horizontal run at once, or else thins the shape to lines, turns their
 * pixels into a tree of nodes and branches, measures how far each branch reaches, and follows the
 * farthest way from a leaf. Mask pixels are mapped back through the inverse transform as they
 * enter a path.
 */
#include "geometry/InteriorLabelPath.h"

#include <algorithm>
#include <cmath>

#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/ClipToRect.h"
#include "geometry/MaskFill.h"

namespace OrvalisCore {

namespace {

// Not zero, so a marked pixel still counts as set for the neighbours judged later in the same
// pass.
constexpr uint8_t kMarked = 254;  // foreground pixel to be deleted at the end of a pass
constexpr uint8_t kSet = 255;

// Clockwise round the pixel. CountTransitions depends on this order, since it compares each entry
// with the next.
enum { N, NE, E, SE, S, SW, W, NW };

}  // namespace

// ---- Pixel helpers

bool LongestRunInRow(const uint8_t* row, int32_t from, int32_t to, int32_t& start, int32_t& length) {
    start = from;
    length = 0;
    int32_t runStart = from;
    bool inRun = false;
    for (int32_t x = from; x < to; ++x) {
        if (row[x]) {
            if (!inRun) runStart = x;
            inRun = true;
            // The strict comparison keeps the first of several equally long runs. The return value
            // tells whether a run touches the end of the range: for 0 1 1 0 1 1 the start is 1,
            // the length 2 and the answer true.
            if (x + 1 - runStart > length) {
                start = runStart;
                length = x + 1 - runStart;
            }
        } else {
            inRun = false;
        }
    }
    return inRun;
}

// Reads the pixels on all sides without a bounds check, so x and y must lie at least one pixel
// inside the mask.
int32_t GatherNeighbourhood(const uint8_t* pixels, uint32_t rowBytes, int32_t x, int32_t y, uint8_t (&out)[8]) {
    const uint8_t* above = pixels + size_t(y - 1) * rowBytes;
    const uint8_t* row = pixels + size_t(y) * rowBytes;
    const uint8_t* below = pixels + size_t(y + 1) * rowBytes;
    out[N] = above[x];
    out[NE] = above[x + 1];
    out[E] = row[x + 1];
    out[SE] = below[x + 1];
    out[S] = below[x];
    out[SW] = below[x - 1];
    out[W] = row[x - 1];
    out[NW] = above[x - 1];
    int32_t count = 0;
    for (uint8_t v : out) count += v != 0;
    return count;
}

int32_t CountTransitions(const uint8_t (&n)[8]) {
    int32_t count = 0;
    // Counts the steps from clear to set round the closed ring. One step means the set neighbours
    // form a single run, so the pixel can go without parting them; with just N and S set there are
    // two, and deleting the pixel would cut the line.
    for (int i = 0; i < 8; ++i) count += n[i] == 0 && n[(i + 1) % 8] != 0;
    return count;
}

void TSkeletonBranch::AppendPoint(const Point& p) {
    if (!path) path = std::make_unique<Contour>();
    // Counts every pixel, even one that merely moves the last point below. The distances in the
    // tree are built on this count, while the path stores little more than the bends.
    ++length;
    const size_t n = path->PointCount();
    if (n >= 2) {
        const OutlinePoint l = path->Point(n - 1), q = path->Point(n - 2);
        // The differences are taken in 64 bits because the points are already mapped and may lie
        // far apart. A step of (4, 4) followed by (1, 1) gives the quotients 4 and 4, so the last
        // point is moved on; (5, 4) followed by (1, 1) gives 4 and 5, and a new point is added.
        const int64_t ldx = int64_t(l.x) - q.x, ldy = int64_t(l.y) - q.y;
        const int64_t pdx = int64_t(p.x) - l.x, pdy = int64_t(p.y) - l.y;
        // Straight on: along a row or column, or at the same integer slope.
        if ((p.x == l.x && l.x == q.x) || (p.y == l.y && l.y == q.y) ||
            (pdx != 0 && pdy != 0 && ldy / pdy == ldx / pdx)) {
            path->SetPoint(n - 1, OutlinePoint(p));
            return;
        }
    }
    path->AppendPoint(OutlinePoint(p));
}

// ---- The skeleton

TSkeleton::TSkeleton(uint8_t* pixels, size_t rowBytes, const TAffineTransform& inverse, int32_t width, int32_t height)
    : iInverse(&inverse) {
    // The inverse transform is held by address and the pixels belong to the caller, so both must
    // outlive the skeleton. Without pixels both sizes become 0, which keeps the loops over the
    // mask from running.
    iWidth = std::max(width, 0);
    iHeight = std::max(height, 0);
    iPixels = pixels;
    iRowBytes = rowBytes;
    if (!iPixels) iWidth = iHeight = 0;
}

Point TSkeleton::Mapped(int32_t x, int32_t y) const {
    // The added 1 works together with the offset of 2 in the mask transform: at scale 1 the left
    // edge of the bounds lies at mask coordinate 2, and pixel 1, the first inside the border, maps
    // back to it.
    Point p(x + 1, y + 1);
    iInverse->TransformRounded(p);
    return p;
}

void TSkeleton::AppendPixel(MWritableContour& contour, int32_t x, int32_t y) const {
    contour.AppendPoint(OutlinePoint(Mapped(x, y)));
}

void TSkeleton::AppendPixelToBranch(TSkeletonBranch& branch, int32_t x, int32_t y) const {
    branch.AppendPoint(Mapped(x, y));
}

// Thinning and tracing do not visit the border, yet thinning reads it as neighbours. A set border
// pixel would therefore stay for good and distort the tests of the pixels beside it.
void TSkeleton::ClearBorder() {
    if (iWidth <= 0 || iHeight <= 0) return;
    std::fill(Row(0), Row(0) + iWidth, 0);
    std::fill(Row(iHeight - 1), Row(iHeight - 1) + iWidth, 0);
    for (int32_t y = 1; y < iHeight - 1; ++y) Row(y)[0] = Row(y)[iWidth - 1] = 0;
}

void TSkeleton::ClearMarks() {
    for (int32_t y = 0; y < iHeight; ++y) {
        uint8_t* row = Row(y);
        for (int32_t x = 0; x < iWidth; ++x)
            if (row[x] == kMarked) row[x] = 0;
    }
}

// The fill leaves coverage values at the edges; thinning marks with a value of its own and
// corner removal reads set pixels as 255.
void TSkeleton::BinariseMask() {
    for (int32_t y = 0; y < iHeight; ++y) {
        uint8_t* row = Row(y);
        for (int32_t x = 0; x < iWidth; ++x)
            if (row[x]) row[x] = kSet;
    }
}

bool TSkeleton::TakeFirstPixel(Point& p) {
    for (int32_t y = 1; y < iHeight - 1; ++y) {
        uint8_t* row = Row(y);
        for (int32_t x = 1; x < iWidth - 1; ++x) {
            if (row[x]) {
                // Clearing the pixel marks it as visited. Once a connected group has been traced
                // and so cleared, the next call finds the first pixel of another group.
                row[x] = 0;
                p = Point(x, y);
                return true;
            }
        }
    }
    return false;
}

bool TSkeleton::FindHorizontalRun(int32_t percent) {
    // Shapes more than twice as tall as wide are refused, as are masks too small to have a middle
    // row and inner columns.
    if (int64_t(2) * iWidth < iHeight || iWidth < 3 || iHeight < 2) return false;
    const int32_t middle = iHeight / 2 - 1;
    int32_t s, n;
    LongestRunInRow(Row(middle), 1, iWidth - 1, s, n);
    for (int32_t i = 40 * iHeight / 100; i <= 70 * iHeight / 100 && n > 0; ++i) {
        if (i == middle) continue;
        int32_t s2, n2;
        // Narrows the run to what this row also covers, so the final run is set in every row
        // tested. A run of 10 to 89 meeting a row set from 20 to 99 becomes 20 to 89. A row with
        // nothing set in the range brings n to 0 and ends the search.
        LongestRunInRow(Row(i), s, s + n, s2, n2);
        if (s2 + n2 < s + n) n = s2 + n2 - s;
        if (s < s2) {
            n -= s2 - s;
            s = s2;
        }
    }
    // At 80 percent, a mask 200 wide needs a common run of at least 160 pixels.
    if (n < int64_t(percent) * iWidth / 100 || n <= 0) return false;
    AppendPixel(iPath, s, middle);
    AppendPixel(iPath, s + n - 1, iHeight / 2);
    return true;
}

// One half of a Zhang-Suen thinning step. Pixels are marked first and deleted together at the end,
// so each decision rests on the mask as it stood at the start; deleting at once would let a single
// pass eat through a shape in scan order.
bool TSkeleton::Pass(bool first) {
    bool marked = false;
    uint8_t nb[8];
    for (int32_t y = 1; y < iHeight - 1; ++y) {
        for (int32_t x = 1; x < iWidth - 1; ++x) {
            if (!Row(y)[x]) continue;
            const int32_t b = GatherNeighbourhood(iPixels, iRowBytes, x, y, nb);
            // Fewer than two neighbours means a line end or a lone pixel, which must survive or
            // lines would shrink from their ends. More than six means the pixel lies inside the
            // shape or nearly so.
            if (b < 2 || b > 6 || CountTransitions(nb) != 1) continue;
            // The halves wear down opposite sides. A pixel on the straight east edge of a block
            // has N, S and W set but not E: the first half deletes it, while the second keeps such
            // a pixel.
            const bool keep = first ? (nb[N] && nb[E] && nb[S]) || (nb[E] && nb[S] && nb[W])
                                    : (nb[N] && nb[E] && nb[W]) || (nb[N] && nb[S] && nb[W]);
            if (keep) continue;
            Row(y)[x] = kMarked;
            marked = true;
        }
    }
    ClearMarks();
    return marked;
}

bool TSkeleton::Thin() {
    // Both halves run before the results are combined. Writing the calls straight into the ||
    // would skip the second half whenever the first deletes something, and the sides would no
    // longer be worn down evenly.
    const bool first = Pass(true);
    const bool second = Pass(false);
    return first || second;
}

void TSkeleton::RemoveCorners() {
    for (int32_t y = 1; y < iHeight - 1; ++y) {
        for (int32_t x = 1; x < iWidth - 1; ++x) {
            uint8_t* row = Row(y);
            if (!row[x]) continue;
            const uint8_t* above = Row(y - 1);
            const uint8_t* below = Row(y + 1);
            const int32_t n = above[x], s = below[x], e = row[x + 1], w = row[x - 1];
            // With pixels of 0 or 255, each sum is 255 exactly when one of the two opposite
            // neighbours is set, so this selects corners with one vertical and one horizontal
            // neighbour.
            if (n + s != 255 || e + w != 255) continue;
            // The corner goes if the diagonal pixel facing away from both neighbours is clear. The
            // neighbours touch each other diagonally, so the line stays connected. Left in place,
            // the corner would make a pixel beside it see two ways onward, and BuildTree would put
            // a node there. Deletion is immediate, so later pixels are judged with this one gone.
            const bool clear = n ? (e && !below[x - 1]) || (w && !below[x + 1])
                                 : (e && s && !above[x - 1]) || (s && w && !above[x + 1]);
            if (clear) row[x] = 0;
        }
    }
}

int32_t TSkeleton::CollectNeighbours(const Point& p, Point (&neighbours)[8]) {
    int32_t count = 0;
    for (int32_t y = std::max(p.y - 1, 1); y <= std::min(p.y + 1, iHeight - 2); ++y) {
        uint8_t* row = Row(y);
        for (int32_t x = std::max(p.x - 1, 1); x <= std::min(p.x + 1, iWidth - 2); ++x) {
            if (!row[x] || count == 8) continue;
            // Clearing a pixel as it is collected gives it to one parent, which keeps the result a
            // tree even where the skeleton contains a ring.
            row[x] = 0;
            neighbours[count++] = Point(x, y);
        }
    }
    return count;
}

void TSkeleton::BuildTree() {
    struct WorkItem {
        // Nodes are kept by index, and references to them are taken afresh after emplace_back,
        // because adding a node may move the others.
        int32_t node;
        int32_t count;
        Point neighbours[8];
    };
    std::vector<WorkItem> stack;
    Point first;
    while (TakeFirstPixel(first)) {
        iNodes.emplace_back();
        iNodes.back().x = first.x;
        iNodes.back().y = first.y;
        WorkItem root{int32_t(iNodes.size() - 1), 0, {}};
        root.count = CollectNeighbours(first, root.neighbours);
        stack.push_back(root);
        while (!stack.empty()) {
            const WorkItem item = stack.back();
            stack.pop_back();
            for (int32_t k = 0; k < item.count; ++k) {
                const int32_t parent = item.node;
                if (iNodes[parent].branchCount == TSkeletonNode::kMaxBranches) throw Result(ErrorCode::Corrupt);
                const int32_t b = iNodes[parent].branchCount++;
                Point m = item.neighbours[k];
                WorkItem next{0, 0, {}};
                next.count = CollectNeighbours(m, next.neighbours);
                // Pixels with one way onward are strung onto the branch; the first with none or
                // several becomes the child node. A chain of three pixels that ends there puts two
                // on the branch and makes the third a leaf.
                while (next.count == 1) {
                    AppendPixelToBranch(iNodes[parent].branches[b], m.x, m.y);
                    m = next.neighbours[0];
                    next.count = CollectNeighbours(m, next.neighbours);
                }
                iNodes.emplace_back();
                const int32_t child = int32_t(iNodes.size() - 1);
                TSkeletonNode& node = iNodes[child];
                node.x = m.x;
                node.y = m.y;
                // Slot 0 of a child leads back to its parent. The pixels between them are stored
                // on the parent's side alone, which the later steps allow for.
                node.branches[0].target = parent;
                node.branchCount = 1;
                TSkeletonBranch& branch = iNodes[parent].branches[b];
                branch.target = child;
                if (next.count == 0) {
                    // At a leaf the reach is known at once: the pixels on the branch plus the step
                    // onto the leaf. Other branches stay at -1, meaning unknown, until
                    // ComputeDistances.
                    branch.distance = branch.length + 1;
                    ++iNodes[parent].resolvedCount;
                } else {
                    next.node = child;
                    stack.push_back(next);
                }
            }
        }
    }
}

// Gives each branch the number of pixel steps to the farthest leaf reached through it. Values
// spread from the leaves inward, then back outward from nodes whose branches are all known, until
// a whole pass adds nothing.
void TSkeleton::ComputeDistances() {
    const int32_t count = int32_t(iNodes.size());
    if (count < 2) return;
    // The branch of node p that leads back to node u.
    auto backLink = [&](int32_t p, int32_t u) -> TSkeletonBranch& {
        TSkeletonNode& node = iNodes[p];
        for (int32_t k = 0; k < node.branchCount; ++k)
            if (node.branches[k].target == u) return node.branches[k];
        throw Result(ErrorCode::Corrupt);
    };
    for (;;) {
        bool allResolved = true, progress = false;
        for (int32_t i = 0; i < count; ++i) {
            if (!iNodes[i].FullyResolved()) allResolved = false;
            // Upward: a node with one branch left unknown tells the node at its far end how
            // far the way through it reaches.
            for (int32_t idx = i;;) {
                TSkeletonNode& node = iNodes[idx];
                // A leaf, with one branch and none known, would fit the count test, so nodes other
                // than 0 must have at least two known branches. Node 0 is let through with fewer,
                // as it is a starting pixel and may itself be the end of a line.
                if (!(idx == 0 || node.resolvedCount > 1) || node.branchCount != node.resolvedCount + 1 ||
                    node.upwardDone)
                    break;
                int32_t open = -1, c = 0;
                for (int32_t k = 0; k < node.branchCount; ++k) {
                    if (node.branches[k].distance == -1)
                        open = k;
                    else
                        c = std::max(c, node.branches[k].distance);
                }
                if (open < 0) break;
                const int32_t p = node.branches[open].target;
                const int32_t d = node.branches[open].length;
                TSkeletonBranch& link = backLink(p, idx);
                if (link.distance == -1) ++iNodes[p].resolvedCount;
                // One side of a link carries the pixels, hence the larger of the two lengths. If
                // the known branches reach 3 and 5 and the open one holds 4 pixels, the far node
                // learns 4 + 5 + 1 = 10.
                link.distance = std::max(d, link.length) + c + 1;
                node.upwardDone = true;
                progress = true;
                idx = p;
            }
            // Downward: a fully resolved node tells each neighbour how far the way back
            // through it reaches.
            if (!iNodes[i].FullyResolved()) continue;
            for (int32_t u = i;;) {
                TSkeletonNode& node = iNodes[u];
                if (node.downwardDone || node.branchCount == 0) break;
                // The two farthest reaches are needed because a neighbour must not be told of a
                // way that leads back through itself. With reaches 7, 4 and 2, the neighbour on
                // the branch of 7 is given 4 and the others 7, each plus the branch length and 1.
                // Equal reaches fill both values, and a single branch leaves d2 at 0.
                int32_t d1 = 0, d2 = 0;
                for (int32_t k = 0; k < node.branchCount; ++k) {
                    const int32_t d = node.branches[k].distance;
                    if (d > d1) {
                        d2 = d1;
                        d1 = d;
                    } else if (d > d2) {
                        d2 = d;
                    }
                }
                int32_t next = -1;
                for (int32_t k = 0; k < node.branchCount; ++k) {
                    const TSkeletonBranch& branch = node.branches[k];
                    const int32_t p = branch.target;
                    TSkeletonBranch& link = backLink(p, u);
                    if (link.distance != -1) continue;
                    link.distance = (branch.distance == d1 ? d2 : d1) + std::max(branch.length, link.length) + 1;
                    ++iNodes[p].resolvedCount;
                    // One inner neighbour is followed directly; the others are picked up when the
                    // outer loop comes to them, in this pass or the next.
                    if (iNodes[p].branchCount > 1) next = p;
                }
                node.downwardDone = true;
                progress = true;
                if (next < 0 || !iNodes[next].FullyResolved()) break;
                u = next;
            }
        }
        // A pass that changes nothing would not be followed by one that does.
        if (allResolved || !progress) break;
    }
}

void TSkeleton::ExtractLongestPath() {
    if (iNodes.empty()) return;
    if (iNodes.size() == 1) {
        AppendPixel(iPath, iNodes[0].x, iNodes[0].y);
        return;
    }
    int32_t start = -1;
    // One end of the longest way is a leaf, so the search starts at the leaf whose single branch
    // reaches farthest. With several separate trees this also chooses between them; on a tie the
    // first leaf wins.
    for (int32_t i = 0; i < int32_t(iNodes.size()); ++i)
        if (iNodes[i].branchCount == 1 &&
            (start < 0 || iNodes[i].branches[0].distance > iNodes[start].branches[0].distance))
            start = i;
    if (start < 0) return;
    int32_t current = start, previous = -1;
    // A tree is left at a leaf after at most one visit of each node.
    for (size_t steps = 0; steps <= iNodes.size(); ++steps) {
        const TSkeletonNode& node = iNodes[current];
        AppendPixel(iPath, node.x, node.y);
        if (node.branchCount == 0) return;
        int32_t best = -1;
        // Leaves out the branch just travelled and takes the one with the greatest reach, which is
        // why ComputeDistances has to come first.
        for (int32_t k = 0; k < node.branchCount; ++k)
            if (node.branches[k].target != previous &&
                (best < 0 || node.branches[k].distance > node.branches[best].distance))
                best = k;
        if (best < 0) return;
        const TSkeletonBranch& branch = node.branches[best];
        const int32_t target = branch.target;
        if (branch.path) {
            const Contour& points = *branch.path;
            for (size_t j = 0; j < points.PointCount(); ++j) iPath.AppendPoint(points.Point(j));
        } else {
            // The pixels lie in the target's branch back to this node, from the target's side.
            const TSkeletonNode& far = iNodes[target];
            for (int32_t k = 0; k < far.branchCount; ++k) {
                if (far.branches[k].target != current || !far.branches[k].path) continue;
                const Contour& points = *far.branches[k].path;
                for (size_t j = points.PointCount(); j-- > 0;) iPath.AppendPoint(points.Point(j));
                break;
            }
        }
        if (iNodes[target].branchCount <= 1) return;
        previous = current;
        current = target;
    }
}

// Thins out small zigzags. From the last point kept, it looks at up to four following points,
// takes the one that bends least from the current heading and drops those before it.
void TSkeleton::SmoothPath() {
    const size_t n = iPath.PointCount();
    if (n < 2) return;
    auto unit = [](double dx, double dy) {
        const double length = std::sqrt(dx * dx + dy * dy);
        return length == 0 ? PointFP(1, 0) : PointFP(dx / length, dy / length);
    };
    Contour smooth;
    smooth.AppendPoint(iPath.Point(0));
    smooth.AppendPoint(iPath.Point(1));
    for (size_t a = 2; a < n;) {
        const size_t m = smooth.PointCount();
        const OutlinePoint last = smooth.Point(m - 1);
        PointFP u(1, 0);
        if (m >= 2) {
            const OutlinePoint before = smooth.Point(m - 2);
            u = unit(double(last.x) - before.x, double(last.y) - before.y);
        }
        size_t best = a;
        // For unit vectors the cross product is the sine of the turn. Heading along x from (0, 0),
        // the point (10, 5) gives about 0.45 and (20, 0) gives 0, so the second is taken and the
        // first dropped. A right angle does not beat the initial 1, in which case the next point
        // in order is used.
        double bestCross = 1;
        for (size_t i = a; i <= std::min(a + 3, n - 1); ++i) {
            const OutlinePoint p = iPath.Point(i);
            const PointFP v = unit(double(p.x) - last.x, double(p.y) - last.y);
            const double cross = std::fabs(u.x * v.y - u.y * v.x);
            if (cross < bestCross) {
                best = i;
                bestCross = cross;
            }
        }
        smooth.AppendPoint(iPath.Point(best));
        // The loop ends only after the last point has been taken, so the path keeps both its ends.
        a = best + 1;
    }
    iPath = std::move(smooth);
}

void TSkeleton::FreeBranches() {
    for (TSkeletonNode& node : iNodes)
        for (TSkeletonBranch& branch : node.branches) branch.path.reset();
}

void TSkeleton::LongestPathAndFallback() {
    BuildTree();
    ComputeDistances();
    ExtractLongestPath();
    FreeBranches();
    // Too short a way through the skeleton (in pixels): a horizontal line may do better.
    const double scale = (std::fabs(iInverse->a) + std::fabs(iInverse->d)) / 2;
    const double pixels = scale > 0 ? iPath.Length() / scale : 0;
    if (iPath.PointCount() < 2 || pixels < double((iWidth + iHeight) / 10)) FindHorizontalRun(50);
}

Contour TSkeleton::Run() {
    iPath = Contour();
    ClearBorder();
    BinariseMask();
    // A shape with a wide enough level band needs no skeleton, and the two points of the run are
    // returned without smoothing.
    if (!FindHorizontalRun(80)) {
        // Repeats until neither half deletes a pixel. This ends because each further round has
        // removed at least one.
        while (Thin()) {
        }
        RemoveCorners();
        LongestPathAndFallback();
        SmoothPath();
    }
    iPath.SetClosed(false);
    return std::move(iPath);
}

// For a mask that already holds thin lines. The border is not cleared and the pixel values are not
// made uniform, and the path is returned unsmoothed.
Contour TSkeleton::RunWithoutThinning() {
    iPath = Contour();
    LongestPathAndFallback();
    iPath.SetClosed(false);
    return std::move(iPath);
}

// ---- Chords and the label path of a polygon

namespace {

int32_t SaturatedSum(int32_t a, int32_t b) { return SaturateInt32(int64_t(a) + b); }

double ChordLength(const Point& a, const Point& b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

int64_t FloorSqrt(int64_t v) {
    if (v <= 0) return 0;
    // A double cannot hold every large 64-bit value, so the root may be slightly off; the loops
    // below move it to the exact floor.
    int64_t r = int64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

}  // namespace

OrvalisCore::Point MContour::PrincipalDirection(const OrvalisCore::Point& centre) const {
    const size_t n = PointCount();
    std::vector<int64_t> xs(n), ys(n);
    int64_t d = 0;
    for (size_t i = 0; i < n; ++i) {
        const OutlinePoint p = Point(i);
        xs[i] = int64_t(p.x) - centre.x;
        ys[i] = int64_t(p.y) - centre.y;
        d = std::max({d, xs[i] < 0 ? -xs[i] : xs[i], ys[i] < 0 ? -ys[i] : ys[i]});
    }
    // Scale the coordinates down far enough for the sums of fourth powers to stay small.
    const int64_t k = int64_t(std::sqrt(double(n)));
    int shift = 0;
    // With 4 points k is 2, and an extent of 200 gives 3 x 40000, which is too much; halved to 100
    // it gives 30000 and the shift is 1. The product is formed in 128 bits because the square of
    // the extent alone can pass 64 bits.
    while (__int128(k + 1) * d * d > 46340) {
        d >>= 1;
        ++shift;
    }
    auto mid = [](int64_t a, int64_t b) { return a + (b - a) / 2; };
    int64_t A = 0, B = 0, X = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t prev = i ? i - 1 : n - 1, next = i + 1 < n ? i + 1 : 0;
        const int64_t vx = xs[i] >> shift, vy = ys[i] >> shift;
        const int64_t px = mid(xs[prev], xs[i]) >> shift, py = mid(ys[prev], ys[i]) >> shift;
        const int64_t nx = mid(xs[i], xs[next]) >> shift, ny = mid(ys[i], ys[next]) >> shift;
        // Weights each vertex by the cross product of its offset with the step between the
        // midpoints of its two edges. A and B sum the squares of y and x, X the negated mixed
        // products.
        const int64_t w = vx * (ny - py) - vy * (nx - px);
        A += w * vy * vy;
        B += w * vx * vx;
        X -= w * vx * vy;
    }
    auto outside = [](int64_t v, int64_t limit) { return v < -limit || v > limit; };
    // All three are halved together, which roughly keeps their ratios, and those alone determine
    // the direction.
    while (outside(A, 16383) || outside(B, 16383) || outside(X, 16383)) {
        A >>= 1;
        B >>= 1;
        X >>= 1;
    }
    // The smaller eigenvalue of the symmetric matrix with A and B on its diagonal and X beside
    // them. For a wide shape with A 100, B 900 and X 0 it is (1000 - 800) / 2 = 100, and the
    // direction becomes (800, 0), along x.
    const int64_t lambda = (A + B - FloorSqrt((B - A) * (B - A) + 4 * X * X)) / 2;
    int64_t rx = B - lambda - X, ry = A - lambda - X;
    // A square has equal sums and no mixed part, so both components vanish; a vertical direction
    // stands in, since a zero vector would define no line.
    if (rx == 0 && ry == 0) ry = 1;
    while (outside(rx, 2047) || outside(ry, 2047)) {
        rx >>= 1;
        ry >>= 1;
    }
    return OrvalisCore::Point(int32_t(rx), int32_t(ry));
}

void MContour::LongestChord(const OrvalisCore::Point& a, const OrvalisCore::Point& b, OrvalisCore::Point& end1,
                            OrvalisCore::Point& end2, const Rect* clip) const {
    // Both ends stay at a when the line crosses the contour fewer than two times, so the caller
    // sees a chord of length 0.
    end1 = end2 = a;
    TLineCrossings collector(a, b);
    Traverse(collector, clip);
    if (Closed()) collector.LineTo(collector.FirstPoint());
    std::vector<TLineCrossings::Crossing>& crossings = collector.Crossings();
    // Puts the crossings in order along the line; y decides on a vertical line, where x is the
    // same throughout.
    std::sort(crossings.begin(), crossings.end(), [](const auto& p, const auto& q) {
        return p.point.x != q.point.x ? p.point.x < q.point.x : p.point.y < q.point.y;
    });
    const size_t count = crossings.size();
    if (count < 2) return;

    // Laid on the x axis, the line has each crossed segment start on one side or the other.
    TAffineTransform turn(1, 0, 0, 1, -double(a.x), -double(a.y));
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    turn.Rotate(dx == 0 && dy == 0 ? 0 : std::atan2(-dy, dx));
    std::vector<int32_t> side(count);
    for (size_t j = 0; j < count; ++j) {
        PointFP p(crossings[j].segmentStart.x, crossings[j].segmentStart.y);
        turn.Transform(p);
        side[j] = RoundClamped(p.y);
    }

    // Crossing a segment that starts on the other side from the last one counted flips inside; one
    // starting on the same side does not, except at the last crossing. With sides 5, -5, 5, -5 the
    // chords measured run from crossing 0 to 1 and from 2 to 3, and the gap between 1 and 2 is
    // left out.
    bool inside = side[0] != 0, above = side[0] > 0;
    OrvalisCore::Point entry = crossings[0].point;
    double best = 0;
    for (size_t j = 1; j < count; ++j) {
        const OrvalisCore::Point candidate = j == 1 ? crossings[0].point : crossings[j].point;
        const bool last = j == count - 1;
        if (side[j] == 0 && !last) continue;
        if ((side[j] > 0) == above) {
            if (!inside) entry = candidate;
            if (!last) continue;
        }
        above = side[j] > 0;
        const OrvalisCore::Point start = inside ? entry : candidate;
        entry = start;
        const bool wasInside = inside;
        inside = !inside;
        if (!wasInside && !last) continue;
        const double length = ChordLength(start, crossings[j].point);
        // Of equally long chords, the later one along the line wins.
        if (length >= best) {
            end1 = start;
            end2 = crossings[j].point;
            best = length;
        }
    }
}

OrvalisCore::Contour MContour::FindInteriorLabelPath(std::shared_ptr<CEngine> engine, const Rect& clipRect,
                                                     bool sixtyFourths,
                                                     std::pair<OrvalisCore::Point, OrvalisCore::Point>& ends,
                                                     bool horizontalOnly) const {
    OrvalisCore::Contour result;
    ends = {};
    // An open contour has no interior: the result is empty and both ends keep their default value.
    // The same holds when clipping leaves fewer than three points.
    if (!Closed()) return result;
    Outline clipped = ClipToRect(clipRect);
    if (clipped.ContourCount() == 0 || clipped.Contours()[0].PointCount() <= 2) return result;
    OrvalisCore::Contour work = std::move(clipped.Contours()[0]);
    Rect clip = clipRect;
    if (sixtyFourths) {
        OutlinePoint* p = work.OutlinePointData();
        // From here on the work is done in whole pixels. The shift rounds down, so 100 becomes 1
        // and would come back as 64; results lie on whole pixels.
        for (size_t i = 0, n = work.PointCount(); i < n; ++i) {
            p[i].x >>= 6;
            p[i].y >>= 6;
        }
        clip = Rect(clip.minX >> 6, clip.minY >> 6, clip.maxX >> 6, clip.maxY >> 6);
    }
    auto toSixtyFourths = [sixtyFourths](OrvalisCore::Point& p) {
        if (sixtyFourths) p = OrvalisCore::Point(p.x * 64, p.y * 64);
    };
    const Rect bounds = work.Bounds();
    const PointFP centroid = work.Centroid();
    const OrvalisCore::Point c(RoundClamped(centroid.x), RoundClamped(centroid.y));

    // A straight chord through the centroid, along the principal axis or across it.
    if (work.Contains(c.x, c.y) && c.x >= clip.minX && c.x < clip.maxX && c.y >= clip.minY && c.y < clip.maxY) {
        const OrvalisCore::Point dir = horizontalOnly ? OrvalisCore::Point(100, 0) : work.PrincipalDirection(c);
        if (clip.maxX != INT32_MAX) ++clip.maxX;
        if (clip.maxY != INT32_MAX) ++clip.maxY;
        OrvalisCore::Point a1, a2, b1, b2;
        work.LongestChord(c, OrvalisCore::Point(SaturatedSum(c.x, dir.x), SaturatedSum(c.y, dir.y)), a1, a2, &clip);
        if (!horizontalOnly)
            work.LongestChord(c, OrvalisCore::Point(SaturatedSum(c.x, -dir.y), SaturatedSum(c.y, dir.x)), b1, b2,
                              &clip);
        // The second chord runs at right angles to the first and also wins a tie.
        ends = ChordLength(b1, b2) < ChordLength(a1, a2) ? std::pair(a1, a2) : std::pair(b1, b2);
        result.AppendPoint(OutlinePoint(ends.first));
        result.AppendPoint(OutlinePoint(ends.second));
        toSixtyFourths(ends.first);
        toSixtyFourths(ends.second);
        // The chord must reach a third of the larger side of the bounds, so a polygon of 300 by 90
        // needs 100. The test has to come before the points are scaled to 64ths, as the bounds are
        // in pixels.
        if (result.Length() >= double(std::max(bounds.Width(), bounds.Height()) / 3)) {
            if (sixtyFourths) {
                OutlinePoint* p = result.OutlinePointData();
                for (size_t i = 0, n = result.PointCount(); i < n; ++i) p[i] = OutlinePoint(p[i].x * 64, p[i].y * 64);
            }
            return result;
        }
        result = OrvalisCore::Contour();
        ends = {};
    }

    // The skeleton of the polygon in a mask of at most 200 by 150 pixels.
    const int64_t w = bounds.Width(), h = bounds.Height();
    TAffineTransform toMask(1, 0, 0, 1, -double(bounds.minX), -double(bounds.minY));
    // Each axis shrinks on its own, and only when it does not fit. A polygon of 500 by 100 is
    // scaled by 0.396 across and not at all down, giving a mask of 200 by 102. The inverse
    // transform undoes the distortion when pixels are mapped back.
    toMask.Scale(w + 2 > 200 ? 198.0 / double(w) : 1, h + 2 > 150 ? 148.0 / double(h) : 1);
    toMask.tx += 2;
    toMask.ty += 2;
    TAffineTransform fromMask = toMask;
    fromMask.Invert();
    const int32_t width = int32_t(std::min<int64_t>(w + 2, 200)), height = int32_t(std::min<int64_t>(h + 2, 150));
    std::vector<uint8_t> mask(size_t(width) * size_t(height));
    OrvalisCore::Contour polygon;
    polygon.SetClosed(true);
    for (size_t i = 0, n = work.PointCount(); i < n; ++i) {
        const OutlinePoint p = work.Point(i);
        OrvalisCore::Point q(p.x, p.y);
        toMask.TransformRounded(q);
        // The fill reads points in 64ths of a pixel, so the rounded mask coordinates are
        // multiplied here whatever unit the caller uses.
        polygon.AppendPoint(OutlinePoint(q.x * 64, q.y * 64, p.type));
    }
    FillMask(engine, polygon, mask.data(), width, height);
    TSkeleton skeleton(mask.data(), size_t(width), fromMask, width, height);
    result = skeleton.Run();
    // The inverse transform leads back to whole pixels, so a caller working in 64ths needs this
    // last step.
    if (sixtyFourths) {
        OutlinePoint* p = result.OutlinePointData();
        for (size_t i = 0, n = result.PointCount(); i < n; ++i) p[i] = OutlinePoint(p[i].x * 64, p[i].y * 64);
    }
    return result;
}

}  // namespace OrvalisCore
