/*
 * Lays text out as a tree of boxes and draws it. TBoxBuilder cuts the text into lines at newlines
 * and at the width limit, and each line into plain runs and nested boxes, which are built the same
 * way one level deeper. Fonts and bidi state carry over from run to run, so runs must be built in
 * text order. Sizes and baselines are settled during building; drawing then only passes offsets
 * down from box to line to run, with each offset's y standing for the baseline.
 */
#include "graphics/text/TextBox.h"

#include <algorithm>
#include <cmath>

#include "base/ArabicShaping.h"
#include "base/Bidi.h"
#include "base/CodePoint.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/GraphicsContext.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();

// An opener also names its box's style, as its distance from 0xF100. The one closer, 0xF1FF, lies
// just past that range and ends a box of whatever style.
constexpr bool IsBoxOpener(uint16_t u) { return u >= 0xF100 && u <= 0xF1FE; }
constexpr bool IsBoxMarker(uint16_t u) { return u >= 0xF100 && u <= 0xF1FF; }
constexpr bool IsFontSwitch(uint16_t u) { return u >= 0xF000 && u <= 0xF0FF; }
constexpr uint16_t kBoxCloser = 0xF1FF, kAnchor = 0xF200, kNewline = 0x0A;

int32_t CeilClamped(double v) { return RoundClamped(std::ceil(v)); }

// Whether a unit occupies room on the line: spaces and font switches do not (the nearer
// break of mode 2 is counted in these).
bool IsVisible(uint16_t u) { return u != 0x20 && !IsFontSwitch(u); }

// Units Font::DrawText passes over without counting them in TextMetrics::count.
bool IsUncounted(uint16_t u, bool alternateFonts) {
    // Font switches are counted only when alternate fonts are given; this must agree with the
    // counting in FittingUnits' measurement, or lines would be cut at the wrong unit.
    if (IsFontSwitch(u)) return !alternateFonts;
    if ((u >= 0x200B && u <= 0x200F) || (u >= 0xF100 && u <= 0xF200)) return true;
    return (TCodePoint::Category(u) & (CharCategory::Cc | CharCategory::Cf)) != 0 && u != 0x20;
}

// The end of the box opened at start: after its matching closer, or the end of the text.
// closer receives the closer's index (or the end).
size_t MatchingCloser(const MString& text, size_t start, size_t end, size_t& closer) {
    // The opener at start brings the depth to 1, so closers of inner boxes do not end the search:
    // open, open, close, close runs through 1, 2, 1, 0.
    int64_t depth = 0;
    for (size_t i = start; i < end; ++i) {
        if (IsBoxOpener(text[i])) {
            ++depth;
        } else if (text[i] == kBoxCloser && --depth == 0) {
            closer = i;
            return i + 1;
        }
    }
    closer = end;
    return end;
}

// Measures a run: how many of its units fit in the advance. Runs holding Arabic letters
// are measured shaped, and the count mapped back to their source units. Returns the run
// code (non-zero: the run cannot be measured).
int32_t FittingUnits(const Font& font, const TextDrawParam& base, const MString& run, int32_t advance, size_t& fit) {
    TextDrawParam p = base;
    // A run is measured on a straight line and without offset, even if it will be drawn along a
    // path; only the advance limits it.
    p.baselinePath = nullptr;
    p.baselineOffset = 0;
    p.maximumAdvance = advance;
    const bool shaped = std::any_of(run.View().begin(), run.View().end(), [](char16_t u) { return u >= 0x600 && u <= 0x900; });
    String measured(run);
    std::vector<size_t> removedBefore;  // for shaped runs: source index of each measured unit
    if (shaped) {
        // ShapeArabic is given the units in reverse order, and the second reversal brings them
        // back so that index i again means the same place as in the source run.
        uint16_t* units = measured.WritableData();
        ReverseUnits(units, measured.Length());
        ShapeArabic(units, measured.Length());
        ReverseUnits(units, measured.Length());
        String kept;
        for (size_t i = 0; i < measured.Length(); ++i)
            if (measured[i] != 0xFFFF) {
                // Units that shaping marked 0xFFFF are dropped, and the source index of each kept
                // one is noted. With unit 2 of five dropped the list is 0, 1, 3, 4.
                kept.Append(measured[i]);
                removedBefore.push_back(i);
            }
        measured = kept;
    }
    TextMetrics metrics;
    const int32_t code = font.DrawText(nullptr, measured, PointFP(0, 0), p, metrics);
    if (code) return code;
    // The count takes glyphs and font switches; units the run passes over are added.
    const bool alternates = p.alternateFonts != nullptr;
    size_t i = 0;
    // Passed-over units do not use up the count, and those right after the last fitting unit stay
    // with it: a count of 2 in A, U+200B, B, U+200B, C stops at index 4.
    for (int64_t left = metrics.count; i < measured.Length(); ++i) {
        if (IsUncounted(measured[i], alternates)) continue;
        if (left-- == 0) break;
    }
    // The index is that of the first unit that does not fit, so with the list 0, 1, 3, 4 a fit of
    // 2 becomes 3 and a dropped unit stays with the piece before it. Past the list's end the whole
    // run fits.
    fit = shaped ? (i < removedBefore.size() ? removedBefore[i] : run.Length()) : i;
    return 0;
}

// The break position the mode chooses in a run that fits only up to fit (< length).
size_t ChooseBreak(const MString& run, size_t fit, int32_t mode) {
    const size_t before = run.PreviousLineBreak(fit), after = run.NextLineBreak(fit);
    // With no break opportunity on either side the run is cut right where the room ends, even
    // inside a word.
    if (before == npos && after == npos) return fit;
    if (before == npos) return after;
    if (after == npos) return before;
    if (mode == LineBreakMode::LastFitting) return before;
    if (mode == LineBreakMode::FirstAfter) return after;
    // Other modes take the nearer break, measured in visible units, and a tie goes to the later
    // one. With breaks at 4 and 11, a fit of 9 and no spaces, 5 units back against 2 ahead choose
    // 11.
    size_t back = 0, ahead = 0;
    for (size_t i = before; i < fit; ++i) back += IsVisible(run[i]);
    for (size_t i = fit; i < after; ++i) ahead += IsVisible(run[i]);
    return ahead <= back ? after : before;
}

// The box's layout state while its lines are built.
class TBoxBuilder {
public:
    TBoxBuilder(const std::shared_ptr<MTextEngine>& engine, const TextBoxParam& param, int32_t mode, int32_t depth)
        : iEngine(engine), iParam(param), iMode(mode), iDepth(depth) {}

    std::unique_ptr<CVerticalTextBox> Build(const FontSpec& spec, const TBoxStyle& style, const MString& source);

private:
    std::unique_ptr<CTextLine> BuildLine(const MString& text, size_t& index, int32_t limit);
    std::unique_ptr<CTextBox> NestedBox(const MString& text, size_t start, size_t& index);

    // Engine and parameters are held by reference, so both must outlive the builder.
    const std::shared_ptr<MTextEngine>& iEngine;
    const TextBoxParam& iParam;
    int32_t iMode;
    int32_t iDepth;
    // The font the box started with, to which the switch 0xF0FF returns.
    FontSpec iBoxSpec;
    // The font in force at the present place in the text. It lasts across line ends and is the
    // starting font of nested boxes.
    FontSpec iCurrent;
    // Tells the next plain run to reset the bidi state instead of continuing from the run before.
    bool iParagraph = true;
    TBidiState iBidi;
};

std::unique_ptr<CTextBox> TBoxBuilder::NestedBox(const MString& text, size_t start, size_t& index) {
    size_t closer = 0;
    index = MatchingCloser(text, start, text.Length(), closer);
    // An opener with nothing after it but its closer or the end of the text makes no box, yet
    // index has already moved past it, so the caller goes on behind it.
    if (closer <= start + 1) return nullptr;
    const Text content(text.Data() + start + 1, closer - start - 1);
    const int32_t k = text[start] - 0xF100;
    // A style number beyond the given styles falls back to the default style rather than failing.
    const TBoxStyle style = k < iParam.boxStyleCount && iParam.boxStyles ? iParam.boxStyles[k] : TBoxStyle();
    // A separate builder keeps font switches and bidi state inside the nested box from reaching
    // the text after it. Nested lines break at the last fitting place whatever mode the outer box
    // uses.
    TBoxBuilder nested(iEngine, iParam, LineBreakMode::LastFitting, iDepth + 1);
    std::unique_ptr<CVerticalTextBox> box = nested.Build(iCurrent, style, content);
    return box;
}

std::unique_ptr<CTextLine> TBoxBuilder::BuildLine(const MString& text, size_t& index, int32_t limit) {
    auto line = std::make_unique<CTextLine>();
    const size_t n = text.Length();
    size_t i = index;
    // The newline that ended the line before is still at index and is stepped over here. Just one
    // is taken, so two in a row leave an empty line between them.
    if (i < n && (text[i] == kNewline || text[i] == kAnchor)) {
        ++i;
    } else {
        while (i < n && text[i] == 0x20) ++i;
    }
    int64_t lineWidth = 0;
    int32_t lineBaseline = 0, depth = 0;
    bool last = false;
    while (i < n && !last) {
        // Made anew on each pass because the run before may have switched iCurrent.
        const Font font(iEngine, iCurrent);
        std::unique_ptr<CTextBox> box;
        size_t next = i;
        if (IsBoxOpener(text[i])) {
            box = NestedBox(text, i, next);
            last = next < n && text[next] == kNewline;
        } else {
            if (text[i] == kAnchor) {
                line->anchor = 1;
                ++i;
            }
            size_t end = i;
            while (end < n && text[end] != kNewline && text[end] != kAnchor && !IsBoxOpener(text[end])) ++end;
            last = end < n && text[end] == kNewline;
            Text run(text.Data() + i, end - i);
            next = end;
            bool dropped = false;
            // Without a limit there is nothing to cut. An empty run is not measured either, but it
            // still becomes a plain box below, which gives a blank line the height of its font.
            if (limit != kLargest && !run.IsEmpty()) {
                size_t fit = 0;
                int32_t code;
                try {
                    // The run gets only the room that the boxes before it left on this line.
                    code = FittingUnits(font, iParam, run, SaturateInt32(int64_t(limit) - lineWidth), fit);
                } catch (const Result& r) {
                    code = int32_t(r.Code());
                }
                if (code) {
                    dropped = true;  // its units are consumed and the line goes on
                } else if (fit < run.Length()) {
                    // A cut of 0 is fine when the line already holds a box: the line ends here and
                    // the run is taken up again on the next one.
                    size_t cut = ChooseBreak(run, fit, iMode);
                    // A line takes at least one unit, so that every line moves on.
                    if (cut == 0 && lineWidth == 0 && line->boxes.empty()) cut = 1;
                    run = Text(run.Data(), cut);
                    next = i + cut;
                    last = true;
                }
            }
            if (!dropped) {
                // Searched from the end, since the last switch in the run sets the font for what
                // follows. The run is already cut, so switches beyond the cut wait for the next
                // line.
                for (size_t k = run.Length(); k-- > 0;)
                    if (IsFontSwitch(run[k])) {
                        // The unit 0xF002 selects alternateFonts[2]; a number outside the given
                        // fonts leaves the current font in force.
                        const uint64_t a = run[k] - 0xF000u;
                        if (run[k] == 0xF0FF)
                            iCurrent = iBoxSpec;
                        else if (a < iParam.alternateFontCount && iParam.alternateFonts)
                            iCurrent = iParam.alternateFonts[a].Spec();
                        break;
                    }
                try {
                    box = std::make_unique<CPlainTextBox>(font, iParam, run, iParam.bidiMode, iBidi, iParagraph);
                    // Cleared only once a box exists: if the constructor throws, the next run
                    // still starts the paragraph.
                    iParagraph = false;
                } catch (const Result&) {
                    box.reset();  // text that cannot be measured is left out
                }
            }
        }
        // Set for a newline and for a cut at the limit alike, so the next line's first run starts
        // with fresh bidi state.
        if (last) iParagraph = true;
        i = next;
        if (box) {
            lineWidth += box->width;
            // The boxes share one baseline, so the largest parts above and below it are kept
            // apart: heights 20 and 30 with baselines 15 and 10 give 15 above and 20 below, 35 in
            // all.
            lineBaseline = std::max(lineBaseline, box->baseline);
            depth = std::max(depth, SaturateInt32(int64_t(box->height) - box->baseline));
            line->boxes.push_back(std::move(box));
        }
        // Nested boxes are not cut to the room left, so the line may be wider than the limit when
        // it ends here.
        if (lineWidth >= limit) break;
    }
    if (i == index && i < n) ++i;  // never stand still
    index = i;
    int32_t gap = 0;
    // The gap belongs to the line above it and is left out when no text remains. By default it is
    // a twelfth of the font's pixel size but at least 2: 36 pixels give 3, 12 pixels give 2.
    if (i < n) {
        gap = iParam.lineGap;
        if (gap == TextBoxParam::kDefaultLineGap) gap = std::max(2, Font(iEngine, iCurrent).PixelSize() / 12);
    }
    line->width = SaturateInt32(lineWidth);
    line->baseline = lineBaseline;
    line->height = SaturateInt32(int64_t(gap) + lineBaseline + depth);
    // An odd embedding level means right to left; the level is the one left after the line's last
    // run.
    line->rightToLeft = (iBidi.Current().level & 1) != 0;
    line->fontSpec = iCurrent;
    return line;
}

std::unique_ptr<CVerticalTextBox> TBoxBuilder::Build(const FontSpec& spec, const TBoxStyle& style,
                                                     const MString& source) {
    auto box = std::make_unique<CVerticalTextBox>();
    box->fontSpec = spec;
    box->style = style;
    iBoxSpec = iCurrent = spec;
    iBidi.Clear();
    iParagraph = true;

    // At the deepest level the markers of boxes nested further are left out.
    String stripped;
    const MString* text = &source;
    // Only the markers go; the text between them stays and is laid out as part of this box, which
    // bounds the recursion whatever the text holds.
    if (iDepth >= TextBoxParam::kMaxNesting) {
        for (size_t i = 0; i < source.Length(); ++i)
            if (!IsBoxMarker(source[i])) stripped.Append(source[i]);
        text = &stripped;
    }

    int32_t limit = iParam.maximumAdvance;
    // A style's width can only narrow the limit: 80.2 in a limit of 200 gives 81. It bounds the
    // contents, as the frame is added afterwards.
    if (style.width > 0 && std::ceil(style.width) < double(limit)) limit = int32_t(std::ceil(style.width));

    int64_t width = 0, height = 0;
    // BuildLine moves i on by at least one unit each time, which is what ends this loop.
    for (size_t i = 0; i < text->Length();) {
        std::unique_ptr<CTextLine> line = BuildLine(*text, i, limit);
        width = std::max<int64_t>(width, line->width);
        height += line->height;
        box->lines.push_back(std::move(line));
    }
    box->width = SaturateInt32(width);
    box->height = SaturateInt32(height);

    if (box->width > 0 && box->width != kLargest) {
        for (auto& line : box->lines) {
            // Lines are aligned within the widest line, not within the limit: in a width of 100 a
            // line of 60 moves by 40 for Right and by 20 for Center. Standard and Reverse are
            // settled for each line by its own direction.
            uint32_t a = iParam.alignment;
            if (a == TextAlignment::Standard) a = line->rightToLeft ? TextAlignment::Right : TextAlignment::Left;
            if (a == TextAlignment::Reverse) a = line->rightToLeft ? TextAlignment::Left : TextAlignment::Right;
            if (a == TextAlignment::Right) line->xOffset = box->width - line->width;
            if (a == TextAlignment::Center) line->xOffset = (box->width - line->width) / 2;
        }
    }

    // Added only after the alignment, so the lines' offsets count from inside the frame and Draw
    // has to add it again.
    const int32_t f = box->Frame();
    box->width = SaturateInt32(int64_t(box->width) + 2 * int64_t(f));
    box->height = SaturateInt32(int64_t(box->height) + 2 * int64_t(f));

    if (box->lines.size() == 1 && !iParam.anchorFromLines) {
        box->baseline = SaturateInt32(int64_t(f) + box->lines[0]->baseline);
        return box;
    }
    int64_t above = 0;
    int32_t first = -1, lastAnchor = -1;
    for (size_t k = 0; k < box->lines.size(); ++k)
        if (box->lines[k]->anchor) {
            if (first < 0) first = int32_t(k);
            lastAnchor = int32_t(k);
        }
    // Without an anchor, several lines are centred on the baseline.
    if (first < 0) {
        box->baseline = box->height / 2;
    } else {
        for (int32_t k = 0; k < first; ++k) above += box->lines[size_t(k)]->height;
        box->baseline = SaturateInt32(f + above + box->lines[size_t(lastAnchor)]->baseline);
    }
    return box;
}

}  // namespace

CPlainTextBox::CPlainTextBox(const Font& font, const TextDrawParam& param, const MString& run, uint32_t bidiMode,
                             TBidiState& bidi, bool reset)
    : text(run), iFont(font) {
    fontSpec = font.Spec();
    // Reorders the stored copy once, here; measuring and every later drawing use the text in that
    // order.
    text.ReorderBidi(bidiMode, &bidi, reset, true);
    TextDrawParam p = param;
    p.baselinePath = nullptr;
    p.maximumAdvance = kLargest;
    TextMetrics metrics;
    const int32_t code = iFont.DrawText(nullptr, text, PointFP(0, 0), p, metrics);
    // BuildLine catches this and leaves the run out of the line.
    if (code) throw Result(uint32_t(code));
    width = CeilClamped(metrics.endX);
    const TTypefaceMetrics m = iFont.Metrics();
    const int32_t capHeight = -m.capY;
    height = param.baselineKind == BaselineKind::CentralCaps ? capHeight : m.pixelSize;
    // The baseline counts down from the top of the capitals: a cap height of 12 and a summed
    // offset of 3 put it at 9.
    baseline = RoundClamped(capHeight - std::round(BaselineOffset(m, param.baselineKind) + param.baselineOffset));
}

int32_t CPlainTextBox::Draw(GraphicsContext* context, const TextDrawParam& param, const PointFP& position,
                            const PointFP& offset, bool textOff, Rect* bounds) const {
    if (textOff) return 0;
    TextDrawParam p = param;
    p.maximumAdvance = kLargest;
    // The offset is already part of the box's baseline from construction; keeping it would move
    // the text twice.
    p.baselineOffset = 0;
    p.flags &= uint8_t(~TextDrawParam::Justify);
    PointFP start = position + offset;
    // On a path the box's x becomes distance along it and its y the offset across it, while the
    // position stays that of the path itself.
    if (p.baselinePath) {
        p.startDistance += offset.x;
        p.baselineOffset = offset.y;
        start = position;
    }
    TextMetrics metrics;
    const int32_t code = iFont.DrawText(context, text, start, p, metrics);
    if (bounds) bounds->Combine(metrics.bounds);
    return code;
}

int32_t CTextLine::Draw(GraphicsContext* context, const TextDrawParam& param, const PointFP& position,
                        const PointFP& offset, bool textOff, Rect* bounds) const {
    double x = offset.x + xOffset;
    // A line that would begin before the path's start is pushed along to it: with a start distance
    // of 10, an x of -25 becomes -10. The boxes after the first shift with it.
    if (param.baselinePath && x < 0 && x + param.startDistance < 0) x = -std::ceil(param.startDistance);
    for (const auto& box : boxes) {
        if (const int32_t code = box->Draw(context, param, position, PointFP(x, offset.y), textOff, bounds)) return code;
        x += box->width;
    }
    return 0;
}

int32_t CVerticalTextBox::Frame() const {
    // The sum is rounded up once, not each part: 1.5 + 2 + 0.25 gives 4.
    return CeilClamped(style.borderWidth + style.margin + style.padding);
}

int32_t CVerticalTextBox::Draw(GraphicsContext* context, const TextDrawParam& param, const PointFP& position,
                               const PointFP& offset, bool textOff, Rect* bounds) const {
    const bool border = style.borderWidth > 0;
    const bool visible = border || style.backgroundColor.Alpha() != 0;
    TextDrawParam p = param;
    std::unique_ptr<TFlatPath> chord;
    if (p.baselinePath && visible) {
        // The box stands on the straight chord under it; the lines follow the chord.
        const double length = double(width) + 2 * offset.x;
        // The length takes in the offset on both sides, so half of it beyond the start distance is
        // the middle of the box. Counted from the path's end, that middle is mirrored to a
        // distance from its start.
        double centre = p.startDistance + length / 2;
        if (p.flags & TextDrawParam::FromPathEnd) centre = p.baselinePath->TotalLength() - centre;
        chord = p.baselinePath->ChordAt(centre, length);
        if (chord && (p.flags & TextDrawParam::FromPathEnd))
            for (TLineSegment& s : chord->Segments()) {
                // The ends are swapped because text placed from the path's end runs against it;
                // the chord then reads forwards and the flag can be cleared.
                std::swap(s.startX, s.endX);
                std::swap(s.startY, s.endY);
            }
        // The chord is owned by this call and must live until the lines below are drawn. If there
        // is none, the pointer is null and they are laid out straight.
        p.baselinePath = chord.get();
        p.startDistance = 0;
        p.flags &= uint8_t(~TextDrawParam::FromPathEnd);
    }
    if (visible && context) {
        // The shape is one thick segment through the box's middle: with offset 0, a baseline of 15
        // and a height of 40 it lies 5 below the baseline.
        const double y = offset.y - baseline + height / 2.0;
        const double inset = border ? style.borderWidth / 2 : 0;
        PointFP a, b;
        if (chord && !chord->Segments().empty()) {
            TLineSegment s = chord->Segments().front();
            const double len = s.Length();
            const PointFP d = len > 0 ? PointFP((s.endX - s.startX) / len, (s.endY - s.startY) / len) : PointFP(1, 0);
            // The direction turned by a quarter; for a chord running right it points down, so y
            // keeps its meaning across the chord.
            const PointFP n(-d.y, d.x);
            const double from = offset.x + style.borderWidth / 2 + style.margin;
            const double to = from + width - 2 * (style.borderWidth / 2 + style.margin);
            const PointFP base = position + PointFP(s.startX, s.startY) + n * y;
            a = base + d * (from + inset);
            b = base + d * (to - inset);
        } else {
            a = position + PointFP(offset.x + inset, y);
            b = position + PointFP(offset.x + width - inset, y);
        }
        // Cut off at 0 for boxes lower than their margins and border. A height of 40 with margin 2
        // and border 2 leaves 40 - 4 - 2 - 1 = 33.
        const double thickness =
            std::max(0.0, height - 2 * style.margin - style.borderWidth - style.borderWidth / 2);
        Outline shape;
        try {
            shape.AppendContour().SetThickLine(a.x * 64, a.y * 64, b.x * 64, b.y * 64, thickness * 64,
                                               style.borderRadius * 64);
        } catch (const Result& r) {
            return int32_t(r.Code());
        }
        const TPaint paint = context->Paint();
        const TStroke stroke = context->Stroke();
        TStroke pen;
        pen.width = style.borderWidth;
        pen.lineCap = TStroke::RoundCap;
        pen.lineJoin = TStroke::RoundJoin;
        pen.miterLimit = 2;
        context->SetStroke(pen);
        context->SetColor(style.backgroundColor);
        TPaint borderPaint;
        borderPaint.color = border ? style.borderColor : TColor(0);
        const int32_t code = context->FillAndStroke(shape, borderPaint, nullptr);
        // Put back before the code is looked at, so that a failed fill does not leave the box's
        // pen and colours in the context.
        context->SetPaint(paint);
        context->SetStroke(stroke);
        if (bounds) {
            // The segment's ends, thickened across it and widened by half the border.
            const PointFP d = b - a;
            const double len = std::hypot(d.x, d.y);
            const PointFP n = len > 0 ? PointFP(-d.y / len, d.x / len) : PointFP(0, 1);
            // Half the thickness plus half the border: 33 and a border of 2 reach 17.5 to each
            // side of the segment.
            const double r = thickness / 2 + inset;
            const PointFP along = len > 0 ? PointFP(d.x / len, d.y / len) * inset : PointFP(inset, 0);
            RectFP box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
            for (const PointFP& q : {a - along + n * r, a - along - n * r, b + along + n * r, b + along - n * r})
                box.Combine(q);
            bounds->Combine(Rect(box));
        }
        if (code) return code;
    }
    const int32_t f = Frame();
    const double x = offset.x + f;
    // The box's baseline sits at offset.y, so this is the top of its contents. For a single line
    // with frame 4 and baselines 16 and 20 the top is -16 and the line's baseline falls on 0.
    double y = offset.y + f - baseline;
    for (const auto& line : lines) {
        if (const int32_t code = line->Draw(context, p, position, PointFP(x, y + line->baseline), textOff, bounds))
            return code;
        y += line->height;
    }
    return 0;
}

std::unique_ptr<CVerticalTextBox> CreateTextBox(std::shared_ptr<MTextEngine> engine, const FontSpec& spec,
                                                const TextBoxParam& param, const TBoxStyle& style,
                                                const MString& text, int32_t lineBreakMode) {
    // Depth 0 marks the outermost box, the only one whose lines follow lineBreakMode.
    TBoxBuilder builder(engine, param, lineBreakMode, 0);
    return builder.Build(spec, style, text);
}

}  // namespace OrvalisCore
