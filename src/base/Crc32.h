#pragma once
// The reflected CRC-32 with polynomial 0xEDB88320 (as in zlib, PNG and IEEE 802.3).

#include <cstddef>
#include <cstdint>

namespace OrvalisCore {

void MakeCrc32Table(uint32_t table[256]);
// Continues crc over length bytes of data; a crc of 0 starts a new one.
uint32_t Crc32(const uint32_t table[256], uint32_t crc, const void* data, size_t length);
// The same with the engine's own table.
uint32_t Crc32(uint32_t crc, const void* data, size_t length);

}  // namespace OrvalisCore
