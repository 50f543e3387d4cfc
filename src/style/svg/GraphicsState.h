#pragma once
// The drawing state of the SVG interpreter: one open svg element is a level with a stack
// of inherited states, one per open group or text element (and one for the duration of
// each shape). A state holds the paints, pen, opacity, transforms and element box that
// its element's presentation attributes set, and draws shapes with them.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Rect.h"
#include "base/String.h"
#include "geometry/AffineTransform.h"
#include "geometry/Stroke.h"
#include "graphics/GraphicsContext.h"
#include "graphics/text/FontSpec.h"
#include "style/svg/GradientDef.h"
#include "style/svg/Values.h"

namespace OrvalisCore {

class MDrawingResources;
class MPath;
class PaintServer;

namespace Sax {
class MAttributes;
}

namespace Svg {

class TLevel;

// The text position and the per-character lists of a text element, shared by its state
// and the states copied from it.
struct CTextParam {
    double currentX = 0, currentY = 0;  // user units
    std::vector<double> x, y, dx, dy, rotate;
    double textLength = 0;     // read, not used in drawing
    uint8_t lengthAdjust = 0;  // 1 for "spacingAndGlyphs"
};

// Limits on what a document may ask for: 2^26 pixels for the output and the opacity
// layers open at once, and 256 nested svg, g and text elements.
struct TBudget {
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;
    static constexpr int32_t kMaxDepth = 256;
    int64_t pixels = 0;
    int32_t depth = 0;

    // Result 10 when the pixels would pass the limit.
    void AddPixels(int64_t count);
};

class TGraphicsState {
public:
    TGraphicsState() = default;
    ~TGraphicsState();
    TGraphicsState(const TGraphicsState&) = delete;
    TGraphicsState& operator=(const TGraphicsState&) = delete;

    // A copy of every field except the parent target, its layer and the paint servers.
    std::unique_ptr<TGraphicsState> Copy() const;
    // The state of a child element: a copy with opacity 255.
    std::unique_ptr<TGraphicsState> ChildCopy() const;

    // Stores the element box, applies every attribute (those of "style" too), resolves
    // fill and stroke, and opens an opacity layer when the opacity is below 255.
    void ApplyAttributes(const Sax::MAttributes& attributes, double centreX, double centreY, double halfWidth,
                         double halfHeight);
    // One presentation attribute; fill and stroke texts and opacities go to the out-values.
    void SetAttribute(const MString& name, const MString& value, Text& fillText, Text& strokeText,
                      int32_t& fillOpacity, int32_t& strokeOpacity);
    // Maps the source rectangle onto the destination before the base transform; Result 10
    // for a source of zero width or height.
    void SetViewport(double dx, double dy, double dw, double dh, double sx, double sy, double sw, double sh);
    // Fills and strokes the path (1/64 units) through the element and base transforms.
    void DrawPath(const MPath& path);
    // A paint of a new server for the first gradient of the level with that id; opaque
    // black when there is none.
    TPaint GradientPaint(const MString& id);
    // A paint of a new server of the gradient for this state's shape, with the alpha.
    TPaint GradientPaint(const TGradientDef& gradient, int32_t alpha);
    // A new text position and lists from a text element's attributes; Result 10 for
    // malformed lists or textLength.
    void StartText(const Sax::MAttributes& attributes);
    // Draws one chunk of character data at the text position with the fill paint, the
    // lists applied afresh to its first characters; nothing outside a text element.
    void DrawText(const MString& text);
    // Composites the opacity layer onto the parent target, if the state made one.
    void CloseLayer();

    TLevel* level = nullptr;
    GraphicsContext* target = nullptr;
    GraphicsContext* parentTarget = nullptr;  // set while the state has a layer of its own
    TBudget* budget = nullptr;                // the interpreter's
    TDimensionParam param;
    double viewportWidth = 0, viewportHeight = 0;
    TPaint fill{TColor(0xFF000000), nullptr};
    TPaint stroke{TColor(0), nullptr};
    TStroke pen{1, TStroke::ButtCap, TStroke::MiterJoin, 4, nullptr};
    int32_t opacity = 255;
    TAffineTransform elementTransform;
    TAffineTransform baseTransform;
    FontSpec font;
    std::shared_ptr<CTextParam> textParam;
    double boxCentreX = 0, boxCentreY = 0, boxHalfWidth = 0, boxHalfHeight = 0;
    // The bounds of the shape being drawn (user units), which gradients in bounding-box
    // units span; empty outside shapes.
    RectFP shapeBounds;
    // The gradients that fill and stroke refer to, null for other paints. A paint
    // reference is inherited as a reference: each shape gets a server for its own box and
    // transform, as SVG resolves the property on the element that is drawn.
    const TGradientDef* fillGradient = nullptr;
    const TGradientDef* strokeGradient = nullptr;
    std::vector<std::shared_ptr<PaintServer>> paintServers;

private:
    void OpenLayer();
    // A fill or stroke text: a gradient reference (noting the gradient) or a colour.
    TPaint ResolvePaint(const MString& text, const TGradientDef*& gradient);

    std::unique_ptr<GraphicsContext> iLayer;
};

class TLevel {
public:
    // The base state is made from the svg element's state, which the level keeps until it
    // ends: an opacity layer of the svg element is composited when the level ends.
    TLevel(double width, double height, std::unique_ptr<TGraphicsState> svgState);
    // Gives the clip target its clip back when the level ends without Close.
    ~TLevel();
    TLevel(const TLevel&) = delete;
    TLevel& operator=(const TLevel&) = delete;
    // Composites the layers of open states, then gives the clip target its clip back;
    // Result codes of compositing pass through.
    void Close();
    // Narrows the target's clip to the rectangle (pixels) while the level is open.
    void ClipTo(GraphicsContext& target, const OrvalisCore::Rect& clip);

    TGraphicsState& Top() { return *iStates.back(); }
    void PushState(const Sax::MAttributes& attributes);
    // Result 1 when only the base state is left.
    void PopState();
    // Result 10 inside another gradient.
    void StartGradient(const Sax::MAttributes& attributes, int32_t kind);
    void EndGradient() { iInGradient = false; }
    // The definition that stop and range elements go into; Result 10 outside a gradient.
    TGradientDef& CurrentGradient();
    const TGradientDef* FindGradient(const MString& id) const;

    // The shape elements.
    void Rect(const Sax::MAttributes& attributes);
    void Circle(const Sax::MAttributes& attributes);
    void Ellipse(const Sax::MAttributes& attributes);
    void Line(const Sax::MAttributes& attributes);
    void Polyline(const Sax::MAttributes& attributes, bool closed);
    void Path(const Sax::MAttributes& attributes);

    double width, height;
    bool inText = false;

private:
    // Geometry attributes of a shape, each 0 when absent; percentages of the level's
    // width for the names of horizontal ones and of its height for the others.
    void ReadGeometry(const Sax::MAttributes& attributes, const char* const* names, double* values, size_t count);
    // Draws the path with a child state of the shape's attributes and box.
    // bounds: the geometry's box for gradients, when it is not the element box.
    void DrawShape(const Sax::MAttributes& attributes, const MPath& path, double centreX, double centreY,
                   double halfWidth, double halfHeight, const RectFP* bounds = nullptr);

    void RestoreClip();

    std::unique_ptr<TGraphicsState> iSvgState;
    std::vector<std::unique_ptr<TGraphicsState>> iStates;
    GraphicsContext* iClipTarget = nullptr;  // not owned: an enclosing state's or the root's
    OrvalisCore::Rect iSavedClip;
    std::vector<std::unique_ptr<TGradientDef>> iGradients;
    bool iInGradient = false;
};

}  // namespace Svg

}  // namespace OrvalisCore
