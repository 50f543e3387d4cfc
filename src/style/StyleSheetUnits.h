#pragma once
// The units of style sheets. Every length, width, offset and size in a sheet is a
// dimension read under the sheet reader's base parameters; beside SVG's units a sheet may
// give metres on the ground at the map's scale ("m"), metres interpolated between two
// scales ("2m@10000_6m@100000") and heights in feet as grey levels ("ft-height").

#include "base/Result.h"
#include "style/svg/Values.h"

namespace OrvalisCore {

class MMapView;

// The generic failure of a style sheet (XML error number 0, with no position yet); the
// sheet reader adds the line and column of the element.
inline constexpr uint32_t StyleSheetError = ErrorCode::XmlFirst;

class TStyleSheetUnitConverter : public Svg::MUnitConverter {
public:
    // The map is read at each conversion, so values follow its current scale.
    explicit TStyleSheetUnitConverter(const MMapView& map) : iMap(map) {}

    // What every dimension attribute starts from: units on, no clamp list, no percentages,
    // the int32 range, points of the map's pixel size, em 16 and ex 4, this converter.
    Svg::TDimensionParam BaseDimensionParam() const;

    // Map units; StyleSheetError for an unknown unit or a malformed "m@" value (or one with
    // a scale of 0 or less), Result 34 for an "m@" value with two equal scales, 10 for
    // "m" or "ft-height" values that do not round into int32.
    void Convert(const MString& unit, double& value) const override;

private:
    const MMapView& iMap;
};

// After a label's font is read, later attributes measure em by its size in pixels and ex
// by a quarter of it.
inline void SetLabelFontSize(Svg::TDimensionParam& param, double pixels) {
    param.em = pixels;
    param.ex = pixels / 4;
}

}  // namespace OrvalisCore
