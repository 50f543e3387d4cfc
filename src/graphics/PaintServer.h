#pragma once
// A paint source that colours each pixel itself instead of one plain colour: patterns,
// gradients and hachures (graphics/Pattern.h, graphics/Gradient.h, graphics/Hachure.h).
// Paints share servers; a server does not change once built, except for the tile a
// hachure makes on first request. Every colour a server gives is premultiplied.

#include <cstdint>
#include <memory>

#include "base/String.h"
#include "graphics/Color.h"

namespace OrvalisCore {

class Bitmap;

// What a hachure is drawn from: lines of the colour, width pixels wide, whose starts lie
// spacing pixels apart, across the direction angle (radians).
struct THachureParam {
    TColor color;
    double width = 1;
    double spacing = 1;
    double angle = 0;
};

class PaintServer {
public:
    PaintServer() = default;
    explicit PaintServer(String name) : iName(std::move(name)) {}
    virtual ~PaintServer() = default;

    // The premultiplied colour of pixel (x, y).
    virtual TColor ColorAt(int32_t x, int32_t y) const = 0;
    // A bitmap that repeats seamlessly and shows what the server paints, or none.
    virtual std::shared_ptr<const Bitmap> TileBitmap() const = 0;
    // A copy whose colours have passed through TColor::Blend with the blend colour.
    virtual std::shared_ptr<PaintServer> BlendedCopy(TColor blend) const = 0;
    // The 256 premultiplied colours of a gradient, or null.
    virtual const TColor* GradientColors() const { return nullptr; }
    // The parameters of a hachure, or null.
    virtual const THachureParam* HachureParam() const { return nullptr; }

    // The id by which style sheets and SVG documents refer to the server.
    const String& Name() const { return iName; }
    void SetName(String name) { iName = std::move(name); }

protected:
    PaintServer(const PaintServer&) = default;
    PaintServer& operator=(const PaintServer&) = default;

private:
    String iName;
};

}  // namespace OrvalisCore
