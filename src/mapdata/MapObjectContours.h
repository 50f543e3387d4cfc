#pragma once
// The compact contour storage of map objects. All three classes store plain Points, so
// they never hold curves:
// - OnCurveContour owns its points;
// - SimpleContourData is a writable window onto points that somebody else owns (a map
//   reader's decoded data);
// - WritableContourView is what MapObject::WritableContour hands out: it passes every
//   operation on to one contour of the object, however the object stores it.

#include <cstddef>

#include "geometry/Path.h"

namespace OrvalisCore {

class OnCurveContour final : public ContourBase<Point> {
public:
    OnCurveContour() = default;
    OnCurveContour(OnCurveContour&&) noexcept = default;
    OnCurveContour& operator=(OnCurveContour&&) noexcept = default;
    OnCurveContour(const OnCurveContour&) = default;
    OnCurveContour& operator=(const OnCurveContour&) = default;

    bool MayHaveCurves() const override { return false; }
    // Skips a point at the position of the last point; control points become on-curve.
    void AppendPoint(const OutlinePoint& p) override;
    OutlinePoint* OutlinePointData() override { return nullptr; }
    OrvalisCore::Point* PointData() override { return iPoints.data(); }

    // The view of all points (MPath::Contour, which the class name hides here).
    ContourView View() const { return ContourView(iPoints.data(), iPoints.size(), iClosed); }
    std::vector<OrvalisCore::Point>& Points() { return iPoints; }
    const std::vector<OrvalisCore::Point>& Points() const { return iPoints; }
};

// A window onto count points owned elsewhere, which may be shrunk and grown again up to
// the capacity it was made with; appending is ignored.
class SimpleContourData final : public MWritableContour {
public:
    SimpleContourData() = default;
    SimpleContourData(OrvalisCore::Point* points, size_t count, bool closed)
        : iPoints(points), iCount(count), iCapacity(count), iClosed(closed) {}
    // capacity: how many points the array really holds (at least count).
    SimpleContourData(OrvalisCore::Point* points, size_t count, size_t capacity, bool closed)
        : iPoints(points), iCount(count), iCapacity(capacity < count ? count : capacity), iClosed(closed) {}
    SimpleContourData(const SimpleContourData&) = default;
    SimpleContourData& operator=(const SimpleContourData&) = default;

    ContourView Contour(size_t) const override { return ContourView(iPoints, iCount, iClosed); }
    bool MayHaveCurves() const override { return false; }
    size_t PointCount() const override { return iCount; }
    OutlinePoint Point(size_t i) const override { return ToOutlinePoint(iPoints[i]); }
    bool Closed() const override { return iClosed; }
    void SetPoint(size_t i, const OutlinePoint& p) override { iPoints[i] = p.ToPoint(); }
    // Sizes beyond the capacity throw Result 15; the array itself is never touched.
    void ReduceSize(size_t n) override { SetSize(n); }
    void SetSize(size_t n) override;
    void SetClosed(bool closed) override { iClosed = closed; }
    void AppendPoint(const OutlinePoint&) override {}
    OutlinePoint* OutlinePointData() override { return nullptr; }
    OrvalisCore::Point* PointData() override { return iPoints; }

    size_t Capacity() const { return iCapacity; }

private:
    OrvalisCore::Point* iPoints = nullptr;
    size_t iCount = 0;
    size_t iCapacity = 0;
    bool iClosed = false;
};

// Writes one contour of a map object. It either forwards to a contour stored in the
// object or, for objects that keep a single point, to a window of its own onto it.
// It must not outlive the object it came from.
class WritableContourView final : public MWritableContour {
public:
    explicit WritableContourView(MWritableContour& target) : iTarget(&target) {}
    // A view of its own window onto the points.
    explicit WritableContourView(const SimpleContourData& data) : iTarget(&iOwnData), iOwnData(data) {}
    WritableContourView(const WritableContourView& other) : iOwnData(other.iOwnData) {
        iTarget = other.Retarget(*this);
    }
    WritableContourView& operator=(const WritableContourView& other) {
        iOwnData = other.iOwnData;
        iTarget = other.Retarget(*this);
        return *this;
    }

    ContourView Contour(size_t i) const override { return iTarget->Contour(i); }
    bool MayHaveCurves() const override { return iTarget->MayHaveCurves(); }
    size_t PointCount() const override { return iTarget->PointCount(); }
    OutlinePoint Point(size_t i) const override { return iTarget->Point(i); }
    bool Closed() const override { return iTarget->Closed(); }
    void SetPoint(size_t i, const OutlinePoint& p) override { iTarget->SetPoint(i, p); }
    void ReduceSize(size_t n) override { iTarget->ReduceSize(n); }
    void SetSize(size_t n) override { iTarget->SetSize(n); }
    void SetClosed(bool closed) override { iTarget->SetClosed(closed); }
    void AppendPoint(const OutlinePoint& p) override { iTarget->AppendPoint(p); }
    OutlinePoint* OutlinePointData() override { return iTarget->OutlinePointData(); }
    OrvalisCore::Point* PointData() override { return iTarget->PointData(); }

    // True when the view writes its own window rather than a stored contour.
    bool TargetsOwnData() const { return iTarget == &iOwnData; }

private:
    MWritableContour* Retarget(WritableContourView& copy) const { return TargetsOwnData() ? &copy.iOwnData : iTarget; }

    MWritableContour* iTarget;
    SimpleContourData iOwnData;
};

}  // namespace OrvalisCore
