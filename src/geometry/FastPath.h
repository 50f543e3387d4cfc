#pragma once
// Writable paths that keep their storage between uses, and envelopes: the two sides of a
// path offset by a distance, built with the path stroker into a pair of such paths.

#include <cstddef>
#include <vector>

#include "geometry/Path.h"

namespace OrvalisCore {

struct TStroke;

// One point vector shared by all contours and one record per contour; only the last
// contour grows. As a writable contour it stands on its last contour (slots 4 to 13),
// which must exist: those slots read as an empty open contour and ignore writes until a
// contour has been begun.
class CFastPath : public MWritableContour {
public:
    struct ContourRecord {
        size_t first = 0;  // index of the first point in the point vector
        size_t count = 0;
        bool closed = false;
    };

    // The storage kept by Clear.
    static constexpr size_t kKeptPoints = 16384;
    static constexpr size_t kKeptContours = 1024;

    CFastPath() = default;

    size_t ContourCount() const override { return iContoursInUse; }
    ContourView Contour(size_t i) const override {
        const ContourRecord& r = iRecords[i];
        return ContourView(iPoints.data() + r.first, r.count, r.closed);
    }
    bool MayHaveCurves() const override { return true; }

    size_t PointCount() const override { return iContoursInUse ? Last().count : 0; }
    OutlinePoint Point(size_t i) const override { return iPoints[Last().first + i]; }
    bool Closed() const override { return iContoursInUse && Last().closed; }
    void SetPoint(size_t i, const OutlinePoint& p) override { iPoints[Last().first + i] = p; }
    void ReduceSize(size_t n) override { SetSize(n); }
    void SetSize(size_t n) override;
    void SetClosed(bool closed) override {
        if (iContoursInUse) Last().closed = closed;
    }
    void AppendPoint(const OutlinePoint& p) override;
    OutlinePoint* OutlinePointData() override { return iContoursInUse ? iPoints.data() + Last().first : nullptr; }
    OrvalisCore::Point* PointData() override { return nullptr; }

    // Begins a new last contour, reusing a kept record.
    void BeginContour(bool closed);
    // No contours and no points in use; the storage is kept, cut to kKeptPoints points and
    // kKeptContours records.
    void Clear();

    // Entries held by the vectors, in use or kept.
    size_t StoredPoints() const { return iPoints.size(); }
    size_t StoredContours() const { return iRecords.size(); }

private:
    ContourRecord& Last() { return iRecords[iContoursInUse - 1]; }
    const ContourRecord& Last() const { return iRecords[iContoursInUse - 1]; }

    std::vector<OutlinePoint> iPoints;
    size_t iPointsInUse = 0;
    std::vector<ContourRecord> iRecords;
    size_t iContoursInUse = 0;
};

// The two sides of a contour or a stroked path. Read as a path it shows the result path:
// after a build, the whole envelope.
class CEnvelope : public MPath {
public:
    CEnvelope() = default;

    size_t ContourCount() const override { return iResult.ContourCount(); }
    ContourView Contour(size_t i) const override { return iResult.Contour(i); }
    bool MayHaveCurves() const override { return true; }

    // The sides of one contour at a distance: contour 0 the left side (normal (-dy, dx))
    // in path order, contour 1 the right side reversed; both closed when the contour is.
    // A contour without a segment leaves one empty contour. No end caps. The distance is
    // a pen width in pixels: each side lies width x 32 units off the contour. Result 15
    // for a distance that is not finite, 17 for a side point outside int32.
    void Build(const ContourView& contour, double distance, const Rect* clip);
    // The outline of the path drawn with the pen: one closed contour for each open
    // contour of at least two points (with its caps), two for each closed contour of at
    // least three. Null or the full-range rectangle means no clip.
    void Stroke(const MPath& path, const TStroke& stroke, const Rect* clip);

    // The two sides the stroker writes: the result path and the work path.
    CFastPath& ResultPath() { return iResult; }
    CFastPath& WorkPath() { return iWork; }
    const CFastPath& ResultPath() const { return iResult; }

private:
    CFastPath iResult;
    CFastPath iWork;
};

}  // namespace OrvalisCore
