// Enciphered map files opened with a key: through the engine's accessors, as the main map
// of a new framework and loaded into one. The find worker's thread reads the map through
// the framework's copy, so this file also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <semaphore>
#include <string>

#include "FrameworkFixture.h"
#include "Ovm1Container.h"
#include "ResultCode.h"
#include "engine/Engine.h"
#include "formats/ovm1/Database.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "framework/api/Framework.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// The places (the test map's one point) found through the framework, or through its find
// worker; -1 when the find fails or no answer comes.
int64_t PlacesFound(Framework& framework, bool onTheWorker) {
    TFindParam param;
    param.layers = String("place");
    if (!onTheWorker) {
        std::vector<std::unique_ptr<MapObject>> found;
        return framework.Find(found, param) == 0 ? int64_t(found.size()) : -1;
    }
    std::binary_semaphore answered{0};
    int64_t count = -1;
    const auto callback = [&](std::unique_ptr<TFoundObjects> objects) {
        if (objects) count = int64_t(objects->size());
        answered.release();
    };
    if (framework.FindAsync(callback, param, false) != 0) return -1;
    return answered.try_acquire_for(std::chrono::seconds(20)) ? count : -1;
}

}  // namespace

// A key one bit off, or another map's, reads as bytes of no known format (11), whichever
// accessor is asked last: the SQLite accessor, which reads no enciphered files, does not
// answer "unimplemented". The right key opens the map, and copies and workers read it.
TEST(FrameworkMapKey, WrongKeysAreUnknownFormatsTheRightKeyOpens) {
    const auto plain = WriteTestMap();
    std::ifstream in(plain->Path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string key = "harbour-master";
    const TempFile enciphered(Ovm1Container(bytes, key));
    const String name(enciphered.Path());
    std::string oneBitOff = key;
    oneBitOff[5] ^= 0x08;

    // The engine with the map-file accessor first (as frameworks have it), and last.
    CEngine engines[2];
    engines[0].AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
    engines[0].AddMapDataAccessor(std::make_unique<CSqliteAccessor>());
    engines[1].AddMapDataAccessor(std::make_unique<CSqliteAccessor>());
    engines[1].AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
    uint32_t code = 0;
    const auto loading = Framework::New(code, TestParam(*plain));
    ASSERT_EQ(code, 0u);

    struct Case {
        const char* what;
        std::string key;
        uint32_t code;
    } cases[] = {
        {"the right key", key, 0},
        {"a key one bit off", oneBitOff, ErrorCode::UnknownDataFormat},
        {"another map's key", "lighthouse-key", ErrorCode::UnknownDataFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (CEngine& engine : engines) {
            std::unique_ptr<CMapDataBase> db;
            EXPECT_EQ(CodeOf([&] { db = engine.OpenMapDataBase(name, &c.key); }), c.code);
            EXPECT_EQ(bool(db), c.code == 0);
        }
        EXPECT_EQ(loading->LoadMap(name, c.key), c.code);

        FrameworkParam param = TestParam(enciphered);
        param.MapKey = c.key;
        const auto framework = Framework::New(code, param);
        EXPECT_EQ(code, c.code);
        if (!framework) continue;
        EXPECT_EQ(PlacesFound(*framework, false), 1);
        EXPECT_EQ(PlacesFound(*framework, true), 1);
        const auto copy = framework->Copy(code, true);
        ASSERT_EQ(code, 0u);
        EXPECT_EQ(PlacesFound(*copy, false), 1);
    }
    // Each map the right key loaded is found too (the main map and the loaded one).
    EXPECT_EQ(PlacesFound(*loading, true), 2);
}
