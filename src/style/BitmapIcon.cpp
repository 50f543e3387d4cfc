#include "style/BitmapIcon.h"

#include <algorithm>
#include <cmath>

#include "base/InputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "graphics/Bitmap.h"
#include "graphics/GraphicsContext.h"
#include "graphics/LabelGraphicsContext.h"
#include "style/IconObserver.h"
#include "style/svg/SvgInterpreter.h"
#include "style/svg/Values.h"

namespace OrvalisCore {

namespace {

// The bytes [start, end) of the stream, read in the pieces the stream delivers, so that no
// more is held than the stream has; the stream's position is restored either way.
std::vector<uint8_t> ReadRange(MInputStream& stream, int64_t start, int64_t end) {
    if (start >= end) throw Result(ErrorCode::InvalidArgument);
    const int64_t saved = stream.Position();
    std::vector<uint8_t> bytes;
    try {
        stream.Seek(start);
        const uint64_t wanted = uint64_t(end) - uint64_t(start);
        while (bytes.size() < wanted) {
            if (stream.EndOfData()) throw Result(ErrorCode::EndOfData);
            const uint8_t* data = nullptr;
            size_t length = 0;
            stream.Read(data, length);
            if (length == 0) throw Result(ErrorCode::EndOfData);
            length = size_t(std::min<uint64_t>(length, wanted - bytes.size()));
            bytes.insert(bytes.end(), data, data + length);
        }
    } catch (...) {
        try {
            stream.Seek(saved);
        } catch (const Result&) {
        }
        throw;
    }
    stream.Seek(saved);
    return bytes;
}

// A hot spot or label coordinate: pixels, or a percentage of the bitmap's side.
int32_t ParseCoordinate(const MString& text, uint32_t side) {
    Svg::TDimensionParam param;
    param.percentageAllowed = true;
    param.percentageBase = side;
    return RoundChecked(Svg::ParseDimension(param, text), ErrorCode::Corrupt);
}

int32_t Saturated(int64_t v) { return SaturateInt32(v); }

bool FitsPoint(int64_t x, int64_t y) {
    return x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX;
}

Point Checked(int64_t x, int64_t y) {
    if (!FitsPoint(x, y)) throw Result(ErrorCode::Overflow);
    return {int32_t(x), int32_t(y)};
}

}  // namespace

CBitmapIcon::CBitmapIcon(std::shared_ptr<MDrawingResources> engine, MInputStream& stream, int64_t start,
                         int64_t end, int32_t width, int32_t height, const MString& hotSpotX,
                         const MString& hotSpotY, const MString& labelX, const MString& labelY)
    : iEngine(std::move(engine)),
      iSvg(ReadRange(stream, start, end)),
      iWidth(width),
      iHeight(height),
      iHotSpotX(hotSpotX),
      iHotSpotY(hotSpotY),
      iLabelX(labelX),
      iLabelY(labelY) {
    static constexpr char kEndTag[] = "</svg>";
    iSvg.insert(iSvg.end(), kEndTag, kEndTag + sizeof kEndTag - 1);
}

CBitmapIcon::CBitmapIcon(std::unique_ptr<OrvalisCore::Bitmap> bitmap, const Point& hotSpot,
                         const Point& labelPosition)
    : iBitmap(std::move(bitmap)), iHotSpot(hotSpot), iLabelPosition(labelPosition) {}

void CBitmapIcon::MakeBitmap(const TAffineTransform& transform) {
    if (iSvg.empty()) {
        if (!iBitmap) throw Result(ErrorCode::General);
        return;
    }
    if (iBitmap && transform == iTransform) return;
    CSvgXmlHandler handler(iEngine, iWidth, iHeight);
    MemoryInputStream document(iSvg.data(), iSvg.size());
    std::unique_ptr<OrvalisCore::Bitmap> drawn = handler.RenderToBitmap(document, &transform);
    if (!drawn) throw Result(ErrorCode::Corrupt);
    const Point hotSpot(ParseCoordinate(iHotSpotX, drawn->Width()), ParseCoordinate(iHotSpotY, drawn->Height()));
    const Point label(ParseCoordinate(iLabelX, drawn->Width()), ParseCoordinate(iLabelY, drawn->Height()));
    // The transform is remembered only with the drawing it made, so that a failed drawing
    // is tried again rather than the old bitmap passing for the new transform.
    iBitmap = std::move(drawn);
    iTransform = transform;
    iHotSpot = hotSpot;
    iLabelPosition = label;
}

Point CBitmapIcon::TopLeft(int64_t x, int64_t y) const {
    return Checked(x - iHotSpot.x, y - iHotSpot.y);
}

int32_t CBitmapIcon::Draw(GraphicsContext& context, const Point& position, TColor color) {
    MakeBitmap(TAffineTransform());
    const Point topLeft = TopLeft(position.x, position.y);
    if (color.Alpha() == 0) {
        context.SetAlpha(255);
        return context.DrawBitmap(*iBitmap, topLeft);
    }
    context.SetColor(color);
    return context.DrawTintedBitmap(*iBitmap, topLeft);
}

int32_t CBitmapIcon::TestOverlap(CLabelGraphicsContext& context, const Point& position, bool clip) {
    MakeBitmap(TAffineTransform());
    return context.TestBitmapOverlap(*iBitmap, TopLeft(position.x, position.y), clip);
}

Rect CBitmapIcon::Bounds() {
    MakeBitmap(TAffineTransform());
    const Point far = Checked(int64_t(iBitmap->Width()) - iHotSpot.x, int64_t(iBitmap->Height()) - iHotSpot.y);
    const Point near = Checked(-int64_t(iHotSpot.x), -int64_t(iHotSpot.y));
    return {near.x, near.y, far.x, far.y};
}

Point CBitmapIcon::LabelPosition() {
    MakeBitmap(TAffineTransform());
    return iLabelPosition;
}

std::shared_ptr<OrvalisCore::Bitmap> CBitmapIcon::Bitmap() {
    MakeBitmap(TAffineTransform());
    return iBitmap;
}

int32_t CBitmapIcon::DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) {
    // The translation is in 1/64 pixel; the icon goes to the nearest whole pixel.
    constexpr double kLimit = 4.0e15;
    if (!(std::abs(transform.tx) < kLimit && std::abs(transform.ty) < kLimit)) return int32_t(ErrorCode::Overflow);
    const int64_t fx = int64_t(std::floor(transform.tx));
    const int64_t fy = int64_t(std::floor(transform.ty));
    // Only the turn and scale are drawn: the translation left below a pixel would make every
    // position a new drawing, where a line of upright icons needs one.
    TAffineTransform linear = transform;
    linear.tx = 0;
    linear.ty = 0;
    MakeBitmap(linear);
    const int64_t x = (fx + 32) >> 6, y = (fy + 32) >> 6;  // floor: also right left of 0
    if (!FitsPoint(x - iHotSpot.x, y - iHotSpot.y)) return int32_t(ErrorCode::Overflow);
    const Point topLeft = TopLeft(x, y);

    if (param.testLabels) {
        if (!param.labelContext) return int32_t(ErrorCode::General);
        if (const int32_t code = param.labelContext->TestBitmapOverlap(*iBitmap, topLeft, false)) return code;
        if (MBitmapObserver* observer = param.labelContext->BitmapObserver()) {
            // The observer takes the icon as a 32-bit colour bitmap in place of its drawing.
            const Rect rect(topLeft.x, topLeft.y, Saturated(int64_t(topLeft.x) + iBitmap->Width()),
                            Saturated(int64_t(topLeft.y) + iBitmap->Height()));
            return DrawForObserver(*param.labelContext, *observer, rect, topLeft, true, [&](GraphicsContext& copy) {
                copy.SetAlpha(255);
                return copy.DrawBitmap(*iBitmap, {0, 0});
            });
        }
    } else if (!param.allowOutside) {
        const Rect& area = param.area;
        if (topLeft.x < area.minX || topLeft.y < area.minY || int64_t(topLeft.x) + iBitmap->Width() > area.maxX ||
            int64_t(topLeft.y) + iBitmap->Height() > area.maxY)
            return 2;
    }
    if (!param.target) return int32_t(ErrorCode::General);
    return param.target->DrawBitmap(*iBitmap, topLeft);
}

}  // namespace OrvalisCore
