// The test framework of the legend tests (MapLegendFramework.h). The legend tests that run
// the navigator on a thread of their own draw through it too, so it is built for
// ThreadSanitizer as well.
#include "MapLegendFramework.h"

#include "../../graphics/text/FontTestSupport.h"
#include "../FreeTypeEngine.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ClipRegion.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisTest {

using namespace OrvalisCore;

namespace {

// Runs an operation and gives its Result code.
template <class Operation>
uint32_t CodeOf(Operation&& operation) {
    // Turns exceptions into codes so that the framework's methods can report failure by value.
    // CurrentExceptionCode takes no argument, so it has to run inside the handler, while the
    // exception is still current.
    try {
        operation();
        return 0;
    } catch (...) {
        return CurrentExceptionCode();
    }
}

// The largest width or height Resize accepts: 32767 passes, 32768 is refused, and 0 is allowed.
constexpr int32_t kMaxSide = 32767;

}  // namespace

// Builds the engine with its fonts first, since map and target both take it, then the database,
// the map and the target, and applies the style sheet last. Throws a Result if the sheet cannot be
// applied.
CMapLegendFramework::CMapLegendFramework(LegendFrameworkSettings settings)
    : iSettings(std::move(settings)), iDataSet(std::make_shared<CMapDataBaseArray>()) {
    // The default is written into the settings themselves, so frameworks made from this one load
    // the same font.
    if (iSettings.fontFiles.empty()) iSettings.fontFiles.push_back(kDejaVuSans);
    auto engine = std::make_shared<CEngine>();
    engine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
    for (const std::string& file : iSettings.fontFiles) engine->LoadFont(String(file.c_str()));
    iEngine = std::move(engine);

    // One polygon over the whole map range gives the map its extent, so that the view
    // may go anywhere the samples are put.
    TDataBaseCreateParam param;
    param.projection = Text(kWebMercatorDefinition);
    auto dataBase = std::make_unique<CMemoryMapDataBase>(param);
    uint64_t id = 0;
    // Kind 2 is the one InsertMapObject uses for closed shapes. The polygon counts as an object,
    // so ObjectCount starts at 1.
    dataBase->InsertMapObject(2, String("_dummy"), Outline(Rect(-320000000, -320000000, 320000000, 320000000)),
                              String(""), FeatureInfo::FromValue(FeatureInfo::DefaultValue), id, true);
    // This database gets index 0, which is the map handle callers pass and the entry ObjectCount
    // reads.
    iDataSet->Add(std::move(dataBase));
    iMap = std::make_unique<CMap>(iEngine, iDataSet, 256, 256);
    // Map and target must have the same size; Resize changes both together.
    iTarget = std::make_unique<C32BitColorBitmapGraphicsContext>(iEngine, 256, 256);
    // The size of a pixel in points: 72 / 96 = 0.75 at 96 dpi, 0.24 at 300.
    iMap->SetPixelSize(72 / iSettings.dpi);
    const uint32_t code = ApplySheets({StyleSheetData::FromText(iSettings.styleSheet.data(), iSettings.styleSheet.size())});
    if (code != 0) throw Result(code);
}

// Defined here because the header merely declares the map and context classes, and deleting them
// through unique_ptr needs their full definitions.
CMapLegendFramework::~CMapLegendFramework() = default;

// Gives null and a code other than 0 on failure. The new framework takes over the settings and the
// current main sheet, but not extra sheets, inserted objects, view size, scale or drawing options.
std::unique_ptr<MLegendFramework> CMapLegendFramework::CreateLegendFramework(uint32_t& code) const {
    code = iSettings.failCreateWith;
    if (code != 0) return nullptr;
    if (iSettings.creationsLeft) {
        if (*iSettings.creationsLeft <= 0) {
            code = ErrorCode::NoMemory;
            return nullptr;
        }
        // Taken before the framework is built, so an attempt that fails in the constructor uses
        // one up too.
        --*iSettings.creationsLeft;
    }
    try {
        LegendFrameworkSettings settings = iSettings;
        // Takes the sheet now at index 0, because SetStyleSheet may have replaced the one the
        // settings were made with.
        settings.styleSheet = iSheets.empty() ? std::string() : iSheets.front().text;
        return std::make_unique<CMapLegendFramework>(std::move(settings));
    } catch (...) {
        code = CurrentExceptionCode();
        return nullptr;
    }
}

// Gives the previous value so that a caller can restore it. The drawn bitmap stays valid if
// nothing changes.
bool CMapLegendFramework::SetDrawBackground(bool draw) {
    const bool previous = iDrawParam.drawBackground;
    if (draw != previous) iDrawn = false;
    iDrawParam.drawBackground = draw;
    return previous;
}

// Null sets a default TBlendStyleSet. The previous set is returned by value, so it can be passed
// back later.
TBlendStyleSet CMapLegendFramework::SetBlendStyle(const TBlendStyleSet* blendStyles) {
    TBlendStyleSet previous = iMap->BlendStyle();
    iMap->SetBlendStyle(blendStyles ? *blendStyles : TBlendStyleSet());
    iDrawn = false;
    return previous;
}

uint32_t CMapLegendFramework::Resize(int32_t width, int32_t height) {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return ErrorCode::InvalidArgument;
    // The same size keeps the drawn bitmap and the target that holds it.
    if (width == iMap->Width() && height == iMap->Height()) return 0;
    iDrawn = false;
    return CodeOf([&] {
        // The new target is made before the map is touched, so if that throws, map and target
        // still agree in size.
        auto target = std::make_unique<C32BitColorBitmapGraphicsContext>(iEngine, width, height);
        iMap->SetViewDimensions(width, height);
        iTarget = std::move(target);
    });
}

uint32_t CMapLegendFramework::SetScaleDenominator(double scale) {
    // Cleared before the attempt, so even a refused scale leads to a new drawing.
    iDrawn = false;
    return CodeOf([&] { iMap->SetScaleDenominator(scale); });
}

// Replaces the whole list and has the map rebuild its styles. The new list stays in iSheets even
// when the rebuild fails; the code is then the sole sign of it.
uint32_t CMapLegendFramework::ApplySheets(std::vector<StyleSheetData> sheets) {
    iSheets = std::move(sheets);
    iDrawn = false;
    return CodeOf([&] { iMap->SetStyleSheets(&iSheets, nullptr, nullptr); });
}

// Replaces an existing sheet and cannot append: with two sheets, index 2 is refused.
uint32_t CMapLegendFramework::SetStyleSheet(const char* text, size_t length, size_t index) {
    if (index >= iSheets.size()) return ErrorCode::InvalidArgument;
    std::vector<StyleSheetData> sheets = iSheets;
    sheets[index] = StyleSheetData::FromText(text, length);
    return ApplySheets(std::move(sheets));
}

uint32_t CMapLegendFramework::AppendStyleSheet(const char* text, size_t length) {
    std::vector<StyleSheetData> sheets = iSheets;
    sheets.push_back(StyleSheetData::FromText(text, length));
    return ApplySheets(std::move(sheets));
}

// Index 0 is the main sheet and cannot be deleted, so once the constructor has run the list never
// becomes empty.
uint32_t CMapLegendFramework::DeleteStyleSheet(size_t index) {
    if (index == 0 || index >= iSheets.size()) return ErrorCode::InvalidArgument;
    std::vector<StyleSheetData> sheets = iSheets;
    sheets.erase(sheets.begin() + std::ptrdiff_t(index));
    return ApplySheets(std::move(sheets));
}

// A disabled layer skips the style search. False can also mean that the search threw, so callers
// have to look at the code as well.
bool CMapLegendFramework::ObjectWouldBeDrawn(uint32_t& code, uint64_t id, int32_t kind, const MString& layer,
                                             uint32_t featureInfo, const MString& attributes) {
    bool drawn = false;
    code = CodeOf([&] {
        drawn = iDrawParam.LayerIsEnabled(layer) &&
                iMap->FindObjectStyle(&iDrawParam, id, kind, layer, featureInfo, attributes) != nullptr;
    });
    return drawn;
}

// The handle is an index into the data set. The callers turn null into InvalidArgument.
MWritableMapDataBase* CMapLegendFramework::Writable(uint32_t mapHandle) const {
    if (mapHandle >= iDataSet->Count()) return nullptr;
    return (*iDataSet)[mapHandle].Writable();
}

uint32_t CMapLegendFramework::DeleteObjects(uint32_t mapHandle, uint64_t first, uint64_t last, uint64_t& count,
                                            const MString& condition) {
    // Set before the handle is checked, so the caller reads 0 even when the call is refused.
    count = 0;
    MWritableMapDataBase* dataBase = Writable(mapHandle);
    if (!dataBase) return ErrorCode::InvalidArgument;
    const uint32_t code = CodeOf([&] { dataBase->DeleteMapObjects(first, last, count, condition); });
    // Depends on the count and not on the code, so that objects deleted before a failure still
    // cause a new drawing.
    if (count != 0) iDrawn = false;
    return code;
}

uint32_t CMapLegendFramework::InsertMapObject(uint32_t mapHandle, const MString& layer, const TContourSet& geometry,
                                              const MString& attributes, uint32_t featureInfo, uint64_t& id,
                                              bool replace) {
    MWritableMapDataBase* dataBase = Writable(mapHandle);
    if (!dataBase) return ErrorCode::InvalidArgument;
    iDrawn = false;
    return CodeOf([&] {
        // Conversion works in place, so it is done on a copy of the caller's geometry. Display
        // pixels are converted with the view of this moment, so size and scale must be set before
        // inserting.
        TContourSet mapUnits = geometry;
        iMap->ConvertGeometryCoords(mapUnits, CoordinateType::MapUnits);
        // A closed contour set is stored as kind 2, an open one as kind 1.
        dataBase->InsertMapObject(mapUnits.closed ? 2 : 1, layer, mapUnits.ToOutline(), attributes,
                                  FeatureInfo::FromValue(featureInfo), id, replace);
    });
}

uint32_t CMapLegendFramework::InsertPointMapObject(uint32_t mapHandle, const MString& layer, double x, double y,
                                                   int32_t coordinateType, const MString& attributes,
                                                   uint32_t featureInfo, uint64_t& id, bool replace) {
    MWritableMapDataBase* dataBase = Writable(mapHandle);
    if (!dataBase) return ErrorCode::InvalidArgument;
    iDrawn = false;
    return CodeOf([&] {
        // An open set whose first contour receives the single point; points are stored as kind 0.
        TContourSet point(coordinateType, false);
        point.contours.front().emplace_back(x, y);
        iMap->ConvertGeometryCoords(point, CoordinateType::MapUnits);
        dataBase->InsertMapObject(0, layer, point.ToOutline(), attributes, FeatureInfo::FromValue(featureInfo), id,
                                  replace);
    });
}

// Draws just when something changed since the last success, and otherwise gives the same bitmap
// again. The bitmap belongs to iTarget, so a Resize to another size ends its life.
const Bitmap* CMapLegendFramework::MapBitmap(uint32_t& code) {
    code = iSettings.failDrawWith;
    if (code != 0) return nullptr;
    if (iDrawn) return iTarget->Bitmap();
    code = CodeOf([&] {
        iMap->Draw(*iTarget, iDrawParam, 0);
        // Reached only if Draw did not throw, so failed attempts are not counted. As iDrawn stays
        // false then too, the next call tries again.
        iDrawCount++;
    });
    if (code != 0) return nullptr;
    iDrawn = true;
    return iTarget->Bitmap();
}

// Has no code to report through, so an exception from the map reaches the caller.
double CMapLegendFramework::DistanceInMeters(double x1, double y1, double x2, double y2, int32_t coordinateType) {
    return iMap->GetDistanceInMeters(x1, y1, x2, y2, coordinateType);
}

size_t CMapLegendFramework::ObjectCount() const {
    // The unchecked cast holds because the constructor put a CMemoryMapDataBase at index 0.
    return static_cast<const CMemoryMapDataBase&>((*iDataSet)[0]).ObjectCount();
}

}  // namespace OrvalisTest
