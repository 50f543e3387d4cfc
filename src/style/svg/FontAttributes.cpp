/*
 * Turns CSS-like name and value pairs into changes to a FontSpec or a TBoxStyle. Font pairs, from
 * an element's attributes or a style text, pass through a TFontAttributes collector: flags, family
 * and text colour change the font at once, while size, stretch and smoothing threshold wait for
 * Finish, since size and threshold are compared and may come in either order. Box style pairs need
 * no such step and go straight into the style.
 */
#include "style/svg/FontAttributes.h"

#include <vector>

#include "base/XmlReader.h"
#include "graphics/text/BoxStyle.h"
#include "graphics/text/FontSpec.h"
#include "style/svg/Values.h"

namespace OrvalisCore::Svg {

namespace {

// Stretch keywords as sixths of the normal width.
double StretchOf(const MString& value) {
    static const struct {
        const char* name;
        int sixths;
    } kStretches[] = {{"ultra-condensed", 2}, {"extra-condensed", 3}, {"condensed", 4},  {"semi-condensed", 5},
                      {"semi-expanded", 7},   {"expanded", 8},        {"extra-expanded", 10}, {"ultra-expanded", 12}};
    for (const auto& s : kStretches) {
        if (value == s.name) return s.sixths / 6.0;
    }
    // "normal" is not in the table and lands here with unknown words; the 1 replaces a stretch
    // read earlier. For comparison, "condensed" gives 4 / 6, about 0.67.
    return 1;
}

// Applies what SetSvgAttribute collected: the size, its stretch and the smoothing flag.
class TFontAttributes {
public:
    TFontAttributes(FontSpec& font, const TDimensionParam& param) : iFont(font), iParam(param) {}
    void Set(const MString& name, const MString& value) {
        SetSvgAttribute(iFont, name, value, iParam, iSize, iStretch, iThreshold);
    }
    void SetStyle(const MString& style) {
        std::vector<Text> parts;
        ParseStyleAttribute(parts, style);
        // Names and values alternate; the bound drops a last name without a value, so five parts
        // apply two pairs.
        for (size_t k = 0; k + 1 < parts.size(); k += 2) Set(parts[k], parts[k + 1]);
    }
    void Finish() {
        // Zero means no size was read, and the font keeps the one it had.
        if (iSize > 0) iFont.size.Set(iSize);
        if (iStretch > 0) iFont.size.transform.Scale(iStretch, 1);
        // With size 12, a threshold of 10 sets the flag and one of 14 clears it. With neither
        // given, 0 >= 0 sets it. The other smoothing bits stay as they were.
        if (iSize >= iThreshold) iFont.smoothing |= 1;
        else iFont.smoothing &= ~1;
    }

private:
    FontSpec& iFont;
    const TDimensionParam& iParam;
    double iSize = 0, iStretch = 0, iThreshold = 0;
};

}  // namespace

// Each out-value is written only for its own attribute, so the caller must initialise all three.
// Unknown names change nothing.
void SetSvgAttribute(FontSpec& font, const MString& name, const MString& value, const TDimensionParam& param,
                     double& size, double& stretch, double& threshold) {
    if (name == "font-family") {
        if (value == "serif") font.styleFlags |= FontStyle::Serif;
        else if (value == "sans-serif") font.styleFlags &= ~FontStyle::Serif;
        else if (value == "cursive") font.styleFlags |= FontStyle::Cursive;
        else if (value == "fantasy") font.styleFlags |= FontStyle::Fantasy;
        else if (value == "monospace") font.styleFlags |= FontStyle::Monospace;
        else font.familyName = String(value);
    } else if (name == "font-style") {
        if (value == "italic" || value == "oblique") font.styleFlags |= FontStyle::Italic;
        else if (value == "normal") font.styleFlags &= ~FontStyle::Italic;
    } else if (name == "font-weight") {
        if (value == "bold") font.styleFlags |= FontStyle::Bold;
        else if (value == "normal") font.styleFlags &= ~FontStyle::Bold;
    } else if (name == "font-stretch") {
        stretch = StretchOf(value);
    } else if (name == "font-size") {
        size = ParseDimension(param, value);
    } else if (name == "font-smooth") {
        // A threshold of 0 is met by any size from 0 up; 32767 leaves smaller sizes unsmoothed.
        if (value == "auto" || value == "always") threshold = 0;
        else if (value == "never") threshold = 32767;
        else threshold = ParseDimension(param, value);
    } else if (name == "text-color") {
        font.textColor = TColor(value);
    }
}

void SetSvgAttributes(FontSpec& font, const Sax::MAttributes& attributes, const TDimensionParam& param) {
    TFontAttributes collected(font, param);
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QualifiedName(i);
        // The style text is applied at its place among the attributes, so a plain attribute after
        // it overrides the same property.
        if (name == "style") collected.SetStyle(attributes.Value(i));
        else collected.Set(name, attributes.Value(i));
    }
    collected.Finish();
}

void SetSvgStyle(FontSpec& font, const MString& style, const TDimensionParam& param) {
    TFontAttributes collected(font, param);
    collected.SetStyle(style);
    collected.Finish();
}

void ParseBoxStyle(TBoxStyle& style, const MString& text, const TDimensionParam& param) {
    style = TBoxStyle();
    std::vector<Text> parts;
    ParseStyleAttribute(parts, text);
    for (size_t k = 0; k + 1 < parts.size(); k += 2) SetBoxStyleAttribute(style, parts[k], parts[k + 1], param);
}

// Unknown names are ignored. All lengths are read under the same param, and a repeated name
// overwrites the earlier value.
void SetBoxStyleAttribute(TBoxStyle& style, const MString& name, const MString& value, const TDimensionParam& param) {
    if (name == "width") style.width = ParseDimension(param, value);
    else if (name == "padding") style.padding = ParseDimension(param, value);
    else if (name == "margin") style.margin = ParseDimension(param, value);
    else if (name == "background-color") style.backgroundColor = TColor(value);
    else if (name == "border-color") style.borderColor = TColor(value);
    else if (name == "border-width") style.borderWidth = ParseDimension(param, value);
    else if (name == "border-radius") style.borderRadius = ParseDimension(param, value);
}

}  // namespace OrvalisCore::Svg
