// Legends on the map (a legend of the application's, the scale bar and the turn
// instructions) and the private framework through which a legend draws its samples.

#include "engine/Map.h"
#include "engine/Notice.h"
#include "engine/legend/Legend.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/ObjectStyle.h"

namespace OrvalisCore {

namespace {

// The notice kinds of the map's legend notices.
constexpr int32_t kLegendKind = 0;
constexpr int32_t kScaleBarKind = 1;
constexpr int32_t kTurnInstructionsKind = 2;

// The grey of the scale bar and of turn instructions whose route has no colour.
constexpr TColor kLegendGrey = 0xFF555555;

// The sample map of a legend's framework: spherical Web Mercator, and one polygon over
// nearly all of it so that the map has an extent to show.
constexpr char16_t kLegendProjection[] = u"+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs";
constexpr int32_t kDummyExtent = 320000000;

// The colour of the line the style gives a route, or the grey when it has none.
TColor RouteColor(CMap& map) {
    const TObjectStyle* style = map.FindObjectStyle(nullptr, 0, 1, Text(u"route"), FeatureInfo::DefaultValue, Text());
    if (!style) return kLegendGrey;
    if (style->line.fill.color.Alpha() != 0) return style->line.fill.color;
    if (style->line.border.color.Alpha() != 0) return style->line.border.color;
    return kLegendGrey;
}

}  // namespace

std::unique_ptr<MLegendFramework> Framework::CreateLegendFramework(uint32_t& code) const {
    std::unique_ptr<Framework> made;
    code = Guarded([&] {
        uint32_t step = 0;
        std::shared_ptr<FrameworkEngine> engine =
            FrameworkEngine::New(step, iEngine->FontSources(), iEngine->CacheBlockSize(), iEngine->CacheBlockCount(),
                                 iEngine->TextIndexLevels());
        if (step != ErrorCode::None) throw Result(step);

        TDataBaseCreateParam create;
        create.projection = String(kLegendProjection);
        auto dataBase = std::make_unique<CMemoryMapDataBase>(create);
        Outline dummy(Rect(-kDummyExtent, -kDummyExtent, kDummyExtent, kDummyExtent));
        uint64_t id = 0;
        dataBase->InsertMapObject(2, Text(u"_dummy"), dummy, Text(), FeatureInfo::FromValue(FeatureInfo::DefaultValue),
                                  id, false);
        std::shared_ptr<FrameworkMapDataSet> dataSet = FrameworkMapDataSet::New(step, engine, std::move(dataBase));
        if (step != ErrorCode::None) throw Result(step);

        FrameworkParam param;
        param.Engine = std::move(engine);
        param.MapDataSet = std::move(dataSet);
        // The first style sheet as held here, its file not read again.
        const std::vector<StyleSheetData>& sheets = iMap->StyleSheets();
        const std::vector<StyleSheetData> first(sheets.begin(), sheets.begin() + (sheets.empty() ? 0 : 1));
        const TCopiedStyle style{first, nullptr, nullptr};
        made.reset(new Framework());
        if (const uint32_t failed = made->Construct(param, &style)) throw Result(failed);
        made->SetResolutionDpi(ResolutionDpi());
        made->iMap->EnableNotices(false);
        made->SetLocale(iLocale.c_str());
    });
    if (code != ErrorCode::None) made.reset();
    return made;
}

double Framework::DistanceInMeters(double x1, double y1, double x2, double y2, int32_t coordinateType) {
    return iMap->GetDistanceInMeters(x1, y1, x2, y2, coordinateType, ActivePerspectiveContext());
}

uint32_t Framework::SetLegend(const Legend& legend, double width, const char* unit, const NoticePlacement& placement) {
    std::unique_ptr<Legend> copy;
    const uint32_t code = Guarded([&] { copy = std::make_unique<Legend>(legend); });
    return code != ErrorCode::None ? code : SetLegend(std::move(copy), width, unit, placement);
}

uint32_t Framework::SetLegend(std::unique_ptr<Legend> legend, double width, const char* unit,
                              const NoticePlacement& placement) {
    return ChangeNotices([&] {
        const std::shared_ptr<Legend> shown(std::move(legend));
        iMap->SetLegendNotice(shown, width, unit, placement, kLegendKind);
        if (shown && shown->HasTurnLine()) RegisterTurnLegend(shown);
    });
}

uint32_t Framework::SetScaleBar(bool metric, double width, const char* unit, const NoticePlacement& placement) {
    return ChangeNotices([&] {
        auto legend = std::make_shared<Legend>(*this);
        legend->SetTextColor(kLegendGrey);
        legend->SetDiagramColor(kLegendGrey);
        legend->SetBackgroundColor(0);
        legend->AddScaleLine(metric);
        iMap->SetLegendNotice(legend, width, unit, placement, kScaleBarKind);
    });
}

uint32_t Framework::SetTurnInstructions(bool metric, bool secondLine, double width, const char* unit,
                                        const NoticePlacement& placement, double textSize, const char* textSizeUnit) {
    return ChangeNotices([&] {
        auto legend = std::make_shared<Legend>(*this);
        legend->SetBorder(0xFFAAAAAA, 1, 3, "pt");
        legend->SetTextColor(kLegendGrey);
        legend->SetBackgroundColor(0xFFFFFFFF);
        legend->SetFontSize(textSize, textSizeUnit);
        legend->SetMinLineHeight(textSize, textSizeUnit);
        legend->SetMarginWidth(textSize / 2.5, textSizeUnit);
        legend->SetDiagramColor(RouteColor(*iMap));
        // The width is the text's; the notice's sample column stays empty.
        legend->SetWidth(width, unit);
        legend->AddTurnLine(metric, secondLine);
        iMap->SetLegendNotice(legend, 0, "px", placement, kTurnInstructionsKind);
        RegisterTurnLegend(legend);
        iTurnLegend = legend;
    });
}

void Framework::RegisterTurnLegend(const std::shared_ptr<Legend>& legend) {
    AddObserver(legend);
    // The legend's navigation state (which the notice may share with the legend it
    // replaced) is brought up to date now, not at the navigator's next report of a change.
    const CNavigator* navigator = Navigator();
    legend->OnRoute(navigator ? navigator->GetCurrentRoute() : nullptr);
    legend->OnNavigationState(iNavigationState);
    legend->OnTurn(iFirstTurn, &iSecondTurn, &iUncombinedFirstTurn, iDistanceLeft, iTimeLeft);
}

void Framework::SetTurnInstructionText(const MString& text) {
    const std::shared_ptr<Legend> legend = iTurnLegend.lock();
    if (!legend) return;
    legend->SetInstructions(text);
    // The text tells nobody, but a map bitmap that shows it must be drawn again.
    if (iMap->NoticesDrawnWithMap()) iDrawnState = 0;
}

String Framework::TurnInstructionText() const {
    const std::shared_ptr<Legend> legend = iTurnLegend.lock();
    return legend ? legend->Instructions() : String();
}

}  // namespace OrvalisCore
