#pragma once
// The unit "ft-height" of raster colour ramps: a height in feet becomes the index of its
// entry in a ramp gradient's 256-entry table, in steps of 100 feet from sea level (entry
// 15) up to 18,000 feet and of 200 feet above.

#include "style/svg/Values.h"

namespace OrvalisCore {

class TRampFeetUnitConverter final : public Svg::MUnitConverter {
public:
    // Result 10 for any other unit, or for a height that does not round into int32.
    void Convert(const MString& unit, double& value) const override;
};

}  // namespace OrvalisCore
