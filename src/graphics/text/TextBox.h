#pragma once
// Text boxes: a label's text laid out in lines inside an optional box (padding, margin,
// background, border, rounded corners), drawn at a point or along a path. The text carries
// its own mark-up in private-use units: font switches U+F000..U+F0FF (text runs), nested
// boxes opened by U+F100..U+F1FE (box style = unit - U+F100) and closed by U+F1FF, and the
// anchor mark U+F200 on the line that carries the box's baseline.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "graphics/text/BoxStyle.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontSpec.h"
#include "graphics/text/TextRun.h"

namespace OrvalisCore {

class GraphicsContext;
class MTextEngine;

// Alignments of the lines of a box, selected in style sheets by the keyword beside them.
namespace TextAlignment {
inline constexpr uint32_t Center = 0;    // "center"
inline constexpr uint32_t Standard = 1;  // "standard": left, or right for right-to-left lines
inline constexpr uint32_t Reverse = 2;   // "reverse": right, or left for right-to-left lines
inline constexpr uint32_t Left = 3;      // "left"
inline constexpr uint32_t Right = 4;     // "right"
}  // namespace TextAlignment

// Where lines break when they exceed the width: the last permitted position that fits
// (legends), the first one after the fitting point, or the nearer of the two (labels).
namespace LineBreakMode {
inline constexpr int32_t LastFitting = 0;
inline constexpr int32_t FirstAfter = 1;
inline constexpr int32_t Nearest = 2;
}  // namespace LineBreakMode

struct TextBoxParam : TextDrawParam {
    static constexpr int32_t kDefaultLineGap = std::numeric_limits<int32_t>::min();
    // Nested boxes deeper than this below the outer box are not made: their openers and
    // closers are left out and their text is laid out in the enclosing box.
    static constexpr int32_t kMaxNesting = 32;

    uint32_t alignment = TextAlignment::Center;
    uint32_t bidiMode = 0;  // the paragraph type handed to MString::ReorderBidi
    // Pixels added below every line but the last; kDefaultLineGap: max(2, pixel size / 12).
    int32_t lineGap = kDefaultLineGap;
    int32_t boxStyleCount = 0;
    const TBoxStyle* boxStyles = nullptr;  // selected by U+F100 + index
    // Even a one-line box takes its baseline from the anchor rule (see CVerticalTextBox).
    uint8_t anchorFromLines = 0;
};

class CTextBox {
public:
    virtual ~CTextBox() = default;
    CTextBox(const CTextBox&) = delete;
    CTextBox& operator=(const CTextBox&) = delete;

    // Draws the box with its top-left baseline point at position + offset (pixels), or
    // along the parameters' path with the offset's x along it and its y across it. With
    // textOff only backgrounds and borders are drawn. bounds (may be null) grows by what
    // is drawn. Returns the first non-zero code of a fill or a run, else 0.
    virtual int32_t Draw(GraphicsContext* context, const TextDrawParam& param, const PointFP& position,
                         const PointFP& offset, bool textOff, Rect* bounds) const = 0;
    virtual int32_t LineCount() const { return 1; }

    FontSpec fontSpec;  // the font the box starts with
    int32_t width = 0;
    int32_t height = 0;
    int32_t baseline = 0;  // from the top of the box down to the text baseline

protected:
    CTextBox() = default;
};

// One run of a single line in display order.
class CPlainTextBox : public CTextBox {
public:
    // Puts the run into display order (reset: a new paragraph) and measures it.
    CPlainTextBox(const Font& font, const TextDrawParam& param, const MString& run, uint32_t bidiMode,
                  TBidiState& bidi, bool reset);
    int32_t Draw(GraphicsContext* context, const TextDrawParam& param, const PointFP& position,
                 const PointFP& offset, bool textOff, Rect* bounds) const override;

    String text;

private:
    Font iFont;
};

class CTextLine : public CTextBox {
public:
    CTextLine() = default;
    int32_t Draw(GraphicsContext* context, const TextDrawParam& param, const PointFP& position,
                 const PointFP& offset, bool textOff, Rect* bounds) const override;

    int32_t xOffset = 0;  // set by alignment
    std::vector<std::unique_ptr<CTextBox>> boxes;  // left to right
    uint8_t rightToLeft = 0;
    uint8_t anchor = 0;  // the line holds a U+F200 mark
};

class CVerticalTextBox : public CTextBox {
public:
    CVerticalTextBox() = default;
    int32_t Draw(GraphicsContext* context, const TextDrawParam& param, const PointFP& position,
                 const PointFP& offset, bool textOff, Rect* bounds) const override;
    int32_t LineCount() const override { return int32_t(lines.size()); }
    // ceil(border width + margin + padding): what the frame adds on every side.
    int32_t Frame() const;

    TBoxStyle style;
    std::vector<std::unique_ptr<CTextLine>> lines;  // top to bottom
};

// Lays out text (with its mark-up) in lines no wider than the parameters' maximum advance
// or the style's positive width, broken by the mode (LineBreakMode). Text that cannot be
// measured is left out; building does not fail.
std::unique_ptr<CVerticalTextBox> CreateTextBox(std::shared_ptr<MTextEngine> engine, const FontSpec& spec,
                                                const TextBoxParam& param, const TBoxStyle& style,
                                                const MString& text, int32_t lineBreakMode);

}  // namespace OrvalisCore
