// The structure of a style sheet: root settings, layers, groups, label layers, strata,
// nested conditions, the tests on variables, scale and zoom, named texts and macros. The
// element families are read in StyleSheetDrawing.cpp, StyleSheetLabels.cpp and
// StyleSheetIcons.cpp; macro plays in MacroInterpreter.cpp.

#include "style/StyleSheetHandler.h"

#include <array>
#include <cmath>
#include <string_view>

#include "base/Result.h"
#include "base/Rounding.h"
#include "mapdata/ExpressionParser.h"
#include "style/MapStyle.h"
#include "style/MapView.h"
#include "style/StyleSheetElements.h"
#include "style/ThreadSafeIconList.h"

namespace OrvalisCore {

namespace {

// Thrown by StartCondition in place of StyleSheetError, so a caller can tell too much nesting from
// a malformed sheet. The limit is kMaxConditionDepth: 15 nested conditions are accepted, the
// sixteenth is refused.
constexpr uint32_t kConditionsTooDeep = 31;

// The elements the reader knows, by their name in the sheet.
enum class Element : int32_t {
    // Any name missing from kElements. Both dispatch switches do nothing for it, but its children
    // are still read, so an unknown wrapper does not hide the elements inside it.
    Other,
    Root,
    Layer,
    LayerGroup,
    LabelLayer,
    Stratum,
    Condition,
    If,
    Scale,
    Zoom,
    Shape,
    Line,
    Highlight,
    Bridge,
    Tunnel,
    Ramp,
    OneWayArrow,
    RepeatedSymbol,
    StartSymbol,
    EndSymbol,
    Label,
    ExtraLabel,
    Icon,
    Svg,
    Hachure,
    Pattern,
    LinearGradient,
    RadialGradient,
    RampGradient,
    Stop,
    Range,
    Def,
    Defs,
    Macro,
};

struct TElementName {
    std::u16string_view name;
    Element element;
};

// The size must grow with the table: too small does not compile, too large leaves trailing entries
// with an empty name and the value 0, which is Other.
constexpr std::array<TElementName, 33> kElements{{
    {u"OrvalisStyleSheet", Element::Root},
    {u"layer", Element::Layer},
    {u"layerGroup", Element::LayerGroup},
    {u"labelLayer", Element::LabelLayer},
    {u"stratum", Element::Stratum},
    {u"condition", Element::Condition},
    {u"if", Element::If},
    {u"scale", Element::Scale},
    {u"zoom", Element::Zoom},
    {u"shape", Element::Shape},
    {u"line", Element::Line},
    {u"highlight", Element::Highlight},
    {u"bridge", Element::Bridge},
    {u"tunnel", Element::Tunnel},
    {u"ramp", Element::Ramp},
    {u"oneWayArrow", Element::OneWayArrow},
    {u"repeatedSymbol", Element::RepeatedSymbol},
    {u"startSymbol", Element::StartSymbol},
    {u"endSymbol", Element::EndSymbol},
    {u"label", Element::Label},
    {u"extraLabel", Element::ExtraLabel},
    {u"icon", Element::Icon},
    {u"svg", Element::Svg},
    {u"hachure", Element::Hachure},
    {u"pattern", Element::Pattern},
    {u"linearGradient", Element::LinearGradient},
    {u"radialGradient", Element::RadialGradient},
    {u"rampGradient", Element::RampGradient},
    {u"stop", Element::Stop},
    {u"range", Element::Range},
    {u"def", Element::Def},
    {u"defs", Element::Defs},
    {u"macro", Element::Macro},
}};

// Exact comparison of the qualified name; names are short, the table small.
Element ElementOf(const MString& name) {
    // The name is compared with its prefix and in its exact case, so "svg:svg" or "Layer" comes
    // out as Other.
    const std::u16string_view view = name.View();
    for (const TElementName& entry : kElements)
        if (entry.name == view) return entry.element;
    return Element::Other;
}

// The elements whose content can be skipped. StartElement and EndElement must use the same set, or
// skipDepth would not return to 0 at the end tag of the test that failed.
bool IsTest(Element element) {
    return element == Element::If || element == Element::Scale || element == Element::Zoom;
}

[[noreturn]] void Reject() { throw Result(StyleSheetError); }

// The scale denominator at which one tile of the given size shows the zoom level, for
// displays of the given pixel size in points (web-map tiles: the equator in 2^zoom tiles).
double ScaleDenominatorFromZoom(double pixelSize, double zoom, int32_t tileSizePixels) {
    // Example with a pixel size of 1 point and 256-pixel tiles: a tile is 256 / 2834.65 = 0.0903 m
    // wide, so zoom 0 gives about 443.7 million and zoom 1 half of that, about 221.9 million.
    // Negative zooms count as 0.
    constexpr double kPointsPerMeter = 2834.6456692913384;
    constexpr double kEquatorMeters = 40075016.69;
    const double w = tileSizePixels * pixelSize / kPointsPerMeter;
    return kEquatorMeters / std::pow(2.0, std::max(zoom, 0.0)) / w;
}

}  // namespace

CStyleSheetHandler::CStyleSheetHandler(const MMapView& map, CThreadSafeIconList* sharedIcons, CMapStyle& style,
                                       const Sax::MLocator& locator, MInputStream& stream,
                                       const MVariableDictionary* variables, double scaleDenominator)
    : iUnits(map) {
    // The state keeps plain pointers to the map, style, locator, stream and variables, so these
    // must outlive the handler.
    iState.map = &map;
    // The count is looked at just once, here: icons added later to a list that was empty are not
    // found through this pointer.
    iState.sharedIcons = sharedIcons && sharedIcons->Count() > 0 ? sharedIcons : nullptr;
    iState.locator = &locator;
    iState.style = &style;
    iState.stream = &stream;
    iState.variables = variables;
    iState.scaleDenominator = scaleDenominator == 0 ? map.ScaleDenominator() : scaleDenominator;
    iState.baseParam = iUnits.BaseDimensionParam();
    // Dimensions are converted through this very object. A copied handler would still point at the
    // original, which the deleted copy operations rule out.
    iState.baseParam.converter = this;
    iState.hotSpotX.Set(Text(u"50%"));
    iState.hotSpotY.Set(Text(u"50%"));
    iState.labelX.Set(Text(u"0"));
    iState.labelY.Set(Text(u"0"));
    // Macro plays may hand their readers at most 100 times the sheet plus 8 MiB.
    const int64_t length = stream.Length();
    // A sheet of 1,000 bytes may play 100,000 + 8,388,608 = 8,488,608 bytes. A length of 0 or
    // below leaves the 8 MiB alone.
    iMacroBudget = (length > 0 ? length : 0) * 100 + (int64_t(8) << 20);
}

CStyleSheetHandler::~CStyleSheetHandler() = default;

void CStyleSheetHandler::Convert(const MString& unit, double& value) const { iUnits.Convert(unit, value); }

TPaint CStyleSheetHandler::ReadPaint(const MString& text) const {
    return Svg::ParsePaint(text, iState.style->paintServers);
}

void CStyleSheetHandler::AddMacroBytes(int64_t count) {
    // Comparing with what is left, instead of adding first, keeps a huge count from overflowing
    // the sum. A refused count is not added, so the total stays within the budget.
    if (count > iMacroBudget - iMacroBytes) Reject();
    iMacroBytes += count;
}

void CStyleSheetHandler::AddMacroElement() {
    // The budget starts at -1, so an element counted before the first play has set it is refused
    // at once.
    if (iMacroElements >= iMacroElementBudget) Reject();
    ++iMacroElements;
}

void CStyleSheetHandler::StartElement(const MString&, const MString&, const MString& qualifiedName,
                                      const Sax::MAttributes& attributes) {
    TStyleSheetState& s = iState;
    // Nothing inside a definition takes effect while it is being defined. StartMacro and
    // EndElement record just its byte range, and the text is read when a call plays it.
    if (s.macroDefinitionDepth > 0) return;
    const Element element = ElementOf(qualifiedName);
    // Inside an icon's svg, names such as "linearGradient" or "line" belong to the drawing and
    // must not reach the dispatch below. Nested svg elements are counted so that the outermost end
    // tag is recognised: 1, 2, 1, 0.
    if (s.pendingIcon && s.pendingIcon->svgDepth > 0) {
        if (element == Element::Svg) ++s.pendingIcon->svgDepth;
        return;
    }
    // Tests inside skipped content are counted without being evaluated, because their end tags
    // lower the depth too. A scale inside a failed if gives 1, 2, 1, 0, and reading resumes after
    // the if has ended.
    if (s.skipDepth > 0) {
        if (IsTest(element)) ++s.skipDepth;
        return;
    }
    switch (element) {
        case Element::Other: break;
        case Element::Root: StartRoot(attributes); break;
        case Element::Layer: StartLayer(attributes); break;
        case Element::LayerGroup:
            // Groups do not nest. The flag is enough to make StartLayer give the layers inside a
            // group the number 0.
            if (s.inGroup) Reject();
            s.inGroup = true;
            break;
        case Element::LabelLayer:
        case Element::Stratum: break;
        case Element::Condition: StartCondition(attributes); break;
        case Element::If: StartIf(attributes); break;
        case Element::Scale: StartScaleRange(attributes, false); break;
        case Element::Zoom: StartScaleRange(attributes, true); break;
        case Element::Shape: StyleSheet::StartShape(*this, attributes); break;
        case Element::Line: StyleSheet::StartLine(*this, attributes); break;
        case Element::Highlight: StyleSheet::StartHighlight(*this, attributes); break;
        case Element::Bridge: StyleSheet::StartBridge(*this, attributes); break;
        case Element::Tunnel: StyleSheet::StartTunnel(*this, attributes); break;
        case Element::Ramp: break;
        case Element::OneWayArrow: StyleSheet::StartOneWayArrow(*this, attributes); break;
        case Element::RepeatedSymbol: StyleSheet::StartRepeatedSymbol(*this, attributes); break;
        case Element::StartSymbol: StyleSheet::StartStartSymbol(*this, attributes); break;
        case Element::EndSymbol: StyleSheet::StartEndSymbol(*this, attributes); break;
        case Element::Label: StyleSheet::StartLabel(*this, attributes); break;
        case Element::ExtraLabel: StyleSheet::StartExtraLabel(*this, attributes); break;
        case Element::Icon: StyleSheet::StartIcon(*this, attributes); break;
        case Element::Svg:
            // Without a pending icon the svg element itself has no effect, and its children go
            // through the dispatch like any others.
            if (s.pendingIcon) StyleSheet::StartSvg(*this, attributes);
            break;
        case Element::Hachure: StyleSheet::StartHachure(*this, attributes); break;
        case Element::Pattern: StyleSheet::StartPattern(*this, attributes); break;
        case Element::LinearGradient:
            StyleSheet::StartGradient(*this, attributes, Svg::TGradientDef::Linear);
            break;
        case Element::RadialGradient:
            StyleSheet::StartGradient(*this, attributes, Svg::TGradientDef::Radial);
            break;
        case Element::RampGradient: StyleSheet::StartGradient(*this, attributes, Svg::TGradientDef::Ramp); break;
        case Element::Stop: StyleSheet::StartStop(*this, attributes); break;
        case Element::Range: StyleSheet::StartRange(*this, attributes); break;
        case Element::Def: StartDef(attributes); break;
        case Element::Defs: ++s.defsDepth; break;
        case Element::Macro: StartMacro(attributes); break;
    }
}

void CStyleSheetHandler::EndElement(const MString&, const MString&, const MString& qualifiedName) {
    TStyleSheetState& s = iState;
    const Element element = ElementOf(qualifiedName);
    // This comes before the early return below, which would otherwise swallow the end tag that
    // closes the definition. The record added last is the open one, as no other can be added until
    // it closes.
    if (s.macroDefinitionDepth > 0 && element == Element::Macro) {
        if (--s.macroDefinitionDepth == 0 && !s.macros.empty()) s.macros.back().end = s.locator->ByteIndex();
    }
    // Lowered before the check that follows, so the end tag of the outermost failed test passes on
    // to the switch, which has no action for tests.
    if (s.skipDepth > 0 && IsTest(element)) --s.skipDepth;
    if (s.macroDefinitionDepth > 0 || s.skipDepth > 0) return;

    if (s.pendingIcon) {
        if (s.pendingIcon->svgDepth > 0) {
            if (element == Element::Svg && --s.pendingIcon->svgDepth == 0) {
                StyleSheet::EndSvg(*this);
                s.pendingIcon.reset();
            }
            return;
        }
        // Any element that ends while no svg is open drops the pending icon, the icon element
        // itself included, so an svg that comes later is not taken for its drawing. EndIcon
        // therefore runs without a pending icon.
        s.pendingIcon.reset();
    }

    switch (element) {
        case Element::Layer: EndLayer(); break;
        case Element::LayerGroup:
            if (!s.inGroup) Reject();
            s.inGroup = false;
            break;
        // The kind is set at the end tag because a layer inside has by then been moved into the
        // style by EndLayer. With two layers inside, just the second receives it.
        case Element::LabelLayer: SetLastLayerKind(LayerKind::Label); break;
        case Element::Stratum: SetLastLayerKind(LayerKind::Stratum); break;
        case Element::Condition: EndCondition(); break;
        case Element::Highlight:
            if (s.highlightDepth > 0) --s.highlightDepth;
            break;
        case Element::Bridge: StyleSheet::EndBridge(*this); break;
        case Element::Tunnel: StyleSheet::EndTunnel(*this); break;
        case Element::Ramp: s.bridgeState = BridgeState::None; break;
        case Element::Icon: StyleSheet::EndIcon(*this); break;
        case Element::LinearGradient:
        case Element::RadialGradient:
        case Element::RampGradient: StyleSheet::EndGradient(*this); break;
        case Element::Defs:
            if (s.defsDepth > 0) --s.defsDepth;
            if (s.defsDepth == 0) s.macroDefinitionDepth = 0;
            break;
        default: break;
    }
}

void CStyleSheetHandler::StartRoot(const Sax::MAttributes& attributes) {
    CMapStyle& style = *iState.style;
    // The land layer's name has to be known before the layers start, since StartLayer compares
    // each layer's name with it. labelFormat and labelAttrib fill the same field, so the later one
    // in the tag wins.
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (name == "border")
            style.border = ReadPaint(value);
        else if (name == "background")
            style.background = ReadPaint(value);
        else if (name == "landLayer")
            iState.landLayerName = String(value);
        else if (name == "labelFormat" || name == "labelAttrib")
            style.defaultLabelFormat = String(value);
    }
}

void CStyleSheetHandler::StartLayer(const Sax::MAttributes& attributes) {
    TStyleSheetState& s = iState;
    // Layers do not nest: openLayer holds a single layer, and currentStyle points into it.
    if (s.openLayer) Reject();
    s.openLayer = std::make_unique<TLayerStyle>();
    s.currentStyle = &s.openLayer->style;
    s.conditionDepth = 0;
    // Clears the label scales and the labelRead flag left by the previous layer. Deeper levels
    // need no reset, as StartCondition copies them from the level above.
    s.levels[0] = TConditionLevel();
    s.bridgeState = BridgeState::None;
    CMapStyle& style = *s.style;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const Text value = attributes.Value(i);
        if (name == "name") {
            s.openLayer->name = String(value);
            // An unnamed layer is not the land layer of a sheet that names none.
            if (!s.landLayerName.IsEmpty() && s.openLayer->name == s.landLayerName) style.landLayer = s.openLayer.get();
        } else if (name == "road") {
            // The layer is appended in EndLayer, so the present size is the index it will get: 2
            // when two layers are finished. Later road layers leave the first index in place.
            if ((value == "yes" || value == "true") && style.firstRoadLayer < 0)
                style.firstRoadLayer = int32_t(style.layers.size());
        }
    }
    // Layers outside a group are numbered from 1 and those inside get 0 without using up a number:
    // A, a group of B and C, then D give 1, 0, 0, 2.
    s.openLayer->groupNumber = s.inGroup ? 0 : ++s.groupCounter;
}

void CStyleSheetHandler::EndLayer() {
    TStyleSheetState& s = iState;
    if (!s.openLayer) return;
    s.openLayer->Finish();
    // Just the ownership moves; the layer keeps its address, so a landLayer pointer set in
    // StartLayer stays valid.
    s.style->layers.push_back(std::move(s.openLayer));
    s.currentStyle = nullptr;
    s.conditionDepth = 0;
    s.bridgeState = BridgeState::None;
}

// Does nothing while the style has no layers.
void CStyleSheetHandler::SetLastLayerKind(int32_t kind) {
    if (!iState.style->layers.empty()) iState.style->layers.back()->kind = kind;
}

void CStyleSheetHandler::StartCondition(const Sax::MAttributes& attributes) {
    TStyleSheetState& s = iState;
    if (!s.openLayer) Reject();
    const MString* exp = nullptr;
    Text expText;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        // Attributes are judged in document order, and the first exp ends the loop, so attributes
        // after it are not looked at.
        if (name == "test") Reject();
        if (name == "exp") {
            expText = attributes.Value(i);
            exp = &expText;
            break;
        }
    }
    if (!exp) return;
    // levels has 16 entries and the code below writes to conditionDepth + 1, so the depth must be
    // at most 14 here.
    if (s.conditionDepth >= TStyleSheetState::kMaxConditionDepth) throw Result(kConditionsTooDeep);
    // Built from the enclosing style, so this has to happen before currentStyle moves to the new
    // condition.
    auto condition = std::make_unique<TConditionalStyle>(s.conditionDepth, *s.currentStyle);
    condition->SetCondition(*exp);
    TConditionalStyle& added = s.openLayer->AddCondition(std::move(condition));
    s.currentStyle = &added.style;
    TConditionLevel& next = s.levels[s.conditionDepth + 1];
    // The new level starts with the enclosing label scales, then gets its own condition index and
    // a cleared labelRead. Changes made inside stay in this copy, so the enclosing level is intact
    // when the condition ends.
    next = s.levels[s.conditionDepth];
    next.conditionIndex = added.UserValue();
    next.labelRead = false;
    ++s.conditionDepth;
}

void CStyleSheetHandler::EndCondition() {
    TStyleSheetState& s = iState;
    if (s.conditionDepth < 1 || !s.openLayer) Reject();
    --s.conditionDepth;
    if (s.conditionDepth == 0) {
        s.currentStyle = &s.openLayer->style;
    } else {
        const auto& conditions = s.openLayer->Conditions();
        // The level returned to still holds the index of the condition that opened it. When B
        // inside A ends, the depth drops from 2 to 1 and levels[1] leads back to A's style.
        const int64_t index = s.levels[s.conditionDepth].conditionIndex;
        if (index < 0 || index >= int64_t(conditions.size())) Reject();
        s.currentStyle = &conditions[size_t(index)]->style;
    }
}

void CStyleSheetHandler::StartIf(const Sax::MAttributes& attributes) {
    if (attributes.Count() == 0) return;
    // An if without an exp attribute passes. The expression is evaluated even when tests are off;
    // then just the skipping is left out.
    bool result = true;
    for (size_t i = 0; i < attributes.Count(); ++i)
        if (attributes.QualifiedName(i) == "exp") result = EvaluateCondition(iState.variables, attributes.Value(i));
    if (!result && iState.applyTests) ++iState.skipDepth;
}

void CStyleSheetHandler::StartScaleRange(const Sax::MAttributes& attributes, bool zoom) {
    double minimum = 0;
    double maximum = 2147483647;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        const bool isMin = name == "min";
        if (!isMin && !(name == "max")) continue;
        const Text value = attributes.Value(i);
        if (!zoom) {
            (isMin ? minimum : maximum) = value.ToInt32();
            continue;
        }
        // A higher zoom level is a smaller denominator: max bounds it from below.
        const double denominator = ScaleDenominatorFromZoom(iState.map->PixelSize(), value.ToDouble(), 256);
        (isMin ? maximum : minimum) = RoundChecked(denominator, ErrorCode::Corrupt);
    }
    // The range includes its minimum and excludes its maximum, so of two ranges meeting at 50000
    // just the second applies at exactly 50000. With 1-point pixels, zoom min 1 and max 2 become
    // denominators from about 110.9 to 221.9 million.
    const double scale = iState.scaleDenominator;
    if (!(minimum <= scale && scale < maximum) && iState.applyTests) ++iState.skipDepth;
}

void CStyleSheetHandler::StartDef(const Sax::MAttributes& attributes) {
    Text id;
    Text text;
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        if (name == "id")
            id = attributes.Value(i);
        else if (name == "string")
            text = attributes.Value(i);
    }
    // A def without an id is ignored, while one without a string adds an empty text. Being inside
    // defs is not required.
    if (!id.IsEmpty()) iState.style->AddNamedText(id, text);
}

void CStyleSheetHandler::StartMacro(const Sax::MAttributes& attributes) {
    TStyleSheetState& s = iState;
    // A definition or call inside a playing macro would record or read byte ranges of the
    // macro's buffer, not of the sheet.
    if (iMacroPlaying) Reject();
    // The same element is a definition inside defs and a call outside.
    if (s.defsDepth > 0) {
        Text id;
        for (size_t i = 0; i < attributes.Count(); ++i)
            if (attributes.QualifiedName(i) == "id") id = attributes.Value(i);
        if (id.IsEmpty()) Reject();
        // The end stays 0 until EndElement meets the closing tag and fills it in.
        s.macros.push_back(TMacroRecord{s.locator->ByteIndex(), 0, String(id)});
        s.macroDefinitionDepth = 1;
        return;
    }
    // A call without ref is rejected below, because definitions with an empty id are refused and
    // so nothing can match it. Definitions sharing an id are all played, in the order they were
    // defined.
    Text ref;
    for (size_t i = 0; i < attributes.Count(); ++i)
        if (attributes.QualifiedName(i) == "ref") ref = attributes.Value(i);
    bool played = false;
    // Records may not be added while playing (definitions need defs, calls are refused),
    // so indexes stay valid.
    for (size_t i = 0; i < s.macros.size(); ++i) {
        if (!(s.macros[i].id == ref)) continue;
        const TMacroRecord record = s.macros[i];
        PlayMacro(record, attributes);
        played = true;
    }
    if (!played) Reject();
}

void ReadStyleSheet(const MMapView& map, CMapStyle& style, MInputStream& stream, const TStyleSheetOptions& options,
                    XmlErrorPosition* position) {
    // Declared before the handler, which keeps a pointer to it as its locator, so that it is
    // destroyed after the handler.
    Sax::CXmlReader reader;
    // The handler gets a plain pointer to the icon list and relies on the map to keep the list
    // alive during the parse.
    CStyleSheetHandler handler(map, map.IconList().get(), style, reader, stream, options.variables,
                               options.scaleDenominator);
    handler.SetApplyTests(options.applyTests);
    // Macro text is read by readers of its own, so the handler needs the declarations as well as
    // this reader. All settings must be in place before Parse, which does the whole reading.
    if (options.entityText) {
        reader.SetFeature(Sax::CXmlReader::kForeignDtd, true);
        reader.SetForeignDtd(options.entityText);
        handler.SetEntityText(options.entityText);
    }
    reader.SetContentHandler(&handler);
    reader.Parse(stream, position);
}

}  // namespace OrvalisCore
