// Macro plays: the recorded bytes are read again, "</macro>" closes them, ~name~ words
// take the caller's attribute values (escaped, so a value is never markup) and the result
// is parsed by the macro's own reader. What every play of one sheet hands its readers, and
// the elements the plays start, are bounded, so macros calling for more text or more
// objects than the sheet could mean fail instead of growing without end.

#include "style/MacroInterpreter.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/DataInputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "style/StyleSheetHandler.h"

namespace OrvalisCore {

void CMacroInterpreter::StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                                     const Sax::MAttributes& attributes) {
    if (!iStarted) {
        iStarted = true;
        return;
    }
    iHandler.AddMacroElement();
    iHandler.StartElement(uri, localName, qualifiedName, attributes);
}

void CMacroInterpreter::EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) {
    iHandler.EndElement(uri, localName, qualifiedName);
}

namespace {

constexpr char kMacroEnd[] = "</macro>";
constexpr size_t kMacroEndLength = sizeof(kMacroEnd) - 1;

// The value of the calling element's attribute of that name (other than ref), or null.
const MString* FindParameter(const Sax::MAttributes& attributes, const char* name, size_t length, Text& value) {
    for (size_t i = 0; i < attributes.Count(); ++i) {
        const Text attributeName = attributes.QualifiedName(i);
        if (attributeName == "ref" || attributeName.Compare(name, length) != 0) continue;
        value = attributes.Value(i);
        return &value;
    }
    return nullptr;
}

// The text with each ~name~ naming a parameter replaced by its escaped value; the scan
// goes on after an inserted value, or after the second '~' when no parameter has the
// name. limit bounds the result.
std::vector<uint8_t> Substitute(const std::vector<uint8_t>& text, const Sax::MAttributes& attributes,
                                int64_t limit) {
    MemoryOutputStream out;
    MemoryOutputStream value;
    const char* begin = reinterpret_cast<const char*>(text.data());
    const char* end = begin + text.size();
    const char* copied = begin;
    auto grow = [&](size_t count) {
        if (int64_t(out.Size() + count) > limit) throw Result(StyleSheetError);
    };
    for (const char* p = begin;;) {
        const char* open = static_cast<const char*>(std::memchr(p, '~', size_t(end - p)));
        if (!open) break;
        const char* close = static_cast<const char*>(std::memchr(open + 1, '~', size_t(end - open - 1)));
        if (!close) break;
        Text found;
        if (!FindParameter(attributes, open + 1, size_t(close - open - 1), found)) {
            p = close + 1;
            continue;
        }
        value.Clear();
        value.WriteXmlText(found);
        grow(size_t(open - copied) + value.Size());
        out.Write(copied, size_t(open - copied));
        out.Write(value.Data(), value.Size());
        copied = p = close + 1;
    }
    grow(size_t(end - copied));
    out.Write(copied, size_t(end - copied));
    return out.TakeBytes();
}

// The elements a sheet holds, counted by their start tags ('<' before a name) outside
// comments, CDATA sections, processing instructions and declarations. The stream is read
// from its start; the caller restores its position.
int64_t CountSheetElements(MInputStream& stream) {
    std::string bytes;
    stream.Seek(0);
    while (!stream.EndOfData()) {
        const uint8_t* data = nullptr;
        size_t length = 0;
        stream.Read(data, length);
        if (length == 0) break;
        bytes.append(reinterpret_cast<const char*>(data), length);
    }
    const std::string_view text(bytes);
    int64_t count = 0;
    for (size_t p = text.find('<'); p != std::string_view::npos; p = text.find('<', p)) {
        const std::string_view rest = text.substr(p + 1);
        std::string_view close;
        if (rest.starts_with("!--")) {
            close = "-->";
        } else if (rest.starts_with("![CDATA[")) {
            close = "]]>";
        } else if (rest.starts_with("?")) {
            close = "?>";
        } else if (!rest.empty() && rest[0] != '/' && rest[0] != '!') {
            ++count;
        }
        if (close.empty()) {
            ++p;
            continue;
        }
        const size_t end = text.find(close, p + 1);
        if (end == std::string_view::npos) break;
        p = end + close.size();
    }
    return count;
}

// Puts the reader's locator and stream back, at the position they had, however the play ends.
class TRestoreReader {
public:
    explicit TRestoreReader(TStyleSheetState& state)
        : iState(state), iLocator(state.locator), iStream(state.stream), iPosition(state.stream->Position()) {}
    ~TRestoreReader() {
        iState.locator = iLocator;
        iState.stream = iStream;
        try {
            iStream->Seek(iPosition);
        } catch (...) {
            // The position was valid before; a stream that refuses it now has already failed the play.
        }
    }
    TRestoreReader(const TRestoreReader&) = delete;
    TRestoreReader& operator=(const TRestoreReader&) = delete;

private:
    TStyleSheetState& iState;
    const Sax::MLocator* iLocator;
    MInputStream* iStream;
    int64_t iPosition;
};

}  // namespace

void CStyleSheetHandler::PlayMacro(const TMacroRecord& record, const Sax::MAttributes& attributes) {
    CMacroInterpreter interpreter(*this);
    TRestoreReader restore(iState);
    MInputStream& stream = *iState.stream;
    if (iMacroElementBudget < 0) iMacroElementBudget = 16 * CountSheetElements(stream) + 10000;

    // The recorded range lies in the bytes read so far; anything else cannot be read again.
    const int64_t count = record.end - record.start;
    if (record.start < 0 || count < 0 || count > stream.Length() - record.start) throw Result(ErrorCode::EndOfData);
    AddMacroBytes(count + int64_t(kMacroEndLength));
    std::vector<uint8_t> buffer(size_t(count) + kMacroEndLength);
    stream.Seek(record.start);
    DataInputStream data(stream);
    data.Read(buffer.data(), size_t(count));
    std::memcpy(buffer.data() + count, kMacroEnd, kMacroEndLength);

    if (attributes.Count() > 1) {
        // The plain text was counted above; what substitution adds is counted now.
        const int64_t limit = MacroByteBudget() - MacroBytesPlayed() + int64_t(buffer.size());
        std::vector<uint8_t> substituted = Substitute(buffer, attributes, limit);
        AddMacroBytes(int64_t(substituted.size()) - int64_t(buffer.size()));
        buffer.swap(substituted);
    }

    Sax::CXmlReader& reader = interpreter.Reader();
    if (iEntityText) {
        reader.SetFeature(Sax::CXmlReader::kForeignDtd, true);
        reader.SetForeignDtd(iEntityText);
    }
    MemoryInputStream played(buffer.data(), buffer.size());
    iState.locator = &reader;
    iState.stream = &played;
    iMacroPlaying = true;
    struct TPlaying {
        bool& flag;
        ~TPlaying() { flag = false; }
    } playing{iMacroPlaying};
    reader.Parse(played);
}

}  // namespace OrvalisCore
