#pragma once
// Gradient definitions of SVG documents and style sheets: the attributes of a
// linearGradient or radialGradient element and its stop and range children, kept until a
// fill or stroke refers to the gradient and a paint server is made for that element's box.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "graphics/Color.h"
#include "graphics/Gradient.h"
#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

namespace Sax {
class MAttributes;
}

namespace Svg {

struct TDimensionParam;
class TGraphicsState;

// The stops and ranges are those the gradient paint servers take.
using TGradientStop = OrvalisCore::TGradientStop;
using TGradientRange = OrvalisCore::TGradientRange;

class TGradientDef {
public:
    enum : int32_t { Linear = 0, Radial = 1, Ramp = 2 };  // any kind but 0 and 1 is a ramp

    // Reads the element's attributes; Result 10 for a malformed gradient transform.
    TGradientDef(const Sax::MAttributes& attributes, int32_t kind);

    // A stop child: offset (percentages of 1 allowed, clamped to the parameters' range),
    // colour and opacity, also from its style attribute. Result 10 for malformed values.
    void AddStop(const Sax::MAttributes& attributes, const TDimensionParam& param);
    // A range child: start and end table indices (the "ft-height" unit allowed), colour
    // and opacity. Result 10 for malformed values.
    void AddRange(const Sax::MAttributes& attributes);

    // A new paint server for an element box of the given centre and half sizes in a
    // viewport of the given size; percentages refer to the box, or to the viewport in user
    // space, where the box does not move the gradient. For a style sheet's gradient the
    // element transform comes before the gradient transform, the base transform after,
    // and the end points are whole pixels. A document's gradient (svgDocument) draws as
    // SVG defines it: in bounding-box units plain numbers are fractions of the box, the
    // gradient transform acts in the gradient's own space (before the box, the element and
    // the base transforms), and pixels take the colour at their centres; for bounding-box
    // units on a box without area, whose paint SVG ignores, its table stays transparent.
    // Result 10 for malformed geometry texts and points beyond int32.
    std::shared_ptr<CLinearOrRadialGradient> CreatePaintServer(const TDimensionParam& param, double centreX, double centreY, double halfWidth,
                                                               double halfHeight, double viewportWidth,
                                                               double viewportHeight,
                                                               const TAffineTransform* elementTransform,
                                                               const TAffineTransform* baseTransform) const;

    String id;
    int32_t kind = Linear;
    // A gradient of an SVG document rather than of a style sheet: its geometry follows
    // SVG's rules (above), its stop offsets never decrease and its stop colours take the
    // document colour forms (DocumentColor.h).
    bool svgDocument = false;
    bool userSpace = false;
    TAffineTransform transform;
    int32_t spread = 0;  // pad, reflect, repeat
    // The raw geometry texts, cut to 16 code units; empty when absent.
    TextBuffer<16> x1, x2, y1, y2, cx, cy, r, fx, fy;
    std::vector<TGradientStop> stops;
    std::vector<TGradientRange> ranges;

private:
    std::shared_ptr<CLinearOrRadialGradient> DocumentPaintServer(const TDimensionParam& param, double centreX,
                                                                 double centreY, double halfWidth, double halfHeight,
                                                                 double viewportWidth, double viewportHeight,
                                                                 const TAffineTransform* elementTransform,
                                                                 const TAffineTransform* baseTransform) const;
    // Spread, stops, ranges and name.
    void FillTable(CLinearOrRadialGradient& server) const;
};

// The id of a "url(#id)" reference; false for any other text.
bool ReferencedId(const MString& text, Text& id);

// A paint of the server with black of the given alpha as its colour.
TPaint MakePaint(std::shared_ptr<const PaintServer> server, int32_t alpha = 255);

// A colour, or a "url(#id)" reference to a paint server of the list by its name, else
// (with a state) to a gradient of the state's level, as a paint. A reference found in
// neither, and any other text, is read as a colour expression; what it does not
// understand paints opaque black.
TPaint ParsePaint(const MString& text, const std::vector<std::shared_ptr<PaintServer>>& servers,
                  TGraphicsState* state = nullptr);

// A colour expression read whole; Result 10 when part of it is not understood.
TColor ParseColor(const MString& text);

}  // namespace Svg

}  // namespace OrvalisCore
