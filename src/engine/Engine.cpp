/*
 * Keeps what maps share and hands it out on demand. Fonts and map databases come from registered
 * accessors, asked in turn until one recognises the format, so accessors must be added before the
 * loads that need them. Text drawing picks a typeface by score, fetches its glyph through a cache
 * and queues the image in a ring. The cache, the ring and the drawing resources are made on first
 * use, and a separate abbreviation dictionary when the shared built-in one is first to be changed.
 */
#include "engine/Engine.h"

#include "base/AbbreviationTables.h"
#include "base/CompareFlags.h"
#include "base/Result.h"
#include "geometry/MaskFill.h"
#include "graphics/MonoBitmapGraphicsContext.h"
#include "graphics/text/Typeface.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

CEngine::CEngine() {
    // Geometry's pixel searches rasterise through the monochrome context, with the
    // rasterizer of the engine they are given.
    InstallMaskFill([](const std::shared_ptr<CEngine>& engine, const MPath& path, uint8_t* pixels, int32_t width,
                       int32_t height) { FillMonoMask(engine, path, pixels, width, height); });
    iNoticeAbbreviations.Add(Text(u"OpenStreetMap"), Text(u"OSM"), AbbreviationRule::Anywhere);
}

// Defined here, where the accessor type that the header only declares is complete, as the owning
// pointers need. Members are destroyed in reverse order of declaration, so cached glyphs and fonts
// go before the typeface accessors.
CEngine::~CEngine() = default;

void CEngine::AddMapDataAccessor(std::unique_ptr<CMapDataAccessor> accessor) {
    iMapDataAccessors.push_back(std::move(accessor));
}

void CEngine::AddTypefaceAccessor(std::unique_ptr<CTypefaceAccessor> accessor) {
    iTypefaceAccessors.push_back(std::move(accessor));
}

void CEngine::LoadFont(const TTypefaceSource& source) {
    std::unique_ptr<CTypefaceResource> resource;
    for (const auto& accessor : iTypefaceAccessors) {
        try {
            resource = accessor->CreateResource(source);
        } catch (const Result& r) {
            // Only an unknown format passes the source on to the next accessor; another error, or
            // a null resource, ends the search.
            if (r.Code() == ErrorCode::UnknownDataFormat) continue;
            throw;
        }
        break;
    }
    if (!resource) throw Result(ErrorCode::UnknownDataFormat);
    iFonts.reserve(iFonts.size() + 1);  // so that nothing changes when the append fails
    // Numbering works on a copy of the counter, stored only once the font is in the list, so a
    // failure in between uses up no numbers.
    int32_t counter = iTypefaceCounter;
    resource->NumberTypefaces(counter);
    iFonts.push_back(std::move(resource));
    iTypefaceCounter = counter;
}

std::shared_ptr<CTypeface> CEngine::FindBestTypeface(const FontSpec& spec, int32_t code) {
    std::shared_ptr<CTypeface> best;
    // Starting below 0 lets a typeface without the glyph, which scores 0, still be chosen; the
    // result is null only when no typeface is loaded.
    int32_t bestScore = -1;
    auto agree = [&](const CTypeface& t, uint32_t flag) { return (t.StyleFlags() & flag) == (spec.styleFlags & flag); };
    for (const auto& font : iFonts) {
        for (const auto& typeface : font->Typefaces()) {
            int32_t score = 0;
            if (code == 0 || typeface->HasGlyph(uint32_t(code))) {
                // Each weight exceeds the sum of those after it (32 against 16+8+4+2+1 = 31), so
                // covering the scripts beats a match of family and all styles together.
                if ((typeface->ScriptMask() & spec.scriptMask) == spec.scriptMask) score += 32;
                if (typeface->FamilyName().Compare(spec.familyName, TCompareFlags::FoldCase) == 0) score += 16;
                if (agree(*typeface, FontStyle::Italic)) score += 8;
                if (agree(*typeface, FontStyle::Bold)) score += 4;
                if (agree(*typeface, FontStyle::Serif)) score += 2;
                if (agree(*typeface, FontStyle::Cursive)) score += 1;
            }
            // The strict comparison keeps the font loaded first when scores are equal.
            if (score > bestScore) {
                best = typeface;
                bestScore = score;
                if (bestScore == 63) return best;
            }
        }
    }
    return best;
}

// Code 65 in typeface 1 gives lo 65 and hi 1, h = 0x410841, then 4264034 after the shifted add,
// and bucket 3612. Different keys can share a bucket, so a caller must still compare code and
// typeface.
uint32_t CEngine::GlyphBucket(int32_t code, int32_t indexNumber) {
    const uint32_t key = (uint32_t(indexNumber) << 16) | uint32_t(code);
    const uint32_t lo = key & 0xFFFF, hi = key >> 16;
    uint32_t h = (lo << 16) ^ (hi << 11) ^ lo;
    h += h >> 11;
    return h % kGlyphBuckets;
}

// Each bucket holds one glyph, and a colliding glyph replaces it; callers that still hold the old
// one keep it alive through their shared pointer.
std::shared_ptr<CGlyph> CEngine::GetGlyph(int32_t code, const std::shared_ptr<CTypeface>& typeface) {
    if (!typeface) return nullptr;
    if (!iGlyphCache) iGlyphCache = std::make_unique<TGlyphCache>();
    std::shared_ptr<CGlyph>& bucket = (*iGlyphCache)[GlyphBucket(code, typeface->IndexNumber())];
    if (bucket && bucket->Code() == uint32_t(code) && bucket->Typeface() == typeface) {
        ++iGlyphCacheHits;
        return bucket;
    }
    ++iGlyphCacheMisses;
    std::unique_ptr<CGlyph> made = typeface->GetGlyph(uint32_t(code));
    // A missing glyph leaves the bucket as it was and is not remembered, so the next request asks
    // the typeface again and counts another miss.
    if (!made) return nullptr;
    made->SetKey(uint32_t(code), typeface);
    bucket = std::move(made);
    return bucket;
}

void CEngine::QueueGlyph(const CGlyph& glyph, const Point& position, TColor color) {
    GlyphRing().Queue(glyph.Image(), position, color);
}

TGlyphRing& CEngine::GlyphRing() {
    if (!iGlyphRing) iGlyphRing = std::make_unique<TGlyphRing>();
    return *iGlyphRing;
}

CEngine::TDrawing& CEngine::Drawing() {
    if (!iDrawing) iDrawing = std::make_unique<TDrawing>();
    return *iDrawing;
}

std::unique_ptr<CMapDataBase> CEngine::OpenMapDataBase(const MString& name, const std::string* key) {
    const bool enciphered = key && !key->empty();
    for (const auto& accessor : iMapDataAccessors) {
        try {
            std::unique_ptr<CMapDataBase> db =
                enciphered ? accessor->OpenEncryptedFile(name, *key) : accessor->OpenFile(name);
            if (db) return db;
        } catch (const Result& r) {
            if (r.Code() == ErrorCode::UnknownDataFormat) continue;
            // A missing file ends the search at once, with its own code, since the other accessors
            // would be given the same name.
            if (r.Code() == ErrorCode::NotFound) throw Result(ErrorCode::MapFileNotFound);
            throw;
        }
    }
    throw Result(ErrorCode::UnknownDataFormat);
}

std::unique_ptr<CMapDataBase> CEngine::CreateMapDataBase(int32_t type, const TDataBaseCreateParam& param) {
    for (const auto& accessor : iMapDataAccessors)
        if (accessor->WritableDataBaseType() == type) return accessor->CreateWritableDataBase(param);
    throw Result(ErrorCode::Unimplemented);
}

TAbbreviationDictionary& CEngine::OwnAbbreviations() {
    if (!iOwnAbbreviations) {
        iOwnAbbreviations = std::make_unique<TAbbreviationDictionary>(BuiltInAbbreviations().dictionary);
    }
    return *iOwnAbbreviations;
}

// The reference should not be kept across changes: the first addition moves the engine from the
// shared dictionary to its own, and CopyAbbreviations replaces the object.
const TAbbreviationDictionary& CEngine::AbbreviationDictionary() const {
    return iOwnAbbreviations ? *iOwnAbbreviations : BuiltInAbbreviations().dictionary;
}

const TTitleCaseWords& CEngine::TitleCaseWords() const { return BuiltInAbbreviations().titleCaseWords; }

void CEngine::ClearAbbreviations() {
    if (iOwnAbbreviations) {
        iOwnAbbreviations->Clear();
    } else {
        // An empty dictionary has to exist here, because a null pointer means the built-in one.
        iOwnAbbreviations = std::make_unique<TAbbreviationDictionary>();
    }
}

void CEngine::CopyAbbreviations(const CEngine& other) {
    if (&other == this) return;
    iOwnAbbreviations =
        other.iOwnAbbreviations ? std::make_unique<TAbbreviationDictionary>(*other.iOwnAbbreviations) : nullptr;
}

void CEngine::AddAbbreviation(const MString& longForm, const MString& shortForm, int32_t rule) {
    OwnAbbreviations().Add(longForm, shortForm, rule);
}

}  // namespace OrvalisCore
