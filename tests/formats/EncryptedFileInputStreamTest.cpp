// The enciphered map container read as a file stream; containers are enciphered by
// libgcrypt in the test writer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "Ovm1Container.h"
#include "base/Result.h"
#include "formats/EncryptedFileInputStream.h"

using namespace OrvalisCore;
using OrvalisTest::Bytes;
using OrvalisTest::Ovm1Container;
using OrvalisTest::Ovm1ContainerOptions;

namespace {

// A file removed at the end of the scope.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        static std::atomic<int> counter{0};
        iName = ::testing::TempDir() + "orvalis-container-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter++);
        std::FILE* f = std::fopen(iName.c_str(), "wb");
        if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
            std::fclose(f) != 0)
            ADD_FAILURE() << "cannot write " << iName;
    }
    ~TempFile() { std::remove(iName.c_str()); }
    const std::string& Name() const { return iName; }

private:
    std::string iName;
};

Bytes Pattern(size_t n) {
    Bytes bytes(n);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    return bytes;
}

// Everything the stream delivers from a position on, until Result 3.
Bytes ReadFrom(FileInputStream& stream, int64_t position) {
    Bytes out;
    stream.Seek(position);
    while (!stream.EndOfData()) {
        const uint8_t* data;
        size_t length;
        try {
            stream.Read(data, length);
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), ErrorCode::EndOfData);
            break;
        }
        out.insert(out.end(), data, data + length);
    }
    return out;
}

uint32_t OpenCode(const std::string& name, const std::string& key) {
    uint32_t code = 99;
    CEncryptedFileInputStream::New(code, name, key);
    return code;
}

const std::string kKey = "Kestrel over the moor";  // 21 bytes: a 192-bit key
const std::string kKey16 = "cormorant-12";          // 12 bytes: filled to 16

TEST(EncryptedFileInputStream, DeliversPlainBytesFromAnyPosition) {
    const size_t size = 3 * 65536 + 1000;
    const Bytes plain = Pattern(size);
    const TempFile file(Ovm1Container(plain, kKey16));
    CEncryptedFileInputStream stream(file.Name(), kKey16);
    EXPECT_EQ(stream.Length(), int64_t(size));
    EXPECT_EQ(stream.BlockSize(), 65536);

    // Blocks are deciphered in any order, each with the cipher bytes before it as vector.
    for (int64_t position : {int64_t(65536 + 5), int64_t(2 * 65536), int64_t(size - 1), int64_t(0), int64_t(70000)}) {
        SCOPED_TRACE(position);
        stream.Seek(position);
        const uint8_t* data;
        size_t length;
        stream.Read(data, length);
        const int64_t blockEnd = std::min<int64_t>(position / 65536 * 65536 + 65536, int64_t(size));
        ASSERT_EQ(int64_t(length), blockEnd - position);
        EXPECT_TRUE(std::equal(data, data + length, plain.begin() + position));
    }
    EXPECT_EQ(ReadFrom(stream, 0), plain);
    // Past the plain length: the end of data, whatever the file holds there.
    for (int64_t position : {int64_t(size), int64_t(size) + 70000}) {
        stream.Seek(position);
        const uint8_t* data;
        size_t length;
        try {
            stream.Read(data, length);
            ADD_FAILURE() << "read past the end at " << position;
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), ErrorCode::EndOfData);
        }
    }

    // A copy has its own position and cipher and outlives the original.
    std::unique_ptr<FileInputStream> copy = stream.Copy();
    stream.Seek(5);
    EXPECT_EQ(copy->Length(), int64_t(size));
    EXPECT_EQ(copy->FileName(), file.Name());
    EXPECT_EQ(ReadFrom(*copy, 65530), Bytes(plain.begin() + 65530, plain.end()));
}

// The stream ends at the plain length or at the last whole cipher block, whichever is first.
TEST(EncryptedFileInputStream, EndsAtPlainLengthAndLastWholeBlock) {
    const Bytes plain = Pattern(100);  // 7 cipher blocks, the last one filled up
    const Bytes container = Ovm1Container(plain, kKey16);
    struct Case {
        const char* what;
        std::optional<uint32_t> plainLength;  // replaces the header's
        size_t fileSize;                      // the container cut to this size
        size_t delivered;
    };
    const Case cases[] = {
        {"whole", {}, container.size(), 100},
        {"shorter plain length", 50, container.size(), 50},
        {"plain length ends a block", 48, container.size(), 48},
        {"cut inside a block", {}, 32 + 16 * 3 + 5, 48},
        {"cut inside the first block", {}, 32 + 10, 0},
        {"plain length beyond the data", 1000000, container.size(), 112},
        {"empty", 0, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ovm1ContainerOptions options;
        options.plainLength = c.plainLength;
        options.filling = 0xEE;
        Bytes bytes = Ovm1Container(plain, kKey16, options);
        bytes.resize(c.fileSize);
        const TempFile file(bytes);
        CEncryptedFileInputStream stream(file.Name(), kKey16);
        // The header's length, but never more than the whole cipher blocks present.
        EXPECT_EQ(stream.Length(), int64_t(c.delivered));
        Bytes expected(plain.begin(), plain.begin() + std::min(c.delivered, plain.size()));
        expected.resize(c.delivered, 0xEE);  // the filling, deciphered, when the header claims more
        EXPECT_EQ(ReadFrom(stream, 0), expected);
        if (c.delivered > 0) {
            EXPECT_EQ(ReadFrom(stream, int64_t(c.delivered) - 1).size(), 1u);
        }
    }
    // A block that the plain length promises but the file lacks lies past the end: the
    // stream is as long as its cipher text, not its 4 GiB claim.
    Ovm1ContainerOptions options;
    options.plainLength = 0xFFFFFFF0;
    const TempFile file(Ovm1Container(plain, kKey16, options));
    CEncryptedFileInputStream stream(file.Name(), kKey16);
    EXPECT_EQ(stream.Length(), 112);
    stream.Seek(70000);
    const uint8_t* data;
    size_t length;
    try {
        stream.Read(data, length);
        ADD_FAILURE() << "read past the file";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), ErrorCode::EndOfData);
    }
}

TEST(EncryptedFileInputStream, KeyLengths) {
    const Bytes plain = Pattern(300);
    struct Case {
        size_t length;
        uint32_t code;
    };
    // libgcrypt has no 192-bit Twofish: keys of 17 to 24 bytes are checked against the
    // engine's own encipherment, whose 192-bit tables match the published answers.
    for (Case c : {Case{7, 41}, Case{8, 0}, Case{16, 0}, Case{17, 0}, Case{24, 0}, Case{25, 0}, Case{32, 0},
                   Case{33, 15}}) {
        SCOPED_TRACE(c.length);
        std::string key(c.length, 'k');
        for (size_t i = 0; i < key.size(); ++i) key[i] = char('A' + i);
        Bytes container;
        if (c.length > 16 && c.length <= 24) {
            CTwofishEncryption cipher;
            ASSERT_EQ(cipher.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size()), 0u);
            Bytes padded = plain;
            padded.resize(304, 0);
            container = Ovm1Container({}, kKey16);  // the header; its plain length is patched
            container[11] = uint8_t(plain.size());
            container[10] = uint8_t(plain.size() >> 8);
            container.resize(32 + padded.size());
            cipher.EncryptCbc(padded.data(), container.data() + 32, container.data() + 16, padded.size() / 16);
        } else {
            container = Ovm1Container(plain, c.length >= 8 && c.length <= 32 ? key : kKey16);
        }
        const TempFile file(container);
        EXPECT_EQ(OpenCode(file.Name(), key), c.code);
        if (c.code == 0) {
            CEncryptedFileInputStream stream(file.Name(), key);
            EXPECT_EQ(ReadFrom(stream, 0), plain);
        }
    }
    // A key with a zero byte in it counts in full.
    const std::string zeroKey("abc\0defghij", 11);
    const TempFile file(Ovm1Container(plain, zeroKey));
    CEncryptedFileInputStream stream(file.Name(), zeroKey);
    EXPECT_EQ(ReadFrom(stream, 0), plain);

    // A wrong key is not detected; the bytes are meaningless.
    CEncryptedFileInputStream wrong(file.Name(), std::string("abc\0defghik", 11));
    EXPECT_NE(ReadFrom(wrong, 0), plain);
}

TEST(EncryptedFileInputStream, RefusesBadFiles) {
    const Bytes good = Ovm1Container(Pattern(40), kKey16);
    auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t code;
    };
    const Case cases[] = {
        {"31 bytes", Bytes(good.begin(), good.begin() + 31), ErrorCode::Io},
        {"empty", Bytes{}, ErrorCode::Io},
        {"magic", changed(7, 'F'), ErrorCode::Unimplemented},
        {"block size 8", changed(15, 8), ErrorCode::Unimplemented},
        {"block size 256 + 16", changed(14, 1), ErrorCode::Unimplemented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFile file(c.bytes);
        EXPECT_EQ(OpenCode(file.Name(), kKey16), c.code);
    }
    EXPECT_EQ(OpenCode("", kKey16), ErrorCode::InvalidArgument);
    EXPECT_EQ(OpenCode(::testing::TempDir() + "orvalis-no-such-container", kKey16), ErrorCode::NotFound);
    // The general form needs a key or a keyed cipher.
    const TempFile file(good);
    EXPECT_THROW(CEncryptedFileInputStream(file.Name(), nullptr, nullptr), Result);
    const CTwofishEncryption unkeyed;
    EXPECT_THROW(CEncryptedFileInputStream(file.Name(), nullptr, &unkeyed), Result);
}

}  // namespace
