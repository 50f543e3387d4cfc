// Laying out a run of text: glyphs one after another along a straight baseline or along a
// flattened path, each rotated to the segment under its centre, with spacing, a chosen
// baseline, a maximum advance, justification along paths and in-line switches to
// alternate fonts.
#include "graphics/text/TextRun.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/CodePoint.h"
#include "base/Result.h"
#include "geometry/FlatPath.h"
#include "graphics/GraphicsContext.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextEngine.h"

namespace OrvalisCore {

double BaselineOffset(const TTypefaceMetrics& m, int32_t kind) {
    const double cap = m.capY, descent = m.descentY;
    switch (kind) {
        case BaselineKind::Ideographic:
        case BaselineKind::TextAfterEdge: return -descent;
        case BaselineKind::Hanging:
        case BaselineKind::TextBeforeEdge: return -cap;
        case BaselineKind::Mathematical:
        case BaselineKind::CentralCaps: return -cap * 0.5;
        case BaselineKind::Central: return -cap - (descent - cap) * 0.5;
        case BaselineKind::Middle: return -double(m.xHeightY) * 0.5;
        default: return 0;
    }
}

namespace {

// Zero-width units and the private-use units that mark fonts and boxes: never drawn.
bool IsSkipped(uint16_t unit) { return (unit >= 0x200B && unit <= 0x200F) || (unit >= 0xF000 && unit <= 0xF200); }

// Where the run is along its path: the segment under the last glyph, in the direction
// the run walks it, and what the next glyph's turn is measured against.
class TPathPlacer {
public:
    TPathPlacer(TFlatPath& path, bool fromEnd, double startDistance, double sx, double sy, const PointFP& translation)
        : iPath(path),
          iFromEnd(fromEnd),
          iNext(fromEnd ? ptrdiff_t(path.Segments().size()) - 1 : 0),
          iDistance(startDistance),
          iSx(sx),
          iSy(sy),
          iTranslation(translation),
          iRotated(translation) {}

    // Finds the segment under the centre of a glyph of advance `advance` starting at the
    // current distance, turning the transform to it. Returns 0 with the extra length the
    // turn needs before the glyph in `extra` and the pen relative to the start point,
    // else SharpTurn or PathEnded.
    int32_t Place(double advance, double above, double below, double maximumTurn, TAffineTransform& transform,
                  double& extra, PointFP& pen) {
        double centre = iDistance + advance / 2;
        extra = 0;
        if (!iHasSegment || centre > iEnd) {
            PointFP direction;
            for (;;) {
                if (iNext < 0 || iNext >= ptrdiff_t(iPath.Segments().size())) return TextRunCode::PathEnded;
                TLineSegment& s = iPath.Segments()[size_t(iNext)];
                iNext += iFromEnd ? -1 : 1;
                const double length = s.Length();
                iSegment = iFromEnd ? TLineSegment(s.endX, s.endY, s.startX, s.startY) : s;
                iSegment.length = length;
                iHasSegment = true;
                iStart = iEnd;
                iEnd += length;
                if (!(centre <= iEnd)) continue;
                direction = {iSegment.endX - iSegment.startX, iSegment.endY - iSegment.startY};
                if (length > 0) direction = direction * (1 / length);
                extra = 0;
                if (iHasDirection) {
                    const PointFP& v = iDirection;
                    if (direction.x * v.x + direction.y * v.y < 0) return TextRunCode::SharpTurn;
                    const double t = direction.x * v.y - direction.y * v.x;
                    if (std::fabs(t) > maximumTurn) return TextRunCode::SharpTurn;
                    if (t > 0)
                        extra = std::min(above, iAbove) * t;
                    else if (t < 0)
                        extra = std::min(below, iBelow) * -t;
                }
                if (centre + extra <= iEnd) break;
            }
            iDirection = direction;
            iHasDirection = true;
            TAffineTransform turned(iSx, 0, 0, iSy, iTranslation.x, iTranslation.y);
            turned.Rotate(direction.x == 0 && direction.y == 0 ? 0 : std::atan2(direction.y, direction.x));
            iRotated = {turned.tx, turned.ty};
            turned.tx = turned.ty = 0;
            transform = turned;
            centre += extra;
        }
        iAbove = above;
        iBelow = below;
        pen = iSegment.PointAtDistance(centre - iStart - advance / 2) + iRotated;
        return 0;
    }

    void Advance(double length) { iDistance += length; }

    // Where the run ends, relative to the start point.
    PointFP End() {
        if (iHasSegment) return iSegment.PointAtDistance(iDistance - iStart) + iRotated;
        const double d = iFromEnd ? iPath.TotalLength() - iDistance : iDistance;
        return iPath.PointAtDistance(d) + iRotated;
    }

private:
    TFlatPath& iPath;
    bool iFromEnd;
    ptrdiff_t iNext;  // the segment taken next
    double iDistance;
    double iSx;
    double iSy;
    PointFP iTranslation;  // the baseline's translation before rotation
    PointFP iRotated;      // and after
    TLineSegment iSegment;
    bool iHasSegment = false;
    double iStart = 0;  // the distances at which the current segment starts and ends
    double iEnd = 0;
    PointFP iDirection;
    bool iHasDirection = false;
    double iAbove = 0;  // the previous glyph's extents above and below the baseline
    double iBelow = 0;
};

}  // namespace

int32_t Font::DrawText(GraphicsContext* context, const MString& text, const Point2<double>& start,
                       const TextDrawParam& param, TextMetrics& metrics) const {
    metrics = TextMetrics();
    if (!iEngine) throw Result(ErrorCode::NullFont);
    const size_t units = text.Length();
    if (units == 0) return 0;
    const std::shared_ptr<CTypeface> main = Typeface();
    if (!main) throw Result(ErrorCode::NullFont);
    const int32_t smoothing = iSpec.smoothing;
    ApplyFontSize(*main, iSpec.size, smoothing);

    FontSize glyphSize = iSpec.size;
    TAffineTransform& transform = glyphSize.transform;
    TextDrawParam p = param;
    TFlatPath* path = p.baselinePath;
    double sx = 1, sy = 1, emHeight = 0;
    if (path) {
        try {
            TAffineTransform rest = transform;
            rest.ExtractScale(sx, sy);
        } catch (const Result& r) {
            return int32_t(r.Code());
        }
        transform = TAffineTransform(sx, 0, 0, sy, 0, 0);
        emHeight = glyphSize.size * sy;
        if ((p.flags & TextDrawParam::Justify) && units > 1) {
            // Spread what the path can spare over the gaps between units, twice at spaces.
            TextDrawParam natural = p;
            natural.flags &= uint8_t(~TextDrawParam::Justify);
            if (int32_t code = DrawText(nullptr, text, {0, 0}, natural, metrics)) return code;
            ApplyFontSize(*main, iSpec.size, smoothing);
            const double measured = metrics.advance, length = path->TotalLength();
            const double spare = std::min(measured * p.maximumStretch, length - 2.0 * main->PixelSize()) - measured;
            if (spare > 0) {
                size_t spaces = 0;
                for (size_t i = 0; i + 1 < units; ++i) spaces += text[i] == 0x20;
                const double extra = spare / double(units + spaces - 1);
                p.letterSpacing += extra;
                p.wordSpacing += extra;
                if (p.startDistance > 0) p.startDistance = (length - measured - spare) / 2;
            }
            metrics = TextMetrics();
        }
    }

    // The baseline: the kind's offset plus the caller's, in pixels whatever the transform.
    double h = 0;
    const int32_t kind = p.baselineKind >= 0 && p.baselineKind <= 8 ? p.baselineKind : 0;
    if (kind != BaselineKind::Alphabetic || p.baselineOffset != 0) {
        h = BaselineOffset(main->Metrics(), kind) + p.baselineOffset;
        if (h != 0 && main->PixelSize() != 0) {
            if (transform.b == 0 && transform.c == 0) {
                transform.ty += h;
            } else {
                // A turned baseline moves across itself: (0, h) through the transform.
                transform.tx += transform.c * h;
                transform.ty += transform.d * h;
            }
        }
    }
    const PointFP translation{transform.tx, transform.ty};
    transform.tx = transform.ty = 0;

    std::optional<TPathPlacer> placer;
    if (path)
        placer.emplace(*path, (p.flags & TextDrawParam::FromPathEnd) != 0, p.startDistance > 0 ? p.startDistance : 0,
                       sx, sy, translation);
    PointFP pen = start + translation;

    std::shared_ptr<CTypeface> typeface = main;
    TColor color = 0;
    const TPaint startPaint = context ? context->Paint() : TPaint();
    int32_t code = 0;
    bool ended = true;  // whether the end position is known
    for (size_t i = 0; i < units; ++i) {
        const uint16_t unit = text[i];
        if (p.alternateFonts && unit >= 0xF000 && unit <= 0xF0FF) {
            const uint64_t index = unit - 0xF000u;
            if (index < p.alternateFontCount) {
                const Font& alternate = p.alternateFonts[index];
                typeface = alternate.Typeface();
                color = alternate.Spec().textColor;
            } else {
                typeface = main;
                color = 0;
            }
            // Back on the main font the run takes the paint it started with.
            if (context) {
                if (color.Alpha())
                    context->SetColor(color);
                else
                    context->SetPaint(startPaint);
            }
            if (typeface) ApplyFontSize(*typeface, iSpec.size, smoothing);
            ++metrics.count;
            continue;
        }
        if (IsSkipped(unit)) continue;
        const std::shared_ptr<CGlyph> glyph = GetGlyph(unit, typeface);
        if (!glyph) {
            if (TCodePoint::Category(unit) & (CharCategory::Cc | CharCategory::Cf | CharCategory::Cn)) continue;
            code = TextRunCode::NoGlyph;
            break;
        }
        const double spacing = i + 1 == units ? 0 : unit == 0x20 ? p.letterSpacing + p.wordSpacing : p.letterSpacing;
        const double along = glyph->Advance() * glyphSize.size + spacing;
        const double length = std::hypot(transform.a * along, transform.b * along);
        double extra = 0;
        if (placer) {
            const bool space = unit == 0x20;
            const double above = space ? emHeight - h : glyph->Ascent() * glyphSize.size - translation.y;
            const double below = space ? h : glyph->Descent() * glyphSize.size + translation.y;
            PointFP at;
            code = placer->Place(length, above, below, p.maximumTurn, transform, extra, at);
            if (code) {
                ended = false;
                break;
            }
            pen = start + at;
        }
        if (metrics.advance + length + extra > double(p.maximumAdvance)) break;
        Rect bounds;
        try {
            code = glyph->Draw(context, glyphSize, smoothing, pen.x, pen.y, &bounds);
        } catch (const Result& r) {
            code = int32_t(r.Code());
        }
        if (code) break;
        if (context) iEngine->QueueGlyph(*glyph, Point(bounds.minX, bounds.minY), color);
        metrics.bounds.Combine(bounds);
        ++metrics.count;
        metrics.advance += length + extra;
        if (placer)
            placer->Advance(length + extra);
        else
            pen = pen + PointFP(transform.a * along, transform.b * along);
    }
    // The caller's paint comes back after alternate fonts changed it.
    if (context && !(context->Paint() == startPaint)) context->SetPaint(startPaint);
    if (ended) {
        const PointFP end = placer ? placer->End() : pen - start;
        metrics.endX = end.x;
        metrics.endY = end.y;
    }
    return code;
}

}  // namespace OrvalisCore
