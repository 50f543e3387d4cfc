/*
 * Renders an icon into a temporary bitmap through the caller's callback and passes it to the
 * observer.
 */
#include "style/IconObserver.h"

#include "base/Result.h"
#include "graphics/ColorBitmapGraphicsContext.h"

namespace OrvalisCore {

int32_t DrawForObserver(CLabelGraphicsContext& labels, MBitmapObserver& observer, const Rect& rect,
                        const Point& position, bool evenOnFailure,
                        const std::function<int32_t(GraphicsContext&)>& draw) {
    // Taken in 64 bits, as edges near opposite int32 limits would overflow.
    const int64_t width = int64_t(rect.maxX) - rect.minX, height = int64_t(rect.maxY) - rect.minY;
    // Both sides can pass and the area still fail: 10000 by 10000 is 100000000 pixels, above
    // 67108864.
    if (width < 1 || height < 1 || width > 32767 || height > 32767 || width * height > (int64_t(1) << 26))
        return int32_t(ErrorCode::InvalidArgument);
    C32BitColorBitmapGraphicsContext copy(labels.Engine(), int32_t(width), int32_t(height));
    const int32_t code = draw(copy);
    // Handing over a failed drawing does not hide its code from the caller.
    if (code == 0 || evenOnFailure) observer.BitmapDrawn(*copy.Bitmap(), rect, position);
    return code;
}

}  // namespace OrvalisCore
