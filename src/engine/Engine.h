#pragma once
// The engine: what all maps of one application share. The map-data accessors through
// which databases are opened and created, the typeface accessors and the fonts loaded
// through them, a cache of glyphs and the ring of glyphs drawn, the rasterizer's cell
// pool and the scratch envelope of stroking, and the dictionaries that abbreviate and
// title-case names. Held by std::shared_ptr; one engine serves one drawing thread at a
// time.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Abbreviation.h"
#include "base/TextCase.h"
#include "geometry/FastPath.h"
#include "graphics/DrawingResources.h"
#include "graphics/ScanlineRasterizer.h"
#include "graphics/text/TextEngine.h"
#include "graphics/text/Typeface.h"

namespace OrvalisCore {

class CMapDataAccessor;
class CMapDataBase;
class MInputStream;
struct XmlErrorPosition;
struct TDataBaseCreateParam;

class CEngine final : public MTextEngine, public MDrawingResources {
public:
    static constexpr uint32_t kGlyphBuckets = 7919;  // a prime

    // Empty lists, the built-in abbreviation tables and "OpenStreetMap" -> "OSM" for
    // notices.
    CEngine();
    ~CEngine() override;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // Accessors are tried in the order added.
    void AddMapDataAccessor(std::unique_ptr<CMapDataAccessor> accessor);
    void AddTypefaceAccessor(std::unique_ptr<CTypefaceAccessor> accessor);

    // Loads a font through the first typeface accessor that reads it and numbers its
    // typefaces. Result 11 when none does; nothing changes on failure.
    void LoadFont(const TTypefaceSource& source);
    void LoadFont(const MString& fileName) { LoadFont(TTypefaceSource(fileName)); }
    void LoadFont(const uint8_t* data, size_t length, bool copyData) {
        LoadFont(TTypefaceSource(data, length, copyData));
    }

    std::shared_ptr<CTypeface> FindBestTypeface(const FontSpec& spec, int32_t code) override;
    std::shared_ptr<CGlyph> GetGlyph(int32_t code, const std::shared_ptr<CTypeface>& typeface) override;
    void QueueGlyph(const CGlyph& glyph, const Point& position, TColor color) override;
    TGlyphRing& GlyphRing() override;
    // Look-ups of the glyph cache that found the glyph there, and those that asked the
    // typeface, since the engine was made.
    int64_t GlyphCacheHits() const { return iGlyphCacheHits; }
    int64_t GlyphCacheMisses() const { return iGlyphCacheMisses; }
    // The cache bucket of a code in the typeface of an index number.
    static uint32_t GlyphBucket(int32_t code, int32_t indexNumber);

    // Opens a map database by file name through the first accessor that knows its
    // format, enciphered when a non-empty key is given (the key is not kept). Result 11
    // when none does (so for a wrong key, which no accessor can read), 63 when the file is
    // not found.
    std::unique_ptr<CMapDataBase> OpenMapDataBase(const MString& name, const std::string* key);
    // A new writable database of a type (1: the SQLite store); Result 7 when no accessor
    // makes that type.
    std::unique_ptr<CMapDataBase> CreateMapDataBase(int32_t type, const TDataBaseCreateParam& param);

    // Rule 0 anywhere, 1 first word, 2 last word.
    void AddAbbreviation(const MString& longForm, const MString& shortForm, int32_t rule);
    // Empties the abbreviation dictionary; the notice dictionary and the title-case words
    // stay.
    void ClearAbbreviations();
    // Takes the other engine's abbreviation dictionary as it stands, with what its
    // configuration documents added or cleared, so that a copy needs no file read again.
    void CopyAbbreviations(const CEngine& other);
    // Reads a configuration document (root "OrvalisConfig") into the abbreviation
    // dictionary: from a file (UTF-8 name) read in 64 KB blocks, or from a stream. XML
    // faults and misplaced elements throw the packed XML code (position, when given, gets
    // the place); what was added before a failure stays.
    void LoadConfigFile(const MString& fileName, XmlErrorPosition* position = nullptr);
    void LoadConfig(MInputStream& stream, XmlErrorPosition* position = nullptr);
    const TAbbreviationDictionary& AbbreviationDictionary() const override;
    const TAbbreviationDictionary& NoticeAbbreviationDictionary() const override { return iNoticeAbbreviations; }
    const TTitleCaseWords& TitleCaseWords() const override;

    const std::vector<std::unique_ptr<CMapDataAccessor>>& MapDataAccessors() const { return iMapDataAccessors; }
    const std::vector<std::unique_ptr<CTypefaceAccessor>>& TypefaceAccessors() const { return iTypefaceAccessors; }
    const std::vector<std::unique_ptr<CTypefaceResource>>& Fonts() const { return iFonts; }

    uint8_t* CellPool() override { return Drawing().cellPool.data(); }
    TScanlineRasterizer& Rasterizer() override { return Drawing().rasterizer; }
    CEnvelope& ScratchEnvelope() override { return iScratchEnvelope; }

private:
    // The rasterizer over its cell pool, made on the first drawing: an engine that only
    // searches (as many programs make for a lookup) never needs its 64 KiB.
    struct TDrawing {
        alignas(16) std::array<uint8_t, kCellPoolSize> cellPool{};
        TScanlineRasterizer rasterizer{cellPool.data(), kCellPoolSize};
    };
    TDrawing& Drawing();
    std::unique_ptr<TDrawing> iDrawing;
    std::vector<std::unique_ptr<CMapDataAccessor>> iMapDataAccessors;
    std::vector<std::unique_ptr<CTypefaceAccessor>> iTypefaceAccessors;
    std::vector<std::unique_ptr<CTypefaceResource>> iFonts;
    // Made on the first glyph asked for: an engine that only searches (the address search
    // makes one per search) never fills 127 KB of buckets.
    using TGlyphCache = std::array<std::shared_ptr<CGlyph>, kGlyphBuckets>;
    std::unique_ptr<TGlyphCache> iGlyphCache;
    int64_t iGlyphCacheHits = 0;
    int64_t iGlyphCacheMisses = 0;
    std::unique_ptr<TGlyphRing> iGlyphRing;  // made on the first glyph queued or asked for
    // The abbreviation dictionary once it differs from the built-in one, which the process
    // makes once and every engine shares until it adds, clears or loads a configuration.
    TAbbreviationDictionary& OwnAbbreviations();
    std::unique_ptr<TAbbreviationDictionary> iOwnAbbreviations;
    TAbbreviationDictionary iNoticeAbbreviations;
    int32_t iTypefaceCounter = 0;
    CEnvelope iScratchEnvelope;
};

}  // namespace OrvalisCore
