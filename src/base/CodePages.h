#pragma once
// Windows code pages 1251 (Cyrillic), 1252 (Western European) and 1256 (Arabic).

#include <cstdint>

namespace OrvalisCore {

// The 256 UTF-16 units of a code page, or null for code pages other than 1251, 1252, 1256.
const uint16_t* CodePageTable(int32_t codePage);

}  // namespace OrvalisCore
