#pragma once
// Where a box lies inside a frame: kind 0 to 8 and insets with their units.

#include <cstdint>

namespace OrvalisCore {

struct TFramePosition {
    int32_t kind = 0;
    double horizontalInset = 3.0;
    char horizontalUnit[3] = "mm";
    double verticalInset = 3.0;
    char verticalUnit[3] = "mm";

    // Both insets 3 mm, except no horizontal inset for kinds 4, 7 and 8 and no vertical
    // inset for kinds 5, 6 and 8.
    explicit TFramePosition(int32_t aKind = 0);
    // Each unit keeps at most its first two characters; null gives an empty unit.
    TFramePosition(int32_t aKind, double aHorizontalInset, const char* aHorizontalUnit, double aVerticalInset,
                   const char* aVerticalUnit);
};

}  // namespace OrvalisCore
