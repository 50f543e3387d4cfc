#pragma once
// FreeType's own unhinted advance of a text: the reference for run and box widths.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <string>

namespace OrvalisTest {

// The advances of the text's units in the face of the file at the size, in pixels.
inline double FreeTypeAdvance(const std::string& file, const std::u16string& text, double size) {
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    double sum = 0;
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72);
        for (char16_t unit : text) {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, unit), FT_LOAD_NO_HINTING, &advance);
            sum += double(advance) / 65536;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return sum;
}

}  // namespace OrvalisTest
