#pragma once
// The CSS-like font attributes (font-family, font-style, font-weight, font-stretch,
// font-size, font-smooth, text-color) applied to a font request, and the box styles of
// text boxes (width, padding, margin, colours, border). Syntax errors throw Result 10;
// what was applied before the error stays applied.

#include "base/String.h"

namespace OrvalisCore {

struct FontSpec;
struct TBoxStyle;

namespace Sax {
class MAttributes;
}

namespace Svg {

struct TDimensionParam;

// Every font attribute of the element, those inside its "style" attribute included.
void SetSvgAttributes(FontSpec& font, const Sax::MAttributes& attributes, const TDimensionParam& param);
// The same for a text of name:value pairs.
void SetSvgStyle(FontSpec& font, const MString& style, const TDimensionParam& param);
// One attribute: flags, family and colour go into the font; the size, stretch and
// smoothing threshold read go to the out-values for the caller to apply.
void SetSvgAttribute(FontSpec& font, const MString& name, const MString& value, const TDimensionParam& param,
                     double& size, double& stretch, double& threshold);

// Zeroes the style (colours transparent), then applies each pair of the text.
void ParseBoxStyle(TBoxStyle& style, const MString& text, const TDimensionParam& param);
void SetBoxStyleAttribute(TBoxStyle& style, const MString& name, const MString& value, const TDimensionParam& param);

}  // namespace Svg

}  // namespace OrvalisCore
