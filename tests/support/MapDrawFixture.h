#pragma once
// A map for drawing tests and fuzz targets: a memory database of objects in map units of
// one pixel each, a style made in code (transparent background) and the contexts a map
// draws its labels with, drawn by the map's drawing pass.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "StubMapView.h"
#include "framework/MapDataBaseArray.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/mapdraw/MapDrawer.h"
#include "graphics/mapdraw/TestGraphicsContexts.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"
#include "geometry/ViewTransform.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/LayerStyle.h"
#include "style/MapStyle.h"
#include "style/ObjectStyle.h"

namespace OrvalisTest {

// A road: white centre 6 pixels wide inside a black casing 2 pixels a side, the same as
// bridge and tunnel.
inline void SetRoad(OrvalisCore::TObjectStyle& s) {
    s.line.width = 10;
    s.line.borderWidth = 2;
    s.line.fill = OrvalisCore::TPaint{0xFFFFFFFF, nullptr};
    s.line.border = OrvalisCore::TPaint{0xFF000000, nullptr};
    s.tunnel.line = s.line;
    s.bridge.line = s.line;
}

class TDrawTestMap : public TStubMapView {
public:
    TDrawTestMap(int32_t w, int32_t h) {
        width = w;
        height = h;
        const OrvalisCore::TAffineTransform t(64, 0, 0, 64, 0, 0);
        view.Set(0, &t);
        db = static_cast<OrvalisCore::CMemoryMapDataBase*>(
            &array.Add(std::make_unique<OrvalisCore::CMemoryMapDataBase>()));
        style->background = OrvalisCore::TPaint{0, nullptr};
        ownLabels = std::make_unique<OrvalisCore::C32BitColorBitmapGraphicsContext>(nullptr, std::max(w, 1),
                                                                                    std::max(h, 1));
        SetLabelContext(*ownLabels);
    }

    // The label layer of the drawing (the map's bitmap context) and the contexts that test
    // against it; until a test gives its own, one of the view's size without an engine.
    void SetLabelContext(OrvalisCore::C32BitColorBitmapGraphicsContext& context) {
        labels = &context;
        const OrvalisCore::Rect b = context.Bounds();
        labelTest = std::make_unique<OrvalisCore::TTestLabelGraphicsContext>(drawingResources, b.maxX, b.maxY, labels);
        z = std::make_unique<OrvalisCore::TTestZGraphicsContext>(drawingResources, b.maxX, b.maxY, labels);
    }
    OrvalisCore::C32BitColorBitmapGraphicsContext& BitmapContext() const override { return *labels; }
    OrvalisCore::GraphicsContext* LabelTestContext() const override { return labelTest.get(); }
    OrvalisCore::GraphicsContext* ZTestContext() const override { return z.get(); }

    // The map's drawing pass into the target; what its label pass did.
    OrvalisCore::MapDrawer::TLabelStats Draw(OrvalisCore::GraphicsContext& target,
                                             const OrvalisCore::CMapDrawParam* param) {
        if (labelTest->Engine() != drawingResources) SetLabelContext(*labels);
        OrvalisCore::MapDrawer drawer(*this, &target, param, true);
        drawer.Draw();
        return drawer.LabelStats();
    }

    OrvalisCore::CMapDataBaseArray& DataSet() const override {
        return const_cast<OrvalisCore::CMapDataBaseArray&>(array);
    }
    const OrvalisCore::TViewTransform& ViewTransform() const override { return view; }
    std::shared_ptr<OrvalisCore::CMapStyle> MapStyle() const override { return style; }

    // A layer of that name with its object style; layers of one group share a number.
    OrvalisCore::TObjectStyle& AddLayer(const char16_t* name, int32_t group) {
        auto layer = std::make_unique<OrvalisCore::TLayerStyle>(OrvalisCore::String(OrvalisCore::Text(name)));
        layer->groupNumber = group;
        style->layers.push_back(std::move(layer));
        return style->layers.back()->style;
    }

    // An object of pixel coordinates; attributes "key=value" separated by '|'.
    void Add(OrvalisCore::MapObjectType kind, const char16_t* layer, std::initializer_list<OrvalisCore::Point> points,
             std::u16string attributes = u"", uint32_t featureInfo = OrvalisCore::FeatureInfo::DefaultValue) {
        OrvalisCore::Outline outline;
        OrvalisCore::Contour& c = outline.AppendContour();
        for (const OrvalisCore::Point& p : points) c.AppendPoint(OrvalisCore::OutlinePoint(p));
        c.SetClosed(kind == OrvalisCore::MapObjectType::Polygon);
        AddOutline(kind, layer, outline, attributes, featureInfo);
    }
    void AddOutline(OrvalisCore::MapObjectType kind, const char16_t* layer, const OrvalisCore::Outline& outline,
                    std::u16string attributes, uint32_t featureInfo) {
        for (char16_t& ch : attributes)
            if (ch == u'|') ch = 0;
        // A leading separator: the objects have no label.
        if (!attributes.empty()) attributes.insert(attributes.begin(), char16_t(0));
        db->InsertMapObject(int32_t(kind), OrvalisCore::Text(layer), outline,
                            OrvalisCore::String(OrvalisCore::Text(attributes.data(), attributes.size())),
                            OrvalisCore::FeatureInfo::FromValue(featureInfo), lastId = 0, false);
    }

    OrvalisCore::CMapDataBaseArray array;
    OrvalisCore::CMemoryMapDataBase* db = nullptr;
    OrvalisCore::TViewTransform view;
    std::shared_ptr<OrvalisCore::CMapStyle> style = std::make_shared<OrvalisCore::CMapStyle>();
    uint64_t lastId = 0;
    std::unique_ptr<OrvalisCore::C32BitColorBitmapGraphicsContext> ownLabels;
    OrvalisCore::C32BitColorBitmapGraphicsContext* labels = nullptr;
    std::unique_ptr<OrvalisCore::TTestLabelGraphicsContext> labelTest;
    std::unique_ptr<OrvalisCore::TTestZGraphicsContext> z;
};

}  // namespace OrvalisTest
