// The map's notice operations: copyright and legend notices set by key, switched on and
// off, drawn apart from the map into a context or into one bitmap, and managers shared
// between maps.

#include <algorithm>
#include <memory>

#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/CopyrightNotice.h"
#include "engine/Engine.h"
#include "engine/LegendNotice.h"
#include "engine/Map.h"
#include "engine/NoticeCanvas.h"
#include "engine/NoticeManager.h"
#include "graphics/GraphicsContext.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

namespace {

// Keeps the map's notices in a manager under one key each, and draws those that are not drawn with
// the map. Setters replace the notice under a key, passing null when the text or legend is empty;
// the switches act on the same keys. Both drawing methods walk the notices in the same way, skip
// those without pixels and move each from its display position to the target's own origin,
// saturating instead of overflowing.
Point Minus(const Point& a, const Point& b) {
    return Point(SaturateInt32(int64_t(a.x) - b.x), SaturateInt32(int64_t(a.y) - b.y));
}

int32_t LegendKey(int32_t kind) {
    // No kind is rejected: any value but 1 and 2 means the legend, so kind 7 would replace the
    // legend notice.
    return kind == 1 ? NoticeKey::ScaleBar : kind == 2 ? NoticeKey::TurnInstructions : NoticeKey::Legend;
}

// The notice's made bitmap when it has pixels, else null.
const CNotice::TBitmapAndPosition* Drawable(CNotice& notice, const CMap& map) {
    const CNotice::TBitmapAndPosition& made = notice.GetBitmap(map);
    if (!made.first || made.first->Width() == 0 || made.first->Height() == 0) return nullptr;
    // The pointer refers to the pair GetBitmap returned by reference, so callers use it at once
    // and do not keep it.
    return &made;
}

void DrawAt(GraphicsContext& context, const Bitmap& bitmap, const Point& topLeft) {
    // A non-zero code is a failure. Throwing ends the walk over the notices, and those drawn
    // before it stay in the context.
    if (const int32_t code = context.DrawBitmap(bitmap, topLeft)) throw Result(uint32_t(code));
}

}  // namespace

void CMap::SetCopyrightNotice(const MString& text) {
    iNoticeManager->SetNotice(NoticeKey::Copyright, text.Length() ? std::make_unique<CCopyrightNotice>(text) : nullptr);
}

void CMap::SetCopyrightNoticeFromMap() { SetCopyrightNotice(FirstDataBase().Copyright()); }

void CMap::SetLegendNotice(std::shared_ptr<MNoticeLegend> legend, double width, const char* unit,
                           const NoticePlacement& placement, int32_t kind) {
    std::unique_ptr<CNotice> notice;
    if (legend) notice = std::make_unique<CLegendNotice>(std::move(legend), width, unit, placement);
    iNoticeManager->SetNotice(LegendKey(kind), std::move(notice));
}

void CMap::EnableNotices(bool enable) { iNoticeManager->SetAllEnabled(enable); }
void CMap::EnableLegend(bool enable) { iNoticeManager->SetEnabled(NoticeKey::Legend, enable); }
void CMap::EnableScaleBar(bool enable) { iNoticeManager->SetEnabled(NoticeKey::ScaleBar, enable); }
void CMap::EnableTurnInstructions(bool enable) { iNoticeManager->SetEnabled(NoticeKey::TurnInstructions, enable); }
bool CMap::LegendEnabled() const { return iNoticeManager->Enabled(NoticeKey::Legend); }
bool CMap::ScaleBarEnabled() const { return iNoticeManager->Enabled(NoticeKey::ScaleBar); }
bool CMap::TurnInstructionsEnabled() const { return iNoticeManager->Enabled(NoticeKey::TurnInstructions); }
void CMap::SetDrawNoticesWithMap(bool withMap) { iNoticeManager->SetAllDrawnWithMap(withMap); }
bool CMap::NoticesDrawnWithMap() const { return iNoticeManager->AnyDrawnWithMap(); }

// Both maps hold the same manager afterwards, so a notice set or switched off through one changes
// for the other too.
void CMap::ShareNoticeManager(const CMap& other) { iNoticeManager = other.iNoticeManager; }

void CMap::ForEachNotice(const std::function<void(CNotice&)>& function, bool withMap) const {
    iNoticeManager->ForEachNotice(function, withMap);
}

void CMap::DrawNotices(GraphicsContext& context, const Point& origin) const {
    ForEachNotice(
        [&](CNotice& notice) {
            // The origin is the display point that falls on the context's (0, 0): a notice at
            // (300, 20) with origin (256, 0) is drawn at (44, 20).
            if (const CNotice::TBitmapAndPosition* made = Drawable(notice, *this))
                DrawAt(context, *made->first, Minus(made->second, origin));
        },
        false);
}

std::pair<std::unique_ptr<Bitmap>, Point> CMap::DrawNoticesToBitmap() const {
    // Each notice's visible part: notices off the display on different sides do not make
    // a blank bitmap between them.
    const Rect display(0, 0, iWidth, iHeight);
    Rect covered;
    ForEachNotice(
        [&](CNotice& notice) {
            if (const CNotice::TBitmapAndPosition* made = Drawable(notice, *this)) {
                const Point& p = made->second;
                Rect visible(p.x, p.y, SaturateInt32(int64_t(p.x) + made->first->Width()),
                             SaturateInt32(int64_t(p.y) + made->first->Height()));
                visible.Intersection(display);
                covered.Combine(visible);
            }
        },
        false);
    // With no notice visible the bitmap is null, which callers must expect.
    if (covered.IsEmpty()) return {nullptr, Point(0, 0)};

    // The bitmap covers only what is visible. On an 800 by 600 display, a 100 by 20 notice at
    // (-10, 590) shows from (0, 590) to (90, 600), so alone it gives a 90 by 10 bitmap and is
    // drawn into it at (-10, 0).
    const Point topLeft(covered.minX, covered.minY);
    TNoticeCanvas canvas(iEngine, int32_t(covered.Width()), int32_t(covered.Height()));
    // A second walk is needed because the canvas size is known only once every notice has been
    // measured.
    ForEachNotice(
        [&](CNotice& notice) {
            if (const CNotice::TBitmapAndPosition* made = Drawable(notice, *this))
                DrawAt(canvas, *made->first, Minus(made->second, topLeft));
        },
        false);
    return {canvas.TakeBitmap(), topLeft};
}

}  // namespace OrvalisCore
