#pragma once
// Byte sinks: a stdio file opened by someone else, a file the stream opens itself, and a
// growing byte vector.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace OrvalisCore {

class MString;

class MOutputStream {
public:
    virtual ~MOutputStream() = default;
    virtual void Write(const uint8_t* data, size_t length) = 0;

    void Write(const char* data, size_t length) { Write(reinterpret_cast<const uint8_t*>(data), length); }
    // The UTF-8 form of the text, without a terminator.
    void Write(const MString& text);
    // The text as UTF-8 with the five markup characters escaped, and characters that XML
    // does not allow replaced by U+FFFD; nothing for an empty text.
    void WriteXmlText(const MString& text);

protected:
    MOutputStream() = default;
    MOutputStream(const MOutputStream&) = default;
    MOutputStream& operator=(const MOutputStream&) = default;
};

// A stdio file that someone else opened and closes.
class OpenFileOutputStream : public MOutputStream {
public:
    explicit OpenFileOutputStream(FILE* file) : iFile(file) {}
    using MOutputStream::Write;
    // Result 9 when the file reports an error.
    void Write(const uint8_t* data, size_t length) override;
    // Result 9 when the buffered bytes cannot be written.
    void Flush();
    int64_t Position() const;

protected:
    FILE* iFile;
};

// A file opened for writing by name (UTF-8) and closed by the stream.
class FileOutputStream final : public OpenFileOutputStream {
public:
    // Result 15 for an empty name, 6 when the file cannot be created, StoreFileInUse
    // (0x30000005) for the file of an open store, which is left untouched (base/HeldFiles.h).
    explicit FileOutputStream(const std::string& name);
    // Closes the file silently when Close was not called.
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    static std::unique_ptr<FileOutputStream> New(uint32_t& code, const std::string& name) noexcept;

    // Closes the file; Result 9 when writing the last bytes or closing fails. Savers call
    // it before they report success. Writing afterwards is Result 9.
    void Close();
};

// Appends everything written to its own byte vector.
class MemoryOutputStream final : public MOutputStream {
public:
    MemoryOutputStream() = default;
    using MOutputStream::Write;
    void Write(const uint8_t* data, size_t length) override { iBytes.insert(iBytes.end(), data, data + length); }

    const uint8_t* Data() const { return iBytes.data(); }
    size_t Size() const { return iBytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return iBytes; }
    // Hands the bytes over, leaving the stream empty.
    std::vector<uint8_t> TakeBytes() {
        std::vector<uint8_t> bytes;
        bytes.swap(iBytes);
        return bytes;
    }
    void Reserve(size_t n) { iBytes.reserve(n); }
    void Clear() { iBytes.clear(); }

private:
    std::vector<uint8_t> iBytes;
};

}  // namespace OrvalisCore
