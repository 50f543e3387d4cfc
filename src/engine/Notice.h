#pragma once
// Notices: small bitmaps laid over the map view at a fixed place on the display (the
// copyright text, a legend, a scale bar, a turn-instructions panel). Each makes its bitmap
// for a map and keeps it until what it depends on changes. The notice manager
// (NoticeManager.h) holds them by key under its mutex, which also guards their flags.

#include <cstdint>
#include <memory>
#include <utility>

#include "base/Point.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

class CMap;
class ThreadSafeNavigationState;

class CNotice {
public:
    // The bitmap (null until first made, or when it could not be made) and its top-left
    // corner in display pixels.
    using TBitmapAndPosition = std::pair<std::unique_ptr<Bitmap>, Point>;

    CNotice() = default;
    virtual ~CNotice() = default;
    CNotice(const CNotice&) = delete;
    CNotice& operator=(const CNotice&) = delete;

    // Brings the bitmap and its position up to date for the map.
    virtual const TBitmapAndPosition& GetBitmap(const CMap& map) = 0;
    // The navigation state the notice shows; empty for notices without one.
    virtual std::shared_ptr<ThreadSafeNavigationState> NavigationState() const { return {}; }
    // Takes over what should survive the replacement of the notice under its key: the
    // enabled and drawn-with-map flags (a legend notice also hands on its navigation state).
    virtual void TakeOver(const CNotice& previous);

    bool Enabled() const { return iEnabled; }
    void SetEnabled(bool enabled) { iEnabled = enabled; }
    bool DrawnWithMap() const { return iDrawnWithMap; }
    void SetDrawnWithMap(bool drawnWithMap) { iDrawnWithMap = drawnWithMap; }

protected:
    TBitmapAndPosition iBitmap;

private:
    bool iEnabled = true;
    bool iDrawnWithMap = false;
};

// The nine places of a legend notice relative to the display edges. An offset moves the
// notice inward from an edge it is anchored to, and right or down where it is centred.
namespace NoticeAnchor {
inline constexpr int32_t TopLeft = 0;
inline constexpr int32_t TopRight = 1;
inline constexpr int32_t BottomLeft = 2;
inline constexpr int32_t BottomRight = 3;
inline constexpr int32_t TopCentre = 4;
inline constexpr int32_t RightCentre = 5;
inline constexpr int32_t LeftCentre = 6;
inline constexpr int32_t BottomCentre = 7;
inline constexpr int32_t Centre = 8;
}  // namespace NoticeAnchor

// The top-left corner of a notice of size (w, h) at the anchor on a display of size
// (W, H), offset by (dx, dy); halves truncate toward zero, and the result is clamped to
// the int32 range. False, and the position left alone, for an anchor outside 0..8.
bool PlaceNotice(int32_t anchor, int32_t displayWidth, int32_t displayHeight, int64_t width, int64_t height, int32_t dx,
                 int32_t dy, Point& position);

// Where a caller puts a legend notice: an anchor and two offsets, each in its unit ("pt",
// "pc", "cm", "mm", "in"; anything else is pixels), zero-terminated within 8 bytes.
struct NoticePlacement {
    int32_t anchor = NoticeAnchor::TopLeft;
    double xOffset = 0;
    char xUnit[8] = {};
    double yOffset = 0;
    char yUnit[8] = {};
};

// The keys of the notices a map sets, in drawing order: copyright first, turn
// instructions last (on top).
namespace NoticeKey {
inline constexpr int32_t Copyright = 1;
inline constexpr int32_t Legend = 2;
inline constexpr int32_t ScaleBar = 3;
inline constexpr int32_t TurnInstructions = 4;
}  // namespace NoticeKey

}  // namespace OrvalisCore
