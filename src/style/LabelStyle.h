#pragma once
// How the label of a map object is made and drawn: font, colours, glow, placement, case,
// wrapping and the label format. Extra labels, and the labels of bridges and tunnels, are
// shared objects that several styles may point to.

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "base/String.h"
#include "graphics/Color.h"
#include "graphics/text/FontSpec.h"

namespace OrvalisCore {

struct TBlendStyle;
struct TLabelStyle;

// The labels a blend has already reached, so that one shared by several styles is
// blended once.
using TBlendedLabels = std::unordered_set<const TLabelStyle*>;

// Values of TLabelStyle::position.
namespace LabelPosition {
inline constexpr int32_t Normal = 0;
inline constexpr int32_t CentralPath = 1;
inline constexpr int32_t CentralPathHorizontal = 2;
inline constexpr int32_t Horizontal = 3;
inline constexpr int32_t Icon = 4;
inline constexpr int32_t AbovePath = 5;
inline constexpr int32_t Point = 6;
}  // namespace LabelPosition

// Bits of TLabelStyle::flags.
namespace LabelFlag {
inline constexpr int32_t Abbreviate = 1;
inline constexpr int32_t Condense = 2;
inline constexpr int32_t Wrap = 4;
}  // namespace LabelFlag

struct TLabelStyle {
    bool enabled = true;
    std::shared_ptr<TLabelStyle> extra;
    FontSpec font;
    String colorAttribute;
    TColor color = 0xFF000000;
    double glowWidth = 1;
    TColor glow = 0;
    double glowOffsetX = 0;
    double glowOffsetY = 0;
    int32_t position = LabelPosition::Normal;
    TColor triangleColor = 0;
    int32_t triangleSize = 0;
    // 0 alphabetic, 1 ideographic, 2 hanging, 3 mathematical, 4 central, 5 middle,
    // 6 text-before-edge, 7 text-after-edge, 8 central-caps.
    int32_t baseline = 8;
    double baselineOffset = 0;
    TextCase textCase = TextCase::Upper;
    int32_t minimumAreaSize = 20;
    double maximumAreaLabelLength = 2;
    double maximumAreaLabelExtra = 0.5;
    int32_t flags = LabelFlag::Abbreviate | LabelFlag::Wrap;
    double letterSpacing = 0;
    double wordSpacing = 0;
    double copyFit = 0;
    bool shaping = true;
    // 0 left, 1 right, 2 force left, 3 force right.
    int32_t shapingDirection = 0;
    String labelFormat;
    int32_t duplicate = 0;
    double wrapWidth = 0;
    int32_t wrapLines = 2;
    // 0 center, 1 standard, 2 reverse, 3 left, 4 right.
    int32_t align = 0;
    int32_t leading = INT32_MIN;
    bool allowOtherLabels = true;
    int32_t once = 0;
    // Colours the label drawing mixes into boxes and text, given by the blend style.
    TColor boxFillBlend = 0;
    TColor boxBorderBlend = 0;
    TColor textBlend = 0;

    // Blends this label and the chain of extra labels below it with the entry's text,
    // glow and border colours. Labels already in done are passed over, and each one
    // blended is added to it.
    void Blend(const TBlendStyle& entry, TBlendedLabels& done);
    // The same with a set of its own.
    void Blend(const TBlendStyle& entry);
};

}  // namespace OrvalisCore
