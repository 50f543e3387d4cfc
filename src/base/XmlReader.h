#pragma once
// Event-driven XML reading: CXmlReader feeds a stream to the XML parser and reports the
// document to a content handler as start and end of elements, character data, processing
// instructions, namespace prefix mappings and skipped entities. Texts handed to the
// handler are views into the parser's buffers, valid only during the call.

#include <cstdint>
#include <exception>

#include "base/InputStream.h"
#include "base/String.h"
#include "base/XmlErrorPosition.h"

struct XML_ParserStruct;

namespace OrvalisCore::Sax {

// Where in the document the current event is.
class MLocator {
public:
    virtual ~MLocator() = default;
    virtual int32_t ColumnNumber() const = 0;  // 0-based
    virtual int32_t LineNumber() const = 0;    // 1-based
    virtual int64_t ByteIndex() const = 0;     // -1 outside an event
};

// The attributes of one start tag, in document order.
class MAttributes {
public:
    virtual size_t Count() const = 0;
    virtual Text NamespaceUri(size_t i) const = 0;
    virtual Text LocalName(size_t i) const = 0;
    virtual Text QualifiedName(size_t i) const = 0;
    virtual Text Value(size_t i) const = 0;

protected:
    ~MAttributes() = default;
};

// A view of the parser's attribute array (zero-terminated names and values, alternating).
// Without namespace processing only QualifiedName and Value are non-empty; with it the
// names are split into NamespaceUri and LocalName and QualifiedName is empty.
class TAttributes final : public MAttributes {
public:
    TAttributes(const uint16_t** attributes, bool namespaces);
    size_t Count() const override { return iCount; }
    Text NamespaceUri(size_t i) const override;
    Text LocalName(size_t i) const override;
    Text QualifiedName(size_t i) const override;
    Text Value(size_t i) const override;

private:
    const uint16_t** iAttributes;
    size_t iCount = 0;
    bool iNamespaces;
};

class MContentHandler {
public:
    virtual ~MContentHandler() = default;
    // A run of character data; one text node may arrive in several runs, never empty ones.
    virtual void Characters(const MString& text) = 0;
    virtual void EndDocument() = 0;
    virtual void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) = 0;
    virtual void EndPrefixMapping(const MString& prefix) = 0;
    virtual void ProcessingInstruction(const MString& target, const MString& data) = 0;
    virtual void SetDocumentLocator(const MLocator& locator) = 0;
    virtual void SkippedEntity(const MString& name, bool isParameterEntity) = 0;
    virtual void StartDocument() = 0;
    virtual void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                              const MAttributes& attributes) = 0;
    virtual void StartPrefixMapping(const MString& prefix, const MString& uri) = 0;
};

// Does nothing; handlers override what they need.
class TDefaultHandler : public MContentHandler {
public:
    void Characters(const MString&) override {}
    void EndDocument() override {}
    void EndElement(const MString&, const MString&, const MString&) override {}
    void EndPrefixMapping(const MString&) override {}
    void ProcessingInstruction(const MString&, const MString&) override {}
    void SetDocumentLocator(const MLocator&) override {}
    void SkippedEntity(const MString&, bool) override {}
    void StartDocument() override {}
    void StartElement(const MString&, const MString&, const MString&, const MAttributes&) override {}
    void StartPrefixMapping(const MString&, const MString&) override {}
};

class CXmlReader final : public MLocator {
public:
    // Features: 0 namespace processing ('!' between namespace URI and local name; not
    // together with 1), 1 a flag without effect (not together with 0), 2 a flag that must
    // stay off, 3 foreign DTD (the external entity text read as the document's external
    // DTD subset; only before parsing).
    static constexpr int32_t kNamespaces = 0;
    static constexpr int32_t kForeignDtd = 3;

    // Without namespace processing; parameter entities and the external DTD subset are
    // taken (from the external entity text only) unless the document is standalone.
    CXmlReader();
    explicit CXmlReader(MContentHandler* handler) : CXmlReader() { iHandler = handler; }
    ~CXmlReader() override;
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // Null: no events, the document is still checked. A handler may install another one
    // during the parse; the next event goes to the new one.
    void SetContentHandler(MContentHandler* handler) { iHandler = handler; }
    MContentHandler* ContentHandler() const { return iHandler; }

    // Result 62 for a refused change (see the feature constants); nothing changes then.
    void SetFeature(int32_t number, bool value);
    bool GetFeature(int32_t number) const { return number >= 0 && number < 4 && iFeatures[number]; }

    // UTF-8 text (zero-terminated, kept by pointer) read whenever the document refers to an
    // external entity, the foreign DTD included. Nothing else is ever read: without the
    // text, external references are accepted and read nothing.
    void SetExternalEntityText(const char* text) { iExternalEntityText = text; }
    void SetForeignDtd(const char* text) { SetExternalEntityText(text); }

    // Parses the whole stream. A malformed document throws the packed XML error code; a
    // handler's Result 10 becomes the XML code of kind 0 at the current place; other
    // Results of the handler or the stream pass unchanged. Before throwing, the handler
    // gets EndDocument and position (when given) the place of the failure; on success
    // position holds -1 three times.
    void Parse(MInputStream& stream, XmlErrorPosition* position = nullptr);

    int32_t ColumnNumber() const override;
    int32_t LineNumber() const override;
    int64_t ByteIndex() const override;

private:
    friend struct XmlCallbacks;
    void CreateParser();
    bool Feed(const uint8_t* data, size_t length, bool last);

    XML_ParserStruct* iParser = nullptr;
    MContentHandler* iHandler = nullptr;
    bool iFeatures[4] = {};
    const char* iExternalEntityText = nullptr;
    bool iParserUsed = false;  // the parser has been given a document
    bool iParsing = false;
    int32_t iEntityDepth = 0;
    // The first exception a callback caught, and where the parser stood then.
    std::exception_ptr iError;
    XmlErrorPosition iErrorPosition;
};

}  // namespace OrvalisCore::Sax
