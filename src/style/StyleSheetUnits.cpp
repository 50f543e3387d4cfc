#include "style/StyleSheetUnits.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "style/MapView.h"
#include "style/svg/RampFeetUnitConverter.h"

namespace OrvalisCore {

namespace {

// Reads a number at position of unit, which must start one; moves position past it.
double NumberAt(const MString& unit, size_t& position) {
    size_t used = 0;
    const double value = Text(unit.Data() + position, unit.Length() - position).ToDouble(&used);
    if (used == 0) throw Result(StyleSheetError);
    position += used;
    return value;
}

bool UnitsAt(const MString& unit, size_t position, char16_t first, char16_t second) {
    return position + 2 <= unit.Length() && unit[position] == first && unit[position + 1] == second;
}

// The pixels of "V1m@S1_V2m@S2" at scale 1:denominator: the metres run from V1 at S1 to V2
// at S2 linearly in the logarithm of the scale, held at the end values beyond them.
double InterpolatedMeters(const MString& unit, double v1, double denominator, double pixelsPerMeter) {
    size_t p = 2;  // after "m@"
    const double s1 = NumberAt(unit, p);
    if (p == unit.Length() || unit[p] != '_') throw Result(StyleSheetError);
    ++p;
    const double v2 = NumberAt(unit, p);
    if (!UnitsAt(unit, p, 'm', '@')) throw Result(StyleSheetError);
    p += 2;
    const double s2 = NumberAt(unit, p);
    if (p != unit.Length()) throw Result(StyleSheetError);
    // A logarithm of a scale of 0 or less has no value to interpolate with (NaN fails too).
    if (!(s1 > 0) || !(s2 > 0) || !(denominator > 0)) throw Result(StyleSheetError);
    const double d = std::log(s2) - std::log(s1);
    if (d == 0) throw Result(ErrorCode::DivideByZero);
    const double t = std::clamp((std::log(denominator) - std::log(s1)) / d, 0.0, 1.0);
    const double pixels = ((v2 - v1) * t + v1) * pixelsPerMeter;
    // Infinite scales or sizes can leave NaN here.
    if (std::isnan(pixels)) throw Result(StyleSheetError);
    return std::trunc(std::clamp(pixels, -32767.0, 32767.0));
}

}  // namespace

Svg::TDimensionParam TStyleSheetUnitConverter::BaseDimensionParam() const {
    Svg::TDimensionParam param;
    param.unitsAllowed = true;
    param.clampListAllowed = false;
    param.percentageAllowed = false;
    param.minimum = -2147483648.0;
    param.maximum = 2147483647.0;
    param.pixelsPerPoint = 1 / iMap.PixelSize();
    SetLabelFontSize(param, 16);
    param.percentageBase = 0;
    param.converter = this;
    return param;
}

void TStyleSheetUnitConverter::Convert(const MString& unit, double& value) const {
    if (unit == "m") {
        value = RoundChecked(value * iMap.PixelsPerMeter(), ErrorCode::Corrupt);
    } else if (UnitsAt(unit, 0, 'm', '@')) {
        value = InterpolatedMeters(unit, value, iMap.ScaleDenominator(), iMap.PixelsPerMeter());
    } else if (unit == "ft-height") {
        // The ramps' index of the height, as a fraction of the brightest entry.
        TRampFeetUnitConverter().Convert(unit, value);
        value /= 255;
    } else {
        throw Result(StyleSheetError);
    }
}

}  // namespace OrvalisCore
