// The GPX reader over arbitrary bytes: every outcome is waypoints, tracks and routes or a
// Result. Positions convert through a projection of degrees to 2^16 map units.
#include <cstdlib>
#include <memory>

#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/gpx/GpxData.h"
#include "geometry/Projection.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Projection projection(TProjectionUnits{0, 16}, Text(u"+proj=longlat +datum=WGS84"));
    MemoryInputStream stream(data, size);
    TGpxData gpx;
    XmlErrorPosition position;
    try {
        gpx.Read(&projection, stream, position);
    } catch (const Result&) {
        if (position.byteIndex > int64_t(size) + 3) abort();
    }
    for (const TGpxTrack& track : gpx.tracks) {
        if (track.points.empty()) abort();
    }
    return 0;
}
