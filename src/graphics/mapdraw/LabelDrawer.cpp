// Preparing, laying out and measuring the label of one map object.

#include "graphics/mapdraw/LabelDrawer.h"

#include <climits>
#include <cmath>

#include "base/Abbreviation.h"
#include "base/Bidi.h"
#include "base/Result.h"
#include "geometry/Path.h"
#include "graphics/text/TextEngine.h"
#include "graphics/text/TextRun.h"
#include "mapdata/MapObject.h"
#include "style/LabelStyle.h"
#include "style/LineStyle.h"
#include "style/MapStyle.h"
#include "style/MapView.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

namespace {

// An opener carries its box style number as its distance from U+F100, so U+F103 opens a box of
// style 3. U+F1FF closes the innermost open box and is never an opener itself.
constexpr uint16_t kBoxStart = 0xF100;
constexpr uint16_t kBoxEnd = 0xF1FF;

// An attribute colour: digits give the colour's 32 bits as an unsigned decimal number
// (saturating), anything else is a colour expression.
TColor AttributeColor(const MString& value) {
    // The value must not be empty here; Prepare checks that before calling. Reading stops at the
    // first character that is no digit, so "255x" gives 255.
    if (value[0] >= u'0' && value[0] <= u'9') {
        uint64_t v = 0;
        for (size_t i = 0; i < value.Length() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
            v = v * 10 + (value[i] - u'0');
            // Returning as soon as 32 bits are exceeded also keeps v small enough that the next
            // multiplication by 10 cannot overflow 64 bits.
            if (v > UINT32_MAX) return TColor(UINT32_MAX);
        }
        return TColor(uint32_t(v));
    }
    TColor color;
    TColor::Parse(color, value);
    return color;
}

// The box style k when the text is one box, U+F100 + k ... U+F1FF with the opener's own
// closer last; -1 otherwise.
int32_t WholeBoxStyle(const MString& text, int32_t boxStyleCount) {
    const size_t n = text.Length();
    if (n < 2 || text[n - 1] != kBoxEnd || text[0] < kBoxStart || text[0] >= kBoxEnd) return -1;
    const int32_t k = text[0] - kBoxStart;
    if (k >= boxStyleCount) return -1;
    int32_t depth = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == kBoxEnd) {
            // Depth reaching 0 before the last character means the first box ends early. In U+F100
            // a U+F1FF U+F101 b U+F1FF this happens at index 2 of 5, so the text is two boxes and
            // the result is -1.
            if (--depth == 0) return i == n - 1 ? k : -1;
        } else if (text[i] >= kBoxStart && text[i] < kBoxEnd) {
            ++depth;
        }
    }
    return -1;
}

// The engine of the map, not owned: it outlives every drawing of its maps.
std::shared_ptr<MTextEngine> EngineOf(const MMapView& map) {
    // Sharing ownership with an empty pointer gives a non-null pointer without a reference count,
    // so releasing the last copy does not delete the engine.
    return std::shared_ptr<MTextEngine>(std::shared_ptr<MTextEngine>(), &map.TextEngine());
}

}  // namespace

LabelDrawer::LabelDrawer() { iFormat.fonts.reserve(8); }

LabelDrawer::~LabelDrawer() = default;

void LabelDrawer::Prepare(const MMapView& map, const TObjectStyle& objectStyle, const TLabelStyle* labelStyle,
                          const TLineStyle& lineStyle, const MapObject& object) {
    // These two are set before the early returns below. After such a return the text, icon and
    // sizes are still those of the previous object, so NothingToDraw has to be asked first.
    iLayoutFlags = 0;
    iNothingToDraw = true;
    if (!labelStyle) return;
    if (!labelStyle->enabled && !objectStyle.icon && objectStyle.iconNameAttribute.IsEmpty() && !lineStyle.symbol &&
        !lineStyle.startIcon && !lineStyle.endIcon)
        return;

    iFormat.text.Clear();
    iSourceText.Clear();
    iDisplayText.Clear();
    iTextBox.reset();
    iIcon.reset();
    iObjectStyle = &objectStyle;
    iLineStyle = &lineStyle;

    const std::shared_ptr<MTextEngine> engine = EngineOf(map);
    bool fontsNeeded = false;
    // Styles are compared by address, so the fonts and box styles are kept while the same style
    // object comes again. The style's own font must go in first, because FontInUse takes font 0
    // for it.
    if (labelStyle != iLabelStyle) {
        iLabelStyle = labelStyle;
        iFormat.fonts.clear();
        iFormat.fonts.emplace_back(engine, labelStyle->font);
        iFormat.boxStyleCount = 0;
        iFormat.usesFontColors = false;
        iFormat.textBlend = labelStyle->textBlend;
        iFormat.boxFillBlend = labelStyle->boxFillBlend;
        iFormat.boxBorderBlend = labelStyle->boxBorderBlend;
        fontsNeeded = true;
    }
    iLabelPart = 0;
    iAllowOtherLabels = labelStyle->allowOtherLabels;

    bool wrap = false;
    if (labelStyle->enabled) {
        iTextColor = labelStyle->color;
        if (!labelStyle->colorAttribute.IsEmpty()) {
            const Text value = object.LocalizedStringAttribute(labelStyle->colorAttribute, nullptr);
            if (!value.IsEmpty()) iTextColor = AttributeColor(value);
        }
        const MString* format = &labelStyle->labelFormat;
        // mapStyle holds the style by shared pointer while format points at a string inside it, so
        // it must stay in scope until the format has been evaluated.
        const std::shared_ptr<CMapStyle> mapStyle = format->IsEmpty() ? map.MapStyle() : nullptr;
        if (mapStyle) format = &mapStyle->defaultLabelFormat;
        const int32_t error = EvaluateLabelFormat(iFormat, map, object, format->Data(),
                                                  format->Data() + format->Length(), fontsNeeded, wrap);
        // The marker follows whatever text was produced before the error, and makes the text
        // non-empty, so the label is still laid out.
        if (error) iFormat.text.Append(u"??");
    }

    // A zero width makes the Layout call below do its work even when its flags equal the
    // iLayoutFlags of 0 set above.
    iWidth = iAscent = iDescent = 0;
    if (!iFormat.text.IsEmpty()) {
        // This comes after the format is evaluated, since it takes pointers to the fonts and box
        // styles, and before Layout, which measures with these parameters.
        SetDrawParam();
        iSourceText.Set(iFormat.text);
        if (labelStyle->textCase != TextCase::None) iSourceText.SetCase(labelStyle->textCase, &engine->TitleCaseWords());
        Layout(engine, wrap ? LabelFlag::Wrap : 0);
    }

    iIcon = map.IconForObject(object, objectStyle, iIconColor);
    iNothingToDraw = iFormat.text.IsEmpty() && !iIcon &&
                     !(lineStyle.symbol && (lineStyle.symbolFlags & LineSymbol::CountsAsLabel));
}

void LabelDrawer::SetDrawParam() {
    const TLabelStyle& style = *iLabelStyle;
    // Starting from a fresh parameter set drops the path and offsets left from the previous
    // object's placing. The pointers filled in below lead into iFormat and iDefaultBaseline, so
    // they hold only until those change.
    TextBoxParam param;
    param.baselineKind = style.baseline;
    param.baselineOffset = style.baselineOffset;
    param.letterSpacing = style.letterSpacing;
    param.wordSpacing = style.wordSpacing;
    if (style.copyFit > 0) {
        param.flags |= TextDrawParam::Justify;
        param.maximumStretch = style.copyFit;
    }
    if (iFormat.fonts.size() > 1) {
        param.alternateFontCount = iFormat.fonts.size();
        param.alternateFonts = iFormat.fonts.data();
    }
    param.boxStyleCount = iFormat.boxStyleCount;
    param.boxStyles = iFormat.boxStyles.data();
    param.alignment = uint32_t(style.align);
    param.bidiMode = uint32_t(style.shapingDirection);
    param.lineGap = style.leading;
    if (!iDefaultBaseline.Segments().empty()) param.baselinePath = &iDefaultBaseline;
    iParam = param;
}

const Font& LabelDrawer::FontInUse() const {
    // This depends on iLayoutFlags, so Layout sets the flags and builds iLabelFont before it
    // measures.
    return (iLayoutFlags & LabelFlag::Condense) ? iLabelFont : iFormat.fonts.at(0);
}

void LabelDrawer::Layout(const std::shared_ptr<MTextEngine>& engine, int32_t flags) {
    if (flags == iLayoutFlags && iWidth > 0) return;
    if (!iLabelStyle || iFormat.fonts.empty()) return;
    // Each layout starts again from the cased source text, so an earlier abbreviation or
    // reordering does not carry over. The old box has to go as well, or Measure would return its
    // size.
    iDisplayText.Set(iSourceText);
    iTextBox.reset();
    iLayoutFlags = flags & (LabelFlag::Abbreviate | LabelFlag::Condense);

    if (flags & LabelFlag::Abbreviate) iDisplayText.Abbreviate(engine->AbbreviationDictionary(), false);
    if (flags & LabelFlag::Condense) {
        FontSpec spec = iLabelStyle->font;
        spec.size.transform.Scale(kCondensedWidth, 1);
        iLabelFont = Font(engine, spec);
    }
    // Measuring puts the text into display order; a text box orders its own lines, so it
    // is made from the text in logical order.
    TextBuffer<TLabelFormatTarget::kMaxLength> logical;
    if (flags & LabelFlag::Wrap) logical.Set(iDisplayText);
    Measure();

    if (flags & LabelFlag::Wrap) {
        iDisplayText.Set(logical);
        const TLabelStyle& style = *iLabelStyle;
        double wrapWidth = style.wrapWidth;
        // iWidth is the width on one line, just measured. For two lines, or when the style gives
        // no width, half of it is the limit: 101 gives 50.5, rounded up to 51.
        if (iWidth > 0 && (style.wrapLines == 2 || wrapWidth <= 0)) wrapWidth = iWidth / 2;
        const double rounded = std::ceil(wrapWidth);
        // The range is checked before the cast, because converting a double that does not fit an
        // int32_t is undefined.
        iParam.maximumAdvance = rounded >= double(INT32_MAX) ? INT32_MAX : rounded <= 0 ? 0 : int32_t(rounded);

        const int32_t box = WholeBoxStyle(iDisplayText, iFormat.boxStyleCount);
        const TBoxStyle none{};
        if (box >= 0) {
            // The opener and closer are cut off, since the box style is passed separately;
            // otherwise the whole text goes into a box with a default style.
            const Text inner(iDisplayText.Data() + 1, iDisplayText.Length() - 2);
            iTextBox = CreateTextBox(engine, FontInUse().Spec(), iParam, iFormat.boxStyles[size_t(box)], inner,
                                     LineBreakMode::Nearest);
        } else {
            iTextBox = CreateTextBox(engine, FontInUse().Spec(), iParam, none, iDisplayText, LineBreakMode::Nearest);
        }
        // The limit is meant for building the box only; iParam is shared with later measuring and
        // drawing.
        iParam.maximumAdvance = INT32_MAX;
        iLayoutFlags |= LabelFlag::Wrap;
        Measure();
    }
}

void LabelDrawer::Measure() {
    if (iTextBox) {
        iWidth = iTextBox->width;
        iAscent = iTextBox->baseline;
        iDescent = iTextBox->height - iTextBox->baseline;
        return;
    }
    // Reordering changes iDisplayText in place, so Measure must get text in logical order; Layout
    // copies it afresh each time.
    if (iLabelStyle->shaping) {
        TBidiState bidi;
        try {
            iDisplayText.ReorderBidi(uint32_t(iLabelStyle->shapingDirection), &bidi, true, true);
        } catch (const Result&) {
            // A text whose display order does not fit the buffer stays in logical order.
        }
    }
    // The path is removed from a copy, so the size is that of straight text while iParam keeps its
    // baseline.
    TextDrawParam param = iParam;
    param.baselinePath = nullptr;
    TextMetrics metrics;
    FontInUse().DrawText(nullptr, iDisplayText, Point2<double>(0, 0), param, metrics);
    iWidth = metrics.advance;
    // y grows downwards from the baseline at 0: bounds from -12 to 4 give an ascent of 12 and a
    // descent of 4.
    iAscent = -double(metrics.bounds.minY);
    iDescent = double(metrics.bounds.maxY);
}

void LabelDrawer::SetDefaultBaseline(const double up[2]) {
    iDefaultBaseline = TFlatPath();
    if (up[0] == 0 && up[1] == 1) return;
    Outline line;
    Contour& contour = line.AppendContour();
    contour.AppendPoint(OutlinePoint(0, 0));
    // The baseline is the up vector turned by a quarter: up (1, 0) gives a line from (0, 0) to (0,
    // 1000000). The large factor keeps the direction precise after rounding to integers.
    // SetDrawParam picks the path up, so a change takes effect with the next Prepare that lays out
    // text.
    contour.AppendPoint(OutlinePoint(int32_t(std::lround(1000000 * up[1])), int32_t(std::lround(1000000 * up[0]))));
    iDefaultBaseline.Set(line, 0, 1, nullptr);
}

}  // namespace OrvalisCore
