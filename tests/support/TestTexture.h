#pragma once
// A texture over a bitmap the test keeps, for the contexts' texture drawing and tests.

#include <cstdint>

#include "base/Rect.h"
#include "graphics/Bitmap.h"
#include "graphics/Texture.h"

namespace OrvalisTest {

class TestTexture final : public OrvalisCore::Texture {
public:
    explicit TestTexture(const OrvalisCore::Bitmap& b) : iBitmap(b) {}
    const OrvalisCore::Bitmap* Bitmap() const override { return &iBitmap; }
    OrvalisCore::Rect Bounds() const override {
        return OrvalisCore::Rect(0, 0, int32_t(iBitmap.Width()), int32_t(iBitmap.Height()));
    }
    bool IsEmpty() const override { return iBitmap.IsEmpty(); }

private:
    const OrvalisCore::Bitmap& iBitmap;
};

}  // namespace OrvalisTest
