/*
 * Tests the engine's input streams: files read through a block cache, files and standard input
 * read through one buffer, and data already in memory. Most tests fill a TempFile with the pattern
 * from Bytes, open a stream on it, and compare what ReadAt returns with the matching part of that
 * pattern. CountingFileStream logs the block loads, which is how a test tells a read served from
 * the cache from one that went to the file. Failures are checked as thrown codes through CodeOf,
 * or as the code that a static New function stores for its caller.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <list>
#include <random>

#include "StreamTestSupport.h"
#include "base/FileInputStream.h"
#include "base/SimpleFileInputStream.h"

using namespace OrvalisCore;
using namespace OrvalisCore::Testing;

namespace {

// Since 7 is odd, byte i * 7 + 3 takes all 256 values before the pattern repeats: 3, 10, 17 and so
// on. Two offsets less than 256 apart therefore hold different bytes, and a read from slightly the
// wrong place cannot match.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 3);
    return s;
}

// Records the positions of the blocks it reads from the file.
class CountingFileStream final : public FileInputStream {
public:
    using FileInputStream::FileInputStream;
    // The position is logged before the base class reads, so a load that throws is recorded too.
    void ReadBlock(TCacheBlock& block, int64_t position) override {
        loads.push_back(position);
        FileInputStream::ReadBlock(block, position);
    }
    // Byte offsets in the file, in load order, not block numbers: the second block of 64 bytes is
    // logged as 64.
    std::vector<int64_t> loads;
};

// Returns the bytes from position to the end of its block, not the whole rest of the file: with
// 64-byte blocks, position 10 gives 54 bytes. They are copied into a string because Read only
// hands out a pointer.
std::string ReadAt(MInputStream& s, int64_t position) {
    s.Seek(position);
    const uint8_t* data;
    size_t length;
    s.Read(data, length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace

TEST(FileInputStream, BlocksOfAHundredByteFile) {
    const std::string content = Bytes(100);
    TempFile file(content);
    CountingFileStream s(file.Name(), 64, 32);
    // 32 blocks were asked for, but 100 bytes fill only two of 64, so no more are made.
    EXPECT_EQ(s.BlockCount(), 2);
    EXPECT_EQ(s.Length(), 100);
    const uint8_t* data;
    size_t length;
    s.Read(data, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), content.substr(0, 64));
    s.Read(data, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), content.substr(64));
    EXPECT_TRUE(s.EndOfData());
    EXPECT_EQ(CodeOf([&] { s.Read(data, length); }), ErrorCode::EndOfData);
    // The third read failed without loading anything.
    EXPECT_EQ(s.loads, (std::vector<int64_t>{0, 64}));

    // Cached: bytes 10 to 63 without touching the file.
    EXPECT_EQ(ReadAt(s, 10), content.substr(10, 54));
    // Reading moved the position from 10 by the 54 bytes delivered.
    EXPECT_EQ(s.Position(), 64);
    EXPECT_EQ(s.loads.size(), 2u);
    // At and past the end, with the last block cached or not.
    EXPECT_EQ(CodeOf([&] { ReadAt(s, 100); }), ErrorCode::EndOfData);
    // Seek and Read run inside the same check, so either of them may report the end.
    EXPECT_EQ(CodeOf([&] { ReadAt(s, 110); }), ErrorCode::EndOfData);
    // A new stream has nothing cached, so the same positions are now tried without the last block
    // in memory.
    CountingFileStream fresh(file.Name(), 64, 1);
    EXPECT_EQ(CodeOf([&] { ReadAt(fresh, 110); }), ErrorCode::EndOfData);
    EXPECT_EQ(CodeOf([&] { ReadAt(fresh, 100); }), ErrorCode::EndOfData);
    EXPECT_EQ(CodeOf([&] { fresh.Seek(-1); }), ErrorCode::InvalidArgument);
}

TEST(FileInputStream, NumberOfBlocks) {
    TempFile file(Bytes(100)), empty;
    // The count made is the requested one, at least 1 and at most the blocks the file needs.
    // Ten-byte blocks cap 32 at 10, a request of 0 becomes 1, and an empty file still gets one. A
    // request of -1 gives as many as the file needs: 100 bytes in blocks of 7 make 15.
    struct {
        const TempFile& file;
        int64_t blockSize;
        int32_t requested;
        int32_t made;
    } cases[] = {{file, 64, 32, 2}, {file, 64, 0, 1},   {file, 64, 1, 1},   {file, 10, 32, 10},
                 {file, 7, -1, 15}, {empty, 64, 32, 1}, {file, 1000, 5, 1}, {file, 50, 3, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FileInputStream(c.file.Name(), c.blockSize, c.requested).BlockCount(), c.made);
}

TEST(FileInputStream, LeastRecentlyUsedBlockIsReplaced) {
    TempFile file(Bytes(256));
    CountingFileStream s(file.Name(), 64, 2);
    // With two blocks cached, the second visit to 0 is a hit and leaves 1 as the older, so 2
    // replaces 1. Block 0 hits again, and 1 must be loaded once more in place of 2. Replacing by
    // age of loading would have dropped 0 instead and logged five loads.
    for (int64_t block : {0, 1, 0, 2, 0, 1}) ReadAt(s, block * 64);
    EXPECT_EQ(s.loads, (std::vector<int64_t>{0, 64, 128, 64}));
}

// Random reads against a model of the most-recently-used list.
TEST(FileInputStream, CacheFollowsTheModel) {
    const std::string content = Bytes(1000);
    TempFile file(content);
    // The fixed seed makes each run draw the same positions, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int32_t count : {1, 2, 3, 5}) {
        for (int64_t blockSize : {1, 7, 64, 333}) {
            CountingFileStream s(file.Name(), blockSize, count);
            std::list<int64_t> model;  // front: most recently used
            std::vector<int64_t> expected;
            for (int i = 0; i < 200; ++i) {
                const int64_t p = int64_t(rng() % 1000);
                // Integer division rounds down to the block's first byte: position 100 with blocks
                // of 64 starts at 64.
                const int64_t start = p / blockSize * blockSize;
                auto it = std::find(model.begin(), model.end(), start);
                if (it != model.end()) {
                    model.erase(it);
                } else {
                    expected.push_back(start);
                    // The stream's own count is used because it can be below the requested one:
                    // 1000 bytes in blocks of 333 need four, even when five are requested.
                    if (int32_t(model.size()) == s.BlockCount()) model.pop_back();
                }
                model.push_front(start);
                // The last block may be short: position 990 with blocks of 64 lies in the block
                // from 960, which ends at 1000 and gives 10 bytes.
                ASSERT_EQ(ReadAt(s, p),
                          content.substr(size_t(p), size_t(std::min<int64_t>(start + blockSize, 1000) - p)));
            }
            EXPECT_EQ(s.loads, expected) << count << " blocks of " << blockSize;
        }
    }
}

TEST(FileInputStream, Failures) {
    TempFile file(Bytes(10));
    struct {
        std::string name;
        int64_t blockSize;
        uint32_t code;
    } cases[] = {{"", 64, 15},
                 {file.Name() + ".missing", 64, 6},
                 {::testing::TempDir() + "no-such-dir/x", 64, 6},
                 {file.Name(), 0, 15},
                 {file.Name(), -64, 15},
                 {std::string(file.Name()) + std::string(1, '\0') + "x", 64, 6}};
    // Code 15 answers an empty name or a block size that is not positive, code 6 a file that
    // cannot be found. The name with a zero byte inside must count in full; cut off at that byte,
    // it would name the existing file.
    for (const auto& c : cases) {
        EXPECT_EQ(CodeOf([&] { FileInputStream(c.name, c.blockSize, 4); }), c.code) << c.name;
        // No case expects 99, so the check below proves that New stored a code. On success it
        // stores 0.
        uint32_t code = 99;
        EXPECT_EQ(FileInputStream::New(code, c.name, c.blockSize, 4), nullptr);
        EXPECT_EQ(code, c.code);
    }
    uint32_t code = 99;
    auto s = FileInputStream::New(code, file.Name(), 4, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(s->FileName(), file.Name());
}

TEST(FileInputStream, CopyIsIndependent) {
    const std::string content = Bytes(300);
    TempFile file(content);
    FileInputStream s(file.Name(), 64, 3);
    EXPECT_EQ(ReadAt(s, 100), content.substr(100, 28));
    auto copy = s.Copy();
    EXPECT_EQ(copy->FileName(), file.Name());
    EXPECT_EQ(copy->BlockSize(), 64);
    EXPECT_EQ(copy->BlockCount(), 3);
    // A copy takes over the file name, block size and block count but starts at 0, although the
    // original stands at 128.
    EXPECT_EQ(copy->Position(), 0);
    // Position 250 lies in the block from 192 to 255, hence 6 bytes. Moving the copy must leave
    // the original where it was.
    EXPECT_EQ(ReadAt(*copy, 250), content.substr(250, 6));
    EXPECT_EQ(s.Position(), 128);
}

TEST(SimpleFileInputStream, ReadsAFileThroughOneBuffer) {
    const std::string content = Bytes(3000);
    TempFile file(content);
    SimpleFileInputStream s(file.Name(), 100);  // the buffer becomes 1024 bytes
    EXPECT_EQ(s.Length(), 3000);
    std::string got;
    const uint8_t* data;
    size_t length;
    std::vector<size_t> sizes;
    while (!s.EndOfData()) {
        s.Read(data, length);
        sizes.push_back(length);
        got.append(reinterpret_cast<const char*>(data), length);
    }
    // 3000 bytes are two full buffers of 1024 and a rest of 952.
    EXPECT_EQ(sizes, (std::vector<size_t>{1024, 1024, 952}));
    EXPECT_EQ(got, content);
    s.Read(data, length);  // an empty block at the end, no Result
    EXPECT_EQ(length, 0u);
    // Seeking back from the end works, and the read delivers the last 10 bytes.
    EXPECT_EQ(ReadAt(s, 2990), content.substr(2990));
    EXPECT_EQ(s.Position(), 3000);
    EXPECT_EQ(CodeOf([&] { s.Seek(-1); }), ErrorCode::InvalidArgument);

    uint32_t code = 99;
    EXPECT_EQ(SimpleFileInputStream::New(code, "", 10), nullptr);
    EXPECT_EQ(code, 15u);
    EXPECT_EQ(SimpleFileInputStream::New(code, file.Name() + ".missing", 10), nullptr);
    EXPECT_EQ(code, 6u);
}

TEST(SimpleFileInputStream, StandardInput) {
    const std::string content = Bytes(1500);
    TempFile file(content);
    // Keeps the real standard input so that it can be put back at the end; in between, descriptor
    // 0 reads the temporary file.
    const int saved = ::dup(0);
    const int fd = ::open(file.Name().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 0), 0);
    ::close(fd);
    // Both names stand for standard input. The two passes share one descriptor, so the offset is
    // set back to 0 before each.
    for (const char* name : {"-", "-.xml"}) {
        ::lseek(0, 0, SEEK_SET);
        SimpleFileInputStream s(name, 0);
        EXPECT_EQ(CodeOf([&] { s.Length(); }), ErrorCode::Unimplemented);
        EXPECT_EQ(s.FileName(), name);
        const uint8_t* data;
        size_t length;
        s.Read(data, length);
        EXPECT_EQ(length, 1024u);
        s.Read(data, length);
        EXPECT_EQ(length, 476u);
        // Standard input has no known length, so having read all 1500 bytes is not yet the end.
        // The empty read that follows reveals it.
        EXPECT_FALSE(s.EndOfData());
        s.Read(data, length);
        EXPECT_EQ(length, 0u);
        EXPECT_TRUE(s.EndOfData());
    }
    // F_GETFD fails with -1 on a closed descriptor, so this shows that destroying the streams left
    // descriptor 0 alone.
    EXPECT_NE(::fcntl(0, F_GETFD), -1);  // standard input stays open
    ::dup2(saved, 0);
    ::close(saved);
}

// Descriptor 0 is a file's like any other once the process's standard input is closed:
// streams opened there and destroyed close it. Run in a process of its own, whose standard
// input the test may close.
TEST(SimpleFileInputStream, ADescriptorOfZeroIsClosedLikeAnyOther) {
    TempFile file(Bytes(10));
    // Listing the directory opens a descriptor of its own, which is counted on both calls and
    // cancels out in the comparison.
    const auto openDescriptors = [] {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
        return count;
    };
    // Each function creates a temporary stream, destroyed before the function returns, so its
    // descriptor should be closed by then.
    const std::function<void()> streams[] = {
        [&] { SimpleFileInputStream(file.Name(), 0); },
        [&] { FileInputStream(file.Name(), 64, 2); },
    };
    for (const std::function<void()>& stream : streams) {
        // With 0 closed, the next open gets descriptor 0, the lowest one free. A stream that
        // failed to close it would raise the count and leave 0 open, and the exit status would be
        // 1.
        const auto threeStreams = [&] {
            ::close(0);
            const size_t before = openDescriptors();
            for (int i = 0; i < 3; ++i) stream();
            const size_t after = openDescriptors();
            std::fprintf(stderr, "descriptors %zu before, %zu after\n", before, after);
            ::_exit(after == before && ::fcntl(0, F_GETFD) == -1 ? 0 : 1);
        };
        EXPECT_EXIT(threeStreams(), ::testing::ExitedWithCode(0), "");
    }
}

TEST(MemoryInputStream, DeliversEverythingAtOnce) {
    const std::string content = Bytes(10);
    // The stream is given the bytes and their count; content stays alive for the whole test.
    MemoryInputStream s(content.data(), content.size());
    EXPECT_EQ(ReadAt(s, 3), content.substr(3));
    EXPECT_TRUE(s.EndOfData());
    EXPECT_EQ(s.FileName(), "");
    // The position just after the last byte can be sought, but reading there fails, while 11 is
    // refused by Seek itself. The refused seeks leave the position at 10.
    s.Seek(10);
    const uint8_t* data;
    size_t length;
    EXPECT_EQ(CodeOf([&] { s.Read(data, length); }), ErrorCode::EndOfData);
    EXPECT_EQ(CodeOf([&] { s.Seek(11); }), ErrorCode::EndOfData);
    EXPECT_EQ(CodeOf([&] { s.Seek(-1); }), ErrorCode::InvalidArgument);
    EXPECT_EQ(s.Position(), 10);
}
