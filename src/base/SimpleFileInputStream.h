#pragma once
// A file, or standard input, read sequentially through one buffer.

#include <memory>
#include <string>
#include <vector>

#include "base/InputStream.h"

namespace OrvalisCore {

class SimpleFileInputStream final : public MInputStream {
public:
    // The name "-", or any name beginning with "-.", means standard input (no length).
    // Otherwise the file is opened as by FileInputStream (Result 15, 6 or 9). The buffer
    // has at least 1024 bytes.
    SimpleFileInputStream(const std::string& name, size_t bufferSize);
    ~SimpleFileInputStream() override;
    SimpleFileInputStream(const SimpleFileInputStream&) = delete;
    SimpleFileInputStream& operator=(const SimpleFileInputStream&) = delete;

    static std::unique_ptr<SimpleFileInputStream> New(uint32_t& code, const std::string& name,
                                                      size_t bufferSize) noexcept;

    // Delivers up to a buffer of bytes; an empty block at the end (never Result 3).
    void Read(const uint8_t*& data, size_t& length) override;
    bool EndOfData() const override;
    void Seek(int64_t position) override;
    // The descriptor's offset; for unseekable standard input, the bytes read so far.
    int64_t Position() const override;
    // Result 7 when the length is unknown (standard input).
    int64_t Length() const override;
    std::string FileName() const override { return iName; }

private:
    int iDescriptor = -1;
    std::vector<uint8_t> iBuffer;
    std::string iName;
    int64_t iLength = -1;
    int64_t iBytesRead = 0;
    bool iStandardInput = false;
    bool iEndReached = false;
};

}  // namespace OrvalisCore
