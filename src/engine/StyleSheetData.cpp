// Style sheets read from files and texts.

#include "engine/StyleSheetData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base/FileInputStream.h"
#include "base/HeldFiles.h"
#include "base/Result.h"

namespace OrvalisCore {

namespace {

constexpr uint32_t kStyleSheetNotFound = 65;

// The bytes of a regular file; the name goes to the system as it is (UTF-8).
std::string ReadWholeFile(const std::string& name) {
    const TFileDescriptor file(name);
    struct stat status {};
    // A directory or a device opens but is no style sheet.
    if (file.Get() < 0 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw Result(kStyleSheetNotFound);
    const off_t length = ::lseek(file.Get(), 0, SEEK_END);
    if (length < 0) throw Result(ErrorCode::Io);
    if (length == 0) throw Result(ErrorCode::General);
    std::string text(size_t(length), '\0');
    // A file that shrank while being read is an input error, not an empty sheet.
    if (ReadFileAt(file.Get(), reinterpret_cast<uint8_t*>(text.data()), text.size(), 0) != text.size())
        throw Result(ErrorCode::Io);
    return text;
}

}  // namespace

StyleSheetData StyleSheetData::FromFile(const char* fileName) {
    if (!fileName || !*fileName) throw Result(ErrorCode::InvalidArgument);
    StyleSheetData sheet;
    sheet.fileName = fileName;
    sheet.text = ReadWholeFile(sheet.fileName);
    return sheet;
}

StyleSheetData StyleSheetData::FromText(const char* text, size_t length) {
    if (!text || length == 0) throw Result(ErrorCode::InvalidArgument);
    StyleSheetData sheet;
    sheet.text.assign(text, length);
    return sheet;
}

void StyleSheetData::Reload() {
    if (fileName.empty()) throw Result(ErrorCode::Unimplemented);
    text = ReadWholeFile(fileName);
}

}  // namespace OrvalisCore
