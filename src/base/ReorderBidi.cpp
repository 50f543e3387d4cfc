#include <algorithm>
#include <memory>

#include "base/Bidi.h"
#include "base/Result.h"
#include "base/String.h"

namespace OrvalisCore {

namespace {

// Hebrew, Arabic and their neighbours, the right-to-left mark, embedding and override,
// and the presentation forms from U+FB1D on.
bool IsRightToLeftUnit(uint16_t u) {
    return (u >= 0x05BE && u <= 0x0900) || u == 0x200F || u == 0x202B || u == 0x202E || u >= 0xFB1D;
}

bool IsStyleCode(uint16_t u) { return u >= 0xF000 && u <= 0xF0FF; }
constexpr uint16_t kDefaultStyle = 0xF0FF;

}  // namespace

void MString::ReorderBidi(uint32_t paragraphType, TBidiState* state, bool reset, bool hasStyleCodes) {
    if (!IsWritable()) throw Result(ErrorCode::UnmodifiableText);
    const uint16_t* text = Data();
    bool rightToLeft = false;
    bool styled = false;
    for (size_t i = 0; i < iLength && !(rightToLeft && (styled || !hasStyleCodes)); ++i) {
        rightToLeft = rightToLeft || IsRightToLeftUnit(text[i]);
        styled = styled || (hasStyleCodes && IsStyleCode(text[i]));
    }
    if (!rightToLeft) return;

    // The style in force at each unit travels with it through the reordering.
    constexpr size_t kOnStack = 64;
    int32_t stackStyles[kOnStack];
    std::unique_ptr<int32_t[]> heapStyles;
    int32_t* styles = nullptr;
    if (styled) {
        styles = iLength <= kOnStack ? stackStyles : (heapStyles = std::make_unique<int32_t[]>(iLength)).get();
        int32_t style = kDefaultStyle;
        for (size_t i = 0; i < iLength; ++i) {
            if (IsStyleCode(text[i])) style = text[i];
            styles[i] = style;
        }
    }

    TBidiState fresh;
    if (!state) {
        state = &fresh;
        reset = true;
    }
    size_t count = 0;
    BidiReorder(*state, WritableData(), iLength, count, int32_t(paragraphType), reset, styles);
    if (count != iLength) {
        ResizeBuffer(count);
        if (iLength != count) throw Result(ErrorCode::TextTruncated);
    }
    if (!styles) return;

    // Style codes move to the start of the runs they govern in display order. Each unit
    // gains at most one code in front of it.
    uint16_t stackUnits[2 * kOnStack];
    std::unique_ptr<uint16_t[]> heapUnits;
    uint16_t* rebuilt = count <= kOnStack ? stackUnits : (heapUnits = std::make_unique<uint16_t[]>(2 * count)).get();
    size_t length = 0;
    int32_t emitted = kDefaultStyle;
    for (size_t i = 0; i < count; ++i) {
        uint16_t u = Data()[i];
        if (IsStyleCode(u)) continue;
        if (styles[i] != emitted) {
            emitted = styles[i];
            rebuilt[length++] = uint16_t(emitted);
        }
        rebuilt[length++] = u;
    }
    ResizeBuffer(length);
    if (iLength != length) throw Result(ErrorCode::TextTruncated);
    std::copy(rebuilt, rebuilt + length, WritableData());
}

}  // namespace OrvalisCore
