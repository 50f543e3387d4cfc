#pragma once
// A map view for tests and fuzz targets of the style library: the numbers a style sheet
// reads are plain fields to set; the drawing resources may be null (icons then draw with
// their own), and the other services, which need an engine, throw Result 7
// (unimplemented) unless a test gives a text engine.

#include <cstddef>
#include <memory>

#include "base/Result.h"
#include "style/MapView.h"

namespace OrvalisTest {

class TStubMapView : public OrvalisCore::MMapView {
public:
    double pixelSize = 1;
    double scaleDenominator = 10000;
    double pixelsPerMeter = 1;
    int32_t width = 64;
    int32_t height = 64;
    OrvalisCore::Point2<double> labelUpVector{0, 1};
    OrvalisCore::TVector3 lightVector{-0.5773502691896258, 0.5773502691896258, 0.5773502691896258};
    OrvalisCore::TVector3 heightVector{0, 0.24253562503633297, 0};
    std::shared_ptr<OrvalisCore::CThreadSafeIconList> iconList;
    std::shared_ptr<OrvalisCore::MDrawingResources> drawingResources;
    OrvalisCore::MTextEngine* textEngine = nullptr;

    std::shared_ptr<OrvalisCore::MDrawingResources> DrawingResources() const override { return drawingResources; }
    OrvalisCore::MTextEngine& TextEngine() const override {
        if (!textEngine) Unavailable();
        return *textEngine;
    }
    OrvalisCore::CMapDataBaseArray& DataSet() const override { Unavailable(); }
    const OrvalisCore::TViewTransform& ViewTransform() const override { Unavailable(); }
    int32_t Width() const override { return width; }
    int32_t Height() const override { return height; }
    OrvalisCore::C32BitColorBitmapGraphicsContext& BitmapContext() const override { Unavailable(); }
    OrvalisCore::GraphicsContext* LabelTestContext() const override { return nullptr; }
    OrvalisCore::GraphicsContext* ZTestContext() const override { return nullptr; }
    double PixelSize() const override { return pixelSize; }
    double ScaleDenominator() const override { return scaleDenominator; }
    double PixelsPerMeter() const override { return pixelsPerMeter; }
    OrvalisCore::Point2<double> LabelUpVector() const override { return labelUpVector; }
    const OrvalisCore::TVector3& LightVector() const override { return lightVector; }
    const OrvalisCore::TVector3& HeightVector() const override { return heightVector; }
    const std::shared_ptr<OrvalisCore::CThreadSafeIconList>& IconList() const override { return iconList; }

private:
    [[noreturn]] static std::nullptr_t Unavailable() {
        throw OrvalisCore::Result(OrvalisCore::ErrorCode::Unimplemented);
    }
};

}  // namespace OrvalisTest
