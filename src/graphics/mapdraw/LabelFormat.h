#pragma once
// Label formats: the small template a label style gives for the text of its labels. It
// names attributes whose first available value is shown, adds quoted literals, evaluates
// parenthesised expressions, switches fonts ({style}), starts and ends boxed parts
// ({[style} ... {]}) and anchor lines ({-style}), and leaves out items whose attributes
// are missing. Items are separated by '+'; an item stays only when one of its terms took
// a value from the object.

#include <array>
#include <cstdint>
#include <vector>

#include "base/String.h"
#include "graphics/Color.h"
#include "graphics/text/BoxStyle.h"
#include "graphics/text/Font.h"

namespace OrvalisCore {

class MMapView;
class MapObject;

// What a format builds for the label of one object. The fonts and box styles depend only
// on the label style, so the label drawer keeps them from one object to the next and asks
// for them to be built again only when the style changes; the markers written into the
// text refer to them by position.
struct TLabelFormatTarget {
    static constexpr size_t kMaxLength = 1024;
    static constexpr size_t kMaxBoxStyles = 8;
    // Font 0 and U+F0FE: the highest index a font marker reaches.
    static constexpr size_t kMaxFonts = 0xFF;

    TextBuffer<kMaxLength> text;  // the label text; beyond its capacity text is cut
    // Font 0 is the label's own (the label style's font); font terms append the others,
    // selected by the markers U+F001 onwards. Without font 0 font terms build no font.
    std::vector<Font> fonts;
    std::array<TBoxStyle, kMaxBoxStyles> boxStyles{};
    int32_t boxStyleCount = 0;
    bool usesFontColors = false;  // a font term gave a text colour
    // The label style's blend colours, mixed into the colours that terms give.
    TColor textBlend = 0;
    TColor boxFillBlend = 0;
    TColor boxBorderBlend = 0;
};

// Evaluates the format [begin, end) for the object into target.text (fonts and box styles
// are appended only when fontsNeeded). The empty key of attribute words stands for the
// labelLanguage attribute, then the object's label. wrapNeeded receives whether a literal
// holds a line feed or a box starts. Returns 0, or 10 when a token was malformed (a lone
// quote or brace, an expression that does not parse, boxes nested more than 32 deep);
// evaluation goes on after one, and the caller marks such a label ("??"). Throws 32 when an
// attribute word is tested against a label font that has no typeface.
int32_t EvaluateLabelFormat(TLabelFormatTarget& target, const MMapView& map, const MapObject& object,
                            const uint16_t* begin, const uint16_t* end, bool fontsNeeded, bool& wrapNeeded,
                            const MString& labelLanguage = Text());

}  // namespace OrvalisCore
