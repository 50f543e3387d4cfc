#include "style/svg/GradientDef.h"

#include <cmath>
#include <utility>

#include "base/Result.h"
#include "base/Rounding.h"
#include "base/XmlReader.h"
#include "style/svg/DocumentColor.h"
#include "style/svg/GraphicsState.h"
#include "style/svg/RampFeetUnitConverter.h"
#include "style/svg/Values.h"

namespace OrvalisCore::Svg {

namespace {

// The attribute's name with or without namespace processing.
Text NameOf(const Sax::MAttributes& attributes, size_t i) {
    const Text local = attributes.LocalName(i);
    return local.Length() ? local : attributes.QualifiedName(i);
}

// A colour and an optional opacity as read from a stop or range.
struct TColorAndOpacity {
    TColor color = 0xFF000000;
    int32_t opacity = -1;

    TColor Result() const { return opacity < 0 ? color : TColor((color.Value() & 0xFFFFFF) | uint32_t(opacity) << 24); }
};

// An offset: one value with percentages of 1, then the parameters' clamping.
double ReadOffset(const TDimensionParam& param, const MString& text) {
    TDimensionParam p = param;
    p.percentageAllowed = true;
    p.percentageBase = 1;
    return ParseDimension(p, text);
}

// A range's start or end: a value with units, "ft-height" among them, as a table index.
int32_t ReadRangeIndex(const MString& text) {
    static const TRampFeetUnitConverter converter;
    TDimensionParam p;
    p.converter = &converter;
    const uint16_t* position = text.Data();
    double v = ParseDimensionValue(p, position, text.Data() + text.Length());
    if (!(v >= p.minimum)) v = p.minimum;  // NaN too
    if (v > p.maximum) v = p.maximum;
    return RoundClamped(v);
}

// A dimension of the geometry, or the default for an empty text.
double Geometry(const TDimensionParam& param, const MString& text, double fallback) {
    return text.Length() ? ParseDimension(param, text) : fallback;
}

Point Rounded(const TAffineTransform& m, double x, double y) {
    PointFP p(x, y);
    m.Transform(p);
    return {RoundChecked(p.x, ErrorCode::Corrupt), RoundChecked(p.y, ErrorCode::Corrupt)};
}

}  // namespace

TColor ParseColor(const MString& text) {
    TColor color;
    if (TColor::Parse(color, text) != text.Length()) throw Result(ErrorCode::Corrupt);
    return color;
}

TGradientDef::TGradientDef(const Sax::MAttributes& attributes, int32_t aKind) : kind(aKind) {
    TextBuffer<16>* const texts[] = {&x1, &x2, &y1, &y2, &cx, &cy, &r, &fx, &fy};
    static const char* const names[] = {"x1", "x2", "y1", "y2", "cx", "cy", "r", "fx", "fy"};
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = NameOf(attributes, i);
        const Text value = attributes.Value(i);
        if (name == "id") {
            id = String(value);
        } else if (name == "gradientUnits") {
            if (value == "userSpaceOnUse") userSpace = true;
            else if (value == "objectBoundingBox") userSpace = false;
        } else if (name == "gradientTransform") {
            ParseTransformList(transform, value, 0, 0);
        } else if (name == "spreadMethod") {
            if (value == "pad") spread = CLinearOrRadialGradient::Pad;
            else if (value == "reflect") spread = CLinearOrRadialGradient::Reflect;
            else if (value == "repeat") spread = CLinearOrRadialGradient::Repeat;
        } else {
            for (size_t k = 0; k < 9; ++k) {
                if (name == names[k]) *texts[k] = value.First(16);
            }
        }
    }
}

void TGradientDef::AddStop(const Sax::MAttributes& attributes, const TDimensionParam& param) {
    TGradientStop stop;
    TColorAndOpacity colour;
    auto take = [&](const MString& name, const MString& value, bool plainNames) {
        if (name == "offset") stop.offset = ReadOffset(param, value);
        else if (name == "stop-color" || (plainNames && name == "color"))
            colour.color = svgDocument ? DocumentColor(value) : ParseColor(value);
        else if (name == "stop-opacity" || (plainNames && name == "opacity")) colour.opacity = ParseOpacity(value);
    };
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = NameOf(attributes, i);
        if (name == "style") {
            std::vector<Text> parts;
            ParseStyleAttribute(parts, attributes.Value(i));
            for (size_t k = 0; k + 1 < parts.size(); k += 2) take(parts[k], parts[k + 1], false);
        } else {
            take(name, attributes.Value(i), true);
        }
    }
    stop.color = colour.Result();
    // In documents a stop never lies before the one above it.
    if (svgDocument && !stops.empty() && stop.offset < stops.back().offset) stop.offset = stops.back().offset;
    stops.push_back(stop);
}

void TGradientDef::AddRange(const Sax::MAttributes& attributes) {
    TGradientRange range;
    TColorAndOpacity colour;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = NameOf(attributes, i);
        const Text value = attributes.Value(i);
        if (name == "start") range.start = ReadRangeIndex(value);
        else if (name == "end") range.end = ReadRangeIndex(value);
        else if (name == "color" || name == "range-color") colour.color = ParseColor(value);
        else if (name == "opacity" || name == "range-opacity") colour.opacity = ParseOpacity(value);
    }
    range.color = colour.Result();
    ranges.push_back(range);
}

std::shared_ptr<CLinearOrRadialGradient> TGradientDef::CreatePaintServer(
    const TDimensionParam& param, double centreX, double centreY, double halfWidth, double halfHeight,
    double viewportWidth, double viewportHeight,
    const TAffineTransform* elementTransform, const TAffineTransform* baseTransform) const {
    if (svgDocument)
        return DocumentPaintServer(param, centreX, centreY, halfWidth, halfHeight, viewportWidth, viewportHeight,
                                   elementTransform, baseTransform);
    TDimensionParam p = param;
    p.percentageAllowed = true;
    p.percentageBase = userSpace ? viewportWidth : 2 * halfWidth;
    const double w = p.percentageBase;
    const double x1v = Geometry(p, x1, 0), x2v = Geometry(p, x2, w);
    const double cxv = Geometry(p, cx, w / 2), rv = Geometry(p, r, w / 2);
    Geometry(p, fx, 0);  // checked, not used: there is no focal point
    p.percentageBase = userSpace ? viewportHeight : 2 * halfHeight;
    const double h = p.percentageBase;
    const double y1v = Geometry(p, y1, 0), y2v = Geometry(p, y2, 0);
    const double cyv = Geometry(p, cy, h / 2);
    Geometry(p, fy, 0);

    // Bounding-box coordinates run from the box's top left corner.
    TAffineTransform m;
    if (!userSpace) {
        m.tx += centreX - halfWidth;
        m.ty += centreY - halfHeight;
    }
    if (elementTransform) m.Concat(*elementTransform);
    m.Concat(transform);
    if (baseTransform) m.Concat(*baseTransform);

    std::shared_ptr<CLinearOrRadialGradient> server;
    if (kind == Radial) {
        const Point centre = Rounded(m, cxv, cyv);
        PointFP c(cxv, cyv), edge(cxv + rv, cyv);
        m.Transform(c);
        m.Transform(edge);
        server = std::make_shared<CRadialGradient>(
            centre, RoundChecked(std::hypot(edge.x - c.x, edge.y - c.y), ErrorCode::Corrupt));
    } else if (kind == Linear) {
        server = std::make_shared<CLinearGradient>(Rounded(m, x1v, y1v), Rounded(m, x2v, y2v));
    } else {
        server = std::make_shared<CRampGradient>();
    }
    FillTable(*server);
    return server;
}

void TGradientDef::FillTable(CLinearOrRadialGradient& server) const {
    server.SetSpread(spread);
    server.SetStops(stops.data(), stops.size());
    server.SetRanges(ranges.data(), ranges.size());
    server.SetName(id);
}

std::shared_ptr<CLinearOrRadialGradient> TGradientDef::DocumentPaintServer(
    const TDimensionParam& param, double centreX, double centreY, double halfWidth, double halfHeight,
    double viewportWidth, double viewportHeight, const TAffineTransform* elementTransform,
    const TAffineTransform* baseTransform) const {
    // Geometry in the gradient's own units: user units, or fractions of the box (where a
    // percentage is a hundredth, as a plain number is a fraction).
    TDimensionParam p = param;
    p.percentageAllowed = true;
    p.percentageBase = userSpace ? viewportWidth : 1;
    const double w = p.percentageBase;
    const double x1v = Geometry(p, x1, 0), x2v = Geometry(p, x2, w);
    const double cxv = Geometry(p, cx, w / 2), rv = Geometry(p, r, w / 2);
    Geometry(p, fx, 0);  // checked, not used: there is no focal point
    p.percentageBase = userSpace ? viewportHeight : 1;
    const double h = p.percentageBase;
    const double y1v = Geometry(p, y1, 0), y2v = Geometry(p, y2, 0);
    const double cyv = Geometry(p, cy, h / 2);
    Geometry(p, fy, 0);

    // Gradient space to pixels: the gradient transform, the box, the element transform,
    // the base transform.
    // A gradient without stops has a transparent table: it draws nothing, as SVG draws
    // nothing with a gradient it has to ignore.
    const auto ignored = [this] {
        auto nothing = std::make_shared<CLinearGradient>(TAffineTransform());
        nothing->SetName(id);
        return nothing;
    };
    TAffineTransform m = transform;
    if (!userSpace) {
        if (!(halfWidth > 0 && halfHeight > 0)) return ignored();
        m.Concat(TAffineTransform(2 * halfWidth, 0, 0, 2 * halfHeight, centreX - halfWidth, centreY - halfHeight));
    }
    if (elementTransform) m.Concat(*elementTransform);
    if (baseTransform) m.Concat(*baseTransform);
    // Pixel (x, y) takes the colour at its centre, back in gradient space.
    TAffineTransform toGradient(1, 0, 0, 1, 0.5, 0.5);
    TAffineTransform inverse = m;
    try {
        inverse.Invert();
    } catch (const Result&) {
        return ignored();  // a transform that flattens everything: nothing is drawn with it
    }
    toGradient.Concat(inverse);

    std::shared_ptr<CLinearOrRadialGradient> server;
    if (kind == Radial) {
        // The distance from the centre, in radii, times 255; a radius of 0 gives the end
        // colour everywhere.
        const double scale = rv > 0 ? 255 / rv : 0;
        toGradient.Concat(TAffineTransform(scale, 0, 0, scale, -cxv * scale, -cyv * scale));
        if (rv <= 0) toGradient = TAffineTransform(0, 0, 0, 0, 255, 0);
        server = std::make_shared<CRadialGradient>(toGradient);
    } else if (kind == Linear) {
        // The position along the vector from start to end, times 255; start and end
        // together give the end colour everywhere.
        const double dx = x2v - x1v, dy = y2v - y1v, length2 = dx * dx + dy * dy;
        if (length2 > 0) {
            const double a = dx / length2 * 255, c = dy / length2 * 255;
            toGradient.Concat(TAffineTransform(a, 0, c, 0, -(x1v * a + y1v * c), 0));
        } else {
            toGradient = TAffineTransform(0, 0, 0, 0, 255, 0);
        }
        server = std::make_shared<CLinearGradient>(toGradient);
    } else {
        server = std::make_shared<CRampGradient>();
    }
    FillTable(*server);
    return server;
}

TPaint MakePaint(std::shared_ptr<const PaintServer> server, int32_t alpha) {
    TPaint paint;
    paint.color = TColor(uint32_t(alpha) << 24);
    paint.server = std::move(server);
    return paint;
}

bool ReferencedId(const MString& text, Text& id) {
    const size_t n = text.Length();
    if (!(n > 6 && text.First(5) == "url(#" && text[n - 1] == ')')) return false;
    id = Text(text.Data() + 5, n - 6);
    return true;
}

TPaint ParsePaint(const MString& text, const std::vector<std::shared_ptr<PaintServer>>& servers,
                  TGraphicsState* state) {
    Text id;
    if (ReferencedId(text, id)) {
        for (const auto& server : servers) {
            if (server && server->Name() == id) return MakePaint(server);
        }
        if (state) return state->GradientPaint(id);
    }
    // Not checked: an unknown reference or colour paints opaque black, as TColor reads it.
    TPaint paint;
    paint.color = TColor(text);
    return paint;
}

}  // namespace OrvalisCore::Svg
