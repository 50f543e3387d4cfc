#pragma once
// Points of a path moved through a graphics context's projection, so that a path can be
// projected with MPath::TransformPoints.

#include "geometry/Path.h"
#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

class TGraphicsContextTransformer final : public MPointTransformer {
public:
    explicit TGraphicsContextTransformer(GraphicsContext& context) : iContext(context) {}
    // The context's ProjectIntPoint and its code.
    int32_t Transform(Point& p, int32_t fractionalBits) override { return iContext.ProjectIntPoint(p, fractionalBits); }

private:
    GraphicsContext& iContext;
};

}  // namespace OrvalisCore
