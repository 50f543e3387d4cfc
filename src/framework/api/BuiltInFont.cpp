#include "framework/api/BuiltInFont.h"

// The assembler includes the font file (its path is given by the build) as read-only data
// between two symbols.
#ifndef ORVALIS_BUILTIN_FONT_FILE
#error "the build names the built-in font file"
#endif

asm(".pushsection .rodata.orvalis_builtin_font,\"a\",@progbits\n"
    ".balign 16\n"
    "orvalis_builtin_font_begin:\n"
    ".incbin \"" ORVALIS_BUILTIN_FONT_FILE
    "\"\n"
    "orvalis_builtin_font_end:\n"
    ".popsection\n");

extern "C" const uint8_t orvalis_builtin_font_begin[];
extern "C" const uint8_t orvalis_builtin_font_end[];

namespace OrvalisCore {

std::span<const uint8_t> BuiltInFont() noexcept {
    return {orvalis_builtin_font_begin, static_cast<size_t>(orvalis_builtin_font_end - orvalis_builtin_font_begin)};
}

}  // namespace OrvalisCore
