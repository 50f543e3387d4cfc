#pragma once
// TrafficInfo: the vehicle types and speed of one traffic message, and its XML element.

#include <cstdint>

namespace OrvalisCore {

class MOutputStream;

struct TrafficInfo {
    uint32_t vehicleTypes = 0;  // vehicle-flag bits 26 to 31
    double speed = 255;         // km/h; 0 or less closed, 255 or more no limit

    // Writes the "TrafficInfo" element: blocked='yes' when closed, a speed below 255 as
    // an attribute, and one "vehicle" element per type but "other", which has no limits.
    // 0, or the code of what failed: 15, with nothing written, for a speed that is NaN.
    int32_t WriteAsXml(MOutputStream& stream) const;
};

}  // namespace OrvalisCore
