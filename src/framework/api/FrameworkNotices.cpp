// The notices over the map: copyright, legend, scale bar and turn instructions. Notices
// are drawn over the map bitmap (unless drawn with it), so changing them leaves the drawn
// state alone and only tells the observers.

#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

void Framework::NoticeChanged() {
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnNoticeChange(); });
}

uint32_t Framework::SetCopyrightNotice(const MString& text) {
    return Guarded([&] {
        iMap->SetCopyrightNotice(text);
        NoticeChanged();
    });
}

uint32_t Framework::SetCopyrightNoticeFromMap() {
    return Guarded([&] {
        iMap->SetCopyrightNoticeFromMap();
        NoticeChanged();
    });
}

uint32_t Framework::EnableLegend(bool enable) {
    return Guarded([&] {
        iMap->EnableLegend(enable);
        NoticeChanged();
    });
}

uint32_t Framework::EnableScaleBar(bool enable) {
    return Guarded([&] {
        iMap->EnableScaleBar(enable);
        NoticeChanged();
    });
}

uint32_t Framework::EnableTurnInstructions(bool enable) {
    return Guarded([&] {
        iMap->EnableTurnInstructions(enable);
        NoticeChanged();
    });
}

bool Framework::LegendEnabled() const { return iMap->LegendEnabled(); }
bool Framework::ScaleBarEnabled() const { return iMap->ScaleBarEnabled(); }
bool Framework::TurnInstructionsEnabled() const { return iMap->TurnInstructionsEnabled(); }

uint32_t Framework::SetDrawNoticesWithMap(bool withMap) {
    return Guarded([&] {
        iMap->SetDrawNoticesWithMap(withMap);
        NoticeChanged();
    });
}

uint32_t Framework::DrawNotices(GraphicsContext& context) const {
    return Guarded([&] { iMap->DrawNotices(context, Point(0, 0)); });
}

std::unique_ptr<Bitmap> Framework::NoticeBitmap(uint32_t& code, Point& position) const {
    std::unique_ptr<Bitmap> bitmap;
    position = Point(0, 0);
    code = Guarded([&] {
        auto drawn = iMap->DrawNoticesToBitmap();
        bitmap = std::move(drawn.first);
        position = drawn.second;
    });
    return bitmap;
}

}  // namespace OrvalisCore
