#pragma once
// The arithmetic of a legend's scale bar: from the ground length that the row's width
// measures to a round length, its divisions, its unit and the labels of its ticks.

#include <cstdint>
#include <optional>
#include <string>

namespace OrvalisCore {

struct TScaleBarChoice {
    enum class Unit { Metres, Kilometres, Miles, Yards };

    int64_t value = 0;      // the measured length in metres, thousandths of a mile or yards
    int64_t step = 0;       // the largest power of ten not above value
    int32_t divisions = 0;  // value / step, made even when above 4
    double stepMetres = 0;  // one step on the ground
    Unit unit = Unit::Metres;

    // "m", "km", " mi" or " yd", appended to the last label.
    const char* UnitText() const;
    // The bar's length in pixels at that many pixels per metre, rounded.
    int32_t LengthInPixels(double pixelsPerMetre) const;
    // Where tick j (0 to divisions) lies from the bar's left end, for a bar of the length.
    int32_t TickOffset(int32_t j, int32_t length) const;
    // Whether tick j carries a label: every tick of up to four divisions, else the even ones.
    bool Labelled(int32_t j) const { return divisions <= 4 || j % 2 == 0; }
    // The number written under tick j, in the unit (kilometres and miles count whole units).
    std::string LabelNumber(int32_t j) const;
};

// The scale bar for a measured ground length in metres, in metric units or in miles (or
// yards, when not even a thousand thousandths of a mile fit). Nothing when the length is
// under half a unit (or not a number): the row then shows no bar.
std::optional<TScaleBarChoice> ChooseScaleBar(double metres, bool metric);

}  // namespace OrvalisCore
