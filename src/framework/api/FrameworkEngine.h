#pragma once
// The engine of one or more frameworks: the CEngine with its map-data accessors (map files
// first, then SQLite stores) and the fonts loaded into it, together with what a copy of
// it needs to load the same fonts and open maps the same way (the font sources, the file
// cache settings, the text index levels and the configuration file applied). Frameworks
// hold it through std::shared_ptr; workers get copies of their own.
//
// The first engine made in a process installs the readers that lower layers cannot call
// by themselves: KML into memory databases, route profiles of map files, and the street
// finds in places and postcode areas.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/String.h"
#include "graphics/text/Typeface.h"

namespace OrvalisCore {

class CEngine;

class FrameworkEngine {
public:
    // A new engine with the fonts of the list, loaded in order, and the map-data accessors
    // set up with the cache settings (a block size below 4 means 65536, a count of 0 or less
    // 32) and the text index levels. An empty list loads the built-in sans-serif font. Null
    // with the loading's code for the first font that cannot be loaded (11 when no typeface
    // accessor reads it), 2 when memory runs out.
    static std::unique_ptr<FrameworkEngine> New(uint32_t& code, const std::vector<TTypefaceSource>& fonts,
                                                int32_t cacheBlockSize, int32_t cacheBlockCount,
                                                int32_t textIndexLevels);
    // The same with the one font of the file (an empty name fails: only an empty list gets
    // the built-in font).
    static std::unique_ptr<FrameworkEngine> New(uint32_t& code, const MString& fontFile, int32_t cacheBlockSize,
                                                int32_t cacheBlockCount, int32_t textIndexLevels);
    virtual ~FrameworkEngine();
    FrameworkEngine(const FrameworkEngine&) = delete;
    FrameworkEngine& operator=(const FrameworkEngine&) = delete;

    // A new engine with this one's fonts and settings and the configuration it holds (the
    // abbreviation dictionary as read, with the name of its file); null with the code of
    // New.
    std::unique_ptr<FrameworkEngine> Copy(uint32_t& code) const;

    const std::shared_ptr<CEngine>& Engine() const { return iEngine; }
    // The fonts loaded so far, in order.
    const std::vector<TTypefaceSource>& FontSources() const { return iFontSources; }
    int32_t CacheBlockSize() const { return iCacheBlockSize; }
    int32_t CacheBlockCount() const { return iCacheBlockCount; }
    int32_t TextIndexLevels() const { return iTextIndexLevels; }
    // The configuration file read last; empty for none.
    const String& ConfigFileName() const { return iConfigFileName; }
    void SetConfigFileName(const MString& name) { iConfigFileName.Set(name); }

    // Loads the font into the engine and records its source for copies; throws the
    // loading's Result, recording nothing.
    void LoadFont(const TTypefaceSource& source);

private:
    FrameworkEngine(const std::vector<TTypefaceSource>& fonts, int32_t cacheBlockSize, int32_t cacheBlockCount,
                    int32_t textIndexLevels);

    std::shared_ptr<CEngine> iEngine;
    String iConfigFileName;
    std::vector<TTypefaceSource> iFontSources;
    int32_t iCacheBlockSize = 0;
    int32_t iCacheBlockCount = 0;
    int32_t iTextIndexLevels = 0;
};

}  // namespace OrvalisCore
