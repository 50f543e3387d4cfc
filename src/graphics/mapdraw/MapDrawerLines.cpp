// Lines of one run in four phases over the whole run: bridge footprints and sides, then
// every casing, then every centre with its symbols, then the overlays. Drawing all casings
// before any centre lets crossing roads of grouped layers join cleanly.

#include <cmath>

#include "geometry/AffineTransform.h"
#include "geometry/FastPath.h"
#include "graphics/GraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "style/Icon.h"
#include "style/IconsAlongPath.h"
#include "style/LayerStyle.h"
#include "graphics/mapdraw/StyleChoice.h"
#include "style/LineStyle.h"
#include "style/MapStyle.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

namespace {

bool Truncates(const TLineStyle& line) { return line.truncateStart != 0 || line.truncateEnd != 0; }

// The dash array is shared with the style, not copied. Left out, it stays null and the stroke is
// solid, which is how casings, bridge shadows and bridge sides are drawn even when the line itself
// is dashed.
TStroke MakeStroke(double width, int32_t cap, std::shared_ptr<const DashArray> dashes = nullptr) {
    TStroke stroke;
    stroke.width = width;
    stroke.lineCap = cap;
    stroke.lineJoin = TStroke::RoundJoin;
    stroke.miterLimit = 2;
    stroke.dashArray = std::move(dashes);
    return stroke;
}

// The object, or its truncated copy held in the store when the line asks for one.
const MPath& DrawnPath(const MPath& object, double start, double end, Outline& store) {
    // The result refers either to the object or to the store, so the store must outlive its use
    // and must not be refilled while an earlier result is still needed.
    if (start == 0 && end == 0) return object;
    // Widths and truncations are in pixels, path coordinates in 1/64 pixel: a truncation of 2.5
    // becomes 160.
    store = object.Truncate(start * 64, end * 64);
    return store;
}

// A non-empty colour attribute as a plain colour.
bool AttributeColor(const MapObject& object, const char16_t* key, TColor& colour) {
    // A missing or empty attribute returns false and leaves the caller's colour untouched. Any
    // other text counts as a colour, whatever TColor makes of it.
    const Text value = object.LocalizedStringAttribute(Text(key), nullptr);
    if (value.Length() == 0) return false;
    colour = TColor(value);
    return true;
}

}  // namespace

void MapDrawer::DrawLines(const TMapStoreLevel& level, const TRun& run) {
    // Bridges: every footprint of a layer list is written into the Z layer before any of
    // their sides is tested, so a side touching another bridge is left out whole.
    if (iZContext) {
        for (const TMapStoreLayer* layer : run) DrawBridgeFootprints(*layer, level.level);
    }
    // The line whose paint and stroke the target now holds, compared by address and carried from
    // layer to layer so that state is set only on a change. It must go back to null between the
    // phases: a centre whose line was the last one cased would otherwise be stroked with the
    // casing's paint and width.
    const TLineStyle* current = nullptr;
    for (const TMapStoreLayer* layer : run) DrawCasings(*layer, level.level, current);
    current = nullptr;
    for (const TMapStoreLayer* layer : run) DrawCentres(*layer, current);

    // Overlays: only when some chosen line has one; casings of all first, then centres.
    bool anyOverlay = false;
    // The inner break leaves only the object loop. The style loop then stops through its own
    // condition, and the remaining layers fall through without looking at objects.
    for (const TMapStoreLayer* layer : run) {
        const TLayerStyle& layerStyle = *iStyle->layers[layer->styleLayerIndex];
        for (uint64_t s = 0; s < layer->styleCount && !anyOverlay; ++s) {
            const TObjectStyle& style = StyleOf(layerStyle, s);
            for (const auto& object : layer->List(s, MapObjectType::Line)) {
                if (LineFor(style, object->GetFeatureInfo()).firstOverlay) {
                    anyOverlay = true;
                    break;
                }
            }
        }
    }
    if (!anyOverlay) return;
    // Two full sweeps over the run, so that no overlay's casing can cover the centre of another
    // overlay, even one from a different layer.
    for (bool casings : {true, false}) {
        for (const TMapStoreLayer* layer : run) {
            const TLayerStyle& layerStyle = *iStyle->layers[layer->styleLayerIndex];
            for (uint64_t s = 0; s < layer->styleCount; ++s) {
                const TObjectStyle& style = StyleOf(layerStyle, s);
                for (const auto& object : layer->List(s, MapObjectType::Line)) DrawOverlays(style, *object, casings);
            }
        }
    }
}

void MapDrawer::DrawBridgeFootprints(const TMapStoreLayer& layer, int32_t level) {
    const TLayerStyle& layerStyle = *iStyle->layers[layer.styleLayerIndex];
    // DrawBridgeSides sets the same level + 1 before testing, so footprints and sides of one level
    // carry one priority. Change both together.
    iZContext->SetPriority(level + 1);
    iZContext->SetWriteMode(true);
    bool any = false;
    for (uint64_t s = 0; s < layer.styleCount; ++s) {
        const TObjectStyle& style = StyleOf(layerStyle, s);
        // A bridge style without a border writes no footprint, so it cannot suppress the sides of
        // other bridges. The second loop has to skip by the same condition.
        if (!(style.bridge.borderWidth > 0)) continue;
        for (const auto& object : layer.List(s, MapObjectType::Line)) {
            if (!object->GetFeatureInfo().IsBridge()) continue;
            iZContext->SetStroke(MakeStroke(LineFor(style, object->GetFeatureInfo()).width, TStroke::RoundCap));
            iZContext->StrokePath(*object, nullptr, true);
            any = true;
        }
    }
    // The sides wait until footprints of all styles in this layer are written. Merging the two
    // loops would let an early side be tested before a later style's bridge is there.
    if (!any) return;
    for (uint64_t s = 0; s < layer.styleCount; ++s) {
        const TObjectStyle& style = StyleOf(layerStyle, s);
        if (!(style.bridge.borderWidth > 0)) continue;
        for (const auto& object : layer.List(s, MapObjectType::Line)) {
            if (object->GetFeatureInfo().IsBridge()) DrawBridgeSides(*object, style, level);
        }
    }
}

void MapDrawer::DrawBridgeSides(const MapObject& object, const TObjectStyle& style, int32_t level) {
    const TBridgeStyle& bridge = style.bridge;
    if (bridge.borderWidth == 0 && bridge.shadowWidth == 0) return;
    // DrawBridgeFootprints leaves the Z layer in write mode. It is switched to testing here, so
    // that a side is only checked against the footprints and not recorded as one.
    if (iZContext) {
        iZContext->SetPriority(level + 1);
        iZContext->SetWriteMode(false);
    }
    CEnvelope envelope;
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        if (contour.PointCount() < 2) continue;
        // The shadow is the contour itself moved by the shadow offset. It goes down before the
        // sides, so they lie over it, and it is not subject to the Z test: it shows even where
        // both sides are left out.
        if (bridge.shadowWidth > 0 && bridge.shadow.IsVisible()) {
            iTarget.SetStroke(MakeStroke(bridge.shadowWidth, TStroke::ButtCap));
            iTarget.SetPaint(bridge.shadow);
            const TAffineTransform shift(1, 0, 0, 1, bridge.shadowOffsetX, bridge.shadowOffsetY);
            iTarget.StrokePath(contour, &shift, true);
        }
        if (!(bridge.borderWidth > 0)) continue;
        envelope.Build(contour, bridge.width, nullptr);
        // Only an envelope of exactly two contours gives a left and a right side to stroke. With
        // any other count the contour keeps its shadow but gets no border.
        if (envelope.ContourCount() != 2) continue;
        const TStroke stroke = MakeStroke(bridge.borderWidth, TStroke::RoundCap);
        iTarget.SetStroke(stroke);
        iTarget.SetPaint(bridge.border);
        // The test uses the same stroke as the drawing, so it covers the width the side would
        // really take.
        if (iZContext) iZContext->SetStroke(stroke);
        // Each side is judged alone, so one may be drawn while the other is left out. Line and end
        // icons are both tested before anything reaches the target, since a hit on the icons must
        // also drop the line, which could not be taken back once drawn.
        for (size_t side = 0; side < 2; ++side) {
            const ContourView path = envelope.Contour(side);
            if (iZContext) {
                if (iZContext->StrokePath(path, nullptr, false) != 0) continue;
                if (bridge.endIcon &&
                    DrawPathEndSymbols(*iZContext, iLabelContext, path, bridge.endIcon.get(), bridge.endIcon.get(),
                                       true) != 0)
                    continue;
            }
            iTarget.StrokePath(path, nullptr, true);
            if (bridge.endIcon)
                DrawPathEndSymbols(iTarget, iLabelContext, path, bridge.endIcon.get(), bridge.endIcon.get(), true);
        }
    }
}

void MapDrawer::DrawCasings(const TMapStoreLayer& layer, int32_t level, const TLineStyle*& current) {
    const TLayerStyle& layerStyle = *iStyle->layers[layer.styleLayerIndex];
    Outline truncated;
    for (uint64_t s = 0; s < layer.styleCount; ++s) {
        const TObjectStyle& style = StyleOf(layerStyle, s);
        // Decided on the style's ordinary line: when that has no border, its bridges and tunnels
        // get no casing here either, whatever their own lines say.
        if (style.line.borderWidth == 0) continue;
        bool drawCasing = false;
        for (const auto& object : layer.List(s, MapObjectType::Line)) {
            const TLineStyle& line = LineFor(style, object->GetFeatureInfo());
            if (&line != current) {
                current = &line;
                // A dashed tunnel of a solid road shows no casing.
                const bool dashedTunnel = &line == &style.tunnel.line && line.dashArray && !style.line.dashArray;
                // A solid line needs a width of at least 2 and a border of at least 0.5 to be
                // cased: 4 with 0.5 qualifies, 1.5 with 0.5 does not. A dashed line is exempt from
                // these limits, and its casing shows through the gaps between the dashes.
                drawCasing = line.border.IsVisible() && (line.dashArray || (line.width >= 2 && line.borderWidth >= 0.5)) &&
                             !dashedTunnel;
                iTarget.SetPaint(line.border);
                // The casing is stroked at the full width, and DrawCentres later covers all but
                // the border. Above level 0 the ends are cut flat, so that they do not bulge past
                // the line's end over what lies there.
                iTarget.SetStroke(MakeStroke(line.width, Truncates(line) || level > 0 ? TStroke::ButtCap
                                                                                      : TStroke::RoundCap));
            }
            if (!drawCasing) continue;
            TColor colour;
            const bool own = AttributeColor(*object, u"_border_color", colour);
            if (own) iTarget.SetColor(colour);
            iTarget.StrokePath(DrawnPath(*object, line.truncateStart, line.truncateEnd, truncated), nullptr, true);
            // The next object of the same line does not set the paint again, so this object's own
            // colour has to be undone here.
            if (own) iTarget.SetPaint(line.border);
        }
    }
}

void MapDrawer::DrawCentres(const TMapStoreLayer& layer, const TLineStyle*& current) {
    const TLayerStyle& layerStyle = *iStyle->layers[layer.styleLayerIndex];
    Outline truncated, truncatedWhole;
    for (uint64_t s = 0; s < layer.styleCount; ++s) {
        const TObjectStyle& style = StyleOf(layerStyle, s);
        for (const auto& object : layer.List(s, MapObjectType::Line)) {
            const TLineStyle& line = LineFor(style, object->GetFeatureInfo());
            if (&line != current) {
                current = &line;
                iTarget.SetPaint(line.fill);
                // Round caps would lengthen every dash by half the width at both ends and narrow
                // or close the gaps.
                const bool butt = line.dashArray || Truncates(line);
                // The border is taken off both sides: a width of 8 with a border of 1 leaves a
                // centre of 6 over the casing of 8.
                iTarget.SetStroke(MakeStroke(line.borderWidth > 0 ? line.width - 2 * line.borderWidth : line.width,
                                             butt ? TStroke::ButtCap : TStroke::RoundCap, line.dashArray));
            }
            const MPath& path = DrawnPath(*object, line.truncateStart, line.truncateEnd, truncated);
            TColor colour;
            if (AttributeColor(*object, u"_color", colour)) iTarget.SetColor(colour);
            if (line.dashArray) {
                // Dashes run along the whole line, wherever the drawing's region cut it: along
                // its parts near the region, each from where it lies along the line (the store
                // keeps parts only of lines not truncated), or along the whole line.
                const CMapStore::TAlongLine along = iStore->AlongLine(*object);
                // Comparing addresses tells whether the store returned the object itself. If so,
                // the path already truncated above can be used; if not, the whole line needs its
                // own truncation, in a separate outline because path may still refer to the first
                // one.
                if (along.parts)
                    iTarget.StrokePathFrom(along.path, along.starts, true);
                else if (&along.path == object.get())
                    iTarget.StrokePath(path, nullptr, true);
                else
                    iTarget.StrokePath(DrawnPath(along.path, line.truncateStart, line.truncateEnd, truncatedWhole),
                                       nullptr, true);
            } else {
                iTarget.StrokePath(path, nullptr, true);
            }
            // Undoes an object's own colour before the symbols are drawn, since DrawLineSymbols
            // saves the paint it finds and puts that back for the objects that follow.
            iTarget.SetPaint(line.fill);
            DrawLineSymbols(line, *object, path);
        }
    }
}

void MapDrawer::DrawLineSymbols(const TLineStyle& line, const MapObject& object, const MPath& path, bool labelPass) {
    // Symbols that count as labels are drawn by the label pass, tested against the labels.
    if (((line.symbolFlags & LineSymbol::CountsAsLabel) != 0) != labelPass) return;
    const FeatureInfo info = object.GetFeatureInfo();
    const TPaint saved = iTarget.Paint();
    // A symbol flagged as a one-way arrow is left out on features that are not one-way; other
    // symbols need no such check.
    if (line.symbol && (info.OneWay() || !(line.symbolFlags & LineSymbol::OneWayArrow))) {
        const bool reverse = info.IsRoute() && info.WrongWay();
        if (labelPass) {
            DrawIconsAlongPath(*line.symbol, iTarget, iLabelContext, path, reverse, uint32_t(line.symbolFlags),
                               line.symbolGap);
        } else {
            // Symbols lie where they fall along the whole line, wherever the drawing's region
            // cut it: along its parts near the region (the store keeps parts only of lines not
            // truncated), or along the whole line (the drawn path when the object is whole).
            const CMapStore::TAlongLine along = iStore->AlongLine(object);
            Outline truncated;
            const MPath& walked = along.parts ? along.path
                                  : &along.path == &object
                                      ? path
                                      : DrawnPath(along.path, line.truncateStart, line.truncateEnd, truncated);
            // The distances along the line go with the stored parts only. For a whole path null is
            // passed instead.
            DrawIconsAlongLine(*line.symbol, iTarget, iLabelContext, walked, along.parts ? along.along : nullptr,
                               reverse, uint32_t(line.symbolFlags), line.symbolGap);
        }
        iTarget.SetPaint(saved);
    }
    // Each contour gets its own pair of end symbols, placed on the path as drawn, so on a
    // truncated line they sit at the shortened ends.
    if (line.startIcon || line.endIcon) {
        for (size_t i = 0; i < path.ContourCount(); ++i)
            DrawPathEndSymbols(iTarget, iLabelContext, path.Contour(i), line.startIcon.get(), line.endIcon.get(), true);
        iTarget.SetPaint(saved);
    }
}

void MapDrawer::DrawOverlays(const TObjectStyle& style, const MapObject& object, bool casings) {
    const FeatureInfo info = object.GetFeatureInfo();
    const TLineStyle& line = LineFor(style, info);
    const bool tunnel = info.IsTunnel();
    // Overlays are drawn in list order, so a later one lies over an earlier one within the same
    // sweep.
    for (const TLineOverlay* overlay = line.firstOverlay.get(); overlay; overlay = overlay->next.get()) {
        const TLineStyle& o = overlay->line;
        // The overlay is shortened on top of the line's own truncation: 2 on the line and 3 on the
        // overlay take 5 pixels off that end.
        const double start = o.truncateStart + line.truncateStart, end = o.truncateEnd + line.truncateEnd;
        // A dashed overlay and its symbols run along the whole line, wherever the drawing's
        // region cut it: along its parts near the region from where each lies along it (the
        // store keeps parts only where such an overlay lies on the line, not truncated), or along
        // the whole line.
        const bool symbols = o.symbol && !(o.symbolFlags & LineSymbol::CountsAsLabel) &&
                             (info.OneWay() || !(o.symbolFlags & LineSymbol::OneWayArrow));
        // A solid overlay without symbols skips the store lookup and follows the object itself, so
        // the address comparison below finds them equal.
        const CMapStore::TAlongLine along =
            o.dashArray || symbols ? iStore->AlongLine(object) : CMapStore::TAlongLine{object, nullptr, nullptr, false};

        // The overlay beside a path: an envelope side at |g| / 2 pixels.
        double g = 2 * overlay->offset;
        // The sign of g picks the side. Wrong-way travel and driving on the left flip it once,
        // even when both apply.
        if (info.IsRoute() && (info.WrongWay() || info.DriveOnLeft())) g = -g;
        auto beside = [&](const MPath& base, Outline& offsetPath) -> const MPath& {
            if (g == 0) return base;
            CEnvelope envelope;
            for (size_t i = 0; i < base.ContourCount(); ++i) {
                // The tolerance equals the offset in path units: an offset of 3 gives g = 6 and 6
                // * 32 = 192, which is 3 pixels. Detail finer than the offset is smoothed out
                // before the envelope is built.
                const Contour simple = base.Contour(i).Simplified(std::fabs(g) * 32);
                envelope.Build(simple.View(), std::fabs(g), nullptr);
                // A contour whose envelope does not come out as two sides is dropped, so the
                // offset path may have fewer contours than its base.
                if (envelope.ContourCount() == 2) offsetPath.AppendContour() = Contour(envelope.Contour(g > 0 ? 0 : 1));
            }
            return offsetPath;
        };
        Outline truncated, offsetPath;
        const MPath& followed =
            beside(along.parts ? along.path : DrawnPath(along.path, start, end, truncated), offsetPath);
        // Distances measured along the line do not fit an offset path, whose length and number of
        // contours can differ, so they are kept only when there is no offset.
        const double* alongFollowed = along.parts && g == 0 ? along.along : nullptr;
        // A solid overlay is stroked along the object as stored.
        Outline ownTruncated, ownOffsetPath;
        const MPath* path = &followed;
        const double* starts = along.parts && g == 0 ? along.starts : nullptr;
        // Happens for a solid overlay with symbols when the store returns something other than the
        // object: the symbols still walk the followed path, while the stroke uses the object. The
        // second pair of outlines keeps followed intact.
        if (!o.dashArray && &along.path != &object) {
            path = &beside(DrawnPath(object, start, end, ownTruncated), ownOffsetPath);
            starts = nullptr;
        }
        TStroke stroke = MakeStroke(o.width, TStroke::RoundCap, o.dashArray);
        // Inside a tunnel a centre-line overlay is mixed with white by the tunnel's fade and
        // becomes a plain colour; other overlays keep their paint unchanged.
        auto paintOf = [&](const TPaint& paint) {
            if (!overlay->centreLine || !tunnel) return paint;
            TColor colour = paint.color;
            colour.Mix(TColor(0xFFFFFFFF), style.tunnel.fade);
            return TPaint{colour, nullptr};
        };
        // Unlike a line's casing in DrawCasings, this one carries the overlay's dashes, so the
        // gaps stay open in both sweeps.
        if (casings && o.borderWidth > 0) {
            iTarget.SetStroke(stroke);
            iTarget.SetPaint(paintOf(o.border));
            iTarget.StrokePathFrom(*path, starts, true);
        }
        // Fill and symbols belong to the second sweep. The stroke is narrowed only after this
        // point, because the casing needs the full width.
        if (casings) continue;
        if (o.borderWidth > 0) stroke.width -= 2 * o.borderWidth;
        // An overlay of zero width strokes nothing but can still carry symbols.
        if (o.width > 0) {
            iTarget.SetStroke(stroke);
            iTarget.SetPaint(paintOf(o.fill));
            iTarget.StrokePathFrom(*path, starts, true);
        }
        if (symbols) {
            const TPaint saved = iTarget.Paint();
            // The label test flag is masked out, so these symbols are drawn without being tested
            // against labels.
            DrawIconsAlongLine(*o.symbol, iTarget, iLabelContext, followed, alongFollowed,
                               info.IsRoute() && info.WrongWay(), uint32_t(o.symbolFlags) & ~IconPathFlags::TestLabels,
                               o.symbolGap);
            iTarget.SetPaint(saved);
        }
    }
}

// Returns 0 when there is nothing to draw or all went well, otherwise the first non-zero result of
// an icon. DrawBridgeSides relies on this when it passes the Z layer as the context: there a
// non-zero result means the side is left out.
int32_t DrawPathEndSymbols(GraphicsContext& context, CLabelGraphicsContext* labelContext, const MContour& path,
                           CIcon* startIcon, CIcon* endIcon, bool allowOutside) {
    const size_t n = path.PointCount();
    if (n < 2) return 0;
    TIconDrawParam param;
    param.target = &context;
    param.labelContext = labelContext;
    param.area = context.Bounds();
    param.testLabels = false;
    param.allowOutside = allowOutside;
    // The direction of a segment, 0 for one of no length.
    auto angle = [](const OutlinePoint& a, const OutlinePoint& b) {
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        return dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
    };
    if (startIcon) {
        const OutlinePoint a = path.Point(0), b = path.Point(1);
        TAffineTransform t;
        t.Rotate(angle(a, b));
        t.Concat(TAffineTransform(1, 0, 0, 1, a.x, a.y));
        const int32_t result = startIcon->DrawTransformed(param, t);
        // A non-zero result at the start ends the work, and the end icon is not attempted.
        if (result != 0) return result;
    }
    if (endIcon) {
        const OutlinePoint a = path.Point(n - 2), b = path.Point(n - 1);
        // The mirror in x makes the end icon point back into the path. On a path from (0, 0) to
        // (10, 0) the angle is 0, so an icon point (3, 0) lands at (3, 0) for the start and at (7,
        // 0) for the end. One icon can thus serve both ends, as it does for bridges.
        TAffineTransform t(-1, 0, 0, 1, 0, 0);
        t.Rotate(angle(a, b));
        t.Concat(TAffineTransform(1, 0, 0, 1, b.x, b.y));
        return endIcon->DrawTransformed(param, t);
    }
    return 0;
}

}  // namespace OrvalisCore
