#pragma once
// A map file stored enciphered: the "OvCiTwof" container, read as an ordinary file stream
// of the plain bytes. Container layout: the magic (8 bytes), the plain length and the
// cipher block size 16 (big-endian u32 each), the initial vector (16 bytes), then the
// plain bytes enciphered with Twofish as one CBC chain, the last block filled up.

#include <memory>
#include <string>

#include "base/FileInputStream.h"
#include "formats/Encryption.h"

namespace OrvalisCore {

class CEncryptedFileInputStream final : public FileInputStream {
public:
    static constexpr int64_t kBlockSize = 65536;
    static constexpr int32_t kBlockCount = 32;
    static constexpr int32_t kHeaderSize = 32;

    // Opens a container with a key (its bytes; the length counts, not a terminator).
    // Result 41 for a key shorter than 8 bytes, 15 for one longer than 32, 9 for a file
    // shorter than the header, 7 for another magic or block size, and the failures of
    // FileInputStream. A wrong key is not detected: the stream delivers meaningless bytes.
    CEncryptedFileInputStream(const std::string& fileName, const std::string& key);
    // The general form: with a key, as above; without one, the key schedule of the given
    // cipher is copied. Result 15 when neither gives a key.
    CEncryptedFileInputStream(const std::string& fileName, const std::string* key, const CTwofishEncryption* cipher);

    // The constructor without exceptions: code 0 and the stream, or the Result's code
    // (2 out of memory, 1 anything else) and null.
    static std::unique_ptr<CEncryptedFileInputStream> New(uint32_t& code, const std::string& fileName,
                                                          const std::string& key) noexcept;

    // A stream of its own on the same file with a copy of the key schedule.
    std::unique_ptr<FileInputStream> Copy() const override;
    // Deciphers the cache block at plain position `position` (a multiple of the block
    // size), with the 16 cipher bytes before it as the vector. Only whole cipher blocks up
    // to the plain length are delivered. Result 9 when the file cannot be read there.
    void ReadBlock(TCacheBlock& block, int64_t position) override;

private:
    CTwofishEncryption iCipher;
    std::unique_ptr<uint8_t[]> iReadBuffer;  // the vector, then one block of cipher text
    uint32_t iPlainLength = 0;
};

}  // namespace OrvalisCore
