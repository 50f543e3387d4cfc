// An OVM1 map of arbitrary bytes inside an enciphered container, opened by name through the
// map accessor as the engine opens it (OpenEncryptedFile) with small file-cache blocks, so
// that the map's reads cross the deciphered blocks: opening and querying every layer, and
// loading the objects found by id, end in objects or a Result.
// Input: a byte choosing the cache block size, then the plain map file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Ovm1Container.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "geometry/ClipRegion.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;

namespace {

const std::string kKey = "fuzzing key 0123";  // 16 bytes: a 128-bit key

void QueryEveryLayer(CMapDataBase& dataBase) {
    std::vector<uint64_t> ids;
    dataBase.FindObjectsInAllLayers(TClipRegion(Rect()), [&](std::unique_ptr<MapObject> object) {
        if (ids.size() < 64) ids.push_back(object->Id());
        return true;
    });
    for (uint64_t id : ids) {
        try {
            dataBase.LoadObject(id);
        } catch (const Result&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const int32_t blockSize = 16 << (data[0] % 8);  // 16 bytes to 2 KB
    const OrvalisTest::Bytes container = OrvalisTest::Ovm1Container(OrvalisTest::Bytes(data + 1, data + size), kKey);

    // The accessor opens a file by name: a memory file through /proc.
    const int fd = memfd_create("map", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, container.data(), container.size()) != ssize_t(container.size())) {
        close(fd);
        return 0;
    }
    CType1MapDataAccessor accessor;
    accessor.SetFileCacheParameters(blockSize, 4);
    try {
        std::unique_ptr<CMapDataBase> dataBase =
            accessor.OpenEncryptedFile(String("/proc/self/fd/" + std::to_string(fd)), kKey);
        QueryEveryLayer(*dataBase);
    } catch (const Result&) {
    }
    close(fd);
    return 0;
}
