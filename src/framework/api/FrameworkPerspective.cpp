// Perspective through the framework: the camera made from the parameters and the view,
// switching perspective on and off, and the matrix from map units to the display.

#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/PerspectiveCamera.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

TPerspectiveCamera Framework::MakePerspectiveCamera(double width, double height) {
    // An explicit azimuth or position moves the ordinary view once; from then on the
    // camera follows the view. What these view changes report is not the camera's concern.
    if (!iPerspectiveParam.autoAzimuth) {
        SetRotation(iPerspectiveParam.azimuth);
        iPerspectiveParam.autoAzimuth = true;
    }
    if (!iPerspectiveParam.autoPosition) {
        Pan(iPerspectiveParam.positionLongitude, iPerspectiveParam.positionLatitude, CoordinateType::Degrees,
            iMap->Width() / 2, iMap->Height() / 2, CoordinateType::DisplayPixels);
        iPerspectiveParam.autoPosition = true;
    }
    return CameraForDisplay(width, height);
}

void Framework::SetPerspective(bool on) {
    if (on == iPerspectiveOn) return;
    Guarded([&] {
        // The context is made before the flag changes, so that a camera that cannot be
        // made leaves perspective as it was.
        if (on) MakePerspectiveContext(iMap->Width(), iMap->Height());
        iPerspectiveOn = on;
        ViewChanged();
    });
}

uint32_t Framework::SetPerspective(const OrvalisCore::PerspectiveParam& param) {
    return Guarded([&] {
        RequireCamera(param, iMap->Width(), iMap->Height());
        iPerspectiveParam = param;
        MakePerspectiveContext(iMap->Width(), iMap->Height());
        if (iPerspectiveOn) ViewChanged();
    });
}

void Framework::RequireCamera(const OrvalisCore::PerspectiveParam& param, int32_t width, int32_t height) const {
    // The camera is made as the context would make it; the transform refuses what is not
    // finite with 15. The view moves that an explicit position or azimuth asks for do not
    // change the camera's shape.
    [[maybe_unused]] const TPerspectiveTransform accepted(
        PerspectiveCameraFor(param, width, height, iMap->PixelSize(), iMap->PixelsPerMeter()));
}

TMatrix4x4 Framework::MapToDisplayMatrix() const {
    // Map units to display units of 1/64 pixel, then to pixels.
    TMatrix4x4 matrix(iMap->ViewTransform().MapToDisplayTransform());
    matrix.Scale(1.0 / 64, 1.0 / 64, 1.0 / 64);
    if (const CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext()) {
        matrix.Concat(perspective->Transform().Projection());
        matrix.Translate(0, 0, -1);
    }
    return matrix;
}

bool Framework::ExtrudedObjectsEnabled() const { return iDrawParam->threeDimensional; }

}  // namespace OrvalisCore
