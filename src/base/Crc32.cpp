/*
 * Computes a CRC-32 one byte at a time through a 256-entry table, which callers supply or the last
 * overload builds on its first call.
 */
#include "base/Crc32.h"

namespace OrvalisCore {

void MakeCrc32Table(uint32_t table[256]) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Each step shifts one bit out: 128 reaches 1 after seven shifts, so table[128] is the
        // polynomial itself.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
}

uint32_t Crc32(const uint32_t table[256], uint32_t crc, const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Inverting on entry undoes the inversion on return, which lets a result be passed back in to
    // continue.
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
    return ~crc;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t length) {
    static const struct Table {
        uint32_t t[256];
        Table() { MakeCrc32Table(t); }
    } table;
    return Crc32(table.t, crc, data, length);
}

}  // namespace OrvalisCore
