// The engine: font loading and typeface choice, the glyph cache and ring, map-database
// accessors and the abbreviation dictionaries. Typefaces here are test doubles whose
// styles and glyphs each test sets; FreeType faces are in FontTest.cpp.
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "ResultCode.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MapDataBase.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

class FakeGlyph : public CGlyph {
public:
    int32_t Draw(GraphicsContext*, const FontSize&, int32_t, double, double, Rect*) override { return 0; }
};

// A typeface with the glyphs of a set of codes; counts the glyphs it makes.
class FakeTypeface : public CTypeface {
public:
    FakeTypeface(const char* family, uint32_t style, std::set<uint32_t> codes) : iCodes(std::move(codes)) {
        iFamilyName = String(family);
        iStyleFlags = style;
    }
    std::unique_ptr<CGlyph> GetGlyph(uint32_t code) override {
        if (!HasGlyph(code)) return nullptr;
        ++made;
        return std::make_unique<FakeGlyph>();
    }
    bool HasGlyph(uint32_t code) const override { return iCodes.count(code) != 0; }
    void ApplySize() override {
        ++sized;
        iMetrics.pixelSize = int32_t(iSize);
    }
    int32_t MemoryUsed() const override { return 0; }
    void ClearGlyphCache() override {}
    int made = 0;
    int sized = 0;

private:
    std::set<uint32_t> iCodes;
};

struct FaceSpec {
    const char* family;
    uint32_t style;
    std::set<uint32_t> codes;
};

// Reads "fonts" named by their file name from a table of face lists; other names are
// not fonts (11), and a name starting with '!' is a broken font (10).
class FakeAccessor : public CTypefaceAccessor {
public:
    std::map<std::string, std::vector<FaceSpec>> fonts;
    std::unique_ptr<CTypefaceResource> CreateResource(const TTypefaceSource& source) override {
        const std::string name = source.fileName.ToUtf8();
        if (!name.empty() && name[0] == '!') throw Result(ErrorCode::Corrupt);
        auto it = fonts.find(name);
        if (it == fonts.end()) throw Result(ErrorCode::UnknownDataFormat);
        auto resource = std::make_unique<CTypefaceResource>();
        for (const FaceSpec& f : it->second) resource->Add(std::make_unique<FakeTypeface>(f.family, f.style, f.codes));
        return resource;
    }
    int32_t MemoryUsed() const override { return 0; }
};

std::shared_ptr<CEngine> EngineWith(std::map<std::string, std::vector<FaceSpec>> fonts) {
    auto engine = std::make_shared<CEngine>();
    auto accessor = std::make_unique<FakeAccessor>();
    accessor->fonts = std::move(fonts);
    engine->AddTypefaceAccessor(std::move(accessor));
    return engine;
}

std::vector<int32_t> IndexNumbers(const CEngine& engine) {
    std::vector<int32_t> out;
    for (const auto& font : engine.Fonts())
        for (const auto& t : font->Typefaces()) out.push_back(t->IndexNumber());
    return out;
}

FontSpec Spec(const char* family, uint32_t style, uint32_t scripts = 0) {
    FontSpec spec;
    spec.familyName = String(family);
    spec.styleFlags = style;
    spec.scriptMask = scripts;
    return spec;
}

}  // namespace

TEST(Engine, FreshEngineHasNoTypefaceOrGlyph) {
    CEngine engine;
    EXPECT_EQ(engine.FindBestTypeface(FontSpec(), 0), nullptr);
    EXPECT_EQ(engine.GetGlyph('A', nullptr), nullptr);
    EXPECT_EQ(engine.GlyphRing().Index(), 0);
    EXPECT_EQ(engine.GlyphRing().Entry(0).color, 0xFF000000u);
    EXPECT_NE(engine.CellPool(), nullptr);
    EXPECT_EQ(engine.Rasterizer().ListCapacity(), 4096);
    EXPECT_EQ(engine.Rasterizer().GridCapacity(), 8192);
    EXPECT_EQ(engine.Rasterizer().BandSize(), 512);
    EXPECT_EQ(engine.ScratchEnvelope().ContourCount(), 0u);
}

// The cell pool and the glyph ring are made on first use, then kept: the rasterizer works
// in the pool that CellPool gives, which starts zeroed, and queued glyphs stay queued.
TEST(Engine, DrawingStateMadeOnceOnFirstUse) {
    CEngine engine;
    uint8_t* pool = engine.CellPool();
    EXPECT_EQ(std::count(pool, pool + CEngine::kCellPoolSize, 0), std::ptrdiff_t(CEngine::kCellPoolSize));
    TScanlineRasterizer& rasterizer = engine.Rasterizer();
    EXPECT_EQ(&engine.Rasterizer(), &rasterizer);
    EXPECT_EQ(engine.CellPool(), pool);
    TGlyphRing& ring = engine.GlyphRing();
    ring.Queue(nullptr, Point(3, 4), 0xFF00FF00);
    EXPECT_EQ(&engine.GlyphRing(), &ring);
    EXPECT_EQ(engine.GlyphRing().Index(), 1);
    EXPECT_EQ(engine.GlyphRing().Entry(0).position, Point(3, 4));
}

TEST(Engine, LoadFontNumbersTypefacesAcrossFonts) {
    auto engine = EngineWith({{"two", {{"A", 0, {}}, {"B", 0, {}}}},
                              {"three", {{"C", 0, {}}, {"D", 0, {}}, {"E", 0, {}}}}});
    engine->LoadFont(Text(u"two"));
    engine->LoadFont(Text(u"three"));
    EXPECT_EQ(IndexNumbers(*engine), (std::vector<int32_t>{0, 1, 2, 3, 4}));

    // Failed loads change nothing: not a font (11 from every accessor), a broken font (the
    // accessor's own code), no accessor at all.
    EXPECT_EQ(CodeOf([&] { engine->LoadFont(Text(u"unknown")); }), ErrorCode::UnknownDataFormat);
    EXPECT_EQ(CodeOf([&] { engine->LoadFont(Text(u"!broken")); }), ErrorCode::Corrupt);
    EXPECT_EQ(CodeOf([] { CEngine().LoadFont(Text(u"two")); }), ErrorCode::UnknownDataFormat);
    engine->LoadFont(Text(u"two"));
    EXPECT_EQ(IndexNumbers(*engine), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));

    // An accessor that does not read the source lets the next one try.
    auto second = std::make_unique<FakeAccessor>();
    second->fonts["other"] = {{"F", 0, {}}};
    engine->AddTypefaceAccessor(std::move(second));
    engine->LoadFont(Text(u"other"));
    EXPECT_EQ(engine->Fonts().back()->Typefaces()[0]->FamilyName(), Text(u"F"));
}

TEST(Engine, FindBestTypefaceScores) {
    using namespace FontStyle;
    auto engine = EngineWith({{"faces",
                               {{"Plain", 0, {'A'}},
                                {"Serif", Serif, {'A', 'C'}},
                                {"Serif", Serif | Bold, {'C', 0x4E01}},
                                {"Script", Cursive | Italic, {'A'}},
                                {"Serif", Serif, {'C'}}}}});
    engine->LoadFont(Text(u"faces"));
    auto family = [&](const FontSpec& spec, int32_t code) {
        std::shared_ptr<CTypeface> t = engine->FindBestTypeface(spec, code);
        return t ? t->FamilyName().ToUtf8() + std::to_string(t->IndexNumber()) : std::string("none");
    };
    // Family names match ignoring case; coverage (32) outweighs everything else.
    EXPECT_EQ(family(Spec("SERIF", Serif | Bold), 0), "Serif2");
    EXPECT_EQ(family(Spec("serif", Serif, Script::Latin), 0), "Serif1");  // ties keep the first
    EXPECT_EQ(family(Spec("Serif", Serif | Bold, Script::Han), 0), "Serif2");
    EXPECT_EQ(family(Spec("Plain", 0, Script::Han), 0), "Serif2");  // 32 + 8 + 1 beats 16 + 15
    EXPECT_EQ(family(Spec("Script", Cursive | Italic), 0), "Script3");
    // A required code rules out typefaces without it; nothing matching takes the first.
    EXPECT_EQ(family(Spec("Plain", 0), 0x4E01), "Serif2");
    EXPECT_EQ(family(Spec("Nothing", Bold | Italic | Serif | Cursive), 0x9999), "Plain0");
}

TEST(Engine, GlyphCacheBuckets) {
    // The bucket of Part of the key word folds the typeface number into the code.
    EXPECT_EQ(CEngine::GlyphBucket(0, 0), 0u);
    const uint32_t key = (3u << 16) | 'A';
    uint32_t h = ((key & 0xFFFF) << 16) ^ ((key >> 16) << 11) ^ (key & 0xFFFF);
    EXPECT_EQ(CEngine::GlyphBucket('A', 3), (h + (h >> 11)) % 7919);

    auto engine = EngineWith({{"font", {{"F", 0, {}}}}});
    // A typeface with every code below 0x10000 that collides with 'A' in typeface 0.
    std::set<uint32_t> codes = {'A', 'B'};
    uint32_t collider = 0;
    for (uint32_t c = 'B'; c < 0x10000 && !collider; ++c)
        if (CEngine::GlyphBucket(int32_t(c), 0) == CEngine::GlyphBucket('A', 0)) collider = c;
    ASSERT_NE(collider, 0u);
    codes.insert(collider);
    static_cast<FakeAccessor&>(*engine->TypefaceAccessors()[0]).fonts["font"] = {{"F", 0, codes}};
    engine->LoadFont(Text(u"font"));
    std::shared_ptr<CTypeface> face = engine->FindBestTypeface(FontSpec(), 0);
    auto& fake = static_cast<FakeTypeface&>(*face);

    std::shared_ptr<CGlyph> a = engine->GetGlyph('A', face);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Code(), uint32_t('A'));
    EXPECT_EQ(a->Typeface(), face);
    EXPECT_EQ(engine->GetGlyph('A', face), a);  // a hit makes nothing
    EXPECT_EQ(fake.made, 1);
    EXPECT_EQ(engine->GetGlyph('Z', face), nullptr);  // no glyph: the bucket is left alone
    EXPECT_EQ(engine->GetGlyph('A', face), a);
    // Colliding keys evict each other; asking again makes the glyph anew.
    std::shared_ptr<CGlyph> other = engine->GetGlyph(int32_t(collider), face);
    ASSERT_TRUE(other);
    EXPECT_EQ(fake.made, 2);
    std::shared_ptr<CGlyph> again = engine->GetGlyph('A', face);
    EXPECT_NE(again, a);
    EXPECT_EQ(fake.made, 3);
}

TEST(Engine, GlyphRingWrapsAndDrainsUndrawnEntries) {
    CEngine engine;
    FakeGlyph glyph;
    for (int i = 0; i < 1024; ++i) engine.QueueGlyph(glyph, Point(i, 0), 0xFF000000);
    EXPECT_EQ(engine.GlyphRing().Index(), 1024);
    engine.QueueGlyph(glyph, Point(1024, 0), 0xFF0000FF);
    EXPECT_EQ(engine.GlyphRing().Index(), 0);
    EXPECT_EQ(engine.GlyphRing().Undrawn(), 1025);
    // Without a drainer the 1026th overwrites the first.
    engine.QueueGlyph(glyph, Point(-1, -1), 0xFF00FF00);
    EXPECT_EQ(engine.GlyphRing().Entry(0).position, Point(-1, -1));
    EXPECT_EQ(engine.GlyphRing().Entry(0).color, 0xFF00FF00u);

    // With a drainer the undrawn entries are drawn first, in chunks of a full ring.
    struct Drainer : MGlyphRingDrainer {
        TGlyphRing* ring = nullptr;
        int calls = 0;
        void DrawQueuedGlyphs() override {
            ++calls;
            ring->MarkDrawn();
        }
    } drainer;
    drainer.ring = &engine.GlyphRing();
    engine.GlyphRing().SetDrainer(&drainer);
    for (int i = 0; i < 2 * 1025; ++i) engine.QueueGlyph(glyph, Point(i, 1), 0xFF000000);
    EXPECT_EQ(drainer.calls, 2);
    EXPECT_EQ(engine.GlyphRing().Undrawn(), 1025);  // the last chunk waits for its run to draw it
    engine.GlyphRing().SetDrainer(nullptr);
}

TEST(Engine, MapDataAccessorsTriedInOrder) {
    // A map-data accessor that answers every open with one code.
    class Answering : public CMapDataAccessor {
    public:
        explicit Answering(uint32_t code) : iCode(code) {}
        std::unique_ptr<CMapDataBase> CreateDataBase(FileInputStream*) override { throw Result(iCode); }
        std::unique_ptr<CMapDataBase> OpenFile(const MString&) override { throw Result(iCode); }
        std::unique_ptr<CMapDataBase> OpenEncryptedFile(const MString&, const std::string&) override {
            throw Result(iCode);
        }

    private:
        uint32_t iCode;
    };

    CEngine bare;
    EXPECT_EQ(CodeOf([&] { bare.OpenMapDataBase(Text(u"x.ovm1"), nullptr); }), ErrorCode::UnknownDataFormat);
    EXPECT_EQ(CodeOf([&] { bare.CreateMapDataBase(1, TDataBaseCreateParam()); }), ErrorCode::Unimplemented);

    CEngine engine;
    engine.AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
    engine.AddMapDataAccessor(std::make_unique<CSqliteAccessor>());
    const String sample(ORVALIS_SOURCE_DIR "/data/sample.ovm1");
    std::unique_ptr<CMapDataBase> db = engine.OpenMapDataBase(sample, nullptr);
    ASSERT_TRUE(db);
    EXPECT_GT(db->LayerCount(), 0u);
    EXPECT_EQ(CodeOf([&] { engine.OpenMapDataBase(Text(u"/nonexistent/map.ovm1"), nullptr); }),
              ErrorCode::MapFileNotFound);
    const std::string notAMap = ::testing::TempDir() + "not-a-map.txt";
    std::ofstream(notAMap) << "neither a map file nor an SQLite store\n";
    EXPECT_EQ(CodeOf([&] { engine.OpenMapDataBase(String(notAMap.c_str()), nullptr); }),
              ErrorCode::UnknownDataFormat);
    EXPECT_EQ(CodeOf([&] { engine.CreateMapDataBase(5, TDataBaseCreateParam()); }), ErrorCode::Unimplemented);
    EXPECT_TRUE(engine.CreateMapDataBase(1, TDataBaseCreateParam()));  // a private SQLite store

    // 11 tries the next accessor; other codes pass on; 6 reads as "map file not found".
    CEngine chained;
    chained.AddMapDataAccessor(std::make_unique<Answering>(ErrorCode::UnknownDataFormat));
    chained.AddMapDataAccessor(std::make_unique<Answering>(ErrorCode::Corrupt));
    chained.AddMapDataAccessor(std::make_unique<Answering>(ErrorCode::NotFound));
    EXPECT_EQ(CodeOf([&] { chained.OpenMapDataBase(Text(u"m"), nullptr); }), ErrorCode::Corrupt);
    const std::string key = "a key";
    CEngine missing;
    missing.AddMapDataAccessor(std::make_unique<Answering>(ErrorCode::NotFound));
    EXPECT_EQ(CodeOf([&] { missing.OpenMapDataBase(Text(u"m"), &key); }), ErrorCode::MapFileNotFound);
}

TEST(Engine, AbbreviationDictionaries) {
    CEngine engine;
    const TTitleCaseWords& words = engine.TitleCaseWords();
    ASSERT_TRUE(words.count(String("and")) && words.count(String("AND")) && words.count(String("US")));
    EXPECT_EQ(words.at(String("and")), 1);
    EXPECT_EQ(words.at(String("AND")), 1);
    EXPECT_EQ(words.at(String("US")), 2);
    // The add order of the tables: French after English for "avenue", Spanish "av."
    // before French "ch." for a form both know.
    ASSERT_TRUE(engine.AbbreviationDictionary().Find(String("avenue")));
    EXPECT_EQ(engine.AbbreviationDictionary().Find(String("avenue"))->shortForm, String("av."));
    EXPECT_EQ(engine.AbbreviationDictionary().Find(String("chemin"))->shortForm, String("ch."));
    ASSERT_TRUE(engine.NoticeAbbreviationDictionary().Find(String("OpenStreetMap")));

    // Engines start from one built-in dictionary; what one adds or clears stays its own.
    CEngine other;
    engine.AddAbbreviation(String("Boulevard"), String("Blvd"), AbbreviationRule::LastWord);
    EXPECT_EQ(engine.AbbreviationDictionary().Find(String("Boulevard"))->shortForm, String("Blvd"));
    engine.AddAbbreviation(String("Quayside"), String("Qsd"), AbbreviationRule::Anywhere);
    EXPECT_EQ(engine.AbbreviationDictionary().Find(String("chemin"))->shortForm, String("ch."));
    EXPECT_FALSE(other.AbbreviationDictionary().Find(String("Quayside")));
    EXPECT_NE(other.AbbreviationDictionary().Find(String("Boulevard"))->shortForm, String("Blvd"));
    engine.ClearAbbreviations();
    EXPECT_TRUE(engine.AbbreviationDictionary().IsEmpty());
    EXPECT_EQ(other.AbbreviationDictionary().Find(String("chemin"))->shortForm, String("ch."));
    EXPECT_FALSE(CEngine().AbbreviationDictionary().IsEmpty());
    other.ClearAbbreviations();
    EXPECT_TRUE(other.AbbreviationDictionary().IsEmpty());
    EXPECT_EQ(engine.NoticeAbbreviationDictionary().Find(String("OpenStreetMap"))->shortForm, String("OSM"));
    EXPECT_EQ(words.at(String("US")), 2);
    EXPECT_EQ(CodeOf([&] { engine.AddAbbreviation(String(std::string(70000, 'a').c_str()), String("a"), 0); }),
              ErrorCode::InvalidArgument);
}
