// Configuration documents read into the engine, from files (in 64 KB blocks) and streams.
#include <gtest/gtest.h>

#include <string>

#include "../base/StreamTestSupport.h"
#include "ExternalTool.h"
#include "ResultCode.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "base/XmlErrorPosition.h"
#include "engine/Engine.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

std::string ShortOf(const TAbbreviationDictionary& dictionary, const std::string& word) {
    const TAbbreviationInfo* info = dictionary.Find(String(word.c_str()));
    return info ? info->shortForm.ToUtf8() : "-";
}

// count abbreviations "Wordn" -> "Wn", one a line, with a nested "abbreviations" element
// on the last line when failAtEnd is set.
std::string ManyAbbreviations(int count, bool failAtEnd) {
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvalisConfig>\n<abbreviations clear=\"yes\">\n";
    for (int i = 0; i < count; i++)
        document += "<abbrev long=\"Word" + std::to_string(i) + "\" short=\"W" + std::to_string(i) + "\"/>\n";
    if (failAtEnd) document += "  <abbreviations/>\n";
    return document + "</abbreviations>\n</OrvalisConfig>\n";
}

}  // namespace

// clear="yes" empties the abbreviation dictionary, built-in tables included; the title-case
// words and the notice dictionary stay.
TEST(EngineConfig, ClearKeepsTitleCaseWordsAndNotices) {
    CEngine engine;
    const size_t titleCaseWords = engine.TitleCaseWords().size();
    ASSERT_GT(titleCaseWords, 0u);
    ASSERT_EQ(ShortOf(engine.AbbreviationDictionary(), "avenue"), "av.");
    const std::string document =
        "<OrvalisConfig><abbreviations clear=\"yes\"><abbrev long=\"Street\" short=\"St\" type=\"end\"/>"
        "</abbreviations></OrvalisConfig>";
    EXPECT_NO_THROW(OrvalisTest::RunTool({"xmllint", "--noout", "-"}, document));
    MemoryInputStream stream(document.data(), document.size());
    engine.LoadConfig(stream);
    EXPECT_EQ(ShortOf(engine.AbbreviationDictionary(), "avenue"), "-");
    EXPECT_EQ(ShortOf(engine.AbbreviationDictionary(), "chemin"), "-");
    EXPECT_EQ(ShortOf(engine.AbbreviationDictionary(), "Street"), "St");
    EXPECT_EQ(engine.TitleCaseWords().size(), titleCaseWords);
    EXPECT_EQ(ShortOf(engine.NoticeAbbreviationDictionary(), "OpenStreetMap"), "OSM");
}

// A file of several 64 KB blocks is read whole; a failure on its last lines reports its
// packed code and place and keeps what came before; a missing file is Result 6.
TEST(EngineConfig, Files) {
    {
        const std::string document = ManyAbbreviations(10000, false);
        ASSERT_GT(document.size(), 4u * 65536u);
        EXPECT_NO_THROW(OrvalisTest::RunTool({"xmllint", "--noout", "-"}, document));
        Testing::TempFile file(document);
        CEngine engine;
        XmlErrorPosition position;
        engine.LoadConfigFile(String(file.Name().c_str()), &position);
        EXPECT_EQ(position.byteIndex, -1);
        EXPECT_EQ(ShortOf(engine.AbbreviationDictionary(), "Word0"), "W0");
        EXPECT_EQ(ShortOf(engine.AbbreviationDictionary(), "Word9999"), "W9999");
        EXPECT_EQ(ShortOf(engine.AbbreviationDictionary(), "avenue"), "-");
    }
    {
        const std::string document = ManyAbbreviations(5000, true);
        EXPECT_NO_THROW(OrvalisTest::RunTool({"xmllint", "--noout", "-"}, document));
        Testing::TempFile file(document);
        CEngine engine;
        XmlErrorPosition position;
        EXPECT_EQ(CodeOf([&] { engine.LoadConfigFile(String(file.Name().c_str()), &position); }),
                  XmlErrorCode(0, 5004, 2));
        EXPECT_EQ(position.lineNumber, 5004);
        EXPECT_EQ(position.columnNumber, 2);
        EXPECT_EQ(document.compare(size_t(position.byteIndex), 15, "<abbreviations/"), 0);
        EXPECT_EQ(ShortOf(engine.AbbreviationDictionary(), "Word4999"), "W4999");
    }
    CEngine engine;
    EXPECT_EQ(CodeOf([&] { engine.LoadConfigFile(String("/nonexistent/orvalis-config.xml")); }), ErrorCode::NotFound);
}
