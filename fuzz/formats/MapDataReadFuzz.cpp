// Map data of arbitrary bytes read the ways an application reads it: into a writable
// database (in memory, or a temporary SQLite store) by the file type it names, with the
// KML reader installed, and as a map file opened by name through the map-file and SQLite
// accessors with small file caches. Every read ends in a database whose objects can be
// found and loaded, or in a Result.
//
// Input: a selector byte (bits 0-1: 0 the memory database, 1 the SQLite store, 2 the
// map-file accessor, 3 the SQLite accessor; bits 2-7: the file type for 0 and 1, taken as
// a signed number minus 8, so that types -8 to 55 are asked for; the file cache's block
// size for 2, 4 << (bits 2-4) bytes, and its block count 1 + (bits 5-7)), then the data.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/Result.h"
#include "base/String.h"
#include "formats/kml/KmlReader.h"
#include "formats/ovm1/Database.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/WritableMapDataBase.h"

using namespace OrvalisCore;

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// The file the accessors open by name, rewritten for every input.
const std::string& FileName() {
    static const std::string name = [] {
        char pattern[] = "/tmp/orvalis-map-data-read-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) abort();
        close(fd);
        std::atexit([] { std::remove(FileName().c_str()); });
        return std::string(pattern);
    }();
    return name;
}

// Every object of every layer (the first 64 loaded again by id), and a query clipped to
// the middle of the extent.
void FindAll(CMapDataBase& dataBase) {
    std::vector<uint64_t> ids;
    dataBase.FindObjectsInAllLayers(TClipRegion(Rect()), [&](std::unique_ptr<MapObject> object) {
        Check(object != nullptr);
        if (ids.size() < 64) ids.push_back(object->Id());
        return true;
    });
    for (uint64_t id : ids) dataBase.LoadObject(id);
    const Rect extent = dataBase.Extent();
    const Rect middle(int32_t((int64_t(extent.minX) * 3 + extent.maxX) / 4),
                      int32_t((int64_t(extent.minY) * 3 + extent.maxY) / 4),
                      int32_t((int64_t(extent.minX) + int64_t(extent.maxX) * 3) / 4),
                      int32_t((int64_t(extent.minY) + int64_t(extent.maxY) * 3) / 4));
    size_t clipped = 0;
    dataBase.FindObjectsInAllLayers(TClipRegion(middle), [&](std::unique_ptr<MapObject>) { return ++clipped < 256; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool installed = (InstallKmlReader(), true);
    (void)installed;
    const uint8_t selector = data[0];
    ++data, --size;

    const int mode = selector & 3;
    std::unique_ptr<CMapDataBase> dataBase;
    try {
        if (mode <= 1) {
            TDataBaseCreateParam param;
            param.projection = Text(kWebMercatorDefinition);
            if (mode == 0)
                dataBase = std::make_unique<CMemoryMapDataBase>(param);
            else
                dataBase = CSqliteDataBase::Create(param);  // no file name: a temporary store
            MWritableMapDataBase* writable = dataBase->Writable();
            Check(writable != nullptr);
            MemoryInputStream stream(data, size);
            try {
                writable->ReadStream(stream, int32_t(selector >> 2) - 8);
            } catch (const Result&) {
            }
        } else {
            FILE* file = std::fopen(FileName().c_str(), "wb");
            if (!file) abort();
            if (size) std::fwrite(data, 1, size, file);
            std::fclose(file);
            std::unique_ptr<CMapDataAccessor> accessor;
            if (mode == 2)
                accessor = std::make_unique<CType1MapDataAccessor>();
            else
                accessor = std::make_unique<CSqliteAccessor>();
            accessor->SetFileCacheParameters(4 << (selector >> 2 & 7), 1 + (selector >> 5));
            dataBase = accessor->OpenFile(String(FileName()));
            Check(dataBase != nullptr);
        }
        FindAll(*dataBase);
    } catch (const Result&) {
    }
    return 0;
}
