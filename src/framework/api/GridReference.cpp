/*
 * Converts between grid metres or degrees and lettered references, finding squares by integer
 * division and narrowing them tenfold with each digit pair. The degree functions only project and
 * leave the lettering or parsing to the metre functions. Every parse goes through
 * UKGridReferenceToRect, whose refusal rectangle averages to the centre (-1, -1), which
 * UKGridReferenceToDegrees tests for before it projects.
 */
#include "framework/api/GridReference.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "geometry/Projection.h"

namespace OrvalisCore {

namespace {

// The 25 letters of the squares of a 5 x 5 block, in rows of five from the north-west.
constexpr char kLetters[] = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
constexpr int32_t kLetterCount = 25;

constexpr double kGridWidth = 700000;
constexpr double kGridHeight = 1300000;

// Squares of the grid that hold no land and are not named.
bool IsUnnamedSquare(char first, char second) {
    static constexpr const char* kUnnamed[] = {"NQ", "NV", "SA", "SB", "SF", "SG", "SL", "TW"};
    for (const char* square : kUnnamed) {
        if (square[0] == first && square[1] == second) return true;
    }
    return false;
}

int32_t LetterIndex(uint16_t letter) {
    for (int32_t i = 0; i < kLetterCount; ++i) {
        if (kLetters[i] == letter) return i;
    }
    return -1;
}

uint16_t Upper(uint16_t c) { return c >= 'a' && c <= 'z' ? uint16_t(c - 'a' + 'A') : c; }

// An accepted reference never gives a negative corner, so a negative coordinate is enough to
// recognise a refusal.
const RectFP kRefused{-1, -1, -1, -1};

}  // namespace

String UKGridReferenceFromEastingNorthing(const Point2<double>& point, int32_t digits) {
    // The negated tests let NaN through to the empty result too.
    if (!(point.x >= 0 && point.x < kGridWidth && point.y >= 0 && point.y < kGridHeight)) return String();
    const int32_t e = int32_t(std::floor(point.x));
    const int32_t n = int32_t(std::floor(point.y));
    digits = digits < 0 ? 0 : digits > 5 ? 5 : digits;

    const int32_t band = n < 500000 ? 0 : n < 1000000 ? 1 : 2;
    const char first = e < 500000 ? "SNH"[band] : "TOJ"[band];
    // For (530000, 180000) the first letter is T, the column 0 and the row 1 from the south;
    // letters run from the north, so the index is 0 + 5 * (4 - 1) = 15, which is Q.
    const int32_t column = (e % 500000) / 100000;
    const int32_t row = (n % 500000) / 100000;
    const char second = kLetters[column + 5 * (4 - row)];
    if (IsUnnamedSquare(first, second)) return String();

    std::string text{first, second};
    if (digits > 0) {
        // Padding keeps leading zeros: 5000 m becomes 05000 and three digits give 050, where
        // unpadded text would give 500.
        const std::string easting = fmt::format("{:05}", e % 100000);
        const std::string northing = fmt::format("{:05}", n % 100000);
        text += ' ';
        text += easting.substr(0, size_t(digits));
        text += ' ';
        text += northing.substr(0, size_t(digits));
    }
    return String(std::string_view(text));
}

String UKGridReferenceFromDegrees(const Point2<double>& point, int32_t digits) {
    if (!(point.x >= -10 && point.x <= 4 && point.y >= 49 && point.y <= 62)) return String();
    PointFP metres;
    NationalGridProjection()->DegreesToMapUnits(PointFP(point.x, point.y), metres);
    return UKGridReferenceFromEastingNorthing({metres.x, metres.y}, digits);
}

RectFP UKGridReferenceToRect(const MString& reference) {
    std::u16string text;
    for (size_t i = 0; i < reference.Length(); ++i) {
        if (reference[i] != ' ') text += char16_t(Upper(reference[i]));
    }
    if (text.size() < 2 || text.size() % 2 != 0) return kRefused;

    double easting = 0;
    double northing = 0;
    switch (text[0]) {
    case 'H': northing = 1000000; break;
    case 'J': easting = 500000; northing = 1000000; break;
    case 'N': northing = 500000; break;
    case 'O': easting = 500000; northing = 500000; break;
    case 'S': break;
    case 'T': easting = 500000; break;
    default: return kRefused;
    }
    const int32_t g = LetterIndex(text[1]);
    if (g < 0) return kRefused;
    // Reverses the lettering: Q has index 15, so easting gains 0 and northing 400000 - 3 * 100000
    // = 100000.
    easting += (g % 5) * 100000.0;
    northing += 400000.0 - (g / 5) * 100000.0;

    // k digits per axis, eastings first. With k = 0 the whole 100 km square is returned; TQ300800
    // has k = 3, so size falls to 100 and the corner lands on (530000, 180000).
    const size_t k = (text.size() - 2) / 2;
    double size = 100000;
    for (size_t i = 0; i < k; ++i) {
        const char16_t e = text[2 + i];
        const char16_t n = text[2 + k + i];
        if (e < '0' || e > '9' || n < '0' || n > '9') return kRefused;
        size /= 10;
        easting += (e - '0') * size;
        northing += (n - '0') * size;
    }
    return RectFP(easting, northing, easting + size, northing + size);
}

Point2<double> UKGridReferenceToPoint(const MString& reference) {
    const RectFP square = UKGridReferenceToRect(reference);
    return {(square.minX + square.maxX) / 2, (square.minY + square.maxY) / 2};
}

Point2<double> UKGridReferenceToDegrees(const MString& reference) {
    const Point2<double> centre = UKGridReferenceToPoint(reference);
    if (centre.x < 0) return {0, 0};
    PointFP degrees;
    NationalGridProjection()->MapUnitsToDegrees(PointFP(centre.x, centre.y), degrees);
    return {degrees.x, degrees.y};
}

}  // namespace OrvalisCore
