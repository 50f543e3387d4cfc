// The scale bar's round length and labels (LegendScaleBar.h).
#include "engine/legend/LegendScaleBar.h"

#include <fmt/format.h>

#include <cmath>

#include "base/Rounding.h"

namespace OrvalisCore {

namespace {

constexpr double kMetresPerMile = 1609.344;
constexpr double kMetresPerYard = 0.9144;
// No ground length on Earth comes near this; it keeps every count inside int64.
constexpr double kLargestLength = 1e15;

// The largest power of ten not above v (v at least 1).
int64_t PowerOfTenBelow(int64_t v) {
    int64_t d = 1;
    while (d <= v / 10) d *= 10;
    return d;
}

// v in some unit and the unit's length in metres: the step, the divisions and the step on the
// ground. The counts above 4 are made even so that every other tick can carry a label.
TScaleBarChoice Divide(int64_t v, double unitMetres, TScaleBarChoice::Unit unit) {
    TScaleBarChoice choice;
    choice.value = v;
    choice.step = PowerOfTenBelow(v);
    choice.divisions = int32_t(v / choice.step);
    if (choice.divisions > 4) choice.divisions &= ~1;
    choice.stepMetres = double(choice.step) * unitMetres;
    choice.unit = unit;
    return choice;
}

}  // namespace

std::optional<TScaleBarChoice> ChooseScaleBar(double metres, bool metric) {
    if (!(metres >= 0) || metres > kLargestLength) return std::nullopt;
    if (metric) {
        int64_t v = Round64(metres);
        if (v < 1) return std::nullopt;
        TScaleBarChoice choice = Divide(v, 1, TScaleBarChoice::Unit::Metres);
        if (choice.step >= 1000) choice.unit = TScaleBarChoice::Unit::Kilometres;
        return choice;
    }
    // Thousandths of a mile first; a step of a thousand or more of them is drawn in miles.
    int64_t v = Round64(metres / kMetresPerMile * 1000);
    if (v >= 1 && PowerOfTenBelow(v) >= 500) return Divide(v, kMetresPerMile / 1000, TScaleBarChoice::Unit::Miles);
    v = Round64(metres / kMetresPerYard);
    if (v < 1) return std::nullopt;
    return Divide(v, kMetresPerYard, TScaleBarChoice::Unit::Yards);
}

const char* TScaleBarChoice::UnitText() const {
    switch (unit) {
        case Unit::Metres: return "m";
        case Unit::Kilometres: return "km";
        case Unit::Miles: return " mi";
        case Unit::Yards: return " yd";
    }
    return "";
}

int32_t TScaleBarChoice::LengthInPixels(double pixelsPerMetre) const {
    return RoundClamped(divisions * stepMetres * pixelsPerMetre);
}

int32_t TScaleBarChoice::TickOffset(int32_t j, int32_t length) const {
    return divisions > 0 ? RoundClamped(double(j) * length / divisions) : 0;
}

std::string TScaleBarChoice::LabelNumber(int32_t j) const {
    int64_t value = j * step;
    if (unit == Unit::Kilometres || unit == Unit::Miles) value /= 1000;
    return fmt::format("{}", value);
}

}  // namespace OrvalisCore
