#pragma once
// Everything needed to lay out the label of one map object: its text in three stages
// (formatted, cased, displayed), its fonts and box styles, its colour, its text box when
// wrapped or boxed, its icon, the text drawing parameters and the measured size. The
// fonts and box styles depend only on the label style, so they are rebuilt only when the
// style changes from one object to the next.

#include <cstdint>
#include <memory>

#include "base/String.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/Color.h"
#include "graphics/mapdraw/LabelFormat.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextBox.h"
#include "style/LabelStyle.h"

namespace OrvalisCore {

class CIcon;
class MMapView;
class MTextEngine;
class MapObject;
struct TLineStyle;
struct TObjectStyle;

class LabelDrawer {
public:
    // The horizontal scale of condensed text.
    static constexpr double kCondensedWidth = 0.6666;

    LabelDrawer();
    ~LabelDrawer();
    LabelDrawer(const LabelDrawer&) = delete;
    LabelDrawer& operator=(const LabelDrawer&) = delete;

    // Gets the label of one object ready: the text of the label format in the style's
    // colour and case, laid out once (wrapped when the format asks), and the icon.
    void Prepare(const MMapView& map, const TObjectStyle& objectStyle, const TLabelStyle* labelStyle,
                 const TLineStyle& lineStyle, const MapObject& object);
    // Makes the display text (abbreviated, condensed, wrapped into a box, by the bits
    // of LabelFlag) and measures it; nothing when those flags are laid out already.
    void Layout(const std::shared_ptr<MTextEngine>& engine, int32_t flags);
    // The baseline of labels not laid along a path, for the label up vector; (0, 1) means
    // none.
    void SetDefaultBaseline(const double up[2]);

    const MString& LabelText() const { return iFormat.text; }
    const MString& SourceText() const { return iSourceText; }
    const MString& DisplayText() const { return iDisplayText; }
    const CVerticalTextBox* TextBox() const { return iTextBox.get(); }
    const TLabelStyle* LabelStyle() const { return iLabelStyle; }
    const TObjectStyle* ObjectStyle() const { return iObjectStyle; }
    const TLineStyle* LineStyle() const { return iLineStyle; }
    // Font 0 is the label style's; the others come from the format's font terms.
    const std::vector<Font>& Fonts() const { return iFormat.fonts; }
    const Font& LabelFont() const { return iLabelFont; }
    bool UsesFontColors() const { return iFormat.usesFontColors; }
    TColor TextColor() const { return iTextColor; }
    int32_t BoxStyleCount() const { return iFormat.boxStyleCount; }
    int32_t LabelPart() const { return iLabelPart; }
    void SetLabelPart(int32_t part) { iLabelPart = part; }
    int32_t LayoutFlags() const { return iLayoutFlags; }
    const TextBoxParam& DrawParam() const { return iParam; }
    // The label pass sets the path, start offset and direction of each place it tries.
    TextBoxParam& DrawParam() { return iParam; }
    double Width() const { return iWidth; }
    double Ascent() const { return iAscent; }
    double Descent() const { return iDescent; }
    bool AllowOtherLabels() const { return iAllowOtherLabels; }
    // The label pass lets the first of two labels allow others and the second not.
    void SetAllowOtherLabels(bool allow) { iAllowOtherLabels = allow; }
    const std::shared_ptr<CIcon>& Icon() const { return iIcon; }
    TColor IconColor() const { return iIconColor; }
    TFlatPath& DefaultBaseline() { return iDefaultBaseline; }
    bool NothingToDraw() const { return iNothingToDraw; }
    // The triangle pointing from a label to its object (closed, 1/64 pixel), and whether
    // the place being tried draws it.
    Outline& Triangle() { return iTriangle; }
    bool DrawsTriangle() const { return iDrawTriangle; }
    void SetDrawTriangle(bool draw) { iDrawTriangle = draw; }

private:
    void SetDrawParam();
    void Measure();
    // The font text is measured and drawn with: the condensed one while condensed.
    const Font& FontInUse() const;

    TLabelFormatTarget iFormat;  // the label text, fonts and box styles
    TextBuffer<TLabelFormatTarget::kMaxLength> iSourceText;
    TextBuffer<TLabelFormatTarget::kMaxLength> iDisplayText;
    std::unique_ptr<CVerticalTextBox> iTextBox;
    const TLabelStyle* iLabelStyle = nullptr;
    TColor iTextColor = 0xFF000000;
    int32_t iLabelPart = 0;
    int32_t iLayoutFlags = 0;
    TextBoxParam iParam;
    double iWidth = 0;
    double iAscent = 0;
    double iDescent = 0;
    Font iLabelFont;  // the condensed font while condensed
    const TObjectStyle* iObjectStyle = nullptr;
    const TLineStyle* iLineStyle = nullptr;
    bool iAllowOtherLabels = true;
    std::shared_ptr<CIcon> iIcon;
    TColor iIconColor = 0;
    TFlatPath iDefaultBaseline;
    bool iNothingToDraw = true;
    Outline iTriangle;
    bool iDrawTriangle = false;
};

}  // namespace OrvalisCore
