#include "framework/api/FrameworkEngine.h"

#include <mutex>

#include "engine/Engine.h"
#include "formats/kml/KmlReader.h"
#include "formats/ovm1/Database.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "framework/StreetFind.h"
#include "framework/api/BuiltInFont.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/text/FreeTypeTypeface.h"
#include "routing/route/RouteProfileXml.h"

namespace OrvalisCore {

namespace {

// The readers that the lower layers leave to the program, installed once per process when
// the first engine is made: without them KML loads give 68 and street finds in places find
// nothing.
void InstallReaders() {
    static std::once_flag once;
    std::call_once(once, [] {
        InstallKmlReader();
        InstallRouteProfileReader();
        InstallStreetAreaFinder();
    });
}

}  // namespace

FrameworkEngine::FrameworkEngine(const std::vector<TTypefaceSource>& fonts, int32_t cacheBlockSize,
                                 int32_t cacheBlockCount, int32_t textIndexLevels)
    : iEngine(std::make_shared<CEngine>()),
      iCacheBlockSize(cacheBlockSize),
      iCacheBlockCount(cacheBlockCount),
      iTextIndexLevels(textIndexLevels) {
    InstallReaders();
    iEngine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
    if (fonts.empty()) {
        // A failure of the built-in font leaves an engine without fonts, which still opens
        // and finds maps.
        const std::span<const uint8_t> font = BuiltInFont();
        try {
            LoadFont(TTypefaceSource(font.data(), font.size(), false));
        } catch (const Result&) {
        }
    } else {
        iFontSources.reserve(fonts.size());
        for (const TTypefaceSource& source : fonts) LoadFont(source);
    }
    // Map files are tried before SQLite stores when a map is opened by name.
    auto mapFiles = std::make_unique<CType1MapDataAccessor>();
    mapFiles->SetFileCacheParameters(cacheBlockSize, cacheBlockCount);
    mapFiles->SetIndexOption(textIndexLevels);
    iEngine->AddMapDataAccessor(std::move(mapFiles));
    iEngine->AddMapDataAccessor(std::make_unique<CSqliteAccessor>());
}

// The font list and the file name go before the engine whose fonts they describe (the
// members' reverse order).
FrameworkEngine::~FrameworkEngine() = default;

std::unique_ptr<FrameworkEngine> FrameworkEngine::New(uint32_t& code, const std::vector<TTypefaceSource>& fonts,
                                                      int32_t cacheBlockSize, int32_t cacheBlockCount,
                                                      int32_t textIndexLevels) {
    std::unique_ptr<FrameworkEngine> engine;
    code = Guarded([&] { engine.reset(new FrameworkEngine(fonts, cacheBlockSize, cacheBlockCount, textIndexLevels)); });
    return engine;
}

std::unique_ptr<FrameworkEngine> FrameworkEngine::New(uint32_t& code, const MString& fontFile, int32_t cacheBlockSize,
                                                      int32_t cacheBlockCount, int32_t textIndexLevels) {
    std::unique_ptr<FrameworkEngine> engine;
    code = Guarded([&] {
        const std::vector<TTypefaceSource> fonts{TTypefaceSource(fontFile)};
        engine.reset(new FrameworkEngine(fonts, cacheBlockSize, cacheBlockCount, textIndexLevels));
    });
    return engine;
}

std::unique_ptr<FrameworkEngine> FrameworkEngine::Copy(uint32_t& code) const {
    std::unique_ptr<FrameworkEngine> copy;
    code = Guarded([&] {
        copy.reset(new FrameworkEngine(iFontSources, iCacheBlockSize, iCacheBlockCount, iTextIndexLevels));
        // The configuration as read, not its file, which may have gone or changed since.
        copy->iEngine->CopyAbbreviations(*iEngine);
        copy->iConfigFileName.Set(iConfigFileName);
    });
    if (code != ErrorCode::None) copy.reset();
    return copy;
}

void FrameworkEngine::LoadFont(const TTypefaceSource& source) {
    iFontSources.reserve(iFontSources.size() + 1);  // so that a loaded font is always recorded
    iEngine->LoadFont(source);
    iFontSources.push_back(source);
}

}  // namespace OrvalisCore
