/*
 * Builds frame positions, either with default insets that depend on the kind or with the caller's
 * insets, which are kept whatever the kind.
 */
#include "base/FramePosition.h"

namespace OrvalisCore {

namespace {

void CopyUnit(char (&target)[3], const char* unit) {
    int i = 0;
    // The index ends at 2 at most, so the loop below always writes a terminating zero: "inch" is
    // stored as "in".
    for (; unit && i < 2 && unit[i]; ++i) target[i] = unit[i];
    for (; i < 3; ++i) target[i] = 0;
}

}  // namespace

TFramePosition::TFramePosition(int32_t aKind) : kind(aKind) {
    if (kind == 4 || kind == 7 || kind == 8) horizontalInset = 0;
    if (kind == 5 || kind == 6 || kind == 8) verticalInset = 0;
}

TFramePosition::TFramePosition(int32_t aKind, double aHorizontalInset, const char* aHorizontalUnit,
                               double aVerticalInset, const char* aVerticalUnit)
    : kind(aKind), horizontalInset(aHorizontalInset), verticalInset(aVerticalInset) {
    CopyUnit(horizontalUnit, aHorizontalUnit);
    CopyUnit(verticalUnit, aVerticalUnit);
}

}  // namespace OrvalisCore
