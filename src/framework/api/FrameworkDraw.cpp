// Drawing the map into the framework's bitmap: the whole map, its labels only, PNG output,
// and contexts and object stores for callers that draw themselves.

#include <cmath>
#include <set>
#include <utility>

#include "base/OutputStream.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "graphics/mapdraw/MapStore.h"
#include "style/MapDrawParam.h"

namespace OrvalisCore {

namespace {

// Largest side CreateGraphicsContext accepts: 32767 is allowed, while 32768 in either direction
// gives null.
constexpr int32_t kMaxContextSide = 32767;

// The draw options and the label handler that label-only drawing changes for one drawing,
// put back when it ends, however it ends.
class TSavedDrawOptions {
public:
    // Copying the set of disabled maps can throw, but nothing has been changed by then, so the
    // options stay right although the destructor won't run.
    TSavedDrawOptions(CMapDrawParam& param, CLabelGraphicsContext& labels, bool withMaps)
        : iParam(param),
          iLabels(labels),
          iDrawObjects(param.drawObjects),
          iDrawBackground(param.drawBackground),
          iClearFirst(param.clearFirst),
          iHandler(labels.BitmapObserver()),
          iWithMaps(withMaps) {
        if (withMaps) iDisabledMaps = param.DisabledMaps();
    }
    // The object lives inside the function given to Guarded, so an exception from the drawing
    // passes through here before it becomes a code.
    ~TSavedDrawOptions() {
        iParam.drawObjects = iDrawObjects;
        iParam.drawBackground = iDrawBackground;
        iParam.clearFirst = iClearFirst;
        iLabels.SetBitmapObserver(iHandler);
        if (iWithMaps) iParam.SetDisabledMaps(std::move(iDisabledMaps));
    }
    TSavedDrawOptions(const TSavedDrawOptions&) = delete;
    TSavedDrawOptions& operator=(const TSavedDrawOptions&) = delete;

private:
    CMapDrawParam& iParam;
    CLabelGraphicsContext& iLabels;
    bool iDrawObjects;
    bool iDrawBackground;
    bool iClearFirst;
    MBitmapObserver* iHandler;
    // False means iDisabledMaps was never filled. Putting that empty set back would enable every
    // map, so the destructor must skip it.
    bool iWithMaps;
    std::set<uint32_t> iDisabledMaps;
};

}  // namespace

// Writes through the perspective context while one is active, else straight to the bitmap context.
// It neither catches exceptions nor touches iDrawnState; both are left to the callers.
void Framework::DrawMap(double styleScale) {
    if (CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext())
        iMap->Draw(*perspective, *iDrawParam, styleScale);
    else
        iMap->Draw(*iBitmapContext, *iDrawParam, styleScale);
}

// iDrawnState names the pass that the bitmap holds: 0 none, 1 the whole map, 2 the labels of the
// in-memory database, 3 the labels of the enabled maps. Asking twice for state 1 draws once and
// sets drawn to false the second time; asking for 3 next draws again, because the states share one
// bitmap.
const Bitmap* Framework::DrawnBitmap(uint32_t& code, bool* drawn, int32_t state, bool memoryDataBaseOnly) {
    if (drawn) *drawn = iDrawnState != state;
    code = Guarded([&] {
        if (iDrawnState == state) return;
        // Cleared before drawing starts, so that a pass that throws halfway isn't taken for a
        // finished one and the next call draws again.
        iDrawnState = 0;
        if (state == 1) {
            DrawMap(0);
        } else {
            // The map's own bitmap context is the label layer of the pass.
            TSavedDrawOptions saved(*iDrawParam, iMap->BitmapContext(), memoryDataBaseOnly);
            iMap->BitmapContext().SetBitmapObserver(nullptr);
            iDrawParam->drawObjects = false;
            iDrawParam->drawBackground = false;
            iDrawParam->clearFirst = true;
            if (memoryDataBaseOnly) {
                // Every database but the framework's own in-memory one is left out, in place
                // of those disabled now (the in-memory one may be among them).
                std::set<uint32_t> others;
                // The set holds handles, not indexes. Index 1 is the in-memory database, so with
                // three databases the handles at 0 and 2 go in.
                for (size_t i = 0; i < iMapDataSet->MapCount(); i++)
                    if (i != 1) others.insert(iMapDataSet->MapHandle(i));
                iDrawParam->SetDisabledMaps(std::move(others));
            }
            DrawMap(0);
        }
        iDrawnState = state;
    });
    return code == ErrorCode::None ? iBitmapContext->Bitmap() : nullptr;
}

const Bitmap* Framework::MapBitmap(uint32_t& code, bool* drawn) { return DrawnBitmap(code, drawn, 1, false); }

const Bitmap* Framework::LabelBitmap(uint32_t& code, bool* drawn) { return DrawnBitmap(code, drawn, 3, false); }

const Bitmap* Framework::MemoryDataBaseLabelBitmap(uint32_t& code, bool* drawn) {
    return DrawnBitmap(code, drawn, 2, true);
}

uint32_t Framework::DrawLabels(MBitmapObserver* handler, double styleScale) {
    return Guarded([&] {
        TSavedDrawOptions saved(*iDrawParam, iMap->BitmapContext(), false);
        iMap->BitmapContext().SetBitmapObserver(handler);
        iDrawParam->drawObjects = false;
        iDrawParam->drawBackground = false;
        // With a handler the pixels already there are kept; without one the bitmap is cleared
        // before the labels are drawn.
        iDrawParam->clearFirst = handler == nullptr;
        DrawMap(styleScale);
    });
}

// Type 0, PNG, is the only one written, and others are refused before any drawing. The bitmap
// comes from MapBitmap, so a map already drawn is not drawn again.
uint32_t Framework::WriteMapImage(const MString& fileName, int32_t fileType, bool paletted) {
    if (fileType != 0) return ErrorCode::Unimplemented;
    uint32_t code = 0;
    const Bitmap* bitmap = MapBitmap(code, nullptr);
    if (!bitmap) return code;
    return Guarded([&] {
        FileOutputStream file(fileName.ToUtf8());
        uint32_t written = 0;
        bitmap->WritePng(written, file, paletted);
        // WritePng reports through its argument; throwing turns that into the code that Guarded
        // returns.
        if (written != ErrorCode::None) throw Result(written);
        file.Close();
    });
}

// Sides below 1 become 1, so 0 by -5 gives a context of 1 by 1. Null stands both for a side that
// is too large and for a failed creation, whose code is dropped here.
std::unique_ptr<C32BitColorBitmapGraphicsContext> Framework::CreateGraphicsContext(int32_t width,
                                                                                   int32_t height) const {
    if (width > kMaxContextSide || height > kMaxContextSide) return nullptr;
    std::unique_ptr<C32BitColorBitmapGraphicsContext> context;
    Guarded([&] {
        context = std::make_unique<C32BitColorBitmapGraphicsContext>(iEngine->Engine(), std::max(width, 1),
                                                                     std::max(height, 1));
    });
    return context;
}

// The databases and draw options go in as plain pointers and stay owned by the framework, while
// the style is shared. There is no Guarded here, so exceptions reach the caller.
std::unique_ptr<CMapStore> Framework::NewMapStore(std::shared_ptr<CMapStyle> style, const Rect& area,
                                                  bool useArena) const {
    return std::make_unique<CMapStore>(iMapDataSet->DataBases().get(), iDrawParam.get(), std::move(style), RectFP(area),
                                       useArena);
}

Point2<double> Framework::LabelUpVector() const { return iMap->LabelUpVector(); }

// The angle in degrees from the positive y axis towards positive x, hence x as the first argument
// of atan2: (0, 1) gives 0, (1, 0) gives 90 and (0, -1) gives 180. A zero vector has no direction
// and gives 0.
double Framework::LabelUpAngle() const {
    const Point2<double> up = iMap->LabelUpVector();
    if (up.x == 0 && up.y == 0) return 0;
    return std::atan2(up.x, up.y) * 57.29577951308232;
}

}  // namespace OrvalisCore
