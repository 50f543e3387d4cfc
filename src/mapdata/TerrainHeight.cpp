#include "mapdata/TerrainHeight.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

int32_t BigEndian16(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// Coded heights in feet: 1 to 195 in steps of 100 ft from -1400 ft, 196 to 255 in steps
// of 200 ft from 18200 ft.
double FeetCodeToMetres(uint8_t code) {
    const int32_t feet = code <= 195 ? (code - 15) * 100 : (code - 105) * 200;
    return feet * 0.3048;
}

}  // namespace

double BilinearHeight(const uint8_t* samples, int32_t width, int32_t height, int32_t rowStride, int32_t columnStride,
                      double x, double y, int32_t base, int32_t noData) {
    auto v = [&](int32_t i, int32_t j) {
        return BigEndian16(samples + 2 * (base + int64_t(columnStride) * (int64_t(j) * rowStride + i)));
    };
    const int32_t i = int32_t(x);
    const int32_t j = int32_t(y);
    const double wx = i == width - 1 ? 1 : 1 - (x - std::floor(x));
    const double wy = j == height - 1 ? 1 : 1 - (y - std::floor(y));

    double top = v(i, j);
    if (wx < 1) {
        const int32_t right = v(i + 1, j);
        if (right != noData) top = (1 - wx) * right + wx * top;
    }
    if (wy < 1 && top != noData) {
        // A bottom row whose own sample has no data is left out, as a neighbour without
        // data is on the top row; blending the no-data value in would give nonsense.
        const int32_t left = v(i, j + 1);
        if (left == noData) return top;
        double bottom = left;
        if (wx < 1) {
            const int32_t right = v(i + 1, j + 1);
            if (right != noData) bottom = (1 - wx) * right + wx * left;
        }
        return (1 - wy) * bottom + wy * top;
    }
    return top;
}

bool ArrayObjectHeight(const MapObject& object, const Point& point, bool is16Bit, const TAffineTransform* inverse,
                       int32_t& height) {
    height = NoHeight;
    const Bitmap* bitmap = object.Bitmap();
    if (!bitmap || bitmap->Type() != (is16Bit ? 16u : 8u)) return false;
    TAffineTransform inverted;
    if (!inverse) {
        const TAffineTransform* transform = object.BitmapTransform();
        if (!transform) return false;
        inverted = *transform;
        inverted.Invert();
        inverse = &inverted;
    }

    // Tiles whose geometry cannot hold the point's sample have no data.
    const uint32_t width = bitmap->Width(), rows = bitmap->Height();
    if (width == 0 || rows == 0 || width > INT32_MAX || rows > INT32_MAX || bitmap->RowBytes() / 2 > INT32_MAX ||
        bitmap->RowBytes() < uint64_t(width) * (is16Bit ? 2 : 1))
        return false;
    PointFP p(point.x, point.y);
    double column = inverse->a * p.x + inverse->c * p.y + inverse->tx;
    double row = inverse->b * p.x + inverse->d * p.y + inverse->ty;
    if (!std::isfinite(column) || !std::isfinite(row)) return false;
    column = std::clamp(column, 0.0, double(width - 1));
    row = std::clamp(row, 0.0, double(rows - 1));
    const int32_t i = int32_t(column), j = int32_t(row);
    const uint8_t* pixels = bitmap->Data();

    if (is16Bit) {
        if (BigEndian16(pixels + int64_t(j) * bitmap->RowBytes() + 2 * i) == NoHeight) return false;
        const double h = BilinearHeight(pixels, int32_t(width), int32_t(rows), int32_t(bitmap->RowBytes() / 2), 1,
                                        column, row, 0, NoHeight);
        height = Round(h);
        return height != NoHeight;
    }
    const uint8_t code = pixels[int64_t(j) * bitmap->RowBytes() + i];
    if (code == 0) return false;
    height = Round(FeetCodeToMetres(code));
    return true;
}

}  // namespace OrvalisCore
