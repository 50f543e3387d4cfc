#pragma once
// An image that contexts draw under a transform: a bitmap, or something that can give one.

#include "base/Rect.h"

namespace OrvalisCore {

class Bitmap;

class Texture {
public:
    virtual ~Texture() = default;
    // The pixels, or null.
    virtual const OrvalisCore::Bitmap* Bitmap() const = 0;
    // The texture's own rectangle; (0, 0, width, height) for a bitmap.
    virtual Rect Bounds() const = 0;
    virtual bool IsEmpty() const = 0;
};

}  // namespace OrvalisCore
