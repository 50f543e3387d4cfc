// Twofish as published in 1998: 16 rounds of a Feistel network whose function g uses four
// key-dependent S-boxes (q permutations with key bytes in between) followed by the MDS
// matrix. The S-boxes are precomputed per key together with their MDS column, so that
// enciphering a block is table lookups, XORs, additions and rotations only.

#include <string.h>  // explicit_bzero

#include <array>
#include <bit>
#include <cstring>
#include <mutex>

#include "base/Result.h"
#include "formats/Encryption.h"

namespace OrvalisCore {

namespace {

// The 4-bit permutations from which q0 and q1 are built.
constexpr uint8_t kQ0Nibbles[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr uint8_t kQ1Nibbles[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

constexpr uint8_t RotateNibbleRight(unsigned x) { return uint8_t(((x >> 1) | (x << 3)) & 15); }

using ByteTable = std::array<uint8_t, 256>;

constexpr ByteTable MakeQ(const uint8_t (&t)[4][16]) {
    ByteTable q{};
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned a0 = x >> 4, b0 = x & 15;
        const unsigned a1 = a0 ^ b0, b1 = (a0 ^ RotateNibbleRight(b0) ^ (a0 << 3)) & 15;
        const unsigned a2 = t[0][a1], b2 = t[1][b1];
        const unsigned a3 = a2 ^ b2, b3 = (a2 ^ RotateNibbleRight(b2) ^ (a2 << 3)) & 15;
        q[x] = uint8_t((t[3][b3] << 4) | t[2][a3]);
    }
    return q;
}

constexpr ByteTable kQ[2] = {MakeQ(kQ0Nibbles), MakeQ(kQ1Nibbles)};

constexpr bool IsPermutation(const ByteTable& q) {
    bool seen[256] = {};
    for (uint8_t v : q) {
        if (seen[v]) return false;
        seen[v] = true;
    }
    return true;
}
static_assert(IsPermutation(kQ[0]) && IsPermutation(kQ[1]) && kQ[0][0] == 0xA9 && kQ[1][0] == 0x75);

// Multiplication in GF(2^8) modulo the given polynomial.
constexpr uint8_t GfMultiply(unsigned a, unsigned b, unsigned polynomial) {
    unsigned product = 0;
    for (; b; b >>= 1) {
        if (b & 1) product ^= a;
        a <<= 1;
        if (a & 0x100) a ^= polynomial;
    }
    return uint8_t(product);
}

constexpr unsigned kMdsPolynomial = 0x169;  // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned kRsPolynomial = 0x14D;   // x^8 + x^6 + x^3 + x^2 + 1

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// kMdsColumn[j][x]: column j of the MDS matrix times x, row i in byte i of the word.
using WordTable = std::array<uint32_t, 256>;
constexpr std::array<WordTable, 4> MakeMdsColumns() {
    std::array<WordTable, 4> columns{};
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned x = 0; x < 256; ++x) {
            uint32_t word = 0;
            for (unsigned i = 0; i < 4; ++i) word |= uint32_t(GfMultiply(kMds[i][j], x, kMdsPolynomial)) << (8 * i);
            columns[j][x] = word;
        }
    return columns;
}
constexpr std::array<WordTable, 4> kMdsColumn = MakeMdsColumns();

// Which q permutation byte j passes through at each stage of h: the stages of the fourth
// and third key words (256- and 192-bit keys only), then those before the second and the
// first key word, then the last one.
constexpr uint8_t kQChoice[5][4] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}};

inline uint8_t KeyByte(uint32_t word, unsigned j) { return uint8_t(word >> (8 * j)); }

// Byte j of h's input through the q permutations with the key words' bytes between them;
// keys holds k words (2, 3 or 4).
inline uint8_t HByte(unsigned j, uint8_t y, const uint32_t* keys, unsigned k) {
    if (k == 4) y = kQ[kQChoice[0][j]][y] ^ KeyByte(keys[3], j);
    if (k >= 3) y = kQ[kQChoice[1][j]][y] ^ KeyByte(keys[2], j);
    y = kQ[kQChoice[2][j]][y] ^ KeyByte(keys[1], j);
    y = kQ[kQChoice[3][j]][y] ^ KeyByte(keys[0], j);
    return kQ[kQChoice[4][j]][y];
}

inline uint32_t H(uint32_t x, const uint32_t* keys, unsigned k) {
    uint32_t result = 0;
    for (unsigned j = 0; j < 4; ++j) result ^= kMdsColumn[j][HByte(j, KeyByte(x, j), keys, k)];
    return result;
}

inline uint32_t LoadLe(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLe(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

bool TwofishSelfTest();

namespace {

bool SelfTestPassed() {
    static std::once_flag once;
    static bool passed = false;
    std::call_once(once, [] { passed = TwofishSelfTest(); });
    return passed;
}

}  // namespace

CTwofishEncryption::CTwofishEncryption(NoSelfTest) noexcept : CEncryption(kBlockSize) {
    std::memset(iSBox, 0, sizeof iSBox);
    std::memset(iSubkey, 0, sizeof iSubkey);
}

CTwofishEncryption::CTwofishEncryption() : CTwofishEncryption(NoSelfTest{}) {
    if (!SelfTestPassed()) throw Result(ErrorCode::General);
}

CTwofishEncryption::CTwofishEncryption(const CTwofishEncryption& other) = default;
CTwofishEncryption& CTwofishEncryption::operator=(const CTwofishEncryption& other) = default;

CTwofishEncryption::~CTwofishEncryption() { Wipe(); }

void CTwofishEncryption::Wipe() noexcept {
    explicit_bzero(iSBox, sizeof iSBox);
    explicit_bzero(iSubkey, sizeof iSubkey);
    iKeySet = false;
}

bool CTwofishEncryption::SameSchedule(const CTwofishEncryption& other) const {
    return iKeySet == other.iKeySet && std::memcmp(iSBox, other.iSBox, sizeof iSBox) == 0 &&
           std::memcmp(iSubkey, other.iSubkey, sizeof iSubkey) == 0;
}

uint32_t CTwofishEncryption::SetKey(const uint8_t* key, size_t length) {
    if (length < 8) return ErrorCode::KeyTooShort;
    if (length > 32) return ErrorCode::InvalidArgument;
    // The key filled with zero bytes to 128, 192 or 256 bits: k 64-bit words.
    uint8_t m[32] = {};
    std::memcpy(m, key, length);
    const unsigned k = length <= 16 ? 2 : length <= 24 ? 3 : 4;
    // Even and odd 32-bit words of the key for the subkeys; the S-box key words come from
    // the Reed-Solomon code of each 64-bit word, in reverse order.
    uint32_t even[4], odd[4], sboxKey[4];
    for (unsigned i = 0; i < k; ++i) {
        even[i] = LoadLe(m + 8 * i);
        odd[i] = LoadLe(m + 8 * i + 4);
        uint32_t word = 0;
        for (unsigned r = 0; r < 4; ++r) {
            uint8_t byte = 0;
            for (unsigned c = 0; c < 8; ++c) byte ^= GfMultiply(kRs[r][c], m[8 * i + c], kRsPolynomial);
            word |= uint32_t(byte) << (8 * r);
        }
        sboxKey[k - 1 - i] = word;
    }
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned x = 0; x < 256; ++x) iSBox[j][x] = kMdsColumn[j][HByte(j, uint8_t(x), sboxKey, k)];
    constexpr uint32_t rho = 0x01010101;
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t a = H(2 * i * rho, even, k);
        const uint32_t b = std::rotl(H((2 * i + 1) * rho, odd, k), 8);
        iSubkey[2 * i] = a + b;
        iSubkey[2 * i + 1] = std::rotl(a + 2 * b, 9);
    }
    iKeySet = true;
    explicit_bzero(m, sizeof m);
    explicit_bzero(even, sizeof even);
    explicit_bzero(odd, sizeof odd);
    explicit_bzero(sboxKey, sizeof sboxKey);
    return ErrorCode::None;
}

namespace {

using SBoxes = uint32_t[4][256];

// The function g of the rounds, on a word and on the word rotated left by 8 bits.
inline uint32_t G(const SBoxes& s, uint32_t x) {
    return s[0][uint8_t(x)] ^ s[1][uint8_t(x >> 8)] ^ s[2][uint8_t(x >> 16)] ^ s[3][x >> 24];
}
inline uint32_t GRotated(const SBoxes& s, uint32_t x) {
    return s[0][x >> 24] ^ s[1][uint8_t(x)] ^ s[2][uint8_t(x >> 8)] ^ s[3][uint8_t(x >> 16)];
}

// Deciphers N consecutive blocks side by side, so that the table lookups of one block
// overlap the dependent chain of another, and XORs each with the cipher block before it
// (previous for the first).
template <size_t N>
inline void DecryptChained(const SBoxes& s, const uint32_t* k, const uint8_t* input, uint8_t* output,
                           const uint8_t* previous) {
    uint32_t x0[N], x1[N], x2[N], x3[N];
#pragma GCC unroll 8
    for (size_t l = 0; l < N; ++l) {
        const uint8_t* in = input + 16 * l;
        x2[l] = LoadLe(in) ^ k[4];
        x3[l] = LoadLe(in + 4) ^ k[5];
        x0[l] = LoadLe(in + 8) ^ k[6];
        x1[l] = LoadLe(in + 12) ^ k[7];
    }
    for (int r = 14; r >= 0; r -= 2) {
#pragma GCC unroll 8
        for (size_t l = 0; l < N; ++l) {
            const uint32_t t0 = G(s, x2[l]), t1 = GRotated(s, x3[l]);
            x0[l] = std::rotl(x0[l], 1) ^ (t0 + t1 + k[10 + 2 * r]);
            x1[l] = std::rotr(x1[l] ^ (t0 + 2 * t1 + k[11 + 2 * r]), 1);
        }
#pragma GCC unroll 8
        for (size_t l = 0; l < N; ++l) {
            const uint32_t t0 = G(s, x0[l]), t1 = GRotated(s, x1[l]);
            x2[l] = std::rotl(x2[l], 1) ^ (t0 + t1 + k[8 + 2 * r]);
            x3[l] = std::rotr(x3[l] ^ (t0 + 2 * t1 + k[9 + 2 * r]), 1);
        }
    }
#pragma GCC unroll 8
    for (size_t l = 0; l < N; ++l) {
        const uint8_t* p = l == 0 ? previous : input + 16 * (l - 1);
        uint8_t* out = output + 16 * l;
        StoreLe(out, x0[l] ^ k[0] ^ LoadLe(p));
        StoreLe(out + 4, x1[l] ^ k[1] ^ LoadLe(p + 4));
        StoreLe(out + 8, x2[l] ^ k[2] ^ LoadLe(p + 8));
        StoreLe(out + 12, x3[l] ^ k[3] ^ LoadLe(p + 12));
    }
}

}  // namespace

void CTwofishEncryption::EncryptBlock(const uint8_t* input, uint8_t* output) const {
    const SBoxes& s = iSBox;
    const uint32_t* k = iSubkey;
    uint32_t x0 = LoadLe(input) ^ k[0], x1 = LoadLe(input + 4) ^ k[1];
    uint32_t x2 = LoadLe(input + 8) ^ k[2], x3 = LoadLe(input + 12) ^ k[3];
    for (unsigned r = 0; r < 16; r += 2) {
        uint32_t t0 = G(s, x0), t1 = GRotated(s, x1);
        x2 = std::rotr(x2 ^ (t0 + t1 + k[8 + 2 * r]), 1);
        x3 = std::rotl(x3, 1) ^ (t0 + 2 * t1 + k[9 + 2 * r]);
        t0 = G(s, x2);
        t1 = GRotated(s, x3);
        x0 = std::rotr(x0 ^ (t0 + t1 + k[10 + 2 * r]), 1);
        x1 = std::rotl(x1, 1) ^ (t0 + 2 * t1 + k[11 + 2 * r]);
    }
    StoreLe(output, x2 ^ k[4]);
    StoreLe(output + 4, x3 ^ k[5]);
    StoreLe(output + 8, x0 ^ k[6]);
    StoreLe(output + 12, x1 ^ k[7]);
}

void CTwofishEncryption::DecryptBlock(const uint8_t* input, uint8_t* output) const {
    static constexpr uint8_t kZero[16] = {};
    uint8_t in[16];  // input and output may be the same buffer
    std::memcpy(in, input, 16);
    DecryptChained<1>(iSBox, iSubkey, in, output, kZero);
}

void CTwofishEncryption::DecryptCbc(const uint8_t* cipher, uint8_t* plain, const uint8_t* vector,
                                    size_t blockCount) const {
    constexpr size_t kLanes = 4;  // measured best on x86-64; 3 is as good, 2 and 1 slower
    size_t b = 0;
    for (; b + kLanes <= blockCount; b += kLanes) {
        DecryptChained<kLanes>(iSBox, iSubkey, cipher, plain, vector);
        vector = cipher + 16 * (kLanes - 1);
        cipher += 16 * kLanes;
        plain += 16 * kLanes;
    }
    for (; b < blockCount; ++b) {
        DecryptChained<1>(iSBox, iSubkey, cipher, plain, vector);
        vector = cipher;
        cipher += 16;
        plain += 16;
    }
}

namespace {

void FromHex(const char* hex, uint8_t* out) {
    auto nibble = [](char c) { return uint8_t(c <= '9' ? c - '0' : c - 'A' + 10); };
    for (size_t i = 0; hex[2 * i]; ++i) out[i] = uint8_t(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
}

}  // namespace

// The published known answers (a zero block under the given keys), the iterated tests
// (49 encipherments, each plain text the previous cipher text and each key made of the
// cipher texts before it) and the filling of short keys.
bool TwofishSelfTest() {
    for (int n = 1; n < 32; ++n) {
        const uint32_t x = 0x80C3E1F5u;
        if (std::rotl(x, n) != (x << n | x >> (32 - n)) || std::rotr(x, n) != (x >> n | x << (32 - n))) return false;
    }

    struct KnownAnswer {
        size_t keyLength;
        const char* key;
        const char* cipher;
        const char* iterated;
    };
    static constexpr KnownAnswer kAnswers[] = {
        {16, "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A",
         "5D9D4EEFFA9151575524F115815A12E0"},
        {24, "0123456789ABCDEFFEDCBA98765432100011223344556677", "CFD1D2E5A9BE9CDF501F13B892BD2248",
         "E75449212BEEF9F4A390BD860A640941"},
        {32, "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "37527BE0052334B89F0CFCCAE87CFA20",
         "37FE26FF1CF66175F5DDF4C33B97A205"},
    };
    CTwofishEncryption cipher{CTwofishEncryption::NoSelfTest{}};
    uint8_t key[48], expected[16], block[16], back[16];
    const uint8_t zero[16] = {};
    for (const KnownAnswer& answer : kAnswers) {
        FromHex(answer.key, key);
        FromHex(answer.cipher, expected);
        if (cipher.SetKey(key, answer.keyLength) != 0) return false;
        for (int pass = 0; pass < 2; ++pass) {
            cipher.EncryptBlock(zero, block);
            cipher.DecryptBlock(block, back);
            if (std::memcmp(block, expected, 16) != 0 || std::memcmp(back, zero, 16) != 0) return false;
        }

        // The key of step i + 1 is the plain text of step i followed by the key of step i.
        std::memset(key, 0, sizeof key);
        uint8_t text[16] = {};
        for (int step = 1; step <= 49; ++step) {
            if (cipher.SetKey(key, answer.keyLength) != 0) return false;
            cipher.EncryptBlock(text, block);
            cipher.DecryptBlock(block, back);
            if (std::memcmp(back, text, 16) != 0) return false;
            std::memmove(key + 16, key, 32);
            std::memcpy(key, text, 16);
            std::memcpy(text, block, 16);
        }
        FromHex(answer.iterated, expected);
        if (std::memcmp(block, expected, 16) != 0) return false;
    }

    // Every key length below 32 gives the schedule of its bytes filled with zeros; keys
    // below 8 bytes are refused and leave the schedule alone.
    FromHex(kAnswers[2].key, key);
    CTwofishEncryption filled{CTwofishEncryption::NoSelfTest{}};
    for (size_t length = 0; length < 32; ++length) {
        uint8_t padded[32] = {};
        std::memcpy(padded, key, length);
        const size_t paddedLength = length <= 16 ? 16 : length <= 24 ? 24 : 32;
        if (filled.SetKey(padded, paddedLength) != 0) return false;
        if (length < 8) {
            const CTwofishEncryption before = cipher;
            if (cipher.SetKey(key, length) != ErrorCode::KeyTooShort || !cipher.SameSchedule(before)) return false;
        } else if (cipher.SetKey(key, length) != 0 || !cipher.SameSchedule(filled)) {
            return false;
        }
    }
    return true;
}

}  // namespace OrvalisCore
