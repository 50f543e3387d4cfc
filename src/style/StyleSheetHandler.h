#pragma once
// Reading a style sheet (an XML document rooted at "OrvalisStyleSheet") into a map style.
// CStyleSheetHandler is the content handler of a Sax::CXmlReader: it keeps the document's
// structure (layers, groups, conditions, the tests on scale and variables, definitions,
// macros) and hands each drawing, label, icon and paint-server element to its family's
// reader (StyleSheetElements.h), which changes the current style through the state below.
//
// Every rejection of the reader is StyleSheetError (the XML error of kind 0, to which the
// caller adds the place); conditions nested too deeply give Result 31.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/InputStream.h"
#include "base/String.h"
#include "base/XmlReader.h"
#include "graphics/GraphicsContext.h"
#include "graphics/text/FontSpec.h"
#include "style/LayerStyle.h"
#include "style/StyleSheetUnits.h"
#include "style/svg/GradientDef.h"
#include "style/svg/Values.h"

namespace OrvalisCore {

class CIcon;
class CMapStyle;
class CThreadSafeIconList;
class MMapView;
class MVariableDictionary;

// An icon whose svg text may follow: where the finished icon goes (null: the current
// style's own icon), where the svg element starts in the stream, how deeply svg elements
// are open inside it, and the icon's size in pixels.
struct TPendingIcon {
    std::shared_ptr<CIcon>* slot = nullptr;
    int64_t svgStart = 0;
    int32_t svgDepth = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Per condition depth (0 for the layer itself): the condition that opened the level, and
// the label scales that labels read at this level and below start from.
struct TConditionLevel {
    int64_t conditionIndex = 0;
    bool labelRead = false;
    int32_t labelMinScale = 0;
    int32_t labelMaxScale = 2147483647;
    int32_t extraLabelMinScale = 0;
    int32_t extraLabelMaxScale = 2147483647;
};

// A macro definition: its text runs from the start of its start tag to the start of its
// end tag in the sheet's bytes.
struct TMacroRecord {
    int64_t start = 0;
    int64_t end = 0;
    String id;
};

// Values of TStyleSheetState::bridgeState: where label and line attributes go.
namespace BridgeState {
inline constexpr int32_t None = 0;
inline constexpr int32_t Bridge = 1;
inline constexpr int32_t Tunnel = 2;
}  // namespace BridgeState

// What the element readers share while one sheet is read.
struct TStyleSheetState {
    static constexpr int32_t kMaxConditionDepth = 15;

    const MMapView* map = nullptr;
    // The map's icon list, null when it holds no icons.
    CThreadSafeIconList* sharedIcons = nullptr;
    const Sax::MLocator* locator = nullptr;
    CMapStyle* style = nullptr;
    // The sheet's bytes (a macro's buffer while it plays); svg icons are read again from it.
    MInputStream* stream = nullptr;
    // The layer being read; null outside a layer element.
    std::unique_ptr<TLayerStyle> openLayer;
    bool inGroup = false;
    int32_t groupCounter = 0;
    // The open layer's own style or that of the innermost open condition; null outside a layer.
    TObjectStyle* currentStyle = nullptr;
    Svg::TDimensionParam baseParam;
    // The icon element being read.
    int32_t iconWidth = 0;
    int32_t iconHeight = 0;
    TextBuffer<8> hotSpotX, hotSpotY, labelX, labelY;
    String iconId;
    String iconText;
    FontSpec iconFont;
    std::unique_ptr<TPendingIcon> pendingIcon;
    int32_t defsDepth = 0;
    int32_t macroDefinitionDepth = 0;
    int32_t skipDepth = 0;
    bool applyTests = true;
    int32_t highlightDepth = 0;
    std::vector<TMacroRecord> macros;
    TConditionLevel levels[kMaxConditionDepth + 1];
    int32_t conditionDepth = 0;
    int32_t bridgeState = BridgeState::None;
    const MVariableDictionary* variables = nullptr;
    std::unique_ptr<Svg::TGradientDef> gradient;
    String landLayerName;
    double scaleDenominator = 0;

    TConditionLevel& Level() { return levels[conditionDepth]; }
};

class CStyleSheetHandler : public Svg::MUnitConverter, public Sax::TDefaultHandler {
public:
    // sharedIcons may be null; a scale denominator of exactly 0 means the map's current one.
    CStyleSheetHandler(const MMapView& map, CThreadSafeIconList* sharedIcons, CMapStyle& style,
                       const Sax::MLocator& locator, MInputStream& stream, const MVariableDictionary* variables,
                       double scaleDenominator);
    ~CStyleSheetHandler() override;
    CStyleSheetHandler(const CStyleSheetHandler&) = delete;
    CStyleSheetHandler& operator=(const CStyleSheetHandler&) = delete;

    // When off, if, scale and zoom elements never skip their content.
    void SetApplyTests(bool apply) { iState.applyTests = apply; }

    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override;

    // Map units of the sheet's dimensions.
    void Convert(const MString& unit, double& value) const override;

    TStyleSheetState& State() { return iState; }
    const TStyleSheetState& State() const { return iState; }

    // A paint: url(#id) naming a paint server of the style gives opaque black with it,
    // anything else is a colour text.
    TPaint ReadPaint(const MString& text) const;

    // Plays one macro definition with the calling element's attributes as parameters.
    void PlayMacro(const TMacroRecord& record, const Sax::MAttributes& attributes);

    // Bytes handed to macro readers so far, after substitution, and the most allowed.
    int64_t MacroBytesPlayed() const { return iMacroBytes; }
    int64_t MacroByteBudget() const { return iMacroBudget; }
    void AddMacroBytes(int64_t count);
    // Counts one element started by a macro play, refusing it (0x10000000) when the plays of
    // this sheet together would start more than 16 times the sheet's own elements plus
    // 10,000: a few bytes of macro calls could otherwise build millions of objects.
    void AddMacroElement();
    // The entity declarations the sheet's reader was given, handed on to macro readers.
    void SetEntityText(const char* text) { iEntityText = text; }
    const char* EntityText() const { return iEntityText; }
    bool MacroPlaying() const { return iMacroPlaying; }

private:
    friend class CMacroInterpreter;

    void StartRoot(const Sax::MAttributes& attributes);
    void StartLayer(const Sax::MAttributes& attributes);
    void EndLayer();
    void StartCondition(const Sax::MAttributes& attributes);
    void EndCondition();
    void StartIf(const Sax::MAttributes& attributes);
    void StartScaleRange(const Sax::MAttributes& attributes, bool zoom);
    void StartDef(const Sax::MAttributes& attributes);
    void StartMacro(const Sax::MAttributes& attributes);
    void SetLastLayerKind(int32_t kind);

    TStyleSheetState iState;
    TStyleSheetUnitConverter iUnits;
    int64_t iMacroBytes = 0;
    int64_t iMacroBudget = 0;
    int64_t iMacroElements = 0;
    int64_t iMacroElementBudget = -1;  // counted at the first play
    const char* iEntityText = nullptr;
    bool iMacroPlaying = false;
};

// How one sheet is read: the variables of if tests, the scale it is read for (0 the map's),
// whether if, scale and zoom skip their content, and entity declarations (UTF-8 DTD text,
// kept by pointer) the sheet and its macros may refer to.
struct TStyleSheetOptions {
    const MVariableDictionary* variables = nullptr;
    double scaleDenominator = 0;
    bool applyTests = true;
    const char* entityText = nullptr;
};

// Reads one sheet into the style with the map's shared icons. A rejection throws its Result
// (the caller adds the place, which position receives when given); the style keeps what
// was added before it.
void ReadStyleSheet(const MMapView& map, CMapStyle& style, MInputStream& stream, const TStyleSheetOptions& options,
                    XmlErrorPosition* position = nullptr);

}  // namespace OrvalisCore
