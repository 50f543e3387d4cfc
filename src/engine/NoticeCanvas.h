#pragma once
// The colour context notices are drawn into, whose bitmap is taken away when the drawing
// is done.

#include <memory>
#include <utility>

#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"

namespace OrvalisCore {

class TNoticeCanvas final : public C32BitColorBitmapGraphicsContext {
public:
    using C32BitColorBitmapGraphicsContext::C32BitColorBitmapGraphicsContext;
    std::unique_ptr<OrvalisCore::Bitmap> TakeBitmap() { return std::move(iBitmap); }
};

}  // namespace OrvalisCore
