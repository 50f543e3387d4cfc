// Making, copying and destroying frameworks.

#include "engine/EditLayer.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleSheetData.h"
#include "engine/tiles/TileServer.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

Framework::Framework() = default;

Framework::~Framework() {
    if (iMapDataSet) iMapDataSet->RemoveObserver(*this);
    // A navigator still being built is left to finish on its own.
    if (iPendingNavigator) {
        try {
            ParkNavigatorCreation(std::move(iPendingNavigator));
        } catch (...) {
            // Without the holder the future's release below waits for the task.
        }
    }
    iEditLayer.reset();
    iViewLimits.contours.clear();
    // Each worker finishes the request it is running and drops the rest.
    iRouteWorker.reset();
    iFindWorker.reset();
    iTileServer.reset();
    iObservers.clear();
    iNavigator.reset();
    // The perspective context draws into the bitmap context, so it goes first.
    iPerspectiveContext.reset();
    iBitmapContext.reset();
    iDrawParam.reset();
    iMap.reset();
    iMapDataSet.reset();
    iEngine.reset();
}

std::unique_ptr<Framework> Framework::New(uint32_t& code, const FrameworkParam& param) {
    std::unique_ptr<Framework> framework;
    code = Guarded([&] {
        framework.reset(new Framework());
        if (const uint32_t failed = framework->Construct(param)) throw Result(failed);
    });
    // A framework that failed to initialise never reaches the caller.
    if (code != ErrorCode::None) framework.reset();
    return framework;
}

std::unique_ptr<Framework> Framework::New(uint32_t& code, const MString& mapFile, const MString& styleSheetFile,
                                          const MString& fontFile, int32_t width, int32_t height,
                                          const std::string& mapKey) {
    FrameworkParam param;
    code = Guarded([&] {
        param.MapFile = mapFile;
        param.StyleSheetFile = styleSheetFile;
        param.FontFile = fontFile;
        param.Width = width;
        param.Height = height;
        param.MapKey = mapKey;
    });
    return code == ErrorCode::None ? New(code, param) : nullptr;
}

std::unique_ptr<Framework> Framework::New(uint32_t& code, std::shared_ptr<FrameworkEngine> engine,
                                          std::shared_ptr<FrameworkMapDataSet> mapDataSet,
                                          const MString& styleSheetFile, int32_t width, int32_t height,
                                          const std::string& mapKey) {
    FrameworkParam param;
    code = Guarded([&] {
        param.Engine = std::move(engine);
        param.MapDataSet = std::move(mapDataSet);
        param.StyleSheetFile = styleSheetFile;
        param.Width = width;
        param.Height = height;
        param.MapKey = mapKey;
    });
    return code == ErrorCode::None ? New(code, param) : nullptr;
}

uint32_t Framework::Construct(const FrameworkParam& param, const TCopiedStyle* copiedStyle) {
    return Guarded([&] {
        if (param.Engine) {
            iEngine = param.Engine;
        } else {
            uint32_t code = 0;
            iEngine = FrameworkEngine::New(code, param.FontFile, param.CacheBlockSize, param.CacheBlockCount,
                                           param.TextIndexLevels);
            if (code != ErrorCode::None) throw Result(code);
        }
        iMapsOverlap = param.MapsOverlap;

        if (param.MapDataSet) {
            iMapDataSet = param.MapDataSet;
        } else if (param.MapFile.Length() != 0) {
            uint32_t code = 0;
            iMapDataSet = FrameworkMapDataSet::New(code, iEngine, param.MapFile, param.MapKey, iMapsOverlap);
            if (code != ErrorCode::None) throw Result(code);
        } else {
            // No map can be made without data.
            throw Result(ErrorCode::InvalidArgument);
        }
        // A drawing target needs at least one pixel each way, as Resize requires.
        if (param.Width <= 0 || param.Height <= 0 || param.Width > kMaxViewSide || param.Height > kMaxViewSide)
            throw Result(ErrorCode::InvalidArgument);
        iDataSetChangeCount = iMapDataSet->ChangeCount();
        iDataSetUnloadCount = iMapDataSet->UnloadCount();
        iMap = std::shared_ptr<CMap>(iMapDataSet->CreateMap(param.Width, param.Height));
        iDrawParam = std::make_shared<CMapDrawParam>();

        std::vector<StyleSheetData> sheets;
        if (copiedStyle)
            sheets = copiedStyle->sheets;
        else if (param.StyleSheetFile.Length() != 0)
            sheets.push_back(StyleSheetData::FromFile(param.StyleSheetFile.ToUtf8().c_str()));
        else if (!param.StyleSheetText.empty())
            sheets.push_back(StyleSheetData::FromText(param.StyleSheetText.data(), param.StyleSheetText.size()));
        if (sheets.empty()) throw Result(ErrorCode::InvalidArgument);
        TStyleSheetErrorReport report;
        try {
            iMap->SetStyleSheets(&sheets, copiedStyle ? copiedStyle->variables : nullptr,
                                 copiedStyle ? copiedStyle->blendStyle : nullptr, &report);
        } catch (const Result&) {
            iStyleErrorPosition[0] = report.columnNumber;
            iStyleErrorPosition[1] = report.lineNumber;
            iStyleErrorPosition[2] = report.byteIndex;
            throw;
        }

        iBitmapContext =
            std::make_shared<C32BitColorBitmapGraphicsContext>(iEngine->Engine(), param.Width, param.Height);
        MakePerspectiveContext(param.Width, param.Height);

        iCurrentProfiles.assign(1, RouteProfile(RouteProfileType::Car));
        iBuiltInProfiles = GetBuiltInProfiles(*iMap, iPreferredRouterType);
        if (!iBuiltInProfiles.empty()) iCurrentProfiles[0] = iBuiltInProfiles[0];

        if (CMapDataBase* dataBase = iMapDataSet->MapDataBase(iMapDataSet->MemoryMapHandle(), true)) {
            iEditLayer = std::make_unique<CEditLayer>(*dataBase);
            iEditLayerHandle = iMapDataSet->MemoryMapHandle();
        }
        // Last, so that the set tells only a framework that is whole.
        iMapDataSet->AddObserver(*this);
    });
}

std::unique_ptr<Framework> Framework::Copy(uint32_t& code, bool withTextIndex) const {
    std::unique_ptr<Framework> copy;
    code = Guarded([&] {
        uint32_t step = 0;
        std::shared_ptr<FrameworkEngine> engine = iEngine->Copy(step);
        if (step != ErrorCode::None) throw Result(step);
        std::shared_ptr<FrameworkMapDataSet> dataSet = iMapDataSet->Copy(step, engine, withTextIndex);
        if (step != ErrorCode::None) throw Result(step);

        FrameworkParam param;
        param.Width = iMap->Width();
        param.Height = iMap->Height();
        param.Engine = std::move(engine);
        param.MapDataSet = std::move(dataSet);
        // The whole list of style sheets as held here (with the names of the files they came
        // from, which are not read again), the variables and the blend style, built once.
        const TCopiedStyle style{iMap->StyleSheets(), &iMap->StyleVariables(), &iMap->BlendStyle()};
        copy.reset(new Framework());
        if (const uint32_t failed = copy->Construct(param, &style)) throw Result(failed);

        Framework& c = *copy;
        c.iDrawParam = std::make_shared<CMapDrawParam>(*iDrawParam);
        // The copy's databases stand in the same order under handles of their own: a map
        // disabled here is disabled there under its copy's handle. A handle of no database
        // here is left out, since in the copy it may name one.
        for (const uint32_t handle : iDrawParam->DisabledMaps()) c.iDrawParam->EnableMap(handle);
        for (const uint32_t handle : iDrawParam->DisabledMaps())
            if (const uint32_t copied = iMapDataSet->HandleInCopy(handle, *c.iMapDataSet))
                c.iDrawParam->DisableMap(copied);
        c.iPerspectiveParam = iPerspectiveParam;
        c.iPerspectiveOn = iPerspectiveOn;
        c.iNavigationSettings = iNavigationSettings;
        c.iMetatileShift = iMetatileShift;
        c.iNavigationViewOffsetX = iNavigationViewOffsetX;
        c.iNavigationViewOffsetY = iNavigationViewOffsetY;
        c.iFollowMode = iFollowMode;
        c.iMap->SetPixelSize(iMap->PixelSize());
        c.iLocale = iLocale;
        c.iMapsOverlap = iMapsOverlap;
        c.iMap->ShareNoticeManager(*iMap);
        c.iMap->ShareIconList(*iMap);
        c.iMap->SetLabelUpVector(iMap->LabelUpVector());
        // Routes on the copy (the routing worker's) go through the same kind of router, whose
        // built-in profiles the requester's profile indexes refer to.
        c.iPreferredRouterType = iPreferredRouterType;
        c.iBuiltInProfiles = iBuiltInProfiles;
        c.iCurrentProfiles = iCurrentProfiles;
        // The camera of the copied parameters, at the pixel size just set.
        c.MakePerspectiveContext(c.iMap->Width(), c.iMap->Height());
    });
    if (code != ErrorCode::None) copy.reset();
    return copy;
}

std::shared_ptr<CEngine> Framework::Engine() const { return iEngine ? iEngine->Engine() : nullptr; }

TPerspectiveCamera Framework::CameraForDisplay(double width, double height) const {
    return PerspectiveCameraFor(iPerspectiveParam, width, height, iMap->PixelSize(), iMap->PixelsPerMeter());
}

void Framework::MakePerspectiveContext(int32_t width, int32_t height) {
    iPerspectiveContext =
        std::make_unique<CPerspectiveGraphicsContext>(*iBitmapContext, MakePerspectiveCamera(width, height));
}

CPerspectiveGraphicsContext* Framework::ActivePerspectiveContext() const {
    return iPerspectiveOn ? iPerspectiveContext.get() : nullptr;
}

}  // namespace OrvalisCore
