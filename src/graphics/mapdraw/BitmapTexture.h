#pragma once
// A bitmap handed to DrawTexture without copying it: the raster of an array object.

#include "graphics/Bitmap.h"
#include "graphics/Texture.h"

namespace OrvalisCore {

class BitmapTexture final : public Texture {
public:
    explicit BitmapTexture(const OrvalisCore::Bitmap* bitmap) : iBitmap(bitmap) {}

    const OrvalisCore::Bitmap* Bitmap() const override { return iBitmap; }
    Rect Bounds() const override {
        return iBitmap ? Rect(0, 0, int32_t(iBitmap->Width()), int32_t(iBitmap->Height())) : Rect();
    }
    bool IsEmpty() const override { return !iBitmap || iBitmap->Width() == 0 || iBitmap->Height() == 0; }

private:
    const OrvalisCore::Bitmap* iBitmap;  // not owned
};

}  // namespace OrvalisCore
