// The notices over the map: copyright, legend, scale bar and turn instructions. Notices
// are drawn over the map bitmap, so changing them leaves the drawn state alone and only
// tells the observers; but while notices are drawn with the map, they are part of its
// bitmap, which must then be drawn again.

#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

uint32_t Framework::ChangeNotices(const std::function<void()>& change) {
    return Guarded([&] {
        const bool withMapBefore = iMap->NoticesDrawnWithMap();
        change();
        if (withMapBefore || iMap->NoticesDrawnWithMap()) iDrawnState = 0;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnNoticeChange(); });
    });
}

uint32_t Framework::SetCopyrightNotice(const MString& text) {
    return ChangeNotices([&] { iMap->SetCopyrightNotice(text); });
}

uint32_t Framework::SetCopyrightNoticeFromMap() {
    return ChangeNotices([&] { iMap->SetCopyrightNoticeFromMap(); });
}

uint32_t Framework::EnableLegend(bool enable) {
    return ChangeNotices([&] { iMap->EnableLegend(enable); });
}

uint32_t Framework::EnableScaleBar(bool enable) {
    return ChangeNotices([&] { iMap->EnableScaleBar(enable); });
}

uint32_t Framework::EnableTurnInstructions(bool enable) {
    return ChangeNotices([&] { iMap->EnableTurnInstructions(enable); });
}

bool Framework::LegendEnabled() const { return iMap->LegendEnabled(); }
bool Framework::ScaleBarEnabled() const { return iMap->ScaleBarEnabled(); }
bool Framework::TurnInstructionsEnabled() const { return iMap->TurnInstructionsEnabled(); }

uint32_t Framework::SetDrawNoticesWithMap(bool withMap) {
    return ChangeNotices([&] { iMap->SetDrawNoticesWithMap(withMap); });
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
