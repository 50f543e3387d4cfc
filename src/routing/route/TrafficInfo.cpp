/*
 * Writes one traffic message as XML, leaving the vehicle elements to WriteVehicle.
 */
#include "routing/route/TrafficInfo.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "base/OutputStream.h"
#include "base/Result.h"
#include "routing/route/RouteProfile.h"

namespace OrvalisCore {

int32_t TrafficInfo::WriteAsXml(MOutputStream& stream) const {
    // A speed that is not a number would read back as no limit at all.
    if (std::isnan(speed)) return int32_t(ErrorCode::InvalidArgument);
    try {
        std::string head = "<TrafficInfo";
        // Closure is tested first, so 0 and below give blocked='yes' and no speed; 80.5 gives
        // speed='80.5', and 255 or more gives neither attribute.
        if (speed <= 0)
            head += " blocked='yes'";
        else if (speed < 255)
            head += fmt::format(" speed='{}'", speed);
        head += ">\n";
        stream.Write(head.data(), head.size());
        TVehicle vehicle;
        vehicle.flags = vehicleTypes & ~TVehicle::Other;
        WriteVehicle(stream, vehicle, "vehicle");
        // The length 15 is the 14 characters of the tag plus the line feed.
        stream.Write("</TrafficInfo>\n", 15);
        return 0;
    } catch (...) {
        return int32_t(CurrentExceptionCode());
    }
}

}  // namespace OrvalisCore
