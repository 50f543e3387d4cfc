#pragma once
// The font compiled into the program, loaded by engines made without a font of their own:
// a freely licensed sans-serif TrueType font. Its bytes live as long as the program, so
// they are used where they are, never copied.

#include <cstdint>
#include <span>

namespace OrvalisCore {

std::span<const uint8_t> BuiltInFont() noexcept;

}  // namespace OrvalisCore
