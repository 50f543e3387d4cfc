/*
 * Checks how a framework over a test map handles changes to its style sheet list, style variables,
 * blend styles and night mode. The fixture registers an observer that counts style notifications,
 * and the tests compare returned codes, the state read back and that count. The count is never
 * reset within a test, so each expected number is a running total and depends on the order of the
 * calls before it. Refused changes must leave the sheet list as it was and add nothing to the
 * count.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include <unistd.h>

#include "ExternalTool.h"
#include "FrameworkFixture.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

struct TStyleCounter : MFrameworkObserver {
    int changes = 0;
    void OnStyleChange() override { changes++; }
};

const std::string kOverlay = R"(<?xml version="1.0"?>
<OrvalisStyleSheet><layer name="road"><shape fill="#808080"/></layer></OrvalisStyleSheet>
)";
// The ampersand stands where an attribute name would have to begin, on the third line, so the
// reported place differs from the start of the text in both line and column.
const std::string kMalformed = "<?xml version=\"1.0\"?>\n<OrvalisStyleSheet>\n  <layer &/>\n</OrvalisStyleSheet>\n";

// A file of the text, removed with the object.
struct TTextFile {
    std::string path;
    // The process id keeps test processes running at the same time apart; within one process only
    // the name does, so two files alive together need different names.
    explicit TTextFile(const std::string& text, const std::string& name = "sheet.xml")
        : path(::testing::TempDir() + "orvalis-style-" + std::to_string(::getpid()) + "-" + name) {
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before a test hands the path to the framework.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TTextFile() { std::remove(path.c_str()); }
};

struct FrameworkStyle : FrameworkOverTestMap {
    // Shared with the framework at registration, while the fixture keeps its own reference to read
    // the count.
    std::shared_ptr<TStyleCounter> counter = std::make_shared<TStyleCounter>();

    void SetUp() override {
        FrameworkOverTestMap::SetUp();
        // The base set-up comes first because it provides the framework; the check avoids a null
        // dereference if it did not.
        if (framework) framework->AddObserver(counter);
    }
    uint32_t Append(const std::string& text) { return framework->AppendStyleSheet(text.data(), text.size()); }
    size_t Count() const { return framework->StyleSheetList().size(); }
};

}  // namespace

// Each case must leave the single test sheet in place, as the next one relies on index 0 being
// that sheet and index 1 being past the end.
TEST_F(FrameworkStyle, IndexesAndUnreadableSheetsChangeNothing) {
    const TTextFile empty("", "empty.xml");
    const TTextFile overlay(kOverlay, "overlay.xml");
    const struct {
        const char* name;
        std::function<uint32_t()> change;
        uint32_t code;
    } cases[] = {
        {"delete main", [&] { return framework->DeleteStyleSheet(0); }, 15},
        {"delete past end", [&] { return framework->DeleteStyleSheet(1); }, 15},
        // Refused before the file is looked at (it does not exist).
        {"set past end", [&] { return framework->SetStyleSheet(String("/nonexistent.xml"), 1); }, 15},
        {"reload past end", [&] { return framework->ReloadStyleSheet(1); }, 15},
        {"missing file", [&] { return framework->AppendStyleSheet(String("/nonexistent.xml")); }, 65},
        {"empty name", [&] { return framework->AppendStyleSheet(String("")); }, 15},
        {"empty file", [&] { return framework->SetStyleSheet(String(empty.path), 0); }, 1},
        {"empty text", [&] { return framework->AppendStyleSheet("", 0); }, 15},
        {"reload without file", [&] { return framework->ReloadStyleSheet(0); }, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.change(), c.code) << c.name;
        EXPECT_EQ(Count(), 1u) << c.name;
        EXPECT_EQ(framework->StyleSheetText(0), kTestSheet) << c.name;
    }
    // Still zero after all the cases: a refused change notifies nobody.
    EXPECT_EQ(counter->changes, 0);

    // The last entry of two deletes; a sheet from a file reloads.
    ASSERT_EQ(framework->AppendStyleSheet(String(overlay.path)), 0u);
    EXPECT_EQ(framework->StyleSheetEntry(1).fileName, overlay.path);
    EXPECT_EQ(framework->ReloadStyleSheet(1), 0u);
    EXPECT_EQ(framework->DeleteStyleSheet(1), 0u);
    EXPECT_EQ(Count(), 1u);
    // One each for the append, the reload and the delete; the reload counts although the file's
    // text is the same.
    EXPECT_EQ(counter->changes, 3);
}

TEST_F(FrameworkStyle, AFailedChangeKeepsTheLookAndTellsWhere) {
    const uint32_t code = Append(kMalformed);
    // The place as xmlwf reports it.
    const std::string xmlwf = RunTool({"sh", "-c", "xmlwf 2>&1; true"}, kMalformed);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(xmlwf, match, std::regex("STDIN:([0-9]+):([0-9]+):"))) << xmlwf;
    const int64_t line = std::stoll(match[1]), column = std::stoll(match[2]);
    EXPECT_EQ(code >> 28, 1u);  // an XML code
    EXPECT_EQ(code & 0xFFFFFF, (uint32_t(column) << 16) | uint32_t(line));
    const XmlErrorPosition position = framework->StyleSheetErrorPosition();
    EXPECT_EQ(position.lineNumber, line);
    EXPECT_EQ(position.columnNumber, column);
    EXPECT_GT(position.byteIndex, 0);
    // The previous list is back and nobody was told.
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(counter->changes, 0);
    EXPECT_NE(framework->Map()->BuiltStyle(), nullptr);

    ASSERT_EQ(Append(kOverlay), 0u);
    // A successful change clears the place of the earlier error, and -1 stands for none.
    EXPECT_EQ(framework->StyleSheetErrorPosition().lineNumber, -1);
    EXPECT_EQ(framework->StyleSheetErrorPosition().byteIndex, -1);
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(counter->changes, 1);

    // Replacing an entry by a malformed one puts the old entry back.
    EXPECT_EQ(framework->SetStyleSheet(kMalformed.data(), kMalformed.size(), 1), code);
    EXPECT_EQ(framework->StyleSheetText(1), kOverlay);
}

TEST_F(FrameworkStyle, TheListFormSetsTheBlendStyleEvenWhenItFails) {
    TBlendStyleSet blend = {TBlendStyle{String("*"), 0x80FF0000, 0, 0, 0, 0}};
    VariableDictionary variables;
    variables.SetVariable(String("colour"), String("red"));
    const std::vector<StyleSheetData> bad = {StyleSheetData::FromText(kMalformed.data(), kMalformed.size())};
    EXPECT_EQ(framework->SetStyleSheet(bad, &variables, &blend) >> 28, 1u);
    // The blend style is taken over although the sheets failed, while the sheets and the variables
    // stay as they were.
    EXPECT_EQ(framework->BlendStyle(), blend);
    EXPECT_EQ(framework->StyleSheetText(0), kTestSheet);
    EXPECT_EQ(framework->StyleVariables().Find(String("colour")), nullptr);

    const std::vector<StyleSheetData> good = {StyleSheetData::FromText(kOverlay.data(), kOverlay.size())};
    EXPECT_EQ(framework->SetStyleSheet(good, &variables, nullptr), 0u);
    // Passing null for the blend style clears the set left by the failed call.
    EXPECT_TRUE(framework->BlendStyle().empty());
    EXPECT_NE(framework->StyleVariables().Find(String("colour")), nullptr);
    // Only the successful call counts, once for sheets, variables and blend style together; the
    // failed one told nobody although it changed the blend style.
    EXPECT_EQ(counter->changes, 1);
}

TEST_F(FrameworkStyle, OnlyChangesRedrawAndNotify) {
    // Variables: a new value tells, the same value or removing one that is not there
    // does not.
    framework->SetStyleVariable(String("lanes"), 3);
    EXPECT_EQ(counter->changes, 1);
    // The number 3 set above is kept as the text "3", so this is the same value.
    framework->SetStyleVariable(String("lanes"), String("3"));
    framework->SetStyleVariable(String("absent"), String(""));
    EXPECT_EQ(counter->changes, 1);
    // An empty value removes the variable, which counts because it was there.
    framework->SetStyleVariable(String("lanes"), String(""));
    EXPECT_EQ(counter->changes, 2);

    // Blend styles: null when none is set, or an equal set, changes nothing.
    EXPECT_TRUE(framework->SetBlendStyle(nullptr).empty());
    const TBlendStyleSet blend = {TBlendStyle{String("road/"), 0x40000000, 0, 0, 0, 0}};
    // The call returns the set that was in force before, here still empty; the next call gets this
    // one back.
    EXPECT_TRUE(framework->SetBlendStyle(&blend).empty());
    EXPECT_EQ(counter->changes, 3);
    // Sets are compared by content, so an equal one is no change.
    EXPECT_EQ(framework->SetBlendStyle(&blend), blend);
    EXPECT_EQ(counter->changes, 3);
    EXPECT_FALSE(framework->NightMode());

    // Night mode set twice tells once; any other blend style ends it.
    EXPECT_FALSE(framework->SetNightMode(true));
    // The result is the previous state, so true here means that night mode was already on.
    EXPECT_TRUE(framework->SetNightMode(true));
    EXPECT_EQ(counter->changes, 4);
    EXPECT_TRUE(framework->NightMode());
    framework->SetBlendStyle(&blend);
    EXPECT_FALSE(framework->NightMode());
    EXPECT_EQ(counter->changes, 5);
    // Off already: the other blend style stays.
    EXPECT_FALSE(framework->SetNightMode(false));
    EXPECT_EQ(framework->BlendStyle(), blend);
    EXPECT_EQ(counter->changes, 5);
    framework->SetNightMode(true);
    EXPECT_TRUE(framework->SetNightMode(false));
    // Leaving night mode clears the blend style and does not bring back the one set before it;
    // entering and leaving make the sixth and seventh notifications.
    EXPECT_TRUE(framework->BlendStyle().empty());
    EXPECT_EQ(counter->changes, 7);
}

TEST_F(FrameworkStyle, ANightColourShowsAtOnceWhileNightModeIsOn) {
    const TColor day = framework->NightModeColor();
    // Off: the colour is kept for later, nobody is told.
    EXPECT_EQ(framework->SetNightModeColor(TColor(0xFF203040)), day);
    EXPECT_EQ(framework->NightModeColor(), TColor(0xFF203040));
    EXPECT_EQ(counter->changes, 0);

    framework->SetNightMode(true);
    const TBlendStyleSet before = framework->BlendStyle();
    // Switching night mode on was the first notification; the new colour rebuilds the night blend
    // style at once and makes the second.
    EXPECT_EQ(framework->SetNightModeColor(TColor(0xFF102030)), TColor(0xFF203040));
    EXPECT_TRUE(framework->NightMode());
    EXPECT_NE(framework->BlendStyle(), before);
    EXPECT_EQ(framework->BlendStyle(), framework->Map()->NightBlendStyle());
    EXPECT_EQ(counter->changes, 2);
    // The same colour again changes nothing.
    framework->SetNightModeColor(TColor(0xFF102030));
    EXPECT_EQ(counter->changes, 2);
}

TEST_F(FrameworkStyle, OutlineColourAndStyleForAScale) {
    // The test sheet has no outline layer, which is answered by -1.
    EXPECT_EQ(framework->OutlineLayerColor(), -1);
    const std::string outline = R"(<?xml version="1.0"?>
<OrvalisStyleSheet><layer name="outline"><shape fill="#123456"/></layer></OrvalisStyleSheet>
)";
    ASSERT_EQ(framework->SetStyleSheet(outline.data(), outline.size(), 0), 0u);
    EXPECT_EQ(TColor(uint32_t(framework->OutlineLayerColor())), TColor(Text(u"#123456")));
    const double scale = framework->ScaleDenominator();
    EXPECT_NE(framework->StyleForScale(scale * 4), nullptr);
    // Asking for the style at another scale must not move the map's own scale, hence the exact
    // comparison.
    EXPECT_EQ(framework->ScaleDenominator(), scale);
}
