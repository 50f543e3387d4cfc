#pragma once
// The value syntax shared by SVG attributes, style sheets, icons and label formats:
// dimensions with units, percentages and clamp lists, opacities, number lists, the
// CSS-like style attribute and transform lists. Every syntax error throws Result 10.

#include <cstdint>
#include <vector>

#include "base/String.h"

namespace OrvalisCore {

struct TAffineTransform;

namespace Svg {

// Adds units of the caller's own to dimensions.
class MUnitConverter {
public:
    virtual ~MUnitConverter() = default;
    // value holds the number read before the unit and receives it in output units; throws
    // a Result to reject the unit.
    virtual void Convert(const MString& unit, double& value) const = 0;
};

// How one dimension is read. The defaults are those of an SVG document's root element;
// callers change single fields for particular attributes.
struct TDimensionParam {
    bool unitsAllowed = true;          // the two-letter units and the converter count
    bool clampListAllowed = false;     // "value,lower,upper"
    bool percentageAllowed = false;    // "%" of percentageBase
    double minimum = -2147483648.0;    // results below become it
    double maximum = 2147483647.0;     // results above become it
    double pixelsPerPoint = 1;         // "pt" in output units
    double em = 16;
    double ex = 4;
    double percentageBase = 0;         // what 100% stands for
    const MUnitConverter* converter = nullptr;  // not owned; asked for any other unit
};

// A number and its unit from position up to end, in output units; position is left after
// the unit. The unit runs from the number (after spaces) to the next space, comma or end.
// With neither units nor percentages allowed the unit is ignored.
double ParseDimensionValue(const TDimensionParam& param, const uint16_t*& position, const uint16_t* end);
// A dimension with its optional clamp list, then clamped to the parameters' range. Text
// after what was read is ignored.
double ParseDimension(const TDimensionParam& param, const MString& text);
// An opacity from 0 to 1 or 0% to 100%, as 0..255.
int32_t ParseOpacity(const MString& text);
// Numbers separated by white space or single commas; a trailing comma is accepted. A piece
// that is not a number, or not a finite one, is Result 10.
void ParseNumberList(std::vector<double>& numbers, const MString& text);
// "name:value;name:value;": appends name and value views into the text, an empty value
// for a name whose ':' ends the text.
void ParseStyleAttribute(std::vector<Text>& parts, const MString& text);
// matrix, translate, scale, rotate (about the default centre unless given), skewX and
// skewY, each applied before what the transform held, the rightmost first.
void ParseTransformList(TAffineTransform& transform, const MString& text, double centreX, double centreY);

}  // namespace Svg

}  // namespace OrvalisCore
