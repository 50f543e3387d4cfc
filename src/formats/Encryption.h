#pragma once
// Block ciphers for enciphered map files: the abstract block cipher with its CBC loops,
// and Twofish (128-bit blocks; 128-, 192- and 256-bit keys; 16 rounds).

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

class CEncryption {
public:
    virtual ~CEncryption() = default;

    int32_t BlockSize() const { return iBlockSize; }

    // Sets the key from length bytes; returns a Result code, 0 on success.
    virtual uint32_t SetKey(const uint8_t* key, size_t length) = 0;
    // One block from input to output; the two may be the same buffer.
    virtual void EncryptBlock(const uint8_t* input, uint8_t* output) const = 0;
    virtual void DecryptBlock(const uint8_t* input, uint8_t* output) const = 0;

    // Deciphers blockCount consecutive blocks chained in CBC mode; vector holds the
    // block-size bytes that precede the first cipher block. Cipher and plain text must not
    // overlap.
    virtual void DecryptCbc(const uint8_t* cipher, uint8_t* plain, const uint8_t* vector, size_t blockCount) const;
    // Enciphers blockCount consecutive blocks in CBC mode; plain and cipher may be the
    // same buffer.
    void EncryptCbc(const uint8_t* plain, uint8_t* cipher, const uint8_t* vector, size_t blockCount) const;

protected:
    explicit CEncryption(int32_t blockSize) : iBlockSize(blockSize) {}
    CEncryption(const CEncryption&) = default;
    CEncryption& operator=(const CEncryption&) = default;

private:
    int32_t iBlockSize;
};

class CTwofishEncryption final : public CEncryption {
public:
    static constexpr int32_t kBlockSize = 16;

    // No key yet: the key schedule is all zeros. The cipher tests itself against the
    // published test vectors once per process; a failure throws Result 1 here, every time.
    CTwofishEncryption();
    // Copies the key schedule (used to give another stream on the same file its own cipher).
    CTwofishEncryption(const CTwofishEncryption& other);
    CTwofishEncryption& operator=(const CTwofishEncryption& other);
    // Wipes the key schedule.
    ~CTwofishEncryption() override;

    // Keys of 8 to 32 bytes, filled with zero bytes to 16, 24 or 32 bytes. Returns 41 for
    // a key shorter than 8 bytes and 15 for one longer than 32; the key in force then stays
    // as it was. The key bytes are not kept.
    uint32_t SetKey(const uint8_t* key, size_t length) override;
    void EncryptBlock(const uint8_t* input, uint8_t* output) const override;
    void DecryptBlock(const uint8_t* input, uint8_t* output) const override;
    void DecryptCbc(const uint8_t* cipher, uint8_t* plain, const uint8_t* vector, size_t blockCount) const override;

    bool KeySet() const { return iKeySet; }
    // True when both ciphers hold the same key schedule.
    bool SameSchedule(const CTwofishEncryption& other) const;

private:
    struct NoSelfTest {};
    explicit CTwofishEncryption(NoSelfTest) noexcept;
    friend bool TwofishSelfTest();

    void Wipe() noexcept;

    // The four key-dependent S-boxes, each already multiplied by its column of the MDS
    // matrix, so that g(x) is four lookups and three XORs; then the 40 round subkeys.
    uint32_t iSBox[4][256];
    uint32_t iSubkey[40];
    bool iKeySet = false;
};

}  // namespace OrvalisCore
