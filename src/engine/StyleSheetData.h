#pragma once
// One style sheet of a map: its UTF-8 XML text and the file it came from (empty when it
// was given as text), and where the map reports a malformed sheet.

#include <cstddef>
#include <string>

#include "base/XmlErrorPosition.h"

namespace OrvalisCore {

// Column (0-based), line and byte index of an XML error in a style sheet; -1 three times
// when there was none.
using TStyleSheetErrorReport = XmlErrorPosition;

struct StyleSheetData {
    std::string text;
    std::string fileName;

    // The whole file. Result 15 for a null or empty name, 65 when it cannot be opened as a
    // file, 1 when it is empty, 9 when fewer bytes can be read than it holds.
    static StyleSheetData FromFile(const char* fileName);
    // A copy of the text; Result 15 for null or a length of 0.
    static StyleSheetData FromText(const char* text, size_t length);
    // Reads the file again (the errors of FromFile); Result 7 for a sheet given as text.
    // On failure the text stays as it was.
    void Reload();
};

}  // namespace OrvalisCore
