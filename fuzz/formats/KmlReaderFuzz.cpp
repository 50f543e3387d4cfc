// The KML reader over arbitrary bytes: every outcome is a list of objects or a Result.
// Positions convert through a projection of degrees to 2^16 map units, so that large
// numbers reach the range checks.
#include <cstdlib>
#include <memory>

#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/kml/KmlReader.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"

using namespace OrvalisCore;

namespace {

class CProjectionOnly final : public CMapDataBase {
public:
    CProjectionOnly() {
        SetProjection(std::make_unique<OrvalisCore::Projection>(TProjectionUnits{0, 16}, Text(u"+proj=longlat +datum=WGS84")));
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { throw Result(ErrorCode::Unimplemented); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CProjectionOnly dataBase;
    MemoryInputStream stream(data, size);
    size_t points = 0;
    try {
        ReadKml(dataBase, stream, [&points](int32_t kind, const MString& layer, const MPath& geometry,
                                            const MString& attributes, FeatureInfo) {
            if (kind < 0 || kind > 2 || geometry.IsEmpty()) abort();
            points += geometry.PointCount() + layer.Length() + attributes.Length();
        });
    } catch (const Result&) {
    }
    return points == size_t(-1);
}
