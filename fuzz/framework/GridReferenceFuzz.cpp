// National grid references over arbitrary text: a text is refused or names a square on the
// grid's 700 km by 1500 km of lettered squares, and a square on the grid written back with
// as many digits reads as the same square; the text's point is the square's centre, and
// its degrees are a point near Great Britain or a Result. Points made of the input's bytes
// give a reference whose square holds them, or none, in grid metres and in degrees.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Result.h"
#include "base/String.h"
#include "framework/api/GridReference.h"

using namespace OrvalisCore;

namespace {

void CheckText(const uint8_t* data, size_t size) {
    String text;
    for (size_t i = 0; i + 1 < size; i += 2) text.Append(uint16_t(data[i] | data[i + 1] << 8));
    const RectFP square = UKGridReferenceToRect(text);
    const Point2<double> centre = UKGridReferenceToPoint(text);
    Point2<double> degrees{0, 0};
    try {
        degrees = UKGridReferenceToDegrees(text);
    } catch (const Result&) {
    }
    if (square.minX == -1 && square.minY == -1 && square.maxX == -1 && square.maxY == -1) {
        // The refused square's centre, and no point in degrees.
        if (centre.x != -1 || centre.y != -1 || degrees.x != 0 || degrees.y != 0) abort();
        return;
    }
    if (centre.x != (square.minX + square.maxX) / 2 || centre.y != (square.minY + square.maxY) / 2) abort();
    if (!(degrees.x > -30 && degrees.x < 10 && degrees.y > 40 && degrees.y < 70)) abort();
    if (!(square.minX >= 0 && square.maxX <= 1000000 && square.minY >= 0 && square.maxY <= 1500000)) abort();
    if (!(square.maxX >= square.minX && square.maxY >= square.minY)) abort();
    // Digits per axis: the square's side is 10^(5 - digits) metres.
    const double side = square.maxX - square.minX;
    int32_t digits = 0;
    for (double s = 100000; s > side && digits < 6; s /= 10) ++digits;
    if (digits > 5) return;
    const String written = UKGridReferenceFromEastingNorthing({square.minX, square.minY}, digits);
    if (written.IsEmpty()) return;  // off the grid or a square without a name
    const RectFP again = UKGridReferenceToRect(written);
    if (again.minX != square.minX || again.minY != square.minY || again.maxX != square.maxX) abort();
}

void CheckPoint(const uint8_t* data, size_t size) {
    if (size < 17) return;
    double e, n;
    std::memcpy(&e, data, 8);
    std::memcpy(&n, data + 8, 8);
    const int32_t digits = int32_t(data[16] % 8) - 1;
    const String written = UKGridReferenceFromEastingNorthing({e, n}, digits);
    // The same bytes as longitude and latitude: a reference of a point near the grid, none,
    // or a Result.
    try {
        const String fromDegrees = UKGridReferenceFromDegrees({e, n}, digits);
        if (!fromDegrees.IsEmpty() && UKGridReferenceToRect(fromDegrees).minX < 0) abort();
    } catch (const Result&) {
    }
    if (written.IsEmpty()) return;
    const RectFP square = UKGridReferenceToRect(written);
    if (!(square.minX <= e && e < square.maxX && square.minY <= n && n < square.maxY)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckText(data, size);
    CheckPoint(data, size);
    return 0;
}
