#pragma once
// Windows code pages 1251 (Cyrillic), 1252 (Western European) and 1256 (Arabic).

#include <cstdint>

namespace OrvalisCore {

// The 256 UTF-16 units of a code page, or null for code pages other than 1251, 1252, 1256.
// A byte that the code page leaves undefined maps to the unit of the same value.
const uint16_t* CodePageTable(int32_t codePage);
// Whether the code page gives the byte a character (false for the bytes it leaves
// undefined, and for code pages other than 1251, 1252, 1256).
bool CodePageDefines(int32_t codePage, uint8_t byte);

}  // namespace OrvalisCore
