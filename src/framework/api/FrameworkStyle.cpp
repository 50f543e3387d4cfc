// How the framework changes the look of its map: the list of style sheets with its
// rebuild and roll-back, style variables, blend styles and night mode. The map keeps all
// of it under its style mutex; the framework compares before it redraws and tells its
// observers only after the map has returned, since an observer such as the tile server
// takes the map's style lock itself.

#include <fmt/format.h>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/PerspectiveGraphicsContext.h"

namespace OrvalisCore {

void Framework::RebuildStyle(const std::vector<StyleSheetData>& list, const VariableDictionary* variables,
                             const TBlendStyleSet* blendStyle) {
    for (int64_t& value : iStyleErrorPosition) value = -1;
    const std::vector<StyleSheetData> savedList = iMap->StyleSheets();
    std::optional<VariableDictionary> savedVariables;
    if (variables) savedVariables = iMap->StyleVariables();
    std::optional<TBlendStyleSet> savedBlendStyle;
    if (blendStyle) savedBlendStyle = iMap->BlendStyle();

    TStyleSheetErrorReport report;
    try {
        iMap->SetStyleSheets(&list, variables, blendStyle, &report);
    } catch (const Result&) {
        iStyleErrorPosition[0] = report.columnNumber;
        iStyleErrorPosition[1] = report.lineNumber;
        iStyleErrorPosition[2] = report.byteIndex;
        // The map keeps what it was given even when the build failed: the previous look
        // comes back, unless there was none to come back to.
        if (!savedList.empty() && !(savedList[0].text.empty() && savedList[0].fileName.empty())) {
            try {
                iMap->SetStyleSheets(&savedList, savedVariables ? &*savedVariables : nullptr,
                                     savedBlendStyle ? &*savedBlendStyle : nullptr);
            } catch (...) {
                // The sheets built before; the code reported is the new sheet's.
            }
        }
        throw;
    }
    Changed(&MFrameworkObserver::OnStyleChange);
}

uint32_t Framework::AppendStyleSheet(const MString& fileName) {
    return Guarded([&] {
        StyleSheetData entry = StyleSheetData::FromFile(fileName.ToUtf8().c_str());
        std::vector<StyleSheetData> list = iMap->StyleSheets();
        list.push_back(std::move(entry));
        RebuildStyle(list, nullptr, nullptr);
    });
}

uint32_t Framework::AppendStyleSheet(const char* text, size_t length) {
    return Guarded([&] {
        StyleSheetData entry = StyleSheetData::FromText(text, length);
        std::vector<StyleSheetData> list = iMap->StyleSheets();
        list.push_back(std::move(entry));
        RebuildStyle(list, nullptr, nullptr);
    });
}

uint32_t Framework::SetStyleSheet(const MString& fileName, size_t index) {
    return Guarded([&] {
        if (index >= iMap->StyleSheets().size()) throw Result(ErrorCode::InvalidArgument);
        StyleSheetData entry = StyleSheetData::FromFile(fileName.ToUtf8().c_str());
        std::vector<StyleSheetData> list = iMap->StyleSheets();
        list[index] = std::move(entry);
        RebuildStyle(list, nullptr, nullptr);
    });
}

uint32_t Framework::SetStyleSheet(const StyleSheetData& entry, size_t index) {
    return Guarded([&] {
        if (index >= iMap->StyleSheets().size()) throw Result(ErrorCode::InvalidArgument);
        std::vector<StyleSheetData> list = iMap->StyleSheets();
        list[index] = entry;
        RebuildStyle(list, nullptr, nullptr);
    });
}

uint32_t Framework::SetStyleSheet(const char* text, size_t length, size_t index) {
    return Guarded([&] {
        if (index >= iMap->StyleSheets().size()) throw Result(ErrorCode::InvalidArgument);
        StyleSheetData entry = StyleSheetData::FromText(text, length);
        std::vector<StyleSheetData> list = iMap->StyleSheets();
        list[index] = std::move(entry);
        RebuildStyle(list, nullptr, nullptr);
    });
}

uint32_t Framework::SetStyleSheet(const std::vector<StyleSheetData>& list, const VariableDictionary* variables,
                                  const TBlendStyleSet* blendStyle) {
    return Guarded([&] {
        // Set directly, so that it stays even when the rebuild fails.
        iMap->SetBlendStyle(blendStyle ? *blendStyle : TBlendStyleSet());
        RebuildStyle(list, variables, nullptr);
    });
}

uint32_t Framework::DeleteStyleSheet(size_t index) {
    return Guarded([&] {
        if (index == 0 || index >= iMap->StyleSheets().size()) throw Result(ErrorCode::InvalidArgument);
        std::vector<StyleSheetData> list = iMap->StyleSheets();
        list.erase(list.begin() + std::ptrdiff_t(index));
        RebuildStyle(list, nullptr, nullptr);
    });
}

uint32_t Framework::ReloadStyleSheet(size_t index) {
    return Guarded([&] {
        if (index >= iMap->StyleSheets().size()) throw Result(ErrorCode::InvalidArgument);
        std::vector<StyleSheetData> list = iMap->StyleSheets();
        list[index].Reload();
        RebuildStyle(list, nullptr, nullptr);
    });
}

void Framework::SetStyleVariable(const MString& name, const MString& value) {
    // Nothing to report: a failure leaves the variable as it was.
    Guarded([&] {
        if (iMap->SetStyleVariable(String(name), value)) Changed(&MFrameworkObserver::OnStyleChange);
    });
}

void Framework::SetStyleVariable(const MString& name, int32_t value) {
    SetStyleVariable(name, String(fmt::format("{}", value)));
}

TBlendStyleSet Framework::SetBlendStyle(const TBlendStyleSet* blendStyle) {
    TBlendStyleSet previous = iMap->BlendStyle();
    Guarded([&] {
        TBlendStyleSet next = blendStyle ? *blendStyle : TBlendStyleSet();
        if (next == previous) return;
        iMap->SetBlendStyle(next);
        Changed(&MFrameworkObserver::OnStyleChange);
    });
    return previous;
}

bool Framework::SetNightMode(bool on) {
    bool previous = iMap->NightMode();
    Guarded([&] {
        previous = iMap->SetNightMode(on);
        if (previous != on) Changed(&MFrameworkObserver::OnStyleChange);
    });
    return previous;
}

bool Framework::NightMode() const { return iMap->NightMode(); }

TColor Framework::SetNightModeColor(TColor color) {
    const TColor previous = iMap->NightModeColor();
    Guarded([&] {
        const bool nightMode = iMap->NightMode();
        // While night mode is on the map puts the new night blend style in force itself.
        iMap->SetNightModeColor(color);
        if (nightMode && color != previous) Changed(&MFrameworkObserver::OnStyleChange);
    });
    return previous;
}

TColor Framework::NightModeColor() const { return iMap->NightModeColor(); }

std::shared_ptr<CMapStyle> Framework::StyleForScale(double scaleDenominator) {
    std::shared_ptr<CMapStyle> style;
    Guarded([&] {
        style = iMap->GetMapStyleForScale(ActivePerspectiveContext(), scaleDenominator, iMap->StyleScale());
    });
    return style;
}

int32_t Framework::OutlineLayerColor() {
    int32_t color = -1;
    Guarded([&] { color = int32_t(uint32_t(iMap->OutlineLayerColor())); });
    return color;
}

}  // namespace OrvalisCore
