// The object and label passes over objects made from the input: each record gives a kind,
// a layer of the fixture style, a level and route kind, colour, height, name and reference
// point attributes and up to 16 points of full int32 range, drawn through the harness into
// a 64 x 64 colour context with 3-D on or off, labels on or off, with or without a bitmap
// observer, a turned label up vector, or an engine without typefaces. With header bit 64
// a length byte and a text follow the header: a style sheet's dashArray value, read as the
// style sheet reads it (a number list in units of the line's width), which then dashes the
// road and path lines, their tunnels and the area borders.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../../../tests/engine/FreeTypeEngine.h"
#include "../../engine/TextFuzzSupport.h"
#include "MapDrawFixture.h"
#include "base/Result.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "style/Icon.h"
#include "style/MapDrawParam.h"
#include "style/ObjectStyle.h"
#include "style/svg/Values.h"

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

const char16_t* const kLayers[] = {u"area", u"road", u"path", u"house", u"poi"};
const char16_t* const kAttributes[] = {u"",
                                       u"_color=red",
                                       u"_color=none",
                                       u"_border_color=#00f",
                                       u"_t=30 m",
                                       u"_t=20 m|_b=10 m",
                                       u"_t=1e30 m",
                                       u"_t=-5 m|_b=1e300 m",
                                       u"_color=#zz",
                                       u"_border_color=none",
                                       u"_t=100000 m",
                                       u"_c=1 2",
                                       u"name=Main Avenue",
                                       u"name=Two words|_c=-2147483648 2147483647",
                                       u"name=\u00e9\u4e00\U0001F600",
                                       u"name=W|_c=30"};

// A square icon of 6 x 6 pixels, tested as its rectangle.
class TSquareIcon : public CIcon {
public:
    int32_t Draw(GraphicsContext& context, const Point& p, TColor) override {
        context.SetColor(0xFF00FF00);
        return context.FillRect(Rect(p.x - 3, p.y - 3, p.x + 3, p.y + 3));
    }
    int32_t TestOverlap(CLabelGraphicsContext& context, const Point& p, bool clip) override {
        return context.TestRectOverlap(Rect(p.x - 3, p.y - 3, p.x + 3, p.y + 3), clip, 1);
    }
    Rect Bounds() override { return Rect(-3, -3, 3, 3); }
    Point LabelPosition() override { return Point(0, 8); }
    int32_t DrawTransformed(const TIconDrawParam&, const TAffineTransform&) override { return 0; }
    double PathStartOffset() override { return 0; }
};

// Sees every label bitmap; checks that its rectangle matches it.
class TObserver : public MBitmapObserver {
public:
    void BitmapDrawn(const Bitmap& bitmap, const Rect& rect, const Point&) override {
        if (rect.Width() != int64_t(bitmap.Width()) || rect.Height() != int64_t(bitmap.Height())) __builtin_trap();
    }
};

void SetLabel(TObjectStyle& style, int32_t position, uint8_t variant) {
    style.hasLabel = true;
    TLabelStyle& label = style.label;
    label.enabled = true;
    label.font.familyName = String("DejaVu Sans");
    label.font.size.size = 8 + (variant & 7);
    label.labelFormat = String(variant & 8 ? "(name)" : "name");
    label.position = position;
    label.duplicate = variant & 16 ? 20 : 0;
    label.letterSpacing = variant & 32 ? 1 : 0;
    label.glow = variant & 64 ? 0xFFFFFFFF : 0;
    label.triangleColor = 0xFF0000FF;
    label.triangleSize = variant & 128 ? 3 : 0;
    label.wrapWidth = 20;
    label.once = variant & 2 ? 0x7FFFFFFF : variant & 4 ? 10 : 0;
    label.allowOtherLabels = (variant & 1) != 0;
}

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
    map.AddLayer(u"poi", 4).icon = std::make_shared<TSquareIcon>();
}

// The label styles of the layers, chosen by two bytes of the input.
void MakeLabels(OrvalisTest::TDrawTestMap& map, uint8_t positions, uint8_t variant) {
    for (size_t i = 0; i < map.style->layers.size(); ++i)
        SetLabel(map.style->layers[i]->style, int32_t((positions >> i) & 1 ? (positions >> 5) % 7 : 0),
                 uint8_t(variant + i * 37));
}

// Dashes of a style sheet's dashArray text on the lines and borders: each width's own
// lengths, as the style sheet scales them.
void SetDashes(OrvalisTest::TDrawTestMap& map, TReader& in) {
    std::string text(in.Byte(), ' ');
    for (char& c : text) c = char(in.Byte());
    DashArray dashes;
    try {
        Svg::ParseNumberList(dashes, String(text));
    } catch (const Result&) {
        return;  // the style sheet refuses the text
    }
    if (dashes.empty()) return;
    auto scaled = [&dashes](double width) {
        auto array = std::make_shared<DashArray>(dashes);
        for (double& length : *array) length *= width;
        return array;
    };
    for (const auto& layer : map.style->layers) {
        TObjectStyle& style = layer->style;
        if (style.borderWidth > 0) style.borderDashArray = scaled(style.borderWidth);
        if (style.line.width > 0) {
            style.line.dashArray = scaled(style.line.width);
            style.tunnel.line.dashArray = scaled(style.line.width * 2);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in(data, size);
    OrvalisTest::TDrawTestMap map(64, 64);
    const uint8_t header = in.Byte();
    map.heightVector = {double(int8_t(in.Byte())) / 64, double(int8_t(in.Byte())) / 64, 0};
    MakeStyle(map);
    MakeLabels(map, in.Byte(), in.Byte());
    if (header & 64) SetDashes(map, in);
    if (header & 32) map.labelUpVector = {0.6, 0.8};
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
        const MapObjectType type = kind & 8 ? MapObjectType::Point : MapObjectType(1 + (kind & 1));
        c.SetClosed(type == MapObjectType::Polygon);
        if (c.PointCount() == 0) continue;
        const uint32_t feature = FeatureInfo::DefaultValue | (info & 3) | (uint32_t(info & 0x3C)) |
                                 (info & 0x40 ? FeatureInfo::OneWayBit : 0) |
                                 (info & 0x80 ? FeatureInfo::WrongWayBit : 0);
        try {
            map.AddOutline(type, kLayers[kind & 0x10 ? 4 : (kind >> 1) & 3], outline, kAttributes[attribute % 16],
                           feature);
        } catch (const Result&) {
        }
    }
    CMapDrawParam param;
    param.threeDimensional = header & 1;
    param.drawLabels = header & 2;
    param.wideSearch = header & 4;
    // One engine with DejaVu Sans for every run, and one without typefaces, for which
    // a label ends the drawing with Result 32.
    static const std::shared_ptr<CEngine> fonts =
        OrvalisTest::FreeTypeEngine({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    static const std::shared_ptr<CEngine> noFonts = OrvalisTest::FreeTypeEngine({});
    const std::shared_ptr<CEngine>& engine = header & 8 ? noFonts : fonts;
    map.textEngine = engine.get();
    map.drawingResources = engine;
    // The target draws with the engine's working memory too, rather than a context's own
    // 64 KiB of it made afresh for each input.
    C32BitColorBitmapGraphicsContext target(engine, 64, 64);
    C32BitColorBitmapGraphicsContext labels(engine, 64, 64);
    TObserver observer;
    if (header & 16) labels.SetBitmapObserver(&observer);
    try {
        map.SetLabelContext(labels);
        map.Draw(target, &param);
    } catch (const Result&) {
    }
    OrvalisFuzz::ReleaseRecordedGlyphs(*engine);
    return 0;
}
