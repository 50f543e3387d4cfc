// The label and extraLabel elements: which label style an element fills (the style's own,
// its extra label, or a copy for a bridge or tunnel), the font and the attributes, the box
// folded into the label format, the scales and size at which the label shows, and the
// baseline chosen from position and case when none is given.
#include <cmath>
#include <limits>
#include <memory>

#include "base/Result.h"
#include "base/Rounding.h"
#include "style/MapStyle.h"
#include "style/StyleSheetElements.h"
#include "style/StyleSheetHandler.h"
#include "style/svg/FontAttributes.h"

namespace OrvalisCore::StyleSheet {

namespace {

// Labels smaller than this many pixels are not drawn.
constexpr double kSmallestLabelSize = 6;

// The label style an element fills and where its scale limits go.
struct TLabelTarget {
    // Not owned: the current style holds the label itself or through a shared_ptr, so the pointer
    // stays good for as long as the element is read.
    TLabelStyle* label = nullptr;
    int32_t minScale = 0;
    // The upper limit is exclusive, so this start value leaves the label practically unlimited.
    int32_t maxScale = std::numeric_limits<int32_t>::max();
    // Where the limits are stored after the element; null for bridge and tunnel labels.
    int32_t* storedMin = nullptr;
    int32_t* storedMax = nullptr;
};

// Picks the label and its starting scale limits in three ways: a bridge or tunnel gets a copy, the
// level's first label element fills the style's own label, and an extraLabel or a further label
// element fills a fresh extra. Needs a current style, which ReadLabel checks first.
TLabelTarget ChooseLabel(TStyleSheetState& state, bool extra) {
    TObjectStyle& style = *state.currentStyle;
    TConditionLevel& level = state.Level();
    TLabelTarget target;
    if (state.bridgeState != BridgeState::None) {
        std::shared_ptr<TLabelStyle>& own =
            state.bridgeState == BridgeState::Bridge ? style.bridge.label : style.tunnel.label;
        std::shared_ptr<TLabelStyle> made;
        if (!extra) {
            // Copies the label as it stands now, so plain label attributes read later do not reach
            // the bridge or tunnel. The limits come from the level too: if the plain label set
            // minScale to 5000, a bridge label without that attribute also starts at 5000.
            made = std::make_shared<TLabelStyle>(style.label);
            own = made;
            target.minScale = level.labelMinScale;
            target.maxScale = level.labelMaxScale;
        } else {
            // Starts from the plain extra label when there is one. The result hangs on the bridge
            // or tunnel label if that exists; otherwise it becomes that label itself.
            made =
                style.label.extra ? std::make_shared<TLabelStyle>(*style.label.extra) : std::make_shared<TLabelStyle>();
            (own ? own->extra : own) = made;
            target.minScale = level.extraLabelMinScale;
            target.maxScale = level.extraLabelMaxScale;
        }
        // The raw pointer outlives made because the style's bridge or tunnel label now shares
        // ownership.
        target.label = made.get();
    } else if (!extra && !level.labelRead) {
        target.label = &style.label;
        target.storedMin = &level.labelMinScale;
        target.storedMax = &level.labelMaxScale;
    } else {
        // Replaces an earlier extra label rather than adding to it, so the last such element wins.
        // Its scale limits, however, carry over from the level.
        style.label.extra = std::make_shared<TLabelStyle>();
        target.label = style.label.extra.get();
        target.storedMin = &level.extraLabelMinScale;
        target.storedMax = &level.extraLabelMaxScale;
    }
    // Starting from the stored limits means that an element giving only maxScale keeps the
    // minScale already in force. Bridge and tunnel targets have taken theirs above.
    if (target.storedMin) {
        target.minScale = *target.storedMin;
        target.maxScale = *target.storedMax;
    }
    return target;
}

// Index of the text in the list, or -1.
template <size_t N>
int32_t IndexOf(const MString& text, const char* const (&names)[N]) {
    // The match is exact, case included. Callers store the index as the value, so the order of the
    // lists below is part of their meaning.
    for (size_t i = 0; i < N; ++i) {
        if (text == names[i]) return int32_t(i);
    }
    return -1;
}

// The index is stored as the label's position and compared with LabelPosition, so the order must
// follow that type's values.
const char* const kPositions[] = {"normal", "centralpath", "centralpath-h", "horizontal", "icon", "abovepath", "point"};
// Case casts the index to TextCase, so this order must follow the enum.
const char* const kCases[] = {"none", "lower", "upper", "title"};
// Indexed like kCases; there is no assumed "none".
const char* const kAssumedCases[] = {"", "assume-lower", "assume-upper", "assume-title"};
const char* const kShapingDirections[] = {"left", "right", "force-left", "force-right"};
// DefaultBaseline uses these indices as bare numbers (0, 4, 7 and 8); reordering the list means
// changing them too.
const char* const kBaselines[] = {"alphabetic", "ideographic",      "hanging",         "mathematical", "central",
                                  "middle",     "text-before-edge", "text-after-edge", "central-caps"};
const char* const kAligns[] = {"center", "standard", "reverse", "left", "right"};

// Reads the label's attributes, having read its font.
class TLabelReader {
public:
    TLabelReader(CStyleSheetHandler& reader, TLabelTarget target)
        : iState(reader.State()), iTarget(target), iLabel(*target.label) {}

    // The order matters: the font comes first because other attributes are measured by it, while
    // the box, the visibility test and the default baseline wait until the whole attribute list
    // has been read.
    void Read(const Sax::MAttributes& attributes, bool isLabel) {
        // Set before the attributes so that a copy of a disabled label starts enabled, while
        // enable="no" on this element can still turn it off.
        iLabel.enabled = true;
        // Sends the next plain label element of this level to the extra label. ChooseLabel has
        // already run for this element, so its own target is not affected.
        if (isLabel) iState.Level().labelRead = true;
        ReadFont(attributes);
        for (size_t i = 0; i < attributes.Count(); ++i) Attribute(attributes.QualifiedName(i), attributes.Value(i));
        FoldBox();
        // Written back even if the label turns out not to show, so that later labels of the level
        // inherit the limits.
        if (iTarget.storedMin) {
            *iTarget.storedMin = iTarget.minScale;
            *iTarget.storedMax = iTarget.maxScale;
        }
        // The range is half open: with limits 5000 and 20000 a label shows at 5000 but not at
        // 20000. The negated comparison also disables the label when the scale is NaN.
        const double scale = iState.scaleDenominator;
        if (scale < iTarget.minScale || !(scale < iTarget.maxScale) || iFontSize < kSmallestLabelSize)
            iLabel.enabled = false;
        else
            iState.currentStyle->hasLabel = true;
        if (!iBaselineGiven) iLabel.baseline = DefaultBaseline();
    }

private:
    // Font sizes may be shares of the line width, so that a road's name is sized to it;
    // later dimensions measure em and percentages by the font.
    void ReadFont(const Sax::MAttributes& attributes) {
        Svg::TDimensionParam param = iState.baseParam;
        param.clampListAllowed = true;
        param.percentageAllowed = true;
        param.percentageBase = iState.currentStyle->line.width;
        // Lies below kSmallestLabelSize: a size of 5 is accepted here, but Read then disables the
        // label.
        param.minimum = 5;
        param.maximum = 512;
        Svg::SetSvgAttributes(iLabel.font, attributes, param);
        iFontSize = iLabel.font.size.size;
        // Changes the shared state, not the local copy; Dimension copies baseParam afresh on each
        // call and so picks up the new size.
        SetLabelFontSize(iState.baseParam, iFontSize);
    }

    // A dimension clamped to the range; a share of the base when it is not NaN.
    double Dimension(const MString& text, double minimum, double maximum, double percentageBase = NAN,
                     bool units = true) const {
        Svg::TDimensionParam param = iState.baseParam;
        param.clampListAllowed = units;
        param.unitsAllowed = units;
        // NaN stands for "no base", because 0 is a valid one, for instance a line of no width.
        param.percentageAllowed = !std::isnan(percentageBase);
        if (param.percentageAllowed) param.percentageBase = percentageBase;
        param.minimum = minimum;
        param.maximum = maximum;
        return Svg::ParseDimension(param, text);
    }
    double FontDimension(const MString& text, double minimum) const {
        // At a font size of 16, a value of 50% gives 8.
        return Dimension(text, minimum, 32767, iFontSize);
    }

    // Text other than yes and no leaves the bit as it was, so a copied label keeps its setting.
    static void Flag(int32_t& flags, int32_t bit, const MString& text) {
        if (text == "yes")
            flags |= bit;
        else if (text == "no")
            flags &= ~bit;
    }
    static void YesNo(bool& value, const MString& text) {
        if (text == "yes")
            value = true;
        else if (text == "no")
            value = false;
    }

    // Called once per attribute in document order. Names not listed here are ignored, the font's
    // among them. Scale limits change only iTarget; Read stores them afterwards.
    void Attribute(const MString& name, const MString& value) {
        TLabelStyle& l = iLabel;
        if (name == "color")
            l.color = TColor(value);
        else if (name == "triangleColor")
            l.triangleColor = TColor(value);
        else if (name == "triangleSize")
            l.triangleSize = Round(FontDimension(value, 0));
        else if (name == "glow")
            l.glow = TColor(value);
        else if (name == "glowWidth")
            l.glowWidth = FontDimension(value, 0);
        else if (name == "glowOffsetX")
            l.glowOffsetX = FontDimension(value, -32767);
        else if (name == "glowOffsetY")
            l.glowOffsetY = FontDimension(value, -32767);
        else if (name == "minScale")
            iTarget.minScale = value.ToInt32();
        else if (name == "maxScale")
            iTarget.maxScale = value.ToInt32();
        else if (name == "minPolygonSize")
            l.minimumAreaSize = Round(Dimension(value, 0, 32767));
        else if (name == "maxPolygonLabelLength")
            l.maximumAreaLabelLength = Dimension(value, 0, 32767, NAN, false);
        else if (name == "maxPolygonLabelExtra")
            l.maximumAreaLabelExtra = Dimension(value, 0, 32767, NAN, false);
        else if (name == "opacity")
            l.color.ScaleAlpha(Svg::ParseOpacity(value));
        else if (name == "position") {
            if (const int32_t i = IndexOf(value, kPositions); i >= 0) l.position = i;
        } else if (name == "case")
            Case(value);
        else if (name == "shaping") {
            // Anything but "none" turns shaping on; the direction changes only for a listed name,
            // so another value keeps the former direction.
            l.shaping = !(value == "none");
            if (const int32_t i = IndexOf(value, kShapingDirections); i >= 0) l.shapingDirection = i;
        } else if (name == "boxFill")
            iBoxFill = value;
        else if (name == "boxStroke")
            iBoxStroke = value;
        else if (name == "boxPadding")
            iBoxPadding = value;
        else if (name == "boxOutline")
            iBoxOutline = value;
        else if (name == "boxRadius") {
            iBoxRadius = value;
            iBoxRadiusGiven = true;
        } else if (name == "baselineOffset")
            l.baselineOffset = Dimension(value, -32767, 32767, iState.currentStyle->line.width);
        else if (name == "baseline") {
            const int32_t i = IndexOf(value, kBaselines);
            // An unknown name counts as not given, so Read falls back to the default baseline.
            iBaselineGiven = i >= 0;
            if (iBaselineGiven) l.baseline = i;
        } else if (name == "labelFormat" || name == "labelAttrib")
            l.labelFormat = value;
        else if (name == "priority")
            iState.currentStyle->priority = value.ToInt32();
        else if (name == "letter-spacing")
            l.letterSpacing = FontDimension(value, -32767);
        else if (name == "word-spacing")
            l.wordSpacing = FontDimension(value, -32767);
        else if (name == "copy-fit")
            l.copyFit = value == "yes" ? 4 : Dimension(value, 0, 32767, NAN, false);
        else if (name == "duplicate")
            l.duplicate = Round(Dimension(value, 0, 32767));
        else if (name == "abbreviate")
            Flag(l.flags, LabelFlag::Abbreviate, value);
        else if (name == "condense")
            Flag(l.flags, LabelFlag::Condense, value);
        else if (name == "wrap")
            Flag(l.flags, LabelFlag::Wrap, value);
        else if (name == "wrapWidth")
            l.wrapWidth = FontDimension(value, 0);
        else if (name == "wrapLines")
            l.wrapLines = value.ToInt32();
        else if (name == "align") {
            if (const int32_t i = IndexOf(value, kAligns); i >= 0) l.align = i;
        } else if (name == "leading")
            l.leading = Round(FontDimension(value, -32767));
        else if (name == "allowOtherLabels")
            YesNo(l.allowOtherLabels, value);
        else if (name == "once") {
            // "yes" becomes the largest int32_t, far above the 32767 that a number can reach, so
            // the two cannot be confused.
            if (value == "yes")
                l.once = std::numeric_limits<int32_t>::max();
            else if (value == "no")
                l.once = 0;
            else
                l.once = Round(Dimension(value, 0, 32767));
        } else if (name == "colorAttrib")
            l.colorAttribute = value;
        else if (name == "enable")
            YesNo(l.enabled, value);
    }

    // The assume forms convert nothing but say which case the text is already in.
    void Case(const MString& value) {
        if (const int32_t i = IndexOf(value, kCases); i >= 0) {
            iLabel.textCase = TextCase(i);
            iNamedCase = i;
        } else if (const int32_t k = IndexOf(value, kAssumedCases); k > 0) {
            // For "assume-upper" the text is left unconverted but iNamedCase becomes 2, the same
            // as for "upper", so both get the same default baseline.
            iLabel.textCase = TextCase::None;
            iNamedCase = k;
        }
    }

    // Alphabetic above a path for upper-case text, which has no descenders; central caps
    // elsewhere for it; otherwise text-after-edge above a path and central elsewhere.
    int32_t DefaultBaseline() const {
        // iNamedCase reflects only this element's case attribute; without one it is 0 and the text
        // is not taken for upper-case.
        const bool upper = iNamedCase == int32_t(TextCase::Upper);
        if (iLabel.position == LabelPosition::AbovePath) return upper ? 0 : 7;
        return upper ? 8 : 4;
    }

    // The drawing reads the box from the start of the label format.
    void FoldBox() {
        // A radius alone makes no box.
        if (iBoxFill.IsEmpty() && iBoxOutline.IsEmpty() && iBoxPadding.IsEmpty() && iBoxStroke.IsEmpty()) return;
        // Fill "#fff", padding "2", radius "3" and label format "{name}" give
        // "{[background-color:#fff;padding:2;border-radius:3}{name}{]}". The keys keep this order
        // whatever the order of the attributes.
        String format("{[");
        const auto add = [&format](const char* key, const String& value) {
            if (value.IsEmpty()) return;
            format.Append(std::string_view(key));
            format.Append(value);
            format.Append(uint16_t(';'));
        };
        add("background-color:", iBoxFill);
        add("border-width:", iBoxOutline);
        add("padding:", iBoxPadding);
        add("border-color:", iBoxStroke);
        if (iBoxRadiusGiven) {
            format.Append(std::string_view("border-radius:"));
            format.Append(iBoxRadius);
        }
        format.Append(uint16_t('}'));
        // The default has to be written out here, since the folded format is no longer empty and
        // could not be recognised later as missing.
        format.Append(iLabel.labelFormat.IsEmpty() ? iState.style->defaultLabelFormat : iLabel.labelFormat);
        format.Append(std::string_view("{]}"));
        iLabel.labelFormat = std::move(format);
    }

    TStyleSheetState& iState;
    // A copy, so the limits can change during reading without touching the level.
    TLabelTarget iTarget;
    TLabelStyle& iLabel;
    // Zero until ReadFont has run; percentages in FontDimension and the size test in Read depend
    // on it.
    double iFontSize = 0;
    int32_t iNamedCase = 0;
    bool iBaselineGiven = false;
    // Kept as raw text until FoldBox, because labelFormat may come after the box attributes.
    String iBoxFill, iBoxStroke, iBoxPadding, iBoxOutline, iBoxRadius;
    bool iBoxRadiusGiven = false;
};

void ReadLabel(CStyleSheetHandler& reader, const Sax::MAttributes& attributes, bool extra) {
    TStyleSheetState& state = reader.State();
    // Must precede ChooseLabel, which dereferences the current style unchecked.
    if (!state.currentStyle) throw Result(StyleSheetError);
    TLabelReader(reader, ChooseLabel(state, extra)).Read(attributes, !extra);
}

}  // namespace

void StartLabel(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    ReadLabel(reader, attributes, false);
}

// Leaves labelRead alone, so a label element that follows in the same level can still fill the
// style's own label.
void StartExtraLabel(CStyleSheetHandler& reader, const Sax::MAttributes& attributes) {
    ReadLabel(reader, attributes, true);
}

}  // namespace OrvalisCore::StyleSheet
