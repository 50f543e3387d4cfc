// The object pass over objects made from the input: each record gives a kind, a layer of
// the fixture style, a level and route kind, colour and height attributes and up to 16
// points of full int32 range, drawn through the harness into a 64 x 64 colour context
// with 3-D on or off.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../../../tests/graphics/ColorContextFixture.h"
#include "MapDrawFixture.h"
#include "MapDrawHarness.h"
#include "base/Result.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;

namespace {

class TReader {
public:
    TReader(const uint8_t* data, size_t size) : iData(data), iSize(size) {}
    bool Empty() const { return iAt >= iSize; }
    uint8_t Byte() { return iAt < iSize ? iData[iAt++] : 0; }
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return int32_t(v);
    }

private:
    const uint8_t* iData;
    size_t iSize;
    size_t iAt = 0;
};

const char16_t* const kLayers[] = {u"area", u"road", u"path", u"house"};
const char16_t* const kAttributes[] = {u"",          u"_color=red",        u"_color=none", u"_border_color=#00f",
                                       u"_t=30 m",   u"_t=20 m|_b=10 m",   u"_t=1e30 m",   u"_t=-5 m|_b=1e300 m",
                                       u"_color=#zz", u"_border_color=none", u"_t=100000 m", u"_c=1 2"};

void MakeStyle(OrvalisTest::TDrawTestMap& map) {
    TObjectStyle& area = map.AddLayer(u"area", 1);
    area.fill = TPaint{0xFF80C0E0, nullptr};
    area.border = TPaint{0xFF204060, nullptr};
    area.borderWidth = 2;
    area.borderDashArray = std::make_shared<DashArray>(DashArray{4, 2});
    for (const char16_t* name : {u"road", u"path"}) {
        TObjectStyle& road = map.AddLayer(name, 0);
        road.line.width = name[0] == u'r' ? 8 : 3;
        road.line.borderWidth = name[0] == u'r' ? 1.5 : 0;
        road.line.fill = TPaint{0xFFFFFFFF, nullptr};
        road.line.border = TPaint{0xFF000000, nullptr};
        road.line.truncateStart = name[0] == u'p' ? 2 : 0;
        road.tunnel.line = road.line;
        road.tunnel.line.dashArray = std::make_shared<DashArray>(DashArray{3, 3});
        road.bridge.line = road.line;
        road.bridge.width = 10;
        road.bridge.borderWidth = 1;
        road.bridge.border = TPaint{0xFF303030, nullptr};
        road.bridge.shadowWidth = 2;
        road.bridge.shadow = TPaint{0x80000000, nullptr};
        road.bridge.shadowOffsetX = 1;
        auto overlay = std::make_shared<TLineOverlay>();
        overlay->line.width = 1;
        overlay->line.borderWidth = 0.25;
        overlay->line.fill = TPaint{0xFF0000FF, nullptr};
        overlay->line.border = TPaint{0xFF00FF00, nullptr};
        overlay->offset = 2;
        overlay->centreLine = true;
        road.line.firstOverlay = overlay;
    }
    map.style->firstRoadLayer = 1;
    TObjectStyle& house = map.AddLayer(u"house", 3);
    house.fill = TPaint{0xFF808080, nullptr};
    house.border = TPaint{0xFF000000, nullptr};
    house.borderWidth = 1;
    house.height = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in(data, size);
    OrvalisTest::TDrawTestMap map(64, 64);
    const uint8_t header = in.Byte();
    map.heightVector = {double(int8_t(in.Byte())) / 64, double(int8_t(in.Byte())) / 64, 0};
    MakeStyle(map);
    for (int objects = 0; objects < 16 && !in.Empty(); ++objects) {
        const uint8_t kind = in.Byte();
        const uint8_t info = in.Byte();
        const uint8_t attribute = in.Byte();
        const uint8_t count = in.Byte() % 17;
        Outline outline;
        Contour& c = outline.AppendContour();
        // Small coordinates by default, the full range when asked for.
        const bool wide = kind & 0x80;
        for (uint8_t i = 0; i < count; ++i) {
            if (wide) {
                c.AppendPoint(OutlinePoint(in.Int(), in.Int()));
            } else {
                const int32_t x = int8_t(in.Byte()), y = int8_t(in.Byte());
                c.AppendPoint(OutlinePoint(x + 32, y + 32));
            }
        }
        const MapObjectType type = MapObjectType(1 + (kind & 1));  // lines and polygons
        c.SetClosed(type == MapObjectType::Polygon);
        if (c.PointCount() == 0) continue;
        const uint32_t feature = FeatureInfo::DefaultValue | (info & 3) | (uint32_t(info & 0x3C)) |
                                 (info & 0x40 ? FeatureInfo::OneWayBit : 0) | (info & 0x80 ? FeatureInfo::WrongWayBit : 0);
        try {
            map.AddOutline(type, kLayers[(kind >> 1) & 3], outline, kAttributes[attribute % 12], feature);
        } catch (const Result&) {
        }
    }
    CMapDrawParam param;
    param.threeDimensional = header & 1;
    param.drawLabels = header & 2;
    param.wideSearch = header & 4;
    OrvalisTest::ColorContext target(64, 64);
    try {
        OrvalisTest::DrawMapObjects(map, target, &param);
    } catch (const Result&) {
    }
    return 0;
}
