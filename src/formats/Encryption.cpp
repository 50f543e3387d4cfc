#include "formats/Encryption.h"

#include <cstring>

#include "base/Result.h"

namespace OrvalisCore {

void CEncryption::DecryptCbc(const uint8_t* cipher, uint8_t* plain, const uint8_t* vector, size_t blockCount) const {
    const size_t n = size_t(iBlockSize);
    const uint8_t* previous = vector;
    for (size_t b = 0; b < blockCount; ++b) {
        DecryptBlock(cipher, plain);
        for (size_t i = 0; i < n; ++i) plain[i] ^= previous[i];
        previous = cipher;
        cipher += n;
        plain += n;
    }
}

void CEncryption::EncryptCbc(const uint8_t* plain, uint8_t* cipher, const uint8_t* vector, size_t blockCount) const {
    const size_t n = size_t(iBlockSize);
    // The previous cipher block is read before the next one is written, so plain and
    // cipher may be the same buffer.
    uint8_t work[64];
    if (n > sizeof work) throw Result(ErrorCode::InvalidArgument);
    const uint8_t* previous = vector;
    for (size_t b = 0; b < blockCount; ++b) {
        for (size_t i = 0; i < n; ++i) work[i] = plain[i] ^ previous[i];
        EncryptBlock(work, cipher);
        previous = cipher;
        plain += n;
        cipher += n;
    }
}

}  // namespace OrvalisCore
