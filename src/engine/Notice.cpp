// The notice base: flags handed on to a replacement, and placement by anchor.

#include "engine/Notice.h"

#include <algorithm>

#include "base/Rounding.h"

namespace OrvalisCore {

void CNotice::TakeOver(const CNotice& previous) {
    iEnabled = previous.iEnabled;
    iDrawnWithMap = previous.iDrawnWithMap;
}

bool PlaceNotice(int32_t anchor, int32_t displayWidth, int32_t displayHeight, int64_t width, int64_t height, int32_t dx,
                 int32_t dy, Point& position) {
    // Where each anchor puts the notice along x and along y: at the near edge, the far
    // edge or the middle.
    enum Side : uint8_t { Near, Far, Middle };
    static constexpr Side kX[] = {Near, Far, Near, Far, Middle, Far, Near, Middle, Middle};
    static constexpr Side kY[] = {Near, Near, Far, Far, Near, Middle, Middle, Far, Middle};
    if (anchor < 0 || anchor > NoticeAnchor::Centre) return false;
    // Bitmaps are at most 2^32 pixels a side and offsets int32, so every sum fits 64 bits.
    const auto along = [](Side side, int64_t display, int64_t size, int64_t offset) {
        const int64_t v = side == Near ? offset : side == Far ? display - size - offset : (display - size) / 2 + offset;
        return SaturateInt32(v);
    };
    position = Point(along(kX[anchor], displayWidth, width, dx), along(kY[anchor], displayHeight, height, dy));
    return true;
}

}  // namespace OrvalisCore
