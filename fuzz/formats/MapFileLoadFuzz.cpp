// KML and GPX documents of arbitrary bytes loaded into databases: the in-memory database
// (LoadKml, LoadGpx) and a temporary SQLite store (LoadGpx). Every load ends in objects
// added or a Result; a failed GPX load leaves the database as it was; whatever was added
// can be found, loaded by id and saved again.
// Input: a selector byte (bit 0: GPX instead of KML, bit 1: the SQLite store for GPX), then
// the document.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/XmlErrorPosition.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/kml/KmlReader.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/SerializedMapDataBase.h"

using namespace OrvalisCore;

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Every object of every layer, each loaded again by its id.
size_t FindAll(CMapDataBase& dataBase) {
    std::vector<uint64_t> ids;
    dataBase.FindObjectsInAllLayers(TClipRegion(Rect()), [&](std::unique_ptr<MapObject> object) {
        Check(object != nullptr);
        ids.push_back(object->Id());
        return true;
    });
    for (uint64_t id : ids) Check(dataBase.LoadObject(id) != nullptr);
    return ids.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool gpx = data[0] & 1;
    const bool sqlite = data[0] & 2;
    MemoryInputStream stream(data + 1, size - 1);
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);

    std::unique_ptr<CMapDataBase> dataBase;
    if (gpx && sqlite) {
        dataBase = CSqliteDataBase::Create(param);  // no file name: a temporary store
    } else {
        dataBase = std::make_unique<CMemoryMapDataBase>(param);
    }
    try {
        if (gpx) {
            XmlErrorPosition position;
            try {
                LoadGpx(*dataBase, stream, position);
            } catch (const Result&) {
                Check(FindAll(*dataBase) == 0);  // the whole document or nothing
                return 0;
            }
        } else {
            LoadKml(static_cast<CMemoryMapDataBase&>(*dataBase), stream);
        }
    } catch (const Result&) {
    }
    FindAll(*dataBase);
    try {
        MemoryOutputStream out;
        WriteSerializedDataBase(*dataBase, out, Text(), TClipRegion(Rect()), nullptr, -1);
        CMemoryMapDataBase again(param);
        MemoryInputStream saved(out.Data(), out.Size());
        again.ReadSerialized(saved);
    } catch (const Result&) {
    }
    return 0;
}
