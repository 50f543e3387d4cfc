/*
 * Drives the SAX reader over well-formed and malformed XML and compares the events, the result
 * code and the error position. Recorder turns the events into lines of text, Parse and ParseWith
 * run a reader and gather an Outcome, and Xmlwf supplies the reference error for bad documents
 * from the command-line tool. Further tests use handlers of their own for the locator, for
 * exceptions thrown in an event and for switching handlers during a parse. A last test sends
 * random text through WriteXmlText and back through the reader.
 */
#include <expat.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>

#include "ExternalTool.h"
#include "StreamTestSupport.h"
#include "base/FileInputStream.h"
#include "base/OutputStream.h"
#include "base/XmlReader.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Testing;

namespace {

// Writes every event as one line.
class Recorder : public Sax::TDefaultHandler {
public:
    // The locator arrives before the start of the document and is kept as a pointer, so it belongs
    // to the caller of this method.
    void SetDocumentLocator(const Sax::MLocator& l) override {
        locator = &l;
        log += "locator\n";
    }
    void StartDocument() override { log += "start document\n"; }
    // Flushes first so that text still pending stands before the end line.
    void EndDocument() override {
        Flush();
        log += "end document\n";
    }
    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override {
        Flush();
        // Fields are divided by bars, so an empty URI or name still shows: without namespaces the
        // element a is logged as ||a.
        log += "start " + uri.ToUtf8() + "|" + localName.ToUtf8() + "|" + qualifiedName.ToUtf8();
        for (size_t i = 0; i < attributes.Count(); ++i)
            log += " [" + attributes.NamespaceUri(i).ToUtf8() + "|" + attributes.LocalName(i).ToUtf8() + "|" +
                   attributes.QualifiedName(i).ToUtf8() + "=" + attributes.Value(i).ToUtf8() + "]";
        log += "\n";
    }
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override {
        Flush();
        log += "end " + uri.ToUtf8() + "|" + localName.ToUtf8() + "|" + qualifiedName.ToUtf8() + "\n";
    }
    // Only collects the pieces; their number and borders depend on the parser and its blocks, so
    // they must not appear in the log.
    void Characters(const MString& text) override {
        EXPECT_FALSE(text.IsEmpty());
        text16 += text.View();
    }
    void ProcessingInstruction(const MString& target, const MString& data) override {
        Flush();
        log += "pi " + target.ToUtf8() + "|" + data.ToUtf8() + "\n";
    }
    void StartPrefixMapping(const MString& prefix, const MString& uri) override {
        log += "map " + prefix.ToUtf8() + "=" + uri.ToUtf8() + "\n";
    }
    void EndPrefixMapping(const MString& prefix) override { log += "unmap " + prefix.ToUtf8() + "\n"; }
    void SkippedEntity(const MString& name, bool parameter) override {
        log += std::string("skipped ") + (parameter ? "%" : "&") + name.ToUtf8() + "\n";
    }
    // Character data is logged whole, however the parser cut it.
    void Flush() {
        // Converts the collected text in one go, so even a surrogate pair divided between two
        // calls comes out as one character.
        if (!text16.empty()) log += "text " + Text(text16).ToUtf8() + "\n";
        text16.clear();
    }

    std::string log;
    std::u16string text16;
    const Sax::MLocator* locator = nullptr;
};

// What one parse produced: the result code, 0 for success, the error position and the recorded
// events.
struct Outcome {
    uint32_t code = 0;
    XmlErrorPosition position;
    std::string log;
};

// Runs one parse with a reader prepared by the caller. A Result thrown by Parse ends up in code,
// while other exceptions pass through.
Outcome ParseWith(Sax::CXmlReader& reader, MInputStream& stream, Recorder& recorder) {
    Outcome o;
    reader.SetContentHandler(&recorder);
    // Parse writes -1 on success and real numbers on an error, so -2 would show that it left the
    // position untouched.
    o.position = {-2, -2, -2};
    o.code = CodeOf([&] { reader.Parse(stream, &o.position); });
    // Adds text that no later event has flushed.
    recorder.Flush();
    o.log = recorder.log;
    return o;
}

// Parses a text from memory with a new reader. The settings must come before the parse because a
// used reader refuses to change its features.
Outcome Parse(const std::string& doc, bool namespaces = false, const char* entityText = nullptr,
              bool foreignDtd = false) {
    Sax::CXmlReader reader;
    reader.SetFeature(Sax::CXmlReader::kNamespaces, namespaces);
    reader.SetFeature(Sax::CXmlReader::kForeignDtd, foreignDtd);
    // Null means that no text is supplied for external entities.
    reader.SetExternalEntityText(entityText);
    MemoryInputStream stream(doc.data(), doc.size());
    Recorder recorder;
    return ParseWith(reader, stream, recorder);
}

// The error that xmlwf reports for a document: Expat's error number, line and column.
struct Reference {
    // Stays 0 when the tool finds nothing wrong.
    uint32_t error = 0;
    int64_t line = 0, column = 0;
};

// Writes the document to a temporary file, runs xmlwf on it and parses its one-line report.
Reference Xmlwf(const std::string& doc, bool namespaces) {
    OrvalisTest::RequireTool("xmlwf");
    TempFile file(doc);
    // The option -p makes the tool process external DTDs and parameter entities, -n turns on
    // namespaces, and the redirection brings messages from both output channels into the pipe.
    const std::string command =
        std::string("xmlwf -p ") + (namespaces ? "-n " : "") + OrvalisTest::ShellQuote(file.Name()) + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    Reference r;
    // The tool prints nothing for a well-formed document.
    if (output.empty()) return r;
    // NAME:LINE:COLUMN: MESSAGE
    size_t a = output.find(':', file.Name().size());
    // The search for the first colon began behind the file name, so a colon within the path is not
    // taken for a separator.
    size_t b = output.find(':', a + 1);
    size_t c = output.find(':', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos)
        throw std::runtime_error("unexpected xmlwf output: " + output);
    r.line = std::stoll(output.substr(a + 1, b - a - 1));
    r.column = std::stoll(output.substr(b + 1, c - b - 1));
    // Skips the colon and the space before the message.
    std::string message = output.substr(c + 2);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    // The report has no error number, so the message is looked up among the texts of the linked
    // Expat, which ends the list with null. The tool and the library must therefore word their
    // messages alike.
    for (int e = 1; e < 100 && XML_ErrorString(XML_Error(e)); ++e)
        if (message == XML_ErrorString(XML_Error(e))) r.error = uint32_t(e);
    if (!r.error) throw std::runtime_error("unknown xmlwf message: " + message);
    return r;
}

// Builds six entities, a to f, of ten references to the next one, and g with 60 characters.
// Expanding a would give a million copies of g, or 60 million characters, from a document of a few
// hundred bytes.
std::string BillionLaughs() {
    std::string doc = "<!DOCTYPE a [";
    for (char c = 'a'; c < 'g'; ++c) {
        doc += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) doc += std::string("&") + char(c + 1) + ";";
        doc += "\">";
    }
    doc += "<!ENTITY g \"" + std::string(60, 'x') + "\">]><a>&a;</a>";
    return doc;
}

}  // namespace

TEST(XmlReader, EventsOfAnEmptyElement) {
    const Outcome o = Parse("<?xml version=\"1.0\"?><a/>");
    EXPECT_EQ(o.code, 0u);
    EXPECT_EQ(o.log, "locator\nstart document\nstart ||a\nend ||a\nend document\n");
    // Success has no error position, so the three numbers are -1.
    EXPECT_EQ(o.position.columnNumber, -1);
    EXPECT_EQ(o.position.lineNumber, -1);
    EXPECT_EQ(o.position.byteIndex, -1);
}

TEST(XmlReader, EventsWithAndWithoutNamespaces) {
    // Covers both kinds of namespace declaration, a plain and a prefixed attribute, references,
    // CDATA, a processing instruction and characters of two and four bytes.
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<r xmlns=\"urn:d\" xmlns:p=\"urn:x!y\" a=\"1\" p:b=\"&lt;2&gt;\">"
        "t&amp;x<![CDATA[<c>]]><?go now?><p:y/>\xC3\xA9\xF0\x9F\x98\x80&#x41;</r>";
    // Without namespaces the declarations are ordinary attributes, and just the qualified names
    // are filled in.
    const Outcome plain = Parse(doc);
    EXPECT_EQ(plain.code, 0u);
    EXPECT_EQ(plain.log,
              "locator\nstart document\n"
              "start ||r [||xmlns=urn:d] [||xmlns:p=urn:x!y] [||a=1] [||p:b=<2>]\n"
              "text t&x<c>\npi go|now\nstart ||p:y\nend ||p:y\ntext \xC3\xA9\xF0\x9F\x98\x80"
              "A\nend ||r\n"
              "end document\n");
    // With namespaces the declarations become map events before the start of the element and are
    // undone in reverse order after its end. Names now come as URI and local part with an empty
    // qualified name, and the URI with the ! must come back whole.
    const Outcome ns = Parse(doc, true);
    EXPECT_EQ(ns.code, 0u);
    EXPECT_EQ(ns.log,
              "locator\nstart document\nmap =urn:d\nmap p=urn:x!y\n"
              "start urn:d|r| [|a|=1] [urn:x!y|b|=<2>]\n"
              "text t&x<c>\npi go|now\nstart urn:x!y|y|\nend urn:x!y|y|\ntext \xC3\xA9\xF0\x9F\x98\x80"
              "A\n"
              "end urn:d|r|\nunmap p\nunmap \nend document\n");
}

TEST(XmlReader, OtherEncodingsAndSmallBlocks) {
    EXPECT_EQ(Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>").log,
              "locator\nstart document\nstart ||a\ntext \xC3\xA9\nend ||a\nend document\n");
    // The length is given because every second byte of the text is zero: the byte order mark and
    // eight units make 18 bytes.
    const std::string utf16("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
    EXPECT_EQ(Parse(utf16).log, "locator\nstart document\nstart ||a\ntext \xC3\xA9\nend ||a\nend document\n");

    // The same events and the same failure from blocks of any size.
    for (const std::string& doc :
         {std::string("<a x='1'>\n  <b>some text &amp; more</b>\xC3\xA9</a>"), std::string("<a>\n  <b>text</c></a>")}) {
        const Outcome whole = Parse(doc);
        TempFile file(doc);
        // Blocks of one byte cut names, references and the two bytes of é apart, so the parser has
        // to carry its state from block to block.
        for (int64_t blockSize : {1, 2, 3, 5, 16}) {
            FileInputStream stream(file.Name(), blockSize, 2);
            Sax::CXmlReader reader;
            Recorder recorder;
            const Outcome split = ParseWith(reader, stream, recorder);
            EXPECT_EQ(split.log, whole.log);
            EXPECT_EQ(split.code, whole.code);
            // For the second document this compares the offset of the mismatched tag, which must
            // count from the start of the stream and not of the block.
            EXPECT_EQ(split.position.byteIndex, whole.position.byteIndex);
        }
    }
}

TEST(XmlReader, LocatorPointsAtTheEvent) {
    struct Places : Sax::TDefaultHandler {
        void SetDocumentLocator(const Sax::MLocator& l) override { locator = &l; }
        void StartElement(const MString&, const MString&, const MString& name, const Sax::MAttributes&) override {
            // The locator is asked during the event, when it stands at the tag being reported.
            seen += name.ToUtf8() + ":" + std::to_string(locator->LineNumber()) + ":" +
                    std::to_string(locator->ColumnNumber()) + ":" + std::to_string(locator->ByteIndex()) + " ";
        }
        const Sax::MLocator* locator = nullptr;
        std::string seen;
    } places;
    const std::string doc = "<r>\n  <b/><c\n/></r>";
    MemoryInputStream stream(doc.data(), doc.size());
    Sax::CXmlReader reader(&places);
    reader.Parse(stream);
    // Lines count from 1, columns and bytes from 0. The tag b follows four bytes and two spaces,
    // so it has column 2 and byte 6, and c comes four bytes later.
    EXPECT_EQ(places.seen, "r:1:0:0 b:2:2:6 c:2:6:10 ");
}

// Malformed documents: kind, line and column as xmlwf reports them for the same bytes.
TEST(XmlReader, ErrorsAgreeWithXmlwf) {
    // The kind is the number expected in the reader's own code; line and column are left to the
    // tool.
    struct {
        std::string doc;
        bool namespaces;
        uint32_t kind;
    } cases[] = {
        {"<a>\n</b>", false, 7},
        {"<a>\n  <b x=\"1\" x=\"2\"/></a>", false, 8},
        {"<a/>\n<b/>", false, 9},
        {"<a>&nope;</a>", false, 11},
        {"<a>&#1;</a>", false, 14},
        {"<a>\n\n   <b", false, 5},
        {"   \n  ", false, 3},
        {"<a>\xFF</a>", false, 4},
        {"<a><![CDATA[x</a>", false, 20},
        {"<a><?xml version=\"1.0\"?></a>", false, 17},
        {"<?xml version=\"1.0\" encoding=\"x-nothing\"?><a/>", false, 18},
        {"<?xml version=\"1.0\" foo=\"b\"?><a/>", false, 30},
        {"<a>\n" + std::string(300, ' ') + "<b></c></a>", false, 7},  // column above 255
        {"<a>" + std::string(70000, '\n') + "</b>", false, 7},        // line above 65535
        {"<p:a/>", true, 27},
        {"<a xmlns:p=\"urn:x\"><b xmlns:p=\"\"/></a>", true, 28},
        {"<a xmlns:xml=\"urn:x\"/>", true, 2},  // Expat's error 38 is a syntax error here
        {BillionLaughs(), false, 2},            // and so is its error 43 (amplification)
    };
    for (const auto& c : cases) {
        // Both sides get the same bytes and the same namespace setting, since some of these
        // documents are wrong only with namespaces.
        const Reference ref = Xmlwf(c.doc, c.namespaces);
        // A document that the tool accepts would make the comparison below meaningless.
        ASSERT_NE(ref.error, 0u) << c.doc;
        // Expat's numbers up to 31 are kept as kinds, and higher ones all become 2: 38 and 43 are
        // reported as 2.
        EXPECT_EQ(ref.error <= 31 ? ref.error : 2, c.kind) << c.doc;
        const Outcome o = Parse(c.doc, c.namespaces);
        EXPECT_EQ(o.code, XmlErrorCode(c.kind, uint64_t(ref.line), uint64_t(ref.column))) << c.doc;
        // The position must hold the full numbers, also for the cases with a column above 255 and
        // a line above 65535.
        EXPECT_EQ(o.position.lineNumber, ref.line) << c.doc;
        EXPECT_EQ(o.position.columnNumber, ref.column) << c.doc;
        EXPECT_GE(o.position.byteIndex, 0) << c.doc;
        // The handler gets its end event even when the parse fails.
        EXPECT_TRUE(o.log.ends_with("end document\n")) << c.doc;
    }
    // Column 2 is the b of the closing tag, counted from 0 behind the two characters before it.
    EXPECT_EQ(ErrorString(Parse("<a>\n</b>").code), "XML error: tag mismatch at line 2, column 2");
}

TEST(XmlReader, HandlerFailures) {
    // Records the element before it throws, so the log shows that the failing event was delivered.
    struct Thrower : Recorder {
        void StartElement(const MString& u, const MString& l, const MString& q, const Sax::MAttributes& a) override {
            Recorder::StartElement(u, l, q, a);
            if (q == Text(u"x")) toThrow();
        }
        // Has to be set before an element x arrives, because calling an empty std::function throws
        // an exception of its own.
        std::function<void()> toThrow;
    };
    const std::string doc = "<a>\n<b/>\n  <x/>\n<c/></a>";
    // Fills the outcome through a reference; when f throws something other than a Result, the
    // exception leaves here before code and log are stored.
    auto run = [&](std::function<void()> f, Outcome& o) {
        Thrower handler;
        handler.toThrow = std::move(f);
        Sax::CXmlReader reader(&handler);
        MemoryInputStream stream(doc.data(), doc.size());
        o.code = CodeOf([&] { reader.Parse(stream, &o.position); });
        o.log = handler.log;
    };
    Outcome semantic;
    run([] { throw Result(ErrorCode::Corrupt); }, semantic);
    EXPECT_EQ(semantic.code, XmlErrorCode(0, 3, 2));
    // The top byte holds 0x10 plus the kind, which is 0 here.
    EXPECT_EQ(semantic.code >> 24, 0x10u);
    EXPECT_EQ(ErrorString(semantic.code),
              "XML error: semantic error such as missing or invalid attribute at line 3, column 2");
    EXPECT_EQ(semantic.position.lineNumber, 3);
    EXPECT_EQ(semantic.position.byteIndex, 11);
    // Nothing after x is reported, neither its end nor c, but the document is still ended.
    EXPECT_EQ(semantic.log,
              "locator\nstart document\nstart ||a\ntext \n\nstart ||b\nend ||b\ntext \n  \nstart ||x\nend document\n");

    Outcome passed;
    // Any code other than Corrupt, as here NotFound, keeps its value, and the place is found in
    // the position alone.
    run([] { throw Result(ErrorCode::NotFound); }, passed);
    EXPECT_EQ(passed.code, ErrorCode::NotFound);
    EXPECT_EQ(passed.position.lineNumber, 3);
    EXPECT_TRUE(passed.log.ends_with("start ||x\nend document\n"));

    Outcome other;
    // An exception that is not a Result reaches the caller of Parse with its type intact.
    EXPECT_THROW(run([] { throw std::runtime_error("x"); }, other), std::runtime_error);

    // An empty stream: its Result 3, and still the end of the document.
    Outcome empty = Parse("");
    EXPECT_EQ(empty.code, ErrorCode::EndOfData);
    EXPECT_EQ(empty.log, "locator\nstart document\nend document\n");
}

TEST(XmlReader, HandlerMaySwitchHandlers) {
    struct Second : Recorder {};
    struct First : Recorder {
        void StartElement(const MString& u, const MString& l, const MString& q, const Sax::MAttributes& a) override {
            Recorder::StartElement(u, l, q, a);
            // Replaces the handler from within one of its own events, so the reader must look up
            // the handler anew for the next event.
            if (q == Text(u"switch")) reader->SetContentHandler(next);
        }
        Sax::CXmlReader* reader = nullptr;
        Recorder* next = nullptr;
    };
    Sax::CXmlReader reader;
    First first;
    Second second;
    first.reader = &reader;
    first.next = &second;
    reader.SetContentHandler(&first);
    const std::string doc = "<a><switch/><b/></a>";
    MemoryInputStream stream(doc.data(), doc.size());
    reader.Parse(stream);
    // The first handler gets nothing after the switch, not even the end of the element in which it
    // switched.
    EXPECT_EQ(first.log, "locator\nstart document\nstart ||a\nstart ||switch\n");
    second.Flush();
    // The second handler joins in the middle and is not sent the locator or the start of the
    // document again.
    EXPECT_EQ(second.log, "end ||switch\nstart ||b\nend ||b\nend ||a\nend document\n");
}

TEST(XmlReader, Features) {
    Sax::CXmlReader reader;
    // Feature 2 cannot be turned on, but setting it to false, the value it has, is accepted.
    EXPECT_EQ(CodeOf([&] { reader.SetFeature(2, true); }), 62u);
    reader.SetFeature(2, false);
    reader.SetFeature(1, true);
    // Features 0 and 1 exclude each other, so one must be turned off before the other can be
    // turned on. The refused call leaves the old value.
    EXPECT_EQ(CodeOf([&] { reader.SetFeature(0, true); }), 62u);
    EXPECT_FALSE(reader.GetFeature(0));
    reader.SetFeature(1, false);
    reader.SetFeature(0, true);
    EXPECT_EQ(CodeOf([&] { reader.SetFeature(1, true); }), 62u);
    // An unknown number is refused when set, yet reading it simply gives false.
    EXPECT_EQ(CodeOf([&] { reader.SetFeature(4, true); }), 62u);
    EXPECT_FALSE(reader.GetFeature(4));
    reader.SetFeature(3, true);
    EXPECT_TRUE(reader.GetFeature(0) && reader.GetFeature(3) && !reader.GetFeature(1));
    const std::string doc = "<a/>";
    MemoryInputStream stream(doc.data(), doc.size());
    reader.Parse(stream);
    // Once the reader has parsed, a change is refused, while repeating the present value still
    // passes.
    EXPECT_EQ(CodeOf([&] { reader.SetFeature(3, false); }), 62u);
    reader.SetFeature(3, true);  // the value it has
}

// External entities are the caller's text or nothing; nothing is read from a file.
TEST(XmlReader, ExternalEntities) {
    const char* entities = "<!ENTITY greeting \"hello\">";
    const std::string plain = "<a>&greeting;</a>";
    // With the foreign DTD feature the supplied text serves as the external subset of a document
    // without a DOCTYPE, so the entity is defined.
    EXPECT_EQ(Parse(plain, false, entities, true).log,
              "locator\nstart document\nstart ||a\ntext hello\nend ||a\nend document\n");
    EXPECT_EQ(Parse(plain, true, entities, true).log,
              "locator\nstart document\nstart |a|\ntext hello\nend |a|\nend document\n");
    // Without that feature the text is not used, and the reference at column 3, right behind the
    // start tag, is an undefined entity, kind 11.
    EXPECT_EQ(Parse(plain, false, entities, false).code, XmlErrorCode(11, 1, 3));

    const std::string system = "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a>&greeting;</a>";
    // The DOCTYPE names an external subset that was not supplied, so the entity might be defined
    // there; it is reported as skipped and is no error.
    EXPECT_EQ(Parse(system).log, "locator\nstart document\nstart ||a\nskipped &greeting\nend ||a\nend document\n");
    EXPECT_EQ(Parse(system, false, entities).log,
              "locator\nstart document\nstart ||a\ntext hello\nend ||a\nend document\n");
    const std::string general = "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>";
    // An external general entity without a supplied text adds nothing, and no event reports it.
    EXPECT_EQ(Parse(general).log, "locator\nstart document\nstart ||a\nend ||a\nend document\n");
    // The supplied text is parsed as content in place of the reference, so its tags become events
    // as well.
    EXPECT_EQ(Parse(general, false, "<b>inside</b>").log,
              "locator\nstart document\nstart ||a\nstart ||b\ntext inside\nend ||b\nend ||a\nend document\n");
    // A text that refers to an external entity again ends, with an error, after a few levels.
    const Outcome looping = Parse(system, false, "<!ENTITY % p SYSTEM \"again\">%p;<!ENTITY greeting \"x\">");
    // Just the top byte is compared, 0x10 plus kind 21, because the place of the error is not the
    // point here.
    EXPECT_EQ(looping.code >> 24, 0x10u + 21);
    // A standalone document reads no external subset.
    EXPECT_EQ(Parse("<?xml version=\"1.0\" standalone=\"yes\"?>" + system, false, entities).code >> 24, 0x10u + 11);
}

// What WriteXmlText writes, the reader reads back as the same text, with U+FFFD in place
// of characters that XML does not allow.
TEST(XmlReader, ReadsWhatWriteXmlTextWrites) {
    std::mt19937 rng(17);
    // Holds the characters that need escaping, control characters with and without a place in XML,
    // both kinds of surrogate and a noncharacter.
    const char16_t specials[] = {u'<', u'>', u'&', u'\'', u'"', 0x01, 0x0B, 0x1F, u'\t', u'\n', 0xD800, 0xDC00, 0xFFFE};
    for (int round = 0; round < 50; ++round) {
        std::u16string text, expected;
        // Lengths run from 0 to 59, so empty texts occur too.
        for (int i = int(rng() % 60); i > 0; --i) {
            switch (rng() % 3) {
                case 0:
                    text += specials[rng() % std::size(specials)];
                    break;
                case 1:
                    text += char16_t(0x20 + rng() % 0x60);
                    break;
                default:
                    // Ends at 0xD09F, below the surrogates, so those come from the specials alone.
                    text += char16_t(0xA0 + rng() % 0xD000);
                    break;
            }
        }
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            // A high surrogate followed by a low one, which the specials can produce by chance, is
            // one valid character and stays as it is.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                // The increment here and the one of the loop together step over both units.
                expected += text.substr(i++, 2);
                continue;
            }
            // From 0x20 on, lone surrogates and the units 0xFFFE and 0xFFFF are refused; below it,
            // tab and newline are the two that pass.
            const bool allowed = c >= 0x20 ? !(c >= 0xD800 && c < 0xE000) && c < 0xFFFE : c == u'\t' || c == u'\n';
            expected += allowed ? c : u'\uFFFD';
        }
        MemoryOutputStream out;
        // The text needs an element around it, since character data may not stand at the top
        // level.
        out.Write("<a>", 3);
        out.WriteXmlText(Text(text));
        out.Write("</a>", 4);
        const std::string doc(out.Bytes().begin(), out.Bytes().end());
        struct : Sax::TDefaultHandler {
            // Appends because one text may arrive in several pieces.
            void Characters(const MString& text) override { got += text.View(); }
            std::u16string got;
        } collector;
        Sax::CXmlReader reader(&collector);
        MemoryInputStream stream(doc.data(), doc.size());
        reader.Parse(stream);
        EXPECT_EQ(collector.got, expected);
    }
}
