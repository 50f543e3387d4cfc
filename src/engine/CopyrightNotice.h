#pragma once
// The copyright notice: its text in grey with a light edge on the upper left, in the
// bottom-right corner of the display, made small enough to fit where that is possible.

#include <cstdint>

#include "base/String.h"
#include "engine/Notice.h"
#include "graphics/Color.h"

namespace OrvalisCore {

class CCopyrightNotice final : public CNotice {
public:
    static constexpr TColor kTextColor = 0xFFAAAAAA;
    static constexpr double kLargestPoints = 5;
    static constexpr double kSmallestPoints = 4;

    explicit CCopyrightNotice(const MString& text) : iText(text) {}

    // Made again only when the display size changed since it was last made (the text and
    // the map's resolution are not part of the test). Failures of the text drawing pass
    // out.
    const TBitmapAndPosition& GetBitmap(const CMap& map) override;
    const String& CopyrightText() const { return iText; }

private:
    String iText;
    int32_t iLastWidth = 0;
    int32_t iLastHeight = 0;
};

}  // namespace OrvalisCore
