/*
 * Builds frameworks from a parameter record and engines from font sources, then copies them, and
 * checks what each result holds. The maps are written to temporary files by helpers, and a
 * framework loads its map, style sheet and font from that record. Creation returns an object and
 * reports through a code: 0 with an object, or another number with none. Map handles are a running
 * count from 65536, and much of the checking rests on which handle each database gets in the
 * original and in its copy.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "FrameworkFixture.h"
#include "engine/EditLayer.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/api/BuiltInFont.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

// The code starts at 99 so that reading 0 afterwards proves the creation wrote it. One map file
// gives two maps: the file takes handle 65536 and the in-memory database, which also brings the
// edit layer, takes the next, 65537.
TEST(FrameworkCreate, MapFontAndSheetAlone) {
    const auto map = WriteTestMap();
    uint32_t code = 99;
    const std::unique_ptr<Framework> framework = Framework::New(code, TestParam(*map));
    ASSERT_EQ(code, 0u);
    ASSERT_TRUE(framework);
    EXPECT_EQ(framework->Map()->Width(), 256);
    EXPECT_EQ(framework->Map()->Height(), 256);
    EXPECT_EQ(framework->MapCount(), 2u);
    EXPECT_EQ(framework->MainMapHandle(), 65536u);
    EXPECT_EQ(framework->MemoryMapHandle(), 65537u);
    EXPECT_TRUE(framework->EditLayer());
}

TEST(FrameworkCreate, OverAMapStoredInMetres) {
    // A map file whose points are whole metres: the set's in-memory database must match it.
    Ovm1TestMap map;
    map.info.pointFormat = 2;
    map.info.extent = {0, 0, 100000, 100000};
    // The single point lies in the middle of the extent, so it is inside the map whichever way the
    // axes run.
    map.layers.push_back({"place", {Ovm1Object::Point(50000, 50000)}});
    const TempFile file(map.Build());
    uint32_t code = 99;
    const std::unique_ptr<Framework> framework = Framework::New(code, TestParam(file));
    ASSERT_EQ(code, 0u);
    ASSERT_TRUE(framework);
    EXPECT_EQ(framework->MapCount(), 2u);
    EXPECT_EQ(framework->MemoryMapHandle(), 65537u);
    // Further in-memory databases match it too.
    EXPECT_EQ(framework->CreateWritableMap(0, String(u"")), 0u);
    EXPECT_EQ(framework->MapCount(), 3u);
    // Copies, for workers, copy the in-memory databases with their format.
    const auto copy = framework->Copy(code, false);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(copy->MapCount(), 3u);
}

// Each case starts from parameters that work and spoils them in one respect, or two where the
// order of the checks matters, so the code can be put down to that change.
TEST(FrameworkCreate, FailuresGiveTheirCodeAndNoFramework) {
    const auto map = WriteTestMap();
    const std::string missingSheet = ::testing::TempDir() + "framework-no-such-sheet.xml";
    struct Case {
        const char* what;
        void (*change)(FrameworkParam&, const std::string&);
        // An expected code of 0 means that the exact number is left open: the test then asks only
        // for some code other than 0.
        uint32_t code;
    };
    const Case cases[] = {
        {"empty font file", [](FrameworkParam& p, const std::string&) { p.FontFile = String(); }, 0},
        {"no map", [](FrameworkParam& p, const std::string&) { p.MapFile = String(); }, 15},
        {"missing map", [](FrameworkParam& p, const std::string&) { p.MapFile = String("/nonexistent/m.ovm1"); }, 63},
        {"no style sheet", [](FrameworkParam& p, const std::string&) { p.StyleSheetText.clear(); }, 15},
        {"missing map before no style sheet",
         [](FrameworkParam& p, const std::string&) {
             // Both the sheet and the map are at fault here. The expected 63 is the missing map's
             // code, not the 15 of the missing sheet, so the map has to be tried first.
             p.StyleSheetText.clear();
             p.MapFile = String("/nonexistent/m.ovm1");
         },
         63},
        {"missing style sheet file", [](FrameworkParam& p, const std::string& s) { p.StyleSheetFile = String(s); }, 65},
        {"malformed style sheet", [](FrameworkParam& p, const std::string&) { p.StyleSheetText = "<Orvalis"; }, 0},
        {"too wide", [](FrameworkParam& p, const std::string&) { p.Width = 32768; }, 15},
        {"no width", [](FrameworkParam& p, const std::string&) { p.Width = 0; }, 15},
        {"negative height", [](FrameworkParam& p, const std::string&) { p.Height = -5; }, 15},
    };
    for (const Case& c : cases) {
        FrameworkParam param = TestParam(*map);
        c.change(param, missingSheet);
        // Starting from 0 matters for the cases with an open code: a creation that failed without
        // setting it would leave 0 and be caught.
        uint32_t code = 0;
        EXPECT_FALSE(Framework::New(code, param)) << c.what;
        if (c.code)
            EXPECT_EQ(code, c.code) << c.what;
        else
            EXPECT_NE(code, 0u) << c.what;
    }
}

TEST(FrameworkCreate, StyleSheetFileBeforeText) {
    const auto map = WriteTestMap();
    const std::string sheet = ::testing::TempDir() + "framework-file-sheet.xml";
    // The stream is a temporary, closed at the end of this statement, so the whole sheet is on
    // disk before the framework reads it.
    std::ofstream(sheet) << kTestSheet;
    FrameworkParam param = TestParam(*map);
    param.StyleSheetFile = String(sheet);
    // Text that cannot be parsed shows which source is used: if the text were read as the sheet,
    // creation would fail as it does for the malformed sheet above.
    param.StyleSheetText = "not even XML";
    uint32_t code = 0;
    const auto framework = Framework::New(code, param);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(framework->Map()->StyleSheets().at(0).fileName, sheet);
}

TEST(FrameworkCreate, EngineWithoutFontsUsesTheBuiltInFontInPlace) {
    uint32_t code = 0;
    const auto engine = FrameworkEngine::New(code, std::vector<TTypefaceSource>(), 0, 0, 0);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(engine->FontSources().size(), 1u);
    // Compares addresses, not contents: the engine must point at the built-in font's own bytes,
    // and the flag below confirms that it made no copy.
    EXPECT_EQ(engine->FontSources()[0].data, BuiltInFont().data());
    EXPECT_FALSE(engine->FontSources()[0].ownedCopy);
    EXPECT_EQ(engine->Engine()->Fonts().size(), 1u);
    // Its copy loads the same font from the record.
    const auto copy = engine->Copy(code);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(copy->Engine()->Fonts().size(), 1u);
    EXPECT_EQ(copy->FontSources()[0].data, BuiltInFont().data());
    // The file form lists the name even when it is empty.
    EXPECT_FALSE(FrameworkEngine::New(code, String(), 0, 0, 0));
    EXPECT_NE(code, 0u);
}

// Gives the original a second map, a configuration, a style variable, drawing options, a router
// type and an observer, then checks which of these a copy takes over, which it has for itself and
// which it leaves out.
TEST(FrameworkCreate, CopyHoldsTheSameMapsAndSettings) {
    const auto map = WriteTestMap();
    const auto second = WriteTestMap({0, 0, 6400000, 3200000});
    const std::string config = ::testing::TempDir() + "framework-config.xml";
    std::ofstream(config) << "<OrvalisConfig><abbreviations><abbrev long=\"Zzyzxroad\" short=\"Zz\" type=\"end\"/>"
                             "</abbreviations></OrvalisConfig>";
    uint32_t code = 0;
    const auto framework = Framework::New(code, TestParam(*map));
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(framework->LoadMap(String(second->Path()), ""), 0u);
    // Loading the file and recording its name are separate calls. The checks on the copy look for
    // both the name and an abbreviation from the file.
    framework->EngineWrapper()->Engine()->LoadConfigFile(String(config));
    framework->EngineWrapper()->SetConfigFileName(String(config));
    framework->Map()->SetStyleVariable(String("colour"), Text(u"red"));
    framework->DrawParam()->DisableLayer(Text(u"place"));
    framework->DrawParam()->drawBackground = false;
    framework->SetPreferredRouterType(RouterType::TurnExpandedAStar);
    auto recorder = std::make_shared<TChangeRecorder>();
    framework->AddObserver(recorder);

    const auto copy = framework->Copy(code, true);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(copy->MapCount(), 3u);
    // In the original the in-memory database has 65537 and the second map 65538. In the copy both
    // move up by one, to 65538 and 65539, so handles cannot be carried from one to the other
    // unchanged.
    EXPECT_EQ(copy->MapHandle(0), 65536u);
    EXPECT_EQ(copy->MapHandle(1), 65538u);
    EXPECT_EQ(copy->MapHandle(2), 65539u);
    EXPECT_EQ(copy->MemoryMapHandle(), 65538u);
    ASSERT_TRUE(copy->EditLayer());
    // The edit layer has to work on the copy's own in-memory database, found under the new handle,
    // not on the original's.
    EXPECT_EQ(&copy->EditLayer()->DataBase(), copy->MapDataSet()->MapDataBase(65538, false));

    // Engine wrapper and drawing parameters must be different objects from the original's, while
    // the notice manager and the icon list further down must compare equal to the original's.
    EXPECT_NE(copy->EngineWrapper(), framework->EngineWrapper());
    EXPECT_EQ(copy->EngineWrapper()->ConfigFileName(), String(config));
    EXPECT_TRUE(copy->Engine()->AbbreviationDictionary().Find(Text(u"Zzyzxroad")));
    EXPECT_TRUE(copy->Map()->StyleVariables().Find(Text(u"colour")));
    EXPECT_NE(copy->DrawParam(), framework->DrawParam());
    EXPECT_FALSE(copy->DrawParam()->LayerIsEnabled(Text(u"place")));
    EXPECT_FALSE(copy->DrawParam()->drawBackground);
    EXPECT_EQ(copy->Map()->NoticeManager(), framework->Map()->NoticeManager());
    EXPECT_EQ(copy->Map()->IconList(), framework->Map()->IconList());
    // The routing worker's copy routes with the same kind of router.
    EXPECT_EQ(copy->PreferredRouterType(), RouterType::TurnExpandedAStar);

    // No observers: a change of the copy tells nobody.
    ASSERT_EQ(copy->CreateWritableMap(0, String()), 0u);
    EXPECT_EQ(recorder->heard, "");
}

// The copy gives the databases after the main map handles of its own (its construction
// used 65537): a map disabled here is disabled there under the copy's handle, and a handle
// of no map here names none there.
TEST(FrameworkCreate, CopyHidesTheMapsTheOriginalHides) {
    const auto map = WriteTestMap();
    const auto second = WriteTestMap({0, 0, 6400000, 3200000});
    uint32_t code = 0;
    const auto framework = Framework::New(code, TestParam(*map));
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(framework->LoadMap(String(second->Path()), ""), 0u);
    // The table below is written for this numbering: 65536 the main map, 65537 the in-memory
    // database, 65538 the second map.
    ASSERT_EQ(framework->LastMapHandle(), 65538u);
    struct TCase {
        std::set<uint32_t> disabled;
        std::set<uint32_t> inCopy;
    };
    const TCase cases[] = {
        {{65538}, {65539}},                              // the second map, not the copy's in-memory database
        {{65537}, {65538}},                              // the in-memory database
        {{65536, 65537, 65538}, {65536, 65538, 65539}},  // all three
        {{65539}, {}},                                   // no map here, the second map in the copy
    };
    for (const TCase& c : cases) {
        // Clears what the previous case disabled, since all cases share one framework and the sets
        // are compared whole.
        ASSERT_EQ(framework->EnableAllMaps(), 0u);
        // Disabling succeeds even for 65539, which names no map here. That handle is the second
        // map's in the copy, so passing the set on untranslated would hide a map the original
        // shows.
        for (const uint32_t handle : c.disabled) ASSERT_EQ(framework->EnableMapByHandle(handle, false), 0u);
        const auto copy = framework->Copy(code, false);
        ASSERT_EQ(code, 0u);
        EXPECT_EQ(copy->DrawParam()->DisabledMaps(), c.inCopy);
        // Copying must leave the original's own set as it was.
        EXPECT_EQ(framework->DrawParam()->DisabledMaps(), c.disabled);
    }
}
