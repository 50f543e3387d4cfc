// The notice base: flags handed on to a replacement, and placement by anchor.

#include "engine/Notice.h"

#include <algorithm>

namespace OrvalisCore {

void CNotice::TakeOver(const CNotice& previous) {
    iEnabled = previous.iEnabled;
    iDrawnWithMap = previous.iDrawnWithMap;
}

bool PlaceNotice(int32_t anchor, int32_t displayWidth, int32_t displayHeight, int64_t width, int64_t height,
                 int32_t dx, int32_t dy, Point& position) {
    // Bitmaps are at most 2^32 pixels a side and offsets int32, so every sum fits 64 bits.
    const int64_t right = int64_t(displayWidth) - width - dx;
    const int64_t bottom = int64_t(displayHeight) - height - dy;
    const int64_t centreX = (int64_t(displayWidth) - width) / 2 + dx;
    const int64_t centreY = (int64_t(displayHeight) - height) / 2 + dy;
    int64_t x = 0;
    int64_t y = 0;
    switch (anchor) {
        case NoticeAnchor::TopLeft: x = dx, y = dy; break;
        case NoticeAnchor::TopRight: x = right, y = dy; break;
        case NoticeAnchor::BottomLeft: x = dx, y = bottom; break;
        case NoticeAnchor::BottomRight: x = right, y = bottom; break;
        case NoticeAnchor::TopCentre: x = centreX, y = dy; break;
        case NoticeAnchor::RightCentre: x = right, y = centreY; break;
        case NoticeAnchor::LeftCentre: x = dx, y = centreY; break;
        case NoticeAnchor::BottomCentre: x = centreX, y = bottom; break;
        case NoticeAnchor::Centre: x = centreX, y = centreY; break;
        default: return false;
    }
    const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    position = Point(clamp(x), clamp(y));
    return true;
}

}  // namespace OrvalisCore
