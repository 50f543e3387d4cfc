#pragma once
// How a text box looks: its width, inner and outer spacing, background and border.

#include "graphics/Color.h"

namespace OrvalisCore {

struct TBoxStyle {
    double width = 0;
    double padding = 0;
    double margin = 0;
    TColor backgroundColor = 0;
    TColor borderColor = 0;
    double borderWidth = 0;
    double borderRadius = 0;
};

}  // namespace OrvalisCore
