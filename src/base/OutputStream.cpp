/*
 * Text reaches the sinks as UTF-8: the MString overloads convert it and call the virtual byte
 * Write, which the file streams send to stdio. A failure is thrown as a Result, and New turns it
 * into a code. Since stdio buffers, bytes accepted by Write may not have left the process yet;
 * Flush or Close brings such late errors out.
 */
#include "base/OutputStream.h"

#include <cstring>

#include "base/HeldFiles.h"
#include "base/Result.h"
#include "base/String.h"
#include "base/Utf.h"

namespace OrvalisCore {

void MOutputStream::Write(const MString& text) {
    const std::string utf8 = text.ToUtf8();
    if (!utf8.empty()) Write(utf8.data(), utf8.size());
}

void MOutputStream::WriteXmlText(const MString& text) {
    const size_t n = text.Length();
    if (!n) return;
    const uint16_t* s = text.Data();
    char buffer[1024];
    size_t used = 0;
    auto append = [&](const char* bytes, size_t count) {
        std::memcpy(buffer + used, bytes, count);
        used += count;
    };
    for (size_t i = 0; i < n;) {
        // Eight free bytes are enough for one round: the longest escape takes 6 and a UTF-8
        // character at most 4.
        if (used > sizeof(buffer) - 8) {
            Write(buffer, used);
            used = 0;
        }
        uint32_t c = s[i++];
        // Unsigned wrap-around lets one comparison test for 0xD800 to 0xDFFF. The pair D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600; a high surrogate without its partner leaves
        // the next unit for the following round.
        if (c - 0xD800 < 0x800) {
            if (c < 0xDC00 && i < n && s[i] - 0xDC00u < 0x400)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
            else
                c = 0xFFFD;  // a lone surrogate
        } else if (c < 0x20 ? !(c == '\t' || c == '\n' || c == '\r') : c >= 0xFFFE) {
            c = 0xFFFD;  // not allowed in XML documents
        }
        switch (c) {
            case '\'':
                append("&apos;", 6);
                break;
            case '"':
                append("&quot;", 6);
                break;
            case '<':
                append("&lt;", 4);
                break;
            case '>':
                append("&gt;", 4);
                break;
            case '&':
                append("&amp;", 5);
                break;
            default:
                used += EncodeUtf8(int32_t(c), buffer + used);
        }
    }
    Write(buffer, used);
}

void OpenFileOutputStream::Write(const uint8_t* data, size_t length) {
    if (!iFile) throw Result(ErrorCode::Io);
    if (length) std::fwrite(data, 1, length, iFile);
    // The error flag stays set, so an earlier failure throws here too, even when length is 0.
    if (std::ferror(iFile)) throw Result(ErrorCode::Io);
}

void OpenFileOutputStream::Flush() {
    if (!iFile || std::fflush(iFile) != 0 || std::ferror(iFile)) throw Result(ErrorCode::Io);
}

int64_t OpenFileOutputStream::Position() const {
    if (!iFile) throw Result(ErrorCode::Io);
    const off_t position = ::ftello(iFile);
    if (position < 0) throw Result(ErrorCode::Io);
    return position;
}

namespace {

FILE* OpenForWriting(const std::string& name) {
    if (name.empty()) throw Result(ErrorCode::InvalidArgument);
    const int descriptor = OpenFileForWriting(name);
    if (descriptor < 0) throw Result(ErrorCode::NotFound);
    FILE* file = ::fdopen(descriptor, "wb");
    if (!file) {
        // Only a successful fdopen takes over the descriptor, so it must be closed here.
        CloseFileDescriptor(descriptor);
        throw Result(ErrorCode::NoMemory);
    }
    return file;
}

}  // namespace

FileOutputStream::FileOutputStream(const std::string& name) : OpenFileOutputStream(OpenForWriting(name)) {}

FileOutputStream::~FileOutputStream() {
    if (iFile) std::fclose(iFile);
}

std::unique_ptr<FileOutputStream> FileOutputStream::New(uint32_t& code, const std::string& name) noexcept {
    try {
        auto stream = std::make_unique<FileOutputStream>(name);
        code = 0;
        return stream;
    } catch (...) {
        code = CurrentExceptionCode();
        return nullptr;
    }
}

void FileOutputStream::Close() {
    if (!iFile) return;
    FILE* file = iFile;
    // Cleared before anything can throw, so that the destructor does not close the file again.
    iFile = nullptr;
    // Read first, because file is gone after fclose.
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) throw Result(ErrorCode::Io);
}

}  // namespace OrvalisCore
