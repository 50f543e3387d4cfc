#pragma once
// Test-only writer of enciphered map containers ("OvCiTwof"), and Twofish through
// libgcrypt as an outside reference for the engine's own cipher. Nothing here shares code
// with the engine.

#include <array>
#include <optional>
#include <cstdint>
#include <string>

#include "ByteWriter.h"

namespace OrvalisTest {

// Twofish from libgcrypt in ECB (empty vector) or CBC mode over whole 16-byte blocks.
// libgcrypt takes keys of 16 or 32 bytes only; anything else throws std::invalid_argument.
Bytes GcryptTwofish(const Bytes& key, const Bytes& vector, const Bytes& data, bool encipher);

struct Ovm1ContainerOptions {
    std::array<uint8_t, 16> vector{0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                   0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
    std::string magic = "OvCiTwof";  // written as given
    uint32_t blockSizeField = 16;
    std::optional<uint32_t> plainLength;  // default: the plain text's length
    uint8_t filling = 0;                  // fills the last plain block up to 16 bytes
};

// The container of a plain file under a key: the key is filled with zero bytes to 16 or 32
// bytes (the cipher's own rule; keys of 17 to 24 bytes make 192-bit keys, which libgcrypt
// lacks, and throw std::invalid_argument).
Bytes Ovm1Container(const Bytes& plain, const std::string& key, const Ovm1ContainerOptions& options = {});

}  // namespace OrvalisTest
