#pragma once
// What a legend notice needs of the legend it shows. The legend itself draws through the
// framework and hears the navigator, both above the engine, so the map holds it through
// this interface, which the legend implements.

#include <cstdint>
#include <memory>

#include "graphics/Bitmap.h"
#include "graphics/BlendStyle.h"

namespace OrvalisCore {

class ThreadSafeNavigationState;

class MNoticeLegend {
public:
    virtual ~MNoticeLegend() = default;

    // A value in a unit ("pt", "pc", "cm", "mm", "in"; anything else is pixels) in pixels,
    // rounded half away from zero.
    virtual int32_t DimensionInPixels(double value, const char* unit) const = 0;
    // The legend panel with a sample column of the width in the unit, samples drawn at the
    // scale, the scale bar measured at the scale in view. Failures give an empty bitmap;
    // null when the samples could not be drawn at all.
    virtual std::unique_ptr<Bitmap> CreateBitmap(double width, const char* unit, double scale,
                                                 double scaleInView, const TBlendStyleSet* blendStyles) = 0;
    // The navigation state the turn panel shows, and how often it has changed: a new count
    // makes the notice draw the legend again.
    virtual std::shared_ptr<ThreadSafeNavigationState> NavigationState() const = 0;
    virtual void SetNavigationState(std::shared_ptr<ThreadSafeNavigationState> state) = 0;
    virtual int32_t NavigationStateCount() const = 0;
};

}  // namespace OrvalisCore
