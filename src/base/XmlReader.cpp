/*
 * Feeds a byte stream to expat in pieces and turns expat's callbacks into calls on a content
 * handler. Parse reads the stream and passes each block through Feed; expat then calls
 * XmlCallbacks, where Deliver finds the reader in the parser's user data and forwards the event.
 * An exception from the handler is held in iError until expat has returned, and Parse then
 * converts or rethrows it. An expat parser serves one document only, so Parse makes a new one when
 * the current one has been used.
 */
#include "base/XmlReader.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <new>

#include "base/Result.h"

// Text pointers are cast between XML_Char and uint16_t without conversion, so an expat with 8-bit
// characters would give wrong views.
static_assert(sizeof(XML_Char) == sizeof(uint16_t), "the XML parser must be the 16-bit build");

namespace OrvalisCore::Sax {

namespace {

constexpr XML_Char kNamespaceSeparator = '!';
// External entities that refer to external entities: each level parses the whole text
// again, so the nesting is bounded.
constexpr int32_t kMaxEntityDepth = 8;

const uint16_t* Units(const XML_Char* s) { return reinterpret_cast<const uint16_t*>(s); }

// A name from the namespace-processing parser: "uri!local", or "local" outside any
// namespace. Local names never hold '!', so the last one separates.
void SplitName(const XML_Char* name, Text& uri, Text& localName) {
    const uint16_t* s = Units(name);
    const Text whole(s, npos);
    // For "urn:a!b" the scan stops at i = 6, just after the '!', so uri takes 5 units and
    // localName the last 1. Zero is reached only when there is no separator.
    size_t i = whole.Length();
    while (i > 0 && s[i - 1] != kNamespaceSeparator) --i;
    if (i == 0) {
        uri = Text();
        localName = whole;
    } else {
        uri = Text(s, i - 1);
        localName = Text(s + i, whole.Length() - i);
    }
}

}  // namespace

TAttributes::TAttributes(const uint16_t** attributes, bool namespaces)
    : iAttributes(attributes), iNamespaces(namespaces) {
    size_t n = 0;
    if (attributes)
        while (attributes[n]) ++n;
    // Names and values both count in n, so two attributes give n = 4 and a count of 2. A null
    // array gives 0.
    iCount = n / 2;
}

Text TAttributes::NamespaceUri(size_t i) const {
    // Empty is also the answer for an attribute outside any namespace, so it does not tell a
    // caller that i is past the end; Count does.
    if (i >= iCount || !iNamespaces) return Text();
    Text uri, localName;
    SplitName(reinterpret_cast<const XML_Char*>(iAttributes[2 * i]), uri, localName);
    return uri;
}

Text TAttributes::LocalName(size_t i) const {
    if (i >= iCount || !iNamespaces) return Text();
    Text uri, localName;
    SplitName(reinterpret_cast<const XML_Char*>(iAttributes[2 * i]), uri, localName);
    return localName;
}

Text TAttributes::QualifiedName(size_t i) const {
    if (i >= iCount || iNamespaces) return Text();
    return Text(iAttributes[2 * i], npos);
}

Text TAttributes::Value(size_t i) const {
    if (i >= iCount) return Text();
    return Text(iAttributes[2 * i + 1], npos);
}

// The parser's callbacks. Each gets the parser that calls it (the document's or an
// external entity's), finds the reader in its user data and passes the event on. No
// exception may cross the parser's frames: the first one is kept and the parser stopped.
struct XmlCallbacks {
    template <class F>
    static void Deliver(void* arg, F&& event) {
        auto parser = static_cast<XML_Parser>(arg);
        auto* reader = static_cast<CXmlReader*>(XML_GetUserData(parser));
        // Expat may still make some callbacks after it has been told to stop. Dropping them here
        // keeps the first exception from being overwritten and the handler from seeing events
        // after its failure.
        if (!reader->iHandler || reader->iError) return;
        try {
            event(*reader->iHandler, reader->iFeatures[CXmlReader::kNamespaces]);
        } catch (...) {
            reader->iError = std::current_exception();
            // These read the document's parser, not the one in arg, so a failure inside an
            // external entity is placed where the document stood.
            reader->iErrorPosition = {reader->ColumnNumber(), reader->LineNumber(), reader->ByteIndex()};
            // XML_FALSE makes the stop final: XML_Parse returns an error and Feed returns false.
            // In an entity's parser the error goes up through ExternalEntity, which fails the
            // outer parser too.
            XML_StopParser(parser, XML_FALSE);
        }
    }

    static void StartElement(void* arg, const XML_Char* name, const XML_Char** attributes) {
        Deliver(arg, [&](MContentHandler& handler, bool namespaces) {
            const TAttributes list(reinterpret_cast<const uint16_t**>(attributes), namespaces);
            if (namespaces) {
                Text uri, localName;
                SplitName(name, uri, localName);
                handler.StartElement(uri, localName, Text(), list);
            } else {
                handler.StartElement(Text(), Text(), Text(Units(name), npos), list);
            }
        });
    }

    static void EndElement(void* arg, const XML_Char* name) {
        Deliver(arg, [&](MContentHandler& handler, bool namespaces) {
            if (namespaces) {
                Text uri, localName;
                SplitName(name, uri, localName);
                handler.EndElement(uri, localName, Text());
            } else {
                handler.EndElement(Text(), Text(), Text(Units(name), npos));
            }
        });
    }

    static void Characters(void* arg, const XML_Char* text, int length) {
        if (length <= 0) return;
        Deliver(arg, [&](MContentHandler& handler, bool) { handler.Characters(Text(Units(text), size_t(length))); });
    }

    static void ProcessingInstruction(void* arg, const XML_Char* target, const XML_Char* data) {
        Deliver(arg, [&](MContentHandler& handler, bool) {
            handler.ProcessingInstruction(Text(Units(target), npos), data ? Text(Units(data), npos) : Text());
        });
    }

    static void StartNamespace(void* arg, const XML_Char* prefix, const XML_Char* uri) {
        Deliver(arg, [&](MContentHandler& handler, bool) {
            // Expat passes a null prefix for the default namespace and a null uri when a
            // declaration is removed; both reach the handler as empty texts.
            handler.StartPrefixMapping(prefix ? Text(Units(prefix), npos) : Text(),
                                       uri ? Text(Units(uri), npos) : Text());
        });
    }

    static void EndNamespace(void* arg, const XML_Char* prefix) {
        Deliver(arg, [&](MContentHandler& handler, bool) {
            handler.EndPrefixMapping(prefix ? Text(Units(prefix), npos) : Text());
        });
    }

    static void SkippedEntity(void* arg, const XML_Char* name, int isParameterEntity) {
        Deliver(arg, [&](MContentHandler& handler, bool) {
            handler.SkippedEntity(Text(Units(name), npos), isParameterEntity != 0);
        });
    }

    // Every external entity, the external DTD subset included, is the caller's text or
    // nothing; no file or address is ever opened.
    static int ExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char*, const XML_Char*,
                              const XML_Char*) {
        auto* reader = static_cast<CXmlReader*>(XML_GetUserData(parser));
        const char* text = reader->iExternalEntityText;
        if (!text) return XML_STATUS_OK;
        // The depth is 0 in the document itself, so eight nested levels are read and a reference
        // inside the eighth fails the whole parse.
        if (reader->iEntityDepth >= kMaxEntityDepth) return XML_STATUS_ERROR;
        // The new parser inherits the callbacks and the user data, so its events reach the same
        // reader and handler.
        XML_Parser entity = XML_ExternalEntityParserCreate(parser, context, nullptr);
        if (!entity) return XML_STATUS_ERROR;
        ++reader->iEntityDepth;
        size_t length = std::strlen(text);
        XML_Status status;
        // The body runs at least once, so an empty text still gets the final call that ends the
        // entity. XML_Parse takes an int length, hence the pieces: 3000000000 bytes go as
        // 2147483647 and 852516353.
        do {
            const size_t piece = length < size_t(INT_MAX) ? length : size_t(INT_MAX);
            length -= piece;
            status = XML_Parse(entity, text, int(piece), length == 0);
            text += piece;
        } while (status == XML_STATUS_OK && length);
        --reader->iEntityDepth;
        XML_ParserFree(entity);
        return status == XML_STATUS_OK ? XML_STATUS_OK : XML_STATUS_ERROR;
    }
};

// CreateParser sets iParser or throws, so the other methods use it without a null test.
CXmlReader::CXmlReader() { CreateParser(); }

CXmlReader::~CXmlReader() {
    if (iParser) XML_ParserFree(iParser);
}

void CXmlReader::CreateParser() {
    XML_Parser parser =
        iFeatures[kNamespaces] ? XML_ParserCreateNS(nullptr, kNamespaceSeparator) : XML_ParserCreate(nullptr);
    if (!parser) throw std::bad_alloc();
    XML_SetUserData(parser, this);
    // Makes expat pass the parser itself, not the user data, as the callbacks' first argument;
    // Deliver's cast of arg depends on it.
    XML_UseParserAsHandlerArg(parser);
    XML_SetElementHandler(parser, XmlCallbacks::StartElement, XmlCallbacks::EndElement);
    XML_SetCharacterDataHandler(parser, XmlCallbacks::Characters);
    XML_SetProcessingInstructionHandler(parser, XmlCallbacks::ProcessingInstruction);
    XML_SetNamespaceDeclHandler(parser, XmlCallbacks::StartNamespace, XmlCallbacks::EndNamespace);
    XML_SetSkippedEntityHandler(parser, XmlCallbacks::SkippedEntity);
    XML_SetExternalEntityRefHandler(parser, XmlCallbacks::ExternalEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
    // The setting belongs to a single parser and must come before its first input, so it is
    // repeated for each new one.
    if (iFeatures[kForeignDtd]) XML_UseForeignDTD(parser, XML_TRUE);
    // The old parser is freed only once the new one is complete, so a failed allocation leaves the
    // reader with a working parser.
    if (iParser) XML_ParserFree(iParser);
    iParser = parser;
    iParserUsed = false;
}

void CXmlReader::SetFeature(int32_t number, bool value) {
    if (number < 0 || number > 3) throw Result(ErrorCode::XmlFeature);
    // Setting the present value succeeds before any other check, even during a parse. Feature 2 is
    // never on, so its case below is reached only by an attempt to turn it on.
    if (iFeatures[number] == value) return;
    switch (number) {
        case kNamespaces:
            // The parser is replaced, which cannot happen while it runs.
            if ((value && iFeatures[1]) || iParsing) throw Result(ErrorCode::XmlFeature);
            // CreateParser reads this flag to choose the kind of parser, so it is set first and
            // put back if that throws.
            iFeatures[kNamespaces] = value;
            try {
                CreateParser();
            } catch (...) {
                iFeatures[kNamespaces] = !value;
                throw;
            }
            break;
        case 1:
            if (value && iFeatures[kNamespaces]) throw Result(ErrorCode::XmlFeature);
            iFeatures[1] = value;
            break;
        case 2:
            throw Result(ErrorCode::XmlFeature);
        case kForeignDtd:
            // iParserUsed stays true after a parse ends, so this feature remains locked until a
            // new parser is made.
            if (iParserUsed || XML_UseForeignDTD(iParser, value) != XML_ERROR_NONE) throw Result(ErrorCode::XmlFeature);
            iFeatures[kForeignDtd] = value;
            break;
    }
}

bool CXmlReader::Feed(const uint8_t* data, size_t length, bool last) {
    do {
        const size_t piece = length < size_t(INT_MAX) ? length : size_t(INT_MAX);
        length -= piece;
        // Only the last piece of the last block is marked final. A block of length 0 is still
        // passed on, since the end of the stream may arrive without data.
        if (XML_Parse(iParser, reinterpret_cast<const char*>(data), int(piece), last && length == 0) != XML_STATUS_OK)
            return false;
        data += piece;
    } while (length);
    return true;
}

void CXmlReader::Parse(MInputStream& stream, XmlErrorPosition* position) {
    if (iParsing) throw Result(ErrorCode::InvalidArgument);  // one document at a time
    if (iParserUsed) CreateParser();                         // a fresh parser for another document
    iParserUsed = true;
    // Set after CreateParser, which may throw; a flag left on would refuse every later Parse.
    // While on, it also keeps handlers from replacing the running parser through SetFeature.
    iParsing = true;
    iError = nullptr;
    bool parserFailed = false;
    try {
        if (iHandler) {
            iHandler->SetDocumentLocator(*this);
            iHandler->StartDocument();
        }
        for (;;) {
            const uint8_t* data = nullptr;
            size_t length = 0;
            stream.Read(data, length);
            const bool last = stream.EndOfData();
            if (!Feed(data, length, last)) {
                parserFailed = true;
                break;
            }
            if (last) break;
        }
    } catch (...) {
        // Exceptions from expat's callbacks were already kept by Deliver, so those arriving here
        // come from the stream or from the two handler calls above.
        if (!iError) {
            iError = std::current_exception();
            iErrorPosition = {ColumnNumber(), LineNumber(), ByteIndex()};
        }
    }
    // EndDocument below runs with the flag off and may change the reader's state; the outcome is
    // held in locals, which that does not touch.
    iParsing = false;

    uint32_t code = 0;
    XmlErrorPosition where = iErrorPosition;
    std::exception_ptr other;
    // Tested before parserFailed, because a handler's exception also makes Feed fail and would
    // otherwise be reported as a malformed document.
    if (iError) {
        try {
            std::rethrow_exception(iError);
        } catch (const Result& result) {
            code = result.Code() == ErrorCode::Corrupt
                       ? XmlErrorCode(0, uint64_t(where.lineNumber), uint64_t(where.columnNumber))
                       : result.Code();
        } catch (...) {
            // Exceptions other than Result are kept whole, so that EndDocument can be called
            // before they go on to the caller.
            other = std::current_exception();
        }
        iError = nullptr;
    } else if (parserFailed) {
        where = {ColumnNumber(), LineNumber(), ByteIndex()};
        const uint32_t error = XML_GetErrorCode(iParser);
        // Kinds 1 to 31 are the parser's own numbers; later ones are syntax errors.
        const uint32_t kind = error >= 1 && error <= 31 ? error : 2;
        code = XmlErrorCode(kind, uint64_t(where.lineNumber), uint64_t(where.columnNumber));
    }
    const bool failed = code != 0 || other;
    if (position) *position = failed ? where : XmlErrorPosition();
    if (iHandler) {
        if (failed) {
            try {
                iHandler->EndDocument();
            } catch (...) {  // the first failure is the one reported
            }
        } else {
            // An exception from this call goes straight to the caller: a Corrupt result is not
            // converted here, and position already holds its success values.
            iHandler->EndDocument();
        }
    }
    if (other) std::rethrow_exception(other);
    if (code) throw Result(code);
}

int32_t CXmlReader::ColumnNumber() const {
    const XML_Size column = XML_GetCurrentColumnNumber(iParser);
    // Larger counts stop at INT32_MAX instead of wrapping to a negative number, which could be
    // mistaken for a value not given.
    return column > XML_Size(INT32_MAX) ? INT32_MAX : int32_t(column);
}

int32_t CXmlReader::LineNumber() const {
    const XML_Size line = XML_GetCurrentLineNumber(iParser);
    return line > XML_Size(INT32_MAX) ? INT32_MAX : int32_t(line);
}

int64_t CXmlReader::ByteIndex() const { return XML_GetCurrentByteIndex(iParser); }

}  // namespace OrvalisCore::Sax
