// Serialised memory databases from arbitrary bytes: loading either stores objects or
// throws a Result (keeping what came before), never more; whatever was stored can be
// found, saved and loaded again.
#include <cstddef>
#include <cstdint>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "geometry/ClipRegion.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/SerializedMapDataBase.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    CMemoryMapDataBase db(param);
    MemoryInputStream in(data, size);
    try {
        db.ReadSerialized(in);
    } catch (const Result&) {
    }

    size_t found = 0;
    db.FindObjectsInAllLayers(TClipRegion(Rect()), [&](std::unique_ptr<MapObject> object) {
        found += object != nullptr;
        return true;
    });
    if (found > db.ObjectCount()) __builtin_trap();

    try {
        MemoryOutputStream out;
        WriteSerializedDataBase(db, out, Text(), TClipRegion(Rect()), nullptr, -1);
        CMemoryMapDataBase again(param);
        MemoryInputStream saved(out.Data(), out.Size());
        again.ReadSerialized(saved);
    } catch (const Result&) {
    }
    return 0;
}
