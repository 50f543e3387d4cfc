// The map object: construction, members, blend styles and night mode.

#include "engine/Map.h"

#include <fmt/format.h>
#include <time.h>

#include <cmath>

#include "base/ModulePath.h"
#include "base/Result.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/NoticeManager.h"
#include "framework/MapDataBaseArray.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"
#include "style/ThreadSafeIconList.h"

namespace OrvalisCore {

namespace {

// Scales to length 1, so (-1, 1, 1) becomes about (-0.577, 0.577, 0.577). The vector must not be
// zero, which would divide by zero.
TVector3 Normalized(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

// The first database, required by the constructor.
CMapDataBase& RequireFirst(const std::shared_ptr<CMapDataBaseArray>& dataSet) {
    if (!dataSet || dataSet->Count() == 0) throw Result(ErrorCode::InvalidArgument);
    return (*dataSet)[0];
}

}  // namespace

CMap::CMap(std::shared_ptr<CEngine> engine, std::shared_ptr<CMapDataBaseArray> dataSet, int32_t width, int32_t height)
    : iEngine(std::move(engine)), iDataSet(std::move(dataSet)) {
    // Both arguments are checked before anything uses them; the data set comes first, so it
    // decides the error when both are missing.
    CMapDataBase& first = RequireFirst(iDataSet);
    if (!iEngine) throw Result(ErrorCode::InvalidArgument);
    iStyleSheets.resize(1);
    iWidth = std::max(width, 0);
    iHeight = std::max(height, 0);
    iLightVector = Normalized(-1, 1, 1);
    iHeightVector = Normalized(0, 0.25, 1);
    iIconList = std::make_shared<CThreadSafeIconList>();
    iNoticeManager = std::make_shared<CNoticeManager>();
    // The night set is still empty here, so this only fills it and leaves the current blend style
    // alone.
    SetNightModeColor(TColor(Text(u"ncsblue+0.75black")));

    // A writable database brings its layer list up to date before the list is read below.
    if (MWritableMapDataBase* writable = first.Writable()) writable->UpdateLayers();
    for (const auto& layer : first.Layers()) {
        if (*layer == Text(u"map-extent")) {
            iHasMapExtentLayer = true;
            break;
        }
    }
    // Whether the land outline has objects of no known type; the style building decides
    // from it how to draw the land. The whole database is searched: only the flag matters.
    const String condition(Text(u"@feature_type='unknown non-route'"));
    first.FindObjects(
        Text(u"outline"), TClipRegion(),
        [this](std::unique_ptr<MapObject>) {
            // One hit settles the flag, so the callback asks for no further objects.
            iOutlineHasUntypedObject = true;
            return false;
        },
        &condition);

    // The contexts take the engine and the clamped size, which must be set by now.
    MakeContexts();

    // The negative y scale turns the map's upward y axis into the downward one of the pixels. This
    // transform stays in place when the map has no area to fit a view to.
    const TAffineTransform initial(2, 0, 0, -2, 0, 0);
    iViewTransform.Set(5, &initial);
    UpdateScaleDenominator();

    Rect extent;
    for (size_t i = 0; i < iDataSet->Count(); i++) {
        CMapDataBase& dataBase = (*iDataSet)[i];
        // The extent of a writable database is refreshed before it is read, since the view limits
        // are the union of all extents.
        if (MWritableMapDataBase* writable = dataBase.Writable()) writable->UpdateExtent();
        extent.Combine(dataBase.Extent());
    }
    iViewLimits = RectFP(extent);
    if (iWidth > 0 && iHeight > 0) SetViewToLimits(nullptr);
}

CMap::~CMap() = default;

// The two test contexts hold a plain pointer to the bitmap context, so they are dropped before it
// is replaced and made again after it. This order must be kept.
void CMap::MakeContexts() {
    iZTestContext.reset();
    iLabelTestContext.reset();
    iBitmapContext = std::make_unique<C32BitColorBitmapGraphicsContext>(iEngine, iWidth, iHeight);
    iLabelTestContext = std::make_unique<TTestLabelGraphicsContext>(iEngine, iWidth, iHeight, iBitmapContext.get());
    iZTestContext = std::make_unique<TTestZGraphicsContext>(iEngine, iWidth, iHeight, iBitmapContext.get());
}

GraphicsContext* CMap::LabelTestContext() const { return iLabelTestContext.get(); }

GraphicsContext* CMap::ZTestContext() const { return iZTestContext.get(); }

std::shared_ptr<MDrawingResources> CMap::DrawingResources() const { return iEngine; }

MTextEngine& CMap::TextEngine() const { return *iEngine; }

// Divides the display's pixels per metre by the scale denominator: 4000 pixels per metre at
// 1:10000 give 0.4. The negated test also returns 0 for a NaN scale.
double CMap::PixelsPerMeter() const {
    if (!(iScaleDenominator > 0)) return 0;
    return kPointsPerMeter / iPixelSize / iScaleDenominator;
}

// The array is shared with whoever passed it in, so its count is checked again at each call.
CMapDataBase& CMap::FirstDataBase() const {
    if (iDataSet->Count() == 0) throw Result(ErrorCode::InvalidArgument);
    return (*iDataSet)[0];
}

void CMap::SetBlendStyle(const TBlendStyleSet& set) {
    // Setting an equal set keeps the built style, which would otherwise have to be made again.
    if (set == iBlendStyle) return;
    iBlendStyle = set;
    DropBuiltStyle();
}

// Returns the previous state. Switching on replaces the current blend style and switching off
// clears it, so a set given earlier through SetBlendStyle does not come back.
bool CMap::SetNightMode(bool on) {
    const bool was = NightMode();
    if (on == was) return was;
    if (on)
        iBlendStyle = iNightBlendStyle;
    else
        iBlendStyle.clear();
    DropBuiltStyle();
    return was;
}

void CMap::SetNightModeColor(TColor color) {
    // Read before the night set is rebuilt below, while the blend style in use can still be
    // matched with the old colour.
    const bool nightMode = !iNightBlendStyle.empty() && NightMode();
    // An opaque colour would hide the map entirely, so its alpha becomes 0xBF, about 75 percent; a
    // colour that is already translucent keeps its own.
    const TColor a = color.Alpha() == 0xFF ? TColor((color & 0x00FFFFFF) | 0xBF000000) : color;
    TColor b = color;
    b.Mix(0xFFFFFFFF, 128);
    // The lightened colour with half the alpha of a: 0xBF gives 0x5F, and 0x80 gives 0x40.
    const TColor d = (b & 0x00FFFFFF) | ((a.Alpha() >> 1) << 24);
    iNightBlendStyle.clear();
    iNightBlendStyle.push_back({String(Text(u"road/ path/ [legend]")), d, d, a, d, b});
    // This entry must stay second, because NightModeColor reads the colour back from index 1.
    iNightBlendStyle.push_back({String(Text(u"*")), a, a, a, d, b});
    // A new colour while night mode is on shows at once, so night mode stays on.
    if (nightMode && iBlendStyle != iNightBlendStyle) {
        iBlendStyle = iNightBlendStyle;
        DropBuiltStyle();
    }
}

// Undoes the alpha change of SetNightModeColor: 0xFF102030 is stored as 0xBF102030 and read back
// as 0xFF102030. Other alpha values come back unchanged.
TColor CMap::NightModeColor() const {
    if (iNightBlendStyle.size() < 2) return 0;
    const TColor fill = iNightBlendStyle[1].fill;
    return fill.Alpha() == 0xBF ? TColor(fill | 0xFF000000) : fill;
}

// The date is in UTC, so it does not depend on the local time zone; a file time of 0 seconds gives
// 1970-01-01.
std::string GetProgramFileDate(const CMap&) {
    const std::string path = ExecutablePath();
    if (path.empty()) throw Result(ErrorCode::NotFound);
    const time_t seconds = time_t(FileModificationTime(path));
    struct tm utc {};
    if (!gmtime_r(&seconds, &utc)) throw Result(ErrorCode::General);
    // The year is counted from 1900 and the month from 0, hence the additions.
    return fmt::format("{:4d}-{:02d}-{:02d}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
}

}  // namespace OrvalisCore
