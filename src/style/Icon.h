#pragma once
// An icon: a small picture put with its hot spot on a point of the map (a point symbol, an
// arrow repeated along a road, a bridge end, a text badge). Style data and the map's icon
// list share icons through shared pointers and find them by their id. The kinds are in
// BitmapIcon.h, PathIcon.h and TextIcon.h; IconsAlongPath.h repeats an icon along a line.
//
// Positions given to Draw and TestOverlap are whole pixels; rectangles are pixels relative
// to the hot spot; the translation of a transform given to DrawTransformed is 1/64 pixel
// for every kind.

#include <cstdint>
#include <memory>

#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "graphics/Color.h"

namespace OrvalisCore {

class Bitmap;
class CBitmapIcon;
class CLabelGraphicsContext;
class GraphicsContext;
struct TAffineTransform;

// Where DrawTransformed draws.
struct TIconDrawParam {
    GraphicsContext* target = nullptr;
    // May be null unless labels are tested.
    CLabelGraphicsContext* labelContext = nullptr;
    // The target's bounds in pixels.
    Rect area;
    // Test (and for path icons reserve) the label layer instead of checking the area.
    bool testLabels = false;
    // Skip the check that the icon lies wholly inside the area.
    bool allowOutside = false;
};

class CIcon {
public:
    CIcon() = default;
    virtual ~CIcon() = default;
    CIcon(const CIcon&) = delete;
    CIcon& operator=(const CIcon&) = delete;

    // Draws the icon with its hot spot at the position; a colour of alpha 0 keeps the
    // icon's own colours, any other colour replaces them.
    virtual int32_t Draw(GraphicsContext& context, const Point& position, TColor color) = 0;
    // 0 free, 1 overlapping what the label layer holds, 2 outside it (unless clip).
    virtual int32_t TestOverlap(CLabelGraphicsContext& context, const Point& position, bool clip) = 0;
    // Pixels relative to the hot spot.
    virtual Rect Bounds() = 0;
    // Where a label goes relative to the hot spot.
    virtual Point LabelPosition() { return {0, 0}; }
    virtual std::shared_ptr<OrvalisCore::Bitmap> Bitmap() { return nullptr; }
    virtual CBitmapIcon* BitmapIcon() { return nullptr; }
    // No point of the icon lies farther than this from the hot spot, in any rotation.
    virtual double MaxRadius();
    // Changes the text of a text icon; nothing for other kinds.
    virtual void SetText(const MString&) {}
    // Draws the icon under the transform (translation in 1/64 pixel, the hot spot's place);
    // a drawing or label-test code, 0 when drawn.
    virtual int32_t DrawTransformed(const TIconDrawParam& param, const TAffineTransform& transform) = 0;
    // How far (pixels) the icon reaches back before its hot spot along a path: icons are
    // started that far into a line so that the first one does not stick out.
    virtual double PathStartOffset() = 0;

    const String& Id() const { return iId; }
    void SetId(const MString& id) { iId = String(id); }

private:
    String iId;
};

}  // namespace OrvalisCore
