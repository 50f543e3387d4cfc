// Icons tested against a label layer with a bitmap observer: the observer takes each icon
// as a bitmap of its own with its place on the display, and nothing is drawn into the
// target; the pixels are those the icon draws directly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/InputStream.h"
#include "geometry/AffineTransform.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/BitmapIcon.h"
#include "style/PathIcon.h"

using namespace OrvalisCore;

namespace {

// Keeps what the label layer reports, in order, as values of its own, because the arguments are
// references that need not last beyond the call.
class RecordingObserver final : public MBitmapObserver {
public:
    struct Entry {
        Bitmap bitmap;
        Rect rect;
        Point position;
    };
    std::vector<Entry> entries;

    void BitmapDrawn(const Bitmap& bitmap, const Rect& rect, const Point& position) override {
        entries.push_back({bitmap, rect, position});
    }
};

// The translation is in 64ths of a pixel: At(20, 30) gives tx 1280 and ty 1920. It is assigned
// after the rotation, so the turn cannot move the icon's place.
TAffineTransform At(double x, double y) {
    TAffineTransform t;
    t.Rotate(0.5);
    t.tx = x * 64;
    t.ty = y * 64;
    return t;
}

// Looks at the raw bytes of each row, so a trace in any channel counts, even a colour with alpha
// 0.
bool Blank(const Bitmap& bitmap) {
    for (uint32_t y = 0; y < bitmap.Height(); ++y)
        for (uint32_t x = 0; x < bitmap.RowBytes(); ++x)
            if (bitmap.Row(y)[x]) return false;
    return true;
}

// The observed bitmap against the direct drawing's pixels under its rectangle.
void ExpectSamePixels(const RecordingObserver::Entry& entry, const Bitmap& direct) {
    const PixelReader read = direct.TiledPixelReader();
    const PixelReader readEntry = entry.bitmap.TiledPixelReader();
    int inked = 0;
    // The rectangle is in display pixels with its maximum excluded, while the entry's bitmap
    // starts at 0, 0. For a rectangle from 14, 26 the display pixel 15, 27 is therefore 1, 1 in
    // the entry. The minimum must not be negative, as the coordinates are cast to unsigned.
    for (int32_t y = entry.rect.minY; y < entry.rect.maxY; ++y)
        for (int32_t x = entry.rect.minX; x < entry.rect.maxX; ++x) {
            const TColor expected = read(direct, uint32_t(x), uint32_t(y));
            const TColor actual =
                readEntry(entry.bitmap, uint32_t(x - entry.rect.minX), uint32_t(y - entry.rect.minY));
            inked += expected.Alpha() != 0;
            EXPECT_EQ(actual.Value(), expected.Value()) << x << ", " << y;
        }
    // Without this, two empty bitmaps would count as equal.
    EXPECT_GT(inked, 20);
}

}  // namespace

TEST(IconObserver, BitmapIcon) {
    const std::string sheet = "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='8'>"
                              "<path d='M 1 1 L 11 4 L 1 7 Z' fill='#36c'/>";
    MemoryInputStream stream(sheet.data(), sheet.size());
    CBitmapIcon icon(nullptr, stream, 0, int64_t(sheet.size()), 0, 0, String("50%"), String("50%"), String(),
                     String());
    C32BitColorBitmapGraphicsContext target(nullptr, 64, 64), labels(nullptr, 64, 64), direct(nullptr, 64, 64);
    RecordingObserver observer;
    // The observer belongs to the label layer, not to the target, and must be set before the icon
    // is tested.
    labels.SetBitmapObserver(&observer);
    ASSERT_EQ(icon.DrawTransformed({&target, &labels, target.Bounds(), true, false}, At(20, 30)), 0);
    // The reference drawing has no label layer and no test, so it goes straight into its own
    // bitmap. It needs the same transform for the pixels to match.
    ASSERT_EQ(icon.DrawTransformed({&direct, nullptr, direct.Bounds(), false, false}, At(20, 30)), 0);
    ASSERT_EQ(observer.entries.size(), 1u);
    // The 12 by 8 picture is centred on 20, 30: 20 - 6 = 14 and 30 - 4 = 26, up to 26 and 34. The
    // size shows that this icon is not turned with the transform.
    EXPECT_EQ(observer.entries[0].rect, Rect(14, 26, 26, 34));
    EXPECT_EQ(observer.entries[0].position, Point(14, 26));
    ExpectSamePixels(observer.entries[0], *direct.Bitmap());
    EXPECT_TRUE(Blank(*target.Bitmap()));
    EXPECT_TRUE(Blank(*labels.Bitmap()));
}

TEST(IconObserver, PathIcon) {
    CPathIcon icon(String("M -6 -4 L 6 0 L -6 4 Z"), 1, TPaint{0xFF3300CC, nullptr}, TPaint{0xFF663300, nullptr}, 2,
                   false);
    C32BitColorBitmapGraphicsContext target(nullptr, 64, 64), labels(nullptr, 64, 64), direct(nullptr, 64, 64);
    RecordingObserver observer;
    labels.SetBitmapObserver(&observer);
    const TIconDrawParam test{&target, &labels, target.Bounds(), true, false};
    // A place between pixels, so the rectangle is checked below against the bitmap's size and
    // position instead of fixed numbers.
    ASSERT_EQ(icon.DrawTransformed(test, At(30.5, 20.25)), 0);
    ASSERT_EQ(icon.DrawTransformed({&direct, nullptr, direct.Bounds(), false, false}, At(30.5, 20.25)), 0);
    ASSERT_EQ(observer.entries.size(), 1u);
    const RecordingObserver::Entry& entry = observer.entries[0];
    EXPECT_EQ(entry.position, Point(entry.rect.minX, entry.rect.minY));
    EXPECT_EQ(int64_t(entry.bitmap.Width()), int64_t(entry.rect.maxX) - entry.rect.minX);
    EXPECT_EQ(int64_t(entry.bitmap.Height()), int64_t(entry.rect.maxY) - entry.rect.minY);
    ExpectSamePixels(entry, *direct.Bitmap());
    EXPECT_TRUE(Blank(*target.Bitmap()));
    // Its place is reserved in the label layer all the same.
    EXPECT_EQ(icon.DrawTransformed(test, At(32, 21)), 1);
    // The second icon lies less than two pixels from the first and is refused with 1, and a
    // refused icon is not reported to the observer.
    EXPECT_EQ(observer.entries.size(), 1u);
}
