/*
 * Turns the attributes of SVG elements into drawing calls on a graphics context. A shape method of
 * TLevel reads its geometry, builds an outline and hands it to DrawShape, which copies the top
 * state, applies the attributes to the copy and draws through the element and base transforms. An
 * opacity below 255 redirects a state's target to a layer bitmap that CloseLayer composites onto
 * the parent, so layers have to close from the innermost outwards. Their pixels are charged to the
 * shared TBudget and given back on closing or destruction.
 */
#include "style/svg/GraphicsState.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Result.h"
#include "base/Rounding.h"
#include "base/XmlReader.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/DrawingResources.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextEngine.h"
#include "graphics/text/TextRun.h"
#include "style/svg/DocumentColor.h"
#include "style/svg/FontAttributes.h"
#include "style/svg/PathBounds.h"
#include "style/svg/PathData.h"

namespace OrvalisCore::Svg {

namespace {

// Shapes and arcs reject values beyond the coordinate range with 15 or 17: in a document
// they are faults of the data.
template <class F>
void AsDocumentFault(F&& make) {
    try {
        make();
    } catch (const Result& r) {
        if (r.Code() == ErrorCode::InvalidArgument || r.Code() == ErrorCode::Overflow)
            throw Result(ErrorCode::Corrupt);
        // Any other code is rethrown unchanged, including a Corrupt that the callable threw
        // itself.
        throw;
    }
}

// Turns a returned status into a thrown Result. Called inside AsDocumentFault, it lets returned
// codes get the same translation as thrown ones.
void Check(int32_t code) {
    if (code != 0) throw Result(uint32_t(code));
}

}  // namespace

void TBudget::AddPixels(int64_t count) {
    // Comparing with the remaining room avoids forming a sum that could overflow. The throw comes
    // before the addition, so a refused request leaves the count as it was. A 1000 by 1000 layer
    // takes 1,000,000 of the 67,108,864 pixels.
    if (count > kMaxPixels - pixels) throw Result(ErrorCode::Corrupt);
    pixels += count;
}

TGraphicsState::~TGraphicsState() {
    // A layer is still here only when CloseLayer did not run, as when an exception unwinds the
    // state. Its pixels go back to the budget, but nothing is composited.
    if (iLayer && budget) {
        const Bitmap* bitmap = iLayer->Bitmap();
        if (bitmap) budget->pixels -= int64_t(bitmap->Width()) * bitmap->Height();
    }
}

std::unique_ptr<TGraphicsState> TGraphicsState::Copy() const {
    auto copy = std::make_unique<TGraphicsState>();
    copy->level = level;
    // The copy draws into whatever this state draws into, its opacity layer included. It gets no
    // layer itself, so closing or destroying the copy leaves this state's layer alone.
    copy->target = target;
    copy->budget = budget;
    copy->param = param;
    copy->viewportWidth = viewportWidth;
    copy->viewportHeight = viewportHeight;
    copy->fill = fill;
    copy->stroke = stroke;
    copy->pen = pen;
    copy->opacity = opacity;
    copy->elementTransform = elementTransform;
    copy->baseTransform = baseTransform;
    copy->font = font;
    copy->textParam = textParam;
    copy->boxCentreX = boxCentreX;
    copy->boxCentreY = boxCentreY;
    copy->boxHalfWidth = boxHalfWidth;
    copy->boxHalfHeight = boxHalfHeight;
    copy->shapeBounds = shapeBounds;
    copy->fillGradient = fillGradient;
    copy->strokeGradient = strokeGradient;
    return copy;
}

std::unique_ptr<TGraphicsState> TGraphicsState::ChildCopy() const {
    auto copy = Copy();
    // Opacity acts on the group as a whole, through the layer of the state that set it. Inherited
    // as well, a group opacity of 128 would be applied a second time to each child.
    copy->opacity = 255;
    return copy;
}

void TGraphicsState::ApplyAttributes(const Sax::MAttributes& attributes, double centreX, double centreY,
                                     double halfWidth, double halfHeight) {
    boxCentreX = centreX;
    boxCentreY = centreY;
    boxHalfWidth = halfWidth;
    boxHalfHeight = halfHeight;
    // Paints are only collected in the loop and resolved after it, because a gradient server is
    // built from the element transform, which may come later in the attribute list than the fill.
    // When a property occurs twice, the later text wins.
    Text fillText, strokeText;
    // -1 means that the element gives no such opacity, which keeps it apart from a real 0.
    int32_t fillOpacity = -1, strokeOpacity = -1;
    std::vector<Text> parts;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        if (name == "style") {
            parts.clear();
            ParseStyleAttribute(parts, attributes.Value(i));
            // The parts alternate between name and value. The bound k + 1 drops a last name that
            // has no value.
            for (size_t k = 0; k + 1 < parts.size(); k += 2)
                SetAttribute(parts[k], parts[k + 1], fillText, strokeText, fillOpacity, strokeOpacity);
        } else {
            SetAttribute(name, attributes.Value(i), fillText, strokeText, fillOpacity, strokeOpacity);
        }
    }
    // Font sizes in percentages refer to the current size; em and ex follow the font.
    TDimensionParam fontParam = param;
    fontParam.percentageAllowed = true;
    fontParam.percentageBase = font.size.size;
    SetSvgAttributes(font, attributes, fontParam);
    // Updated after the font so that lengths resolved from here on, in this state and its copies,
    // follow the new size: a size of 12 gives an em of 12 and an ex of 3.
    param.em = font.size.size;
    param.ex = font.size.size / 4;
    // An inherited gradient is built again even when the element names no fill, since the parent's
    // server was made for another box and transform. The alpha of the inherited paint is carried
    // over.
    if (fillText.Length()) fill = ResolvePaint(fillText, fillGradient);
    else if (fillGradient) fill = GradientPaint(*fillGradient, int32_t(fill.color.Alpha()));
    if (strokeText.Length()) stroke = ResolvePaint(strokeText, strokeGradient);
    else if (strokeGradient) stroke = GradientPaint(*strokeGradient, int32_t(stroke.color.Alpha()));
    auto replaceAlpha = [](TPaint& paint, int32_t alpha) {
        // Swaps the top byte and keeps the colour: 0xFF112233 with alpha 128 becomes 0x80112233.
        if (alpha >= 0) paint.color = TColor((paint.color.Value() & 0xFFFFFF) | uint32_t(alpha) << 24);
    };
    // Has to follow the resolving of the paints, which would otherwise overwrite the alpha.
    replaceAlpha(fill, fillOpacity);
    replaceAlpha(stroke, strokeOpacity);
    // Comes last, so a fault in the attributes leaves no layer open. A target without a bitmap
    // gets no layer, and the opacity then has no effect.
    if (opacity < 255 && target && target->Bitmap()) OpenLayer();
}

// Names that match no branch are ignored, and an unknown line cap or join keyword keeps the
// inherited setting. For these cases nothing is thrown.
void TGraphicsState::SetAttribute(const MString& name, const MString& value, Text& fillText, Text& strokeText,
                                  int32_t& fillOpacity, int32_t& strokeOpacity) {
    if (name == "fill") {
        fillText = Text(value.Data(), value.Length());
    } else if (name == "stroke") {
        strokeText = Text(value.Data(), value.Length());
    } else if (name == "stroke-width") {
        TDimensionParam p = param;
        p.percentageBase = viewportWidth;
        pen.width = ParseDimension(p, value);
    } else if (name == "opacity") {
        opacity = ParseOpacity(value);
    } else if (name == "transform") {
        ParseTransformList(elementTransform, value, boxCentreX, boxCentreY);
    } else if (name == "fill-opacity") {
        fillOpacity = ParseOpacity(value);
    } else if (name == "stroke-opacity") {
        strokeOpacity = ParseOpacity(value);
    } else if (name == "stroke-linecap") {
        if (value == "butt") pen.lineCap = TStroke::ButtCap;
        else if (value == "round") pen.lineCap = TStroke::RoundCap;
        else if (value == "square") pen.lineCap = TStroke::SquareCap;
    } else if (name == "stroke-linejoin") {
        if (value == "miter") pen.lineJoin = TStroke::MiterJoin;
        else if (value == "round") pen.lineJoin = TStroke::RoundJoin;
        else if (value == "bevel") pen.lineJoin = TStroke::BevelJoin;
    } else if (name == "stroke-miterlimit") {
        const double limit = value.ToDouble();
        // Written so that a value that is not a number also ends up as 1, because the comparison
        // is then false.
        pen.miterLimit = limit >= 1 ? limit : 1;
    } else if (name == "stroke-dasharray") {
        if (value == "inherit" || value == "none") return;
        auto dashes = std::make_shared<DashArray>();
        ParseNumberList(*dashes, value);
        // A list without numbers removes the inherited dashes, which gives a solid line.
        if (dashes->empty()) pen.dashArray = nullptr;
        else pen.dashArray = std::move(dashes);
    }
}

void TGraphicsState::SetViewport(double dx, double dy, double dw, double dh, double sx, double sy, double sw,
                                 double sh) {
    // Both values are divisors below.
    if (sw == 0 || sh == 0) throw Result(ErrorCode::Corrupt);
    viewportWidth = sw;
    viewportHeight = sh;
    // The steps apply in the order they are concatenated: source origin to zero, scale, move to
    // the destination, then the old base transform. With source (0, 0, 100, 50) and destination
    // (10, 20, 200, 100), the point (50, 25) is scaled to (100, 50) and moved to (110, 70) before
    // the old base applies.
    TAffineTransform m(1, 0, 0, 1, -sx, -sy);
    m.Concat(TAffineTransform(dw / sw, 0, 0, dh / sh, 0, 0));
    m.Concat(TAffineTransform(1, 0, 0, 1, dx, dy));
    m.Concat(baseTransform);
    baseTransform = m;
}

void TGraphicsState::DrawPath(const MPath& path) {
    if (path.ContourCount() == 0 || !target) return;
    // Element transform first, then base: the path goes from the element's coordinates through the
    // viewport mapping to the target's pixels.
    TAffineTransform t = elementTransform;
    t.Concat(baseTransform);
    // A transform that is not finite would turn every coordinate into garbage.
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) {
        if (!std::isfinite(v)) throw Result(ErrorCode::Corrupt);
    }
    target->SetStroke(pen);
    // A pen of no width (or a negative one) draws nothing, and is not handed to the stroker.
    const TPaint border = pen.width > 0 ? stroke : TPaint{TColor(0), nullptr};
    // A visible fill passes the border along in a single call. With no visible fill, the stroke
    // becomes the target's paint and only the outline is drawn.
    if (fill.IsVisible()) {
        target->SetPaint(fill);
        AsDocumentFault([&] { Check(target->FillAndStroke(path, border, &t)); });
    } else if (border.IsVisible()) {
        target->SetPaint(stroke);
        AsDocumentFault([&] { Check(target->StrokePath(path, &t, false)); });
    }
}

TPaint TGraphicsState::GradientPaint(const MString& id) {
    const TGradientDef* def = level ? level->FindGradient(id) : nullptr;
    if (!def) return TPaint{TColor(0xFF000000), nullptr};
    return GradientPaint(*def, 255);
}

TPaint TGraphicsState::GradientPaint(const TGradientDef& gradient, int32_t alpha) {
    // The server takes a centre and half extents, so bounds from 10 to 30 become centre 20 and
    // half width 10. shapeBounds and the element transform must therefore be final before this is
    // called.
    const double halfWidth = shapeBounds.Width() / 2, halfHeight = shapeBounds.Height() / 2;
    std::shared_ptr<PaintServer> server =
        gradient.CreatePaintServer(param, shapeBounds.minX + halfWidth, shapeBounds.minY + halfHeight, halfWidth,
                                   halfHeight, viewportWidth, viewportHeight, &elementTransform, &baseTransform);
    // Stored before the move below, which would leave an empty pointer to store. The list keeps
    // the server alive as long as the state.
    paintServers.push_back(server);
    return MakePaint(std::move(server), alpha);
}

TPaint TGraphicsState::ResolvePaint(const MString& text, const TGradientDef*& gradient) {
    // Cleared first so that a plain colour ends an inherited gradient reference. Otherwise
    // ApplyAttributes in a child state would build the old gradient again over the colour.
    gradient = nullptr;
    Text id;
    if (ReferencedId(text, id)) {
        gradient = level ? level->FindGradient(id) : nullptr;
        // A reference to no gradient of the level paints black.
        return gradient ? GradientPaint(*gradient, 255) : TPaint{TColor(0xFF000000), nullptr};
    }
    TPaint paint;
    ParseDocumentColor(paint.color, text);  // what it does not understand paints black
    return paint;
}

void TGraphicsState::StartText(const Sax::MAttributes& attributes) {
    // A new object rather than a change to the old one, which states copied earlier may still
    // share.
    auto text = std::make_shared<CTextParam>();
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (name == "x") ParseNumberList(text->x, value);
        else if (name == "y") ParseNumberList(text->y, value);
        else if (name == "dx") ParseNumberList(text->dx, value);
        else if (name == "dy") ParseNumberList(text->dy, value);
        else if (name == "rotate") ParseNumberList(text->rotate, value);
        else if (name == "textLength") {
            TDimensionParam p = param;
            p.percentageAllowed = true;
            p.percentageBase = viewportWidth;
            text->textLength = ParseDimension(p, value);
        } else if (name == "lengthAdjust" && value == "spacingAndGlyphs") {
            text->lengthAdjust = 1;
        }
    }
    // Stored once all lists have parsed, so a fault leaves the previous text parameters in place.
    textParam = std::move(text);
}

void TGraphicsState::DrawText(const MString& text) {
    if (!textParam || !target) return;
    // A reference, not a copy: the advance made here is seen by the other states that share the
    // text parameters, so text drawn by a child state moves the position of its parent on.
    CTextParam& tp = *textParam;
    // Glyphs are sized and turned with the document: the font's transform is followed by
    // the linear parts of the element and base transforms (the drawing point carries
    // their translations).
    FontSpec spec = font;
    spec.size.transform.Concat(TAffineTransform(elementTransform.a, elementTransform.b, elementTransform.c,
                                                elementTransform.d, 0, 0));
    spec.size.transform.Concat(
        TAffineTransform(baseTransform.a, baseTransform.b, baseTransform.c, baseTransform.d, 0, 0));
    const std::shared_ptr<MTextEngine> engine = std::dynamic_pointer_cast<MTextEngine>(target->Engine());
    const Font upright(engine, spec);
    target->SetPaint(fill);
    TAffineTransform t = elementTransform;
    t.Concat(baseTransform);
    TAffineTransform inverse = t;
    inverse.Invert();

    // The longest list decides how many characters are drawn one at a time. For "abcdef" with two
    // x values, "a" and "b" are placed singly and "cdef" follows as one run from where "b" ended.
    const size_t n = std::max({tp.x.size(), tp.y.size(), tp.dx.size(), tp.dy.size(), tp.rotate.size()});
    if (!tp.x.empty()) tp.currentX = tp.x[0];
    if (!tp.y.empty()) tp.currentY = tp.y[0];
    const TextDrawParam drawParam;
    for (size_t i = 0; i < text.Length();) {
        size_t length = text.Length() - i;
        const Font* runFont = &upright;
        Font turned;
        if (i < n) {
            length = 1;
            // Absolute positions are set before the offsets are added: x 10 with dx 3 starts the
            // character at 13. A character without an x or y entry continues from the end of the
            // one before.
            if (i < tp.x.size()) tp.currentX = tp.x[i];
            if (i < tp.y.size()) tp.currentY = tp.y[i];
            if (i < tp.dx.size()) tp.currentX += tp.dx[i];
            if (i < tp.dy.size()) tp.currentY += tp.dy[i];
            if (i < tp.rotate.size()) {
                // The angles are in degrees, so 90 becomes about 1.5708 radians.
                const double angle = tp.rotate[i] * 0.017453292519943295;
                FontSpec rotated = spec;
                rotated.size.transform = TAffineTransform(std::cos(angle), std::sin(angle), -std::sin(angle),
                                                          std::cos(angle), 0, 0);
                // The rotation comes before the font and document transforms, so a glyph turns
                // about its own drawing point and is then scaled and turned with the rest.
                rotated.size.transform.Concat(spec.size.transform);
                turned = Font(engine, rotated);
                runFont = &turned;
            }
        }
        PointFP p(tp.currentX, tp.currentY);
        t.Transform(p);
        // Only the drawing point is rounded. The end below is computed from the unrounded p, so
        // rounding errors do not add up over single characters.
        const PointFP start(RoundChecked(p.x, ErrorCode::Corrupt), RoundChecked(p.y, ErrorCode::Corrupt));
        TextMetrics metrics;
        runFont->DrawText(target, Text(text.Data() + i, length), start, drawParam, metrics);
        // The metrics are in target pixels, hence the way back through the inverse. At a scale of
        // 2, position 10 is drawn at 20; an advance of 14 ends at 34, which is stored as 17 user
        // units.
        PointFP end(p.x + metrics.endX, p.y + metrics.endY);
        inverse.Transform(end);
        tp.currentX = end.x;
        tp.currentY = end.y;
        i += length;
    }
}

void TGraphicsState::OpenLayer() {
    const Bitmap* bitmap = target->Bitmap();
    // Widened before multiplying, so that large dimensions cannot overflow.
    const int64_t pixels = int64_t(bitmap->Width()) * bitmap->Height();
    // Charged before the bitmap is allocated, so a document over the limit is refused without
    // taking the memory. If the allocation fails, the handler below returns the charge, since the
    // destructor sees no layer.
    if (budget) budget->AddPixels(pixels);
    try {
        // As large as the target's bitmap, so the same transforms fit and the layer goes back at
        // (0, 0).
        iLayer = std::make_unique<C32BitColorBitmapGraphicsContext>(target->Engine(), int32_t(bitmap->Width()),
                                                                    int32_t(bitmap->Height()));
    } catch (...) {
        if (budget) budget->pixels -= pixels;
        throw;
    }
    parentTarget = target;
    target = iLayer.get();
}

void TGraphicsState::CloseLayer() {
    if (!iLayer) return;
    // Taking the layer out of the member makes a second call do nothing and keeps the destructor
    // from returning the pixels twice.
    const std::unique_ptr<GraphicsContext> layer = std::move(iLayer);
    if (budget) budget->pixels -= int64_t(layer->Bitmap()->Width()) * layer->Bitmap()->Height();
    GraphicsContext* parent = parentTarget;
    target = parent;
    parentTarget = nullptr;
    const int32_t alpha = int32_t(parent->Color().Alpha());
    parent->SetAlpha(opacity);
    const int32_t code = parent->DrawBitmap(*layer->Bitmap(), Point(0, 0));
    // The parent's alpha is put back before the code is checked, so a failed composite does not
    // leave the state's opacity on the parent.
    parent->SetAlpha(alpha);
    Check(code);
}

TLevel::TLevel(double aWidth, double aHeight, std::unique_ptr<TGraphicsState> svgState)
    : width(aWidth), height(aHeight), iSvgState(std::move(svgState)) {
    // Must precede the copy, because states look up gradients through this pointer and pass it on
    // to their children.
    iSvgState->level = this;
    // The base state starts with full opacity but shares the svg state's target, so content lands
    // in the svg element's layer when there is one.
    auto base = iSvgState->ChildCopy();
    iStates.push_back(std::move(base));
}

TLevel::~TLevel() { RestoreClip(); }

// Works from the innermost state outwards, since each layer is drawn onto a target that may itself
// be the layer of the state below. The clip is restored last so that it still limits the final
// composite. If compositing throws, the destructor restores the clip.
void TLevel::Close() {
    while (!iStates.empty()) {
        iStates.back()->CloseLayer();
        iStates.pop_back();
    }
    if (iSvgState) iSvgState->CloseLayer();
    RestoreClip();
}

void TLevel::ClipTo(GraphicsContext& target, const OrvalisCore::Rect& clip) {
    // Undoes an earlier clip first. Otherwise a second call would save the narrowed clip as the
    // one to restore.
    RestoreClip();
    // The context must not be a layer of this level: Close destroys those before it restores the
    // clip.
    iClipTarget = &target;
    iSavedClip = target.Clip();
    OrvalisCore::Rect narrowed = clip;
    narrowed.Intersection(iSavedClip);
    target.SetClip(narrowed);
}

void TLevel::RestoreClip() {
    if (!iClipTarget) return;
    iClipTarget->SetClip(iSavedClip);
    // Cleared so that the destructor does nothing after Close.
    iClipTarget = nullptr;
}

void TLevel::PushState(const Sax::MAttributes& attributes) {
    auto state = Top().ChildCopy();
    // Applied before the push, so a fault in the attributes leaves the stack unchanged. A group
    // has no box of its own and passes zeros.
    state->ApplyAttributes(attributes, 0, 0, 0, 0);
    iStates.push_back(std::move(state));
}

void TLevel::PopState() {
    // The base state has to stay, because Top() needs at least one entry.
    if (iStates.size() <= 1) throw Result(ErrorCode::General);
    iStates.back()->CloseLayer();
    iStates.pop_back();
}

void TLevel::StartGradient(const Sax::MAttributes& attributes, int32_t kind) {
    if (iInGradient) throw Result(ErrorCode::Corrupt);
    // Definitions are held by pointer because states keep their addresses in fillGradient and
    // strokeGradient. Growth of the vector does not move them.
    iGradients.push_back(std::make_unique<TGradientDef>(attributes, kind));
    iGradients.back()->svgDocument = true;
    iInGradient = true;
}

TGradientDef& TLevel::CurrentGradient() {
    if (!iInGradient) throw Result(ErrorCode::Corrupt);
    // Gradients cannot nest, so the open one is the last in the list. Ended ones stay there to be
    // found by id.
    return *iGradients.back();
}

const TGradientDef* TLevel::FindGradient(const MString& id) const {
    for (const auto& def : iGradients) {
        if (def->id == id) return def.get();
    }
    return nullptr;
}

void TLevel::ReadGeometry(const Sax::MAttributes& attributes, const char* const* names, double* values,
                          size_t count) {
    TDimensionParam p = Top().param;
    p.percentageAllowed = true;
    for (size_t k = 0; k < count; ++k) values[k] = 0;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        for (size_t k = 0; k < count; ++k) {
            if (!(name == names[k])) continue;
            // The first letter covers y, y1 and y2; the other vertical names are listed. In a
            // level 200 high, a cy of 25% becomes 50.
            const bool vertical = name[0] == 'y' || name == "cy" || name == "height" || name == "ry";
            p.percentageBase = vertical ? height : width;
            values[k] = ParseDimension(p, attributes.Value(i));
        }
    }
}

void TLevel::DrawShape(const Sax::MAttributes& attributes, const MPath& path, double centreX, double centreY,
                       double halfWidth, double halfHeight, const RectFP* bounds) {
    auto state = Top().ChildCopy();
    // Set before the attributes are applied, because that step builds the gradient servers from
    // these bounds.
    state->shapeBounds = bounds ? *bounds
                                : RectFP(centreX - halfWidth, centreY - halfHeight, centreX + halfWidth,
                                         centreY + halfHeight);
    state->ApplyAttributes(attributes, centreX, centreY, halfWidth, halfHeight);
    state->DrawPath(path);
    // Composites the shape's own opacity layer at once. The state is not on the stack, so neither
    // PopState nor Close would do it.
    state->CloseLayer();
}

void TLevel::Rect(const Sax::MAttributes& attributes) {
    static const char* const names[] = {"x", "y", "width", "height", "rx", "ry"};
    double v[6];
    ReadGeometry(attributes, names, v, 6);
    const double x = v[0], y = v[1], w = v[2], h = v[3];
    double rx = v[4], ry = v[5];
    // Also true when a size is not a number. A rectangle without area draws nothing, and its radii
    // are then not checked.
    if (!(w > 0 && h > 0)) return;
    if (rx < 0 || ry < 0) throw Result(ErrorCode::Corrupt);
    // A single radius serves for both axes. The limits below then keep the corners from
    // overlapping: a width of 10 reduces an rx of 8 to 5.
    if (rx == 0) rx = ry;
    if (ry == 0) ry = rx;
    if (rx > w / 2) rx = w / 2;
    if (ry > h / 2) ry = h / 2;
    Outline outline;
    AsDocumentFault([&] {
        const int64_t cx = int64_t(RoundChecked(x, ErrorCode::Corrupt)) * 64;
        const int64_t cy = int64_t(RoundChecked(y, ErrorCode::Corrupt)) * 64;
        // The products are formed in 64 bits and checked before narrowing: 33,554,432 * 64 is
        // 2,147,483,648, one more than an int32_t holds.
        if (!FitsInt32(double(cx)) || !FitsInt32(double(cy))) throw Result(ErrorCode::Corrupt);
        outline.Contours().push_back(Contour::RoundedRectangle(Point(int32_t(cx), int32_t(cy)), w, h, rx, ry));
    });
    DrawShape(attributes, outline, x + w / 2, y + h / 2, w / 2, h / 2);
}

void TLevel::Circle(const Sax::MAttributes& attributes) {
    static const char* const names[] = {"cx", "cy", "r"};
    double v[3];
    ReadGeometry(attributes, names, v, 3);
    if (v[2] < 0) throw Result(ErrorCode::Corrupt);
    Outline outline;
    AsDocumentFault([&] {
        // The centre is in 1/64 units, so a cx of 2.5 becomes 160, while the radius is passed in
        // user units.
        const Point centre(RoundChecked(v[0] * 64, ErrorCode::Corrupt), RoundChecked(v[1] * 64, ErrorCode::Corrupt));
        outline.Contours().push_back(Contour::Circle(centre, v[2]));
    });
    DrawShape(attributes, outline, v[0], v[1], v[2], v[2]);
}

void TLevel::Ellipse(const Sax::MAttributes& attributes) {
    static const char* const names[] = {"cx", "cy", "rx", "ry"};
    double v[4];
    ReadGeometry(attributes, names, v, 4);
    // Tested before the signs, so one zero radius draws nothing even if the other is negative.
    if (v[2] == 0 || v[3] == 0) return;
    if (v[2] < 0 || v[3] < 0) throw Result(ErrorCode::Corrupt);
    Outline outline;
    AsDocumentFault([&] {
        const Point centre(RoundChecked(v[0] * 64, ErrorCode::Corrupt), RoundChecked(v[1] * 64, ErrorCode::Corrupt));
        outline.Contours().push_back(Contour::Ellipse(centre, v[2], v[3], 0));
    });
    DrawShape(attributes, outline, v[0], v[1], v[2], v[3]);
}

void TLevel::Line(const Sax::MAttributes& attributes) {
    static const char* const names[] = {"x1", "y1", "x2", "y2"};
    double v[4];
    ReadGeometry(attributes, names, v, 4);
    Outline outline;
    Contour& contour = outline.AppendContour();
    for (int k = 0; k < 4; k += 2)
        contour.AppendPoint(
            OutlinePoint(RoundChecked(v[k] * 64, ErrorCode::Corrupt), RoundChecked(v[k + 1] * 64, ErrorCode::Corrupt)));
    // A line has no element box here, so zeros are passed for it and gradients span the bounds of
    // the outline instead.
    const RectFP bounds = PathBounds(outline);
    DrawShape(attributes, outline, 0, 0, 0, 0, &bounds);
}

void TLevel::Polyline(const Sax::MAttributes& attributes, bool closed) {
    Outline outline;
    Contour& contour = outline.AppendContour();
    for (size_t i = 0; i < attributes.Count(); ++i) {
        // Without a points attribute the outline still has one empty contour, so DrawPath does not
        // return early on the contour count.
        if (attributes.QualifiedName(i) == "points") ParsePoints(contour, attributes.Value(i));
    }
    contour.SetClosed(closed);
    const RectFP bounds = PathBounds(outline);
    DrawShape(attributes, outline, 0, 0, 0, 0, &bounds);
}

void TLevel::Path(const Sax::MAttributes& attributes) {
    Outline outline;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        // The 64 matches the 1/64 units that DrawPath expects. Without a d attribute the outline
        // has no contour and DrawPath draws nothing.
        if (attributes.QualifiedName(i) == "d") ParsePathData(outline, attributes.Value(i), 64);
    }
    const RectFP bounds = PathBounds(outline);
    DrawShape(attributes, outline, 0, 0, 0, 0, &bounds);
}

}  // namespace OrvalisCore::Svg
