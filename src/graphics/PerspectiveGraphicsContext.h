#pragma once
// A flat map seen by a camera above it: drawing goes in in flat-map pixels and is projected
// onto another context (the view's colour context), where the pixels are drawn. It also
// tells which part of the flat map is seen, and takes screen points back to the ground.

#include <cstdint>

#include "geometry/Path.h"
#include "graphics/GraphicsContext.h"
#include "graphics/PerspectiveCamera.h"

namespace OrvalisCore {

class CPerspectiveGraphicsContext : public GraphicsContext {
public:
    // Draws into target, which must outlive this context. Result 15 for a camera that
    // makes no projection (see TPerspectiveTransform).
    CPerspectiveGraphicsContext(GraphicsContext& target, const TPerspectiveCamera& camera);

    // The top left corner projected; a bitmap whose corner cannot be projected is skipped.
    int32_t DrawBitmap(const OrvalisCore::Bitmap& bitmap, const Point& topLeft) override;
    // The projected path; a path reaching behind the camera is first cut to the visible
    // area, and what still cannot be projected is left out.
    int32_t FillPath(const MPath& path) override;
    // Textures are not drawn in perspective.
    int32_t DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) override { return 0; }
    int32_t Clear() override;
    // The target's bitmap is not this context's.
    OrvalisCore::Bitmap* Bitmap() override { return nullptr; }
    // The projected quadrilateral; 6 when a corner cannot be projected.
    int32_t FillRect(const Rect& rect) override;
    bool IsPerspective() const override { return true; }
    // Flat map (26.6 with 6 fractional bits, else pixels) to screen; 6, the point left,
    // behind the near plane or outside the int32 range.
    int32_t ProjectPoint(Point2<double>& point, int32_t fractionalBits) override;
    int32_t ProjectPoint3D(double& x, double& y, double& z) override;
    // Screen to the flat map's ground; 13, the point left, at and above the horizon.
    int32_t UnprojectPoint(Point2<double>& point, int32_t fractionalBits) override;
    bool EnablePerspective(bool enable) override;
    // The visible area of the flat map in pixels.
    Rect Bounds() const override { return iVisibleArea; }

    const TPerspectiveTransform& Transform() const { return iTransform; }
    // The visible area in 26.6.
    const Rect& VisibleArea26_6() const { return iVisibleArea26_6; }

private:
    // Hands the drawing state to the target when it changed.
    void PassOnState();
    // The path projected into iProjected; 0 or the first point's failure.
    int32_t Project(const MPath& path);

    GraphicsContext& iTarget;
    TPerspectiveTransform iTransform;
    bool iEnabled = true;
    Rect iVisibleArea;
    Rect iVisibleArea26_6;
    Outline iProjected;
};

}  // namespace OrvalisCore
