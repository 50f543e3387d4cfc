// Twofish against the published known answers, libgcrypt's Twofish and nettle's (the one
// with 192-bit keys).

#include <gtest/gtest.h>
#include <nettle/cbc.h>
#include <nettle/twofish.h>

#include <cstring>
#include <new>
#include <random>

#include "Ovm1Container.h"
#include "base/Result.h"
#include "formats/Encryption.h"

using namespace OrvalisCore;
using OrvalisTest::Bytes;

namespace {

// Checks CTwofishEncryption from three sides: against fixed answers, against two other libraries
// on random data, and in its handling of key lengths, damaged cipher text, copying and
// destruction. The tests share the small helpers for hex, random bytes and single blocks. A key
// has to be set before anything is enciphered, and it stays in force until another is accepted.
// Random input comes from generators with constant seeds, so a failure repeats on the next run.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    // Two digits make one byte, so "9F58" gives 0x9F, 0x58. The bound i + 1 drops an odd last
    // digit instead of reading past the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes RandomBytes(std::mt19937& random, size_t n) {
    Bytes bytes(n);
    // One draw per byte, keeping its low eight bits. The data depends on the order of calls on the
    // same generator, so an added call changes everything drawn after it.
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// Enciphers one block under the key in force. Only a pointer is passed on, so plain must hold at
// least 16 bytes.
Bytes Encipher(const CTwofishEncryption& cipher, const Bytes& plain) {
    Bytes out(16);
    cipher.EncryptBlock(plain.data(), out.data());
    return out;
}

// The published tables: a zero block under each key, and the last of 49 chained
// encipherments in which each plain text is the previous cipher text and each key is the
// previous plain text followed by the previous key.
struct KnownAnswer {
    std::string key, cipher, iterated;
};
// Later tests pick entries by index: 1 for its 24-byte key and 2 for its 32-byte key. Keep the
// order when adding rows.
const KnownAnswer kKnownAnswers[] = {
    {"00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A", "5D9D4EEFFA9151575524F115815A12E0"},
    {"0123456789ABCDEFFEDCBA98765432100011223344556677", "CFD1D2E5A9BE9CDF501F13B892BD2248",
     "E75449212BEEF9F4A390BD860A640941"},
    {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "37527BE0052334B89F0CFCCAE87CFA20",
     "37FE26FF1CF66175F5DDF4C33B97A205"},
};

TEST(Twofish, PublishedKnownAnswers) {
    CTwofishEncryption cipher;
    EXPECT_EQ(cipher.BlockSize(), 16);
    EXPECT_FALSE(cipher.KeySet());
    for (const KnownAnswer& answer : kKnownAnswers) {
        SCOPED_TRACE(answer.key);
        const Bytes key = FromHex(answer.key);
        ASSERT_EQ(cipher.SetKey(key.data(), key.size()), 0u);
        EXPECT_TRUE(cipher.KeySet());
        const Bytes zero(16, 0);
        const Bytes enciphered = Encipher(cipher, zero);
        EXPECT_EQ(enciphered, FromHex(answer.cipher));
        Bytes back(16);
        cipher.DecryptBlock(enciphered.data(), back.data());
        EXPECT_EQ(back, zero);

        // The chain starts from a zero key and zero text. It takes only the length from the
        // table's key, not its bytes.
        Bytes chainKey(key.size(), 0), text(16, 0), previous;
        for (int step = 1; step <= 49; ++step) {
            ASSERT_EQ(cipher.SetKey(chainKey.data(), chainKey.size()), 0u);
            // Saved before text is overwritten, because the next key is built from this step's
            // plain text.
            previous = text;
            text = Encipher(cipher, text);
            // Putting the plain text in front and cutting to the key length drops the oldest
            // bytes. A 16-byte key is replaced whole; a 24-byte key becomes the 16 new bytes and
            // the first 8 of the old key.
            chainKey.insert(chainKey.begin(), previous.begin(), previous.end());
            chainKey.resize(key.size());
        }
        EXPECT_EQ(text, FromHex(answer.iterated));
    }
}

// libgcrypt has 128- and 256-bit Twofish; keys of 8 to 16 and 25 to 32 bytes are given to
// it filled with zeros.
TEST(Twofish, AgreesWithLibgcryptInEcbAndCbc) {
    std::mt19937 random(20240611);
    for (size_t keyLength : {8u, 13u, 16u, 25u, 31u, 32u}) {
        SCOPED_TRACE(keyLength);
        const Bytes key = RandomBytes(random, keyLength);
        Bytes filledKey = key;
        // Lengths 8, 13 and 16 go to 16 bytes; 25, 31 and 32 go to 32. The class under test still
        // gets the short key, so its own filling is what is compared.
        filledKey.resize(keyLength <= 16 ? 16 : 32, 0);
        CTwofishEncryption cipher;
        ASSERT_EQ(cipher.SetKey(key.data(), key.size()), 0u);

        const size_t blocks = 37;
        const Bytes plain = RandomBytes(random, 16 * blocks);
        const Bytes vector = RandomBytes(random, 16);
        const Bytes ecb = OrvalisTest::GcryptTwofish(filledKey, {}, plain, true);
        const Bytes cbc = OrvalisTest::GcryptTwofish(filledKey, vector, plain, true);

        Bytes out(plain.size());
        for (size_t b = 0; b < blocks; ++b) cipher.EncryptBlock(&plain[16 * b], &out[16 * b]);
        EXPECT_EQ(out, ecb);
        // Deciphers the library's output rather than the class's own, so a mistake made alike in
        // both directions cannot cancel out.
        for (size_t b = 0; b < blocks; ++b) cipher.DecryptBlock(&ecb[16 * b], &out[16 * b]);
        EXPECT_EQ(out, plain);

        cipher.EncryptCbc(plain.data(), out.data(), vector.data(), blocks);
        EXPECT_EQ(out, cbc);
        // The same buffer is source and destination here: the result must not change when cipher
        // text overwrites the plain text.
        Bytes inPlace = plain;
        cipher.EncryptCbc(inPlace.data(), inPlace.data(), vector.data(), blocks);
        EXPECT_EQ(inPlace, cbc);
        cipher.DecryptCbc(cbc.data(), out.data(), vector.data(), blocks);
        EXPECT_EQ(out, plain);
        // The generic chaining loop of the base class gives the same.
        std::fill(out.begin(), out.end(), 0);
        // The qualified name calls the base class's version even if the derived class overrides
        // it. The buffer is cleared first so that the plain text left by the previous call cannot
        // satisfy the check.
        cipher.CEncryption::DecryptCbc(cbc.data(), out.data(), vector.data(), blocks);
        EXPECT_EQ(out, plain);
        EXPECT_EQ(OrvalisTest::GcryptTwofish(filledKey, vector, cbc, false), plain);
    }
}

// libgcrypt has no 192-bit Twofish: nettle's is the reference for keys of 17 to 24 bytes,
// filled with zeros to 24.
TEST(Twofish, AgreesWithNettleFor192BitKeys) {
    std::mt19937 random(20261214);
    for (size_t keyLength : {17u, 20u, 23u, 24u}) {
        SCOPED_TRACE(keyLength);
        const Bytes key = RandomBytes(random, keyLength);
        Bytes filledKey = key;
        filledKey.resize(24, 0);
        twofish_ctx reference;
        // This call takes no length and reads 24 bytes, so the key must be filled beforehand.
        twofish192_set_key(&reference, filledKey.data());
        CTwofishEncryption cipher;
        ASSERT_EQ(cipher.SetKey(key.data(), key.size()), 0u);

        const size_t blocks = 37;
        const Bytes plain = RandomBytes(random, 16 * blocks);
        Bytes ecb(plain.size()), cbc(plain.size()), out(plain.size());
        twofish_encrypt(&reference, ecb.size(), ecb.data(), plain.data());
        Bytes vector = RandomBytes(random, 16);
        // cbc_encrypt leaves the last cipher block in the vector it is given, so the starting
        // value is kept for the calls below.
        const Bytes firstVector = vector;
        cbc_encrypt(&reference, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), 16, vector.data(), cbc.size(),
                    cbc.data(), plain.data());

        for (size_t b = 0; b < blocks; ++b) cipher.EncryptBlock(&plain[16 * b], &out[16 * b]);
        EXPECT_EQ(out, ecb);
        for (size_t b = 0; b < blocks; ++b) cipher.DecryptBlock(&ecb[16 * b], &out[16 * b]);
        EXPECT_EQ(out, plain);
        cipher.EncryptCbc(plain.data(), out.data(), firstVector.data(), blocks);
        EXPECT_EQ(out, cbc);
        cipher.DecryptCbc(cbc.data(), out.data(), firstVector.data(), blocks);
        EXPECT_EQ(out, plain);
    }
}

TEST(Twofish, KeyLengths) {
    const Bytes key = FromHex(kKnownAnswers[2].key);
    CTwofishEncryption cipher, filled;
    // Short keys are the same bytes filled with zeros to 16, 24 or 32 bytes.
    for (size_t length : {8u, 15u, 16u, 17u, 24u, 25u, 31u, 32u}) {
        SCOPED_TRACE(length);
        Bytes padded(key.begin(), key.begin() + length);
        // For example, 15 bytes are filled to 16, 17 to 24 and 25 to 32.
        padded.resize(length <= 16 ? 16 : length <= 24 ? 24 : 32, 0);
        ASSERT_EQ(cipher.SetKey(key.data(), length), 0u);
        ASSERT_EQ(filled.SetKey(padded.data(), padded.size()), 0u);
        EXPECT_TRUE(cipher.SameSchedule(filled));
    }
    // A 17-byte key is a 192-bit key, not a 256-bit one.
    Bytes as256(key.begin(), key.begin() + 17);
    as256.resize(32, 0);
    ASSERT_EQ(filled.SetKey(as256.data(), as256.size()), 0u);
    ASSERT_EQ(cipher.SetKey(key.data(), 17), 0u);
    EXPECT_FALSE(cipher.SameSchedule(filled));

    // Refused keys leave the key in force alone.
    ASSERT_EQ(cipher.SetKey(key.data(), 16), 0u);
    // A fixed block enciphered under the accepted key serves as a probe: if a refused key changed
    // the schedule, this result would change too.
    const Bytes before = Encipher(cipher, Bytes(16, 7));
    struct Refused {
        size_t length;
        uint32_t code;
    };
    // As long as the longest refused length, so each length passed below stays within the array.
    const Bytes longKey(40, 0x5A);
    // 7 and 33 lie just outside the accepted range of 8 to 32 bytes; 0 and 40 lie further out. Too
    // short and too long give different codes.
    for (Refused refused : {Refused{0, 41}, Refused{7, 41}, Refused{33, 15}, Refused{40, 15}}) {
        SCOPED_TRACE(refused.length);
        EXPECT_EQ(cipher.SetKey(longKey.data(), refused.length), refused.code);
        EXPECT_EQ(Encipher(cipher, Bytes(16, 7)), before);
    }
    EXPECT_EQ(ErrorString(41), "encryption key is too short");
}

TEST(Twofish, ChangedCipherBlockGarblesTwoPlainBlocks) {
    CTwofishEncryption cipher;
    const Bytes key(16, 0x42);
    ASSERT_EQ(cipher.SetKey(key.data(), key.size()), 0u);
    std::mt19937 random(7);
    const Bytes plain = RandomBytes(random, 16 * 6), vector = RandomBytes(random, 16);
    Bytes cipherText(plain.size()), back(plain.size());
    cipher.EncryptCbc(plain.data(), cipherText.data(), vector.data(), 6);
    // Flips the lowest bit of byte 5 in block 2. In CBC a plain block is the deciphered cipher
    // block XORed with the cipher block before it, so block 2 is scrambled, block 3 takes over the
    // flipped bit, and the others come back intact.
    cipherText[16 * 2 + 5] ^= 1;
    cipher.DecryptCbc(cipherText.data(), back.data(), vector.data(), 6);
    for (size_t b = 0; b < 6; ++b) {
        const bool same = std::memcmp(&back[16 * b], &plain[16 * b], 16) == 0;
        EXPECT_EQ(same, b != 2 && b != 3) << "block " << b;
    }
    // Block 3 differs in exactly the flipped bit.
    EXPECT_EQ(back[16 * 3 + 5] ^ plain[16 * 3 + 5], 1);
}

TEST(Twofish, CopyKeepsScheduleAndDestructionWipesIt) {
    const Bytes key = FromHex(kKnownAnswers[1].key);
    // The object is built in an array the test owns, so its bytes can still be read once it has
    // been destroyed.
    alignas(CTwofishEncryption) unsigned char storage[sizeof(CTwofishEncryption)] = {};  // padding stays zero
    auto* cipher = new (storage) CTwofishEncryption;
    ASSERT_EQ(cipher->SetKey(key.data(), key.size()), 0u);
    {
        // The copy enciphers without a SetKey call of its own. Its scope ends before the original
        // is destroyed.
        const CTwofishEncryption copy(*cipher);
        EXPECT_TRUE(copy.SameSchedule(*cipher));
        EXPECT_EQ(Encipher(copy, Bytes(16, 0)), FromHex(kKnownAnswers[1].cipher));
    }
    cipher->~CTwofishEncryption();
    // Past the object's header (virtual table pointer and block size) nothing is left.
    size_t nonZero = 0;
    // The start at 16 fits a header with an 8-byte pointer; it has to move if the header grows.
    for (size_t i = 16; i < sizeof storage; ++i) nonZero += storage[i] != 0;
    EXPECT_EQ(nonZero, 0u);
}

}  // namespace
