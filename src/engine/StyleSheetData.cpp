// Style sheets read from files and texts.

#include "engine/StyleSheetData.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

constexpr uint32_t kStyleSheetNotFound = 65;

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

// The bytes of a regular file; the name goes to the system as it is (UTF-8).
std::string ReadWholeFile(const std::string& name) {
    std::unique_ptr<FILE, FileCloser> file(fopen(name.c_str(), "rb"));
    struct stat status {};
    // A directory or a device opens but is no style sheet.
    if (!file || fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode))
        throw Result(kStyleSheetNotFound);
    if (fseeko(file.get(), 0, SEEK_END) != 0) throw Result(ErrorCode::Io);
    const off_t length = ftello(file.get());
    if (length < 0) throw Result(ErrorCode::Io);
    if (length == 0) throw Result(ErrorCode::General);
    if (fseeko(file.get(), 0, SEEK_SET) != 0) throw Result(ErrorCode::Io);
    std::string text(size_t(length), '\0');
    // A file that shrank while being read is an input error, not an empty sheet.
    if (fread(text.data(), 1, text.size(), file.get()) != text.size()) throw Result(ErrorCode::Io);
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
