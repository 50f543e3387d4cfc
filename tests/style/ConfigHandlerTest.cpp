// Configuration documents read into an abbreviation dictionary: where the root and
// "abbreviations" elements may stand, what "abbrev" adds, failures with their packed XML
// code and place, and hostile documents (entity bombs, external entities, deep nesting, a
// stream that fails) ending in a code in bounded time. Every well-formed document here is
// checked by xmllint first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ExternalTool.h"
#include "ResultCode.h"
#include "base/Abbreviation.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "base/XmlReader.h"
#include "style/ConfigHandler.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// Reads a document into the dictionary; returns the code thrown (0 on success).
uint32_t ReadConfig(TAbbreviationDictionary& dictionary, const std::string& document,
                    XmlErrorPosition* position = nullptr) {
    // The handler fills the caller's dictionary while the parser runs, not at the end, so entries
    // read before a failure are still there for the tests to check.
    CConfigHandler handler(dictionary);
    Sax::CXmlReader reader(&handler);
    MemoryInputStream stream(document.data(), document.size());
    // Parse reports a failure by throwing and CodeOf turns that into a number, so success and
    // failure are compared the same way.
    return CodeOf([&] { reader.Parse(stream, position); });
}

// The short form of a word, "-" when the dictionary has no entry for it.
std::string ShortOf(const TAbbreviationDictionary& dictionary, const char* word) {
    const TAbbreviationInfo* info = dictionary.Find(String(word));
    // An entry with an empty short form gives "" and a missing entry gives "-". The two must stay
    // distinct, because an abbrev without a short attribute does add an entry.
    return info ? info->shortForm.ToUtf8() : "-";
}

// The one known entry shows whether a clear took effect: "avenue" gives "av." if the dictionary
// was kept and "-" if it was emptied.
TAbbreviationDictionary Prefilled() {
    TAbbreviationDictionary dictionary;
    dictionary.Add(String("avenue"), String("av."), AbbreviationRule::Anywhere);
    return dictionary;
}

// The "-" argument makes xmllint read standard input. With this check passed, a case that expects
// a code fails on the rules for the elements and not on a slip in its XML.
void ExpectWellFormed(const std::string& document) {
    EXPECT_NO_THROW(OrvalisTest::RunTool({"xmllint", "--noout", "-"}, document)) << document;
}

}  // namespace

TEST(ConfigHandler, DocumentStructure) {
    struct Case {
        const char* name;
        std::string document;
        uint32_t code;  // 0, or the packed XML code of kind 0 (line 1; the column given)
        int column;
        // Words and their expected short forms afterwards ("-": no entry).
        std::vector<std::pair<const char*, const char*>> entries;
    };
    // These 38 characters shift the columns expected below, which count from 0 and point at the
    // "<" of the refused element. For abbreviations outside the root that is 38 + 10 for
    // <settings> = 48. For the nested abbreviations it is 38 + 15 + 15 for the two open tags + 34
    // for the Street entry = 102.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // A short form must have fewer characters than the word: "Rdxx" and "Ln.x" have four, like
    // "Road" and "Lane", and are dropped, while "W" for "Way" is kept. A missing short attribute
    // counts as an empty form, which is shorter than "Place" and so is entered.
    const std::vector<Case> cases = {
        {"clear empties, built-in entries included",
         head + "<OrvalisConfig><abbreviations clear=\"yes\"/></OrvalisConfig>",
         0,
         0,
         {{"avenue", "-"}, {"Avenue", "-"}}},
        {"clear other than yes keeps",
         head + "<OrvalisConfig><abbreviations clear=\"Yes\"/></OrvalisConfig>",
         0,
         0,
         {{"avenue", "av."}}},
        {"clear before the new entries",
         head + "<OrvalisConfig><abbreviations clear=\"yes\"><abbrev long=\"Street\" short=\"St\"/></abbreviations>"
                "</OrvalisConfig>",
         0,
         0,
         {{"avenue", "-"}, {"Street", "St"}}},
        {"short form not shorter adds nothing",
         head + "<OrvalisConfig><abbreviations><abbrev long=\"Road\" short=\"Rdxx\"/><abbrev long=\"Lane\" "
                "short=\"Ln.x\"/><abbrev long=\"Way\" short=\"W\"/><abbrev short=\"x\"/><abbrev long=\"Place\"/>"
                "</abbreviations></OrvalisConfig>",
         0,
         0,
         {{"Road", "-"}, {"Lane", "-"}, {"Way", "W"}, {"Place", ""}}},
        {"abbrev outside abbreviations and outside the root",
         head + "<settings><abbrev long=\"Boulevard\" short=\"Blvd\"/><OrvalisConfig><abbrev long=\"Drive\" "
                "short=\"Dr\"/></OrvalisConfig></settings>",
         0,
         0,
         {{"Boulevard", "Blvd"}, {"Drive", "Dr"}}},
        {"second abbreviations after the first ended",
         head + "<OrvalisConfig><abbreviations><abbrev long=\"Street\" short=\"St\"/></abbreviations>"
                "<abbreviations><abbrev long=\"Square\" short=\"Sq\"/></abbreviations></OrvalisConfig>",
         0,
         0,
         {{"Street", "St"}, {"Square", "Sq"}}},
        {"names compared exactly",
         head + "<OrvalisConfig><Abbreviations clear=\"yes\"/><p:abbrev long=\"Mount\" "
                "short=\"Mt\" xmlns:p=\"urn:x\"/></OrvalisConfig>",
         0,
         0,
         {{"avenue", "av."}, {"Mount", "-"}}},
        {"nested abbreviations fails, earlier entries stay",
         head + "<OrvalisConfig><abbreviations><abbrev long=\"Street\" short=\"St\"/><abbreviations>"
                "<abbrev long=\"Square\" short=\"Sq\"/></abbreviations></abbreviations></OrvalisConfig>",
         XmlErrorCode(0, 1, 102),
         102,
         {{"Street", "St"}, {"Square", "-"}}},
        {"abbreviations outside the root",
         head + "<settings><abbreviations clear=\"yes\"/></settings>",
         XmlErrorCode(0, 1, 48),
         48,
         {{"avenue", "av."}}},
        {"root inside the root",
         head + "<OrvalisConfig><abbrev long=\"Street\" short=\"St\"/><OrvalisConfig/>"
                "</OrvalisConfig>",
         XmlErrorCode(0, 1, 87),
         87,
         {{"Street", "St"}}},
        {"root inside itself after abbreviations ended",
         head + "<OrvalisConfig><abbreviations/><x><OrvalisConfig/></x></OrvalisConfig>",
         XmlErrorCode(0, 1, 72),
         72,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectWellFormed(c.document);
        // Each case gets its own dictionary and position, so neither a clear nor an entry nor an
        // error place carries over into the next case.
        TAbbreviationDictionary dictionary = Prefilled();
        XmlErrorPosition position;
        EXPECT_EQ(ReadConfig(dictionary, c.document, &position), c.code);
        if (c.code) {
            EXPECT_EQ(position.lineNumber, 1);
            EXPECT_EQ(position.columnNumber, c.column);
            // The byte index must agree with the column and land on the opening "<" of the refused
            // element. A negative index would become a huge offset and make compare throw instead
            // of passing by chance.
            EXPECT_EQ(c.document.compare(size_t(position.byteIndex), 1, "<"), 0);
        } else {
            // After a successful parse the line number is -1, which no real place can have.
            EXPECT_EQ(position.lineNumber, -1);
        }
        // The entries are checked after failures too: those before the refused element must be
        // present and those inside it absent, as with "Street" and "Square" in the nested case.
        for (const auto& [word, shortForm] : c.entries) EXPECT_EQ(ShortOf(dictionary, word), shortForm) << word;
    }
}

// "start" and "end" restrict an entry to the first or last word; anything else applies
// anywhere.
TEST(ConfigHandler, PositionRules) {
    // The clear leaves only these four entries, so no other entry can shorten a word of the texts
    // below. "START" is there to show that the type is compared with its case.
    const std::string document =
        "<OrvalisConfig><abbreviations clear=\"yes\"><abbrev long=\"Mount\" short=\"Mt\" type=\"start\"/>"
        "<abbrev long=\"Street\" short=\"St\" type=\"end\"/><abbrev long=\"North\" short=\"N\" type=\"START\"/>"
        "<abbrev long=\"East\" short=\"E\"/></abbreviations></OrvalisConfig>";
    ExpectWellFormed(document);
    TAbbreviationDictionary dictionary;
    ASSERT_EQ(ReadConfig(dictionary, document), 0u);
    // The numbers are the stored rules: 1 for the first word, 2 for the last and 0 for anywhere.
    // "North" gets 0 because its type is not recognised, and "East" because it has none.
    const std::vector<std::pair<const char*, int32_t>> rules = {{"Mount", 1}, {"Street", 2}, {"North", 0}, {"East", 0}};
    for (const auto& [word, rule] : rules) {
        // Find gives null for a missing word, so this has to stop the test before the next line
        // follows the pointer.
        ASSERT_TRUE(dictionary.Find(String(word))) << word;
        EXPECT_EQ(dictionary.Find(String(word))->rule, rule) << word;
    }
    // In the first text only the leading "Mount" may change: "Street" is not last, and the second
    // "Mount" is not first. The second text mirrors this for "Street". In the third all three
    // words stand where their rules allow.
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"Mount Street Mount", "Mt Street Mount"},
        {"Street Mount Street", "Street Mount St"},
        {"East North Street", "E N St"},
    };
    for (const auto& [text, expected] : texts) {
        String s(text);
        s.Abbreviate(dictionary, false);
        EXPECT_EQ(s.ToUtf8(), expected) << text;
    }
}

// A form longer than 65535 units passes the dictionary's Result 15 on; entries before it
// stay.
TEST(ConfigHandler, OverlongFormPassesItsCode) {
    // 65536 units is one more than the limit. The short form "a" is far shorter than the word, so
    // the entry is not dropped by the length comparison before the limit is reached.
    const std::string document = "<OrvalisConfig><abbrev long=\"Street\" short=\"St\"/><abbrev long=\"" +
                                 std::string(65536, 'a') + "\" short=\"a\"/></OrvalisConfig>";
    TAbbreviationDictionary dictionary;
    EXPECT_EQ(ReadConfig(dictionary, document), ErrorCode::InvalidArgument);
    EXPECT_EQ(ShortOf(dictionary, "Street"), "St");
}

namespace {

// Delivers its bytes in one run, then fails with a read error instead of reaching the end.
class TFailingStream final : public MInputStream {
public:
    explicit TFailingStream(std::string bytes) : iBytes(std::move(bytes)) {}
    // The first call hands out all the bytes and moves the position to the end, so the second call
    // throws. The pointer leads into iBytes and is valid only while the stream lives.
    void Read(const uint8_t*& data, size_t& length) override {
        if (iPosition >= int64_t(iBytes.size())) throw Result(ErrorCode::Io);
        data = reinterpret_cast<const uint8_t*>(iBytes.data()) + iPosition;
        length = iBytes.size() - size_t(iPosition);
        iPosition += int64_t(length);
    }
    // Never reporting the end keeps the reader asking for more, which leads it to the failing
    // Read.
    bool EndOfData() const override { return false; }
    void Seek(int64_t position) override { iPosition = position; }
    int64_t Position() const override { return iPosition; }
    // One byte more than there is, so a reader going by the length also expects another read.
    int64_t Length() const override { return int64_t(iBytes.size()) + 1; }

private:
    std::string iBytes;
    int64_t iPosition = 0;
};

}  // namespace

TEST(ConfigHandler, StreamFailingWithElementsOpenEndsWithItsCode) {
    TAbbreviationDictionary dictionary;
    CConfigHandler handler(dictionary);
    Sax::CXmlReader reader(&handler);
    TFailingStream stream("<OrvalisConfig><abbreviations><abbrev long=\"Street\" short=\"St\"/>\n<abbrev long=");
    XmlErrorPosition position;
    // The stream's own code must come through, not an XML code for the unfinished document.
    EXPECT_EQ(CodeOf([&] { reader.Parse(stream, &position); }), ErrorCode::Io);
    EXPECT_EQ(ShortOf(dictionary, "Street"), "St");
    EXPECT_EQ(position.lineNumber, 2);  // where the parser had got to
}

// Hostile documents end in an XML code quickly and read nothing from outside.
TEST(ConfigHandler, HostileDocuments) {
    // The process id keeps test runs going on at the same time from sharing the file.
    const std::string secret = ::testing::TempDir() + "orvalis-config-secret-" + std::to_string(::getpid()) + ".xml";
    const char* secretName = secret.c_str();
    if (FILE* f = std::fopen(secretName, "wb")) {
        // If the external entity were loaded, this text would add an entry for "Secret", which is
        // what the last check of each case looks for.
        std::fputs("<abbrev long=\"Secret\" short=\"S\"/>", f);
        std::fclose(f);
    }
    std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE OrvalisConfig [<!ENTITY a0 \"<abbrev long='Lol' short='L'/>\">";
    // Each level refers ten times to the one below, so a1 stands for 10 abbrev elements and a12
    // for 10^12, from a document of a few hundred characters per level at most.
    for (int i = 1; i <= 12; i++)
        bomb += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int k = 0; k < 10; k++) refs += "&a" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    bomb += "]><OrvalisConfig>&a12;</OrvalisConfig>";
    const std::string deepOpen = "<OrvalisConfig>" + [] {
        std::string s;
        for (int i = 0; i < 200000; i++) s += "<a>";
        return s;
    }();
    // Depth alone is no error: the entry under 100000 open elements must be read, and the document
    // must succeed.
    const std::string deepClosed = [] {
        std::string s = "<OrvalisConfig>";
        for (int i = 0; i < 100000; i++) s += "<a>";
        s += "<abbrev long=\"Street\" short=\"St\"/>";
        for (int i = 0; i < 100000; i++) s += "</a>";
        return s + "</OrvalisConfig>";
    }();
    // The entity names the file written above. The reference is passed over without an error, and
    // the entry after it shows that parsing went on.
    const std::string external = std::string("<!DOCTYPE OrvalisConfig [<!ENTITY x SYSTEM \"") + secretName +
                                 "\">]><OrvalisConfig>&x;<abbrev long=\"Street\" short=\"St\"/></OrvalisConfig>";
    struct Case {
        const char* name;
        // A reference, to avoid copying the large documents; the strings must outlive the cases.
        const std::string& document;
        bool xmlCode;  // fails with an XML code; else succeeds
    };
    const std::vector<Case> cases = {
        {"entity bomb", bomb, true},
        {"deep nesting left open", deepOpen, true},
        {"deep nesting closed", deepClosed, false},
        {"external entity", external, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAbbreviationDictionary dictionary;
        const auto start = std::chrono::steady_clock::now();
        const uint32_t code = ReadConfig(dictionary, c.document);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        if (c.xmlCode) {
            // Any code in the XML range will do, since which limit or rule stops the parser first
            // does not matter here.
            EXPECT_GE(code, ErrorCode::XmlFirst);
            EXPECT_LE(code, ErrorCode::XmlLast);
        } else {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(ShortOf(dictionary, "Street"), "St");
        }
        EXPECT_EQ(ShortOf(dictionary, "Secret"), "-");
    }
    std::remove(secretName);
}
