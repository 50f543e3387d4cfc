#pragma once
// Blend styles: colours mixed into the styles of the layers they name, as the night mode
// of a map does.

#include <vector>

#include "base/String.h"
#include "graphics/Color.h"

namespace OrvalisCore {

struct TBlendStyle {
    // Layer names separated by spaces or commas; '*' and '?' are wildcards, and a name
    // ending in '/' also stands for the layer's sub-layers.
    String layers;
    TColor fill = 0;
    TColor border = 0;
    TColor text = 0;
    TColor textGlow = 0;
    TColor icon = 0;

    bool operator==(const TBlendStyle& other) const = default;
};

class TBlendStyleSet : public std::vector<TBlendStyle> {
public:
    using std::vector<TBlendStyle>::vector;

    // The first entry one of whose names matches the layer name, or null.
    const TBlendStyle* Find(const MString& layerName) const;
};

}  // namespace OrvalisCore
