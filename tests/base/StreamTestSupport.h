#pragma once
// Temporary files and a memory stream with small blocks, for the stream tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/Result.h"
#include "../support/ResultCode.h"

namespace OrvalisCore::Testing {

// A file with the given bytes, removed again at the end of the scope.
class TempFile {
public:
    explicit TempFile(const std::string& bytes = {}) {
        static std::atomic<int> counter{0};
        iName = ::testing::TempDir() + "orvalis-stream-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        FILE* f = std::fopen(iName.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
            ADD_FAILURE() << "cannot write " << iName;
    }
    ~TempFile() { std::remove(iName.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Name() const { return iName; }

private:
    std::string iName;
};

// Delivers its bytes in blocks of a fixed size. With emptyAtEnd it delivers an empty block
// at the end instead of Result 3, and with unknownLength its Length is Result 7, as
// standard input does.
class BlockMemoryStream final : public MInputStream {
public:
    BlockMemoryStream(std::string bytes, size_t blockSize, bool emptyAtEnd = false, bool unknownLength = false)
        : iBytes(std::move(bytes)), iBlockSize(blockSize), iEmptyAtEnd(emptyAtEnd), iUnknownLength(unknownLength) {}
    void Read(const uint8_t*& data, size_t& length) override {
        ++reads;
        if (iPosition >= int64_t(iBytes.size())) {
            if (!iEmptyAtEnd) throw Result(ErrorCode::EndOfData);
            data = nullptr;
            length = 0;
            return;
        }
        data = reinterpret_cast<const uint8_t*>(iBytes.data()) + iPosition;
        length = std::min(iBlockSize, iBytes.size() - size_t(iPosition));
        iPosition += int64_t(length);
    }
    bool EndOfData() const override { return iPosition >= int64_t(iBytes.size()); }
    void Seek(int64_t position) override {
        ++seeks;
        if (position < 0) throw Result(ErrorCode::InvalidArgument);
        iPosition = position;
    }
    int64_t Position() const override { return iPosition; }
    int64_t Length() const override {
        if (iUnknownLength) throw Result(ErrorCode::Unimplemented);
        return int64_t(iBytes.size());
    }

    int reads = 0;
    int seeks = 0;

private:
    std::string iBytes;
    size_t iBlockSize;
    bool iEmptyAtEnd;
    bool iUnknownLength;
    int64_t iPosition = 0;
};

using OrvalisTest::CodeOf;

}  // namespace OrvalisCore::Testing
