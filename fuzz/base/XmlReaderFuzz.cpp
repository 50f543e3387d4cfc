// The XML reader over arbitrary bytes in blocks of any size: every outcome is an event
// sequence or a Result, with texts that stay inside the parser's buffers.
#include <algorithm>
#include <cstdlib>

#include "base/Result.h"
#include "base/XmlReader.h"

using namespace OrvalisCore;

namespace {

class Blocks final : public MInputStream {
public:
    // Borrows the bytes. blockSize must be at least 1, or Read would never advance.
    Blocks(const uint8_t* data, size_t size, size_t blockSize)
        : iData(data), iSize(int64_t(size)), iBlockSize(blockSize) {}
    void Read(const uint8_t*& data, size_t& length) override {
        // An input of one byte leaves an empty stream, so this can already be thrown at the
        // parser's first Read.
        if (iPosition >= iSize) throw Result(ErrorCode::EndOfData);
        data = iData + iPosition;
        length = size_t(std::min<int64_t>(int64_t(iBlockSize), iSize - iPosition));
        iPosition += int64_t(length);
    }
    bool EndOfData() const override { return iPosition >= iSize; }
    void Seek(int64_t position) override { iPosition = position; }
    int64_t Position() const override { return iPosition; }
    int64_t Length() const override { return iSize; }

private:
    const uint8_t* iData;
    int64_t iSize;
    size_t iBlockSize;
    int64_t iPosition = 0;
};

// Reads every text it is given and rejects some elements, as the engine's handlers do.
class Handler final : public Sax::TDefaultHandler {
public:
    void Characters(const MString& text) override { Touch(text); }
    // Reads all texts before it may throw, so those of a rejected element are checked too.
    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override {
        Touch(uri);
        Touch(localName);
        Touch(qualifiedName);
        for (size_t i = 0; i < attributes.Count(); ++i) {
            Touch(attributes.NamespaceUri(i));
            Touch(attributes.LocalName(i));
            Touch(attributes.QualifiedName(i));
            Touch(attributes.Value(i));
        }
        // Matches names such as "bad" or "bid". The exception leaves a callback in the middle of
        // parsing, and what finally comes out of Parse must still have a code that the entry
        // function accepts.
        if (qualifiedName.Length() == 3 && qualifiedName[0] == 'b' && qualifiedName[2] == 'd')
            throw Result(ErrorCode::Corrupt);
    }
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override {
        Touch(uri);
        Touch(localName);
        Touch(qualifiedName);
    }
    void ProcessingInstruction(const MString& target, const MString& data) override {
        Touch(target);
        Touch(data);
    }
    void SkippedEntity(const MString& name, bool) override { Touch(name); }
    void StartPrefixMapping(const MString& prefix, const MString& uri) override {
        Touch(prefix);
        Touch(uri);
    }
    void EndPrefixMapping(const MString& prefix) override { Touch(prefix); }

    // Gives the reads in Touch a use. It is unsigned, so overflow just wraps round.
    uint32_t sum = 0;

private:
    // Reads every unit the text claims to have, so that a memory checker can notice a text that
    // reaches outside its buffer.
    void Touch(const MString& text) {
        for (size_t i = 0; i < text.Length(); ++i) sum += text[i];
    }
};

}  // namespace

// The first byte sets up the reader and the rest is the document. The parser pulls blocks from the
// stream and pushes events to the handler; then either the untouched error position or the code
// and position of the Result is checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t settings = data[0];
    // The upper five bits give block sizes from 1 to 1 + 31 * 37 = 1148, while the lower three are
    // left for the switches below: settings of 8 gives 38.
    Blocks stream(data + 1, size - 1, 1 + (settings >> 3) * 37);
    Handler handler;
    Sax::CXmlReader reader(&handler);
    reader.SetFeature(0, settings & 1);
    reader.SetFeature(3, settings & 2);
    // The entity e brings in a whole element, and p is an external parameter entity used as soon
    // as it is declared. If the parser answers p with this same text, the text includes itself,
    // and the nesting has to be stopped by a Result.
    if (settings & 4) reader.SetExternalEntityText("<!ENTITY e \"<i>x</i>\"><!ENTITY % p SYSTEM \"p\">%p;");
    XmlErrorPosition position;
    try {
        reader.Parse(stream, &position);
        // Success must leave all three fields at -1, so a caller can tell from them that no error
        // was placed.
        if (position.lineNumber != -1 || position.columnNumber != -1 || position.byteIndex != -1) abort();
    } catch (const Result& result) {
        const uint32_t code = result.Code();
        if (code != ErrorCode::EndOfData && (code < ErrorCode::XmlFirst || code > ErrorCode::XmlLast)) abort();
        // Lines count from 1, and every failure must set one, even that of an empty document.
        if (position.lineNumber < 1) abort();
    }
    return 0;
}
