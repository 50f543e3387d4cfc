// The route-document reader on arbitrary bytes, under Web Mercator or a UTM projection (the
// first byte chooses): every document gives a route or a code, and a route read is written
// again and reads back with the same segments and points.
#include <cstdlib>
#include <memory>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/XmlReader.h"
#include "geometry/Projection.h"
#include "geometry/ProjectionParameters.h"
#include "routing/route/Route.h"
#include "routing/route/RouteXml.h"

using namespace OrvalisCore;

namespace {

const Projection& ProjectionFor(uint8_t selector) {
    static const std::unique_ptr<Projection> mercator = [] {
        TCylindricalProjectionParams params;
        params.units.mapUnitShift = 5;
        return CreateMercatorProjection(params);
    }();
    static const std::unique_ptr<Projection> utm = [] {
        TUtmProjectionParams params;
        params.zone = 32;
        return CreateUtmProjection(params);
    }();
    return selector & 1 ? *utm : *mercator;
}

bool Read(Route& route, const uint8_t* data, size_t size, const Projection& projection) {
    CRouteHandler handler(route, projection);
    Sax::CXmlReader reader(&handler);
    MemoryInputStream stream(data, size);
    try {
        reader.Parse(stream);
    } catch (const Result&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Projection& projection = ProjectionFor(data[0]);
    Route route;
    if (!Read(route, data + 1, size - 1, projection)) return 0;
    MemoryOutputStream out;
    if (route.WriteAsXml(out, projection) != 0) std::abort();
    MemoryOutputStream gpx;
    if (route.WriteAsGpx(gpx, projection) != 0) std::abort();
    Route again;
    if (!Read(again, out.Data(), out.Size(), projection)) std::abort();
    if (again.Segments().size() != route.Segments().size()) std::abort();
    for (size_t i = 0; i < route.Segments().size(); i++)
        if (again.Segments()[i]->path.PointCount() != route.Segments()[i]->path.PointCount()) std::abort();
    return 0;
}
