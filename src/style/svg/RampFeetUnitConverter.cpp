/*
 * Maps a height in feet to a colour table index from 1 to 255.
 */
#include "style/svg/RampFeetUnitConverter.h"

#include <algorithm>

#include "base/Result.h"
#include "base/Rounding.h"

namespace OrvalisCore {

void TRampFeetUnitConverter::Convert(const MString& unit, double& value) const {
    if (!(unit == "ft-height")) throw Result(ErrorCode::Corrupt);
    const int32_t feet = RoundChecked(value, ErrorCode::Corrupt);
    // The two steps meet at entry 195.
    const int32_t index = feet < 18100 ? feet / 100 + 15 : feet / 200 + 105;
    // Heights from -1400 feet down give 1, from 30000 feet up 255.
    value = index <= 0 ? 1 : std::min(index, 255);
}

}  // namespace OrvalisCore
