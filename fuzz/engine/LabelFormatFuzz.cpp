// Label formats from style sheets evaluated over map objects with outside attributes, and
// the label texts they give laid out into text boxes (wrapped or not, boxes nested from
// the format's box terms) and drawn straight or along a bent path. Malformed tokens end
// in "??", deep nesting and long texts stay bounded; never a crash, a hang or a huge
// allocation. The label drawer then prepares the same format and lays it out in every
// variant (abbreviated, condensed, wrapped). Fonts: DejaVu Sans, with WenQuanYi Micro Hei
// for Chinese.
//
// Input: flags, font size, wrap width, then the format (UTF-8) up to the first zero byte,
// then the object's attributes as "key=value" lines (a line without '=' is the label).
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include "StubMapView.h"
#include "TextFuzzSupport.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/GraphicsContext.h"
#include "graphics/mapdraw/LabelDrawer.h"
#include "graphics/mapdraw/LabelFormat.h"
#include "graphics/text/TextBox.h"
#include "mapdata/MapObject.h"
#include "style/LabelStyle.h"
#include "style/LineStyle.h"
#include "style/ObjectStyle.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::shared_ptr<CEngine> engine = OrvalisFuzz::MakeFontEngine();
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t split = rest.find('\0');
    const String format(rest.substr(0, split));
    CBasicMapObject object(std::make_shared<String>("road"), MapObjectType::Line);
    if (split != std::string_view::npos) {
        std::string_view attributes = rest.substr(split + 1);
        while (!attributes.empty()) {
            const size_t end = attributes.find('\n');
            const std::string_view line = attributes.substr(0, end);
            const size_t equals = line.find('=');
            try {
                if (equals == std::string_view::npos)
                    object.SetLabel(String(line));
                else
                    object.SetStringAttribute(String(line.substr(0, equals)), String(line.substr(equals + 1)));
            } catch (const Result&) {
            }
            if (end == std::string_view::npos) break;
            attributes.remove_prefix(end + 1);
        }
    }

    OrvalisTest::TStubMapView map;
    map.pixelSize = (flags & 1) ? 0.5 : 1;
    TLabelFormatTarget target;
    FontSpec spec;
    spec.familyName = String("DejaVu Sans");
    spec.size.Set(4 + data[1] % 40);
    target.fonts.emplace_back(engine, spec);
    target.textBlend = 0x800000FF;
    bool wrap = false;
    const int32_t error = EvaluateLabelFormat(target, map, object, format.Data(), format.Data() + format.Length(),
                                              true, wrap, Text(u"name"));
    if (error) target.text.Append(u"??");
    if (target.text.Length() > TLabelFormatTarget::kMaxLength) __builtin_trap();
    // Evaluating again with the fonts kept gives the same text.
    TextBuffer<TLabelFormatTarget::kMaxLength> first(target.text);
    const size_t fonts = target.fonts.size();
    bool wrapAgain = false;
    const int32_t again = EvaluateLabelFormat(target, map, object, format.Data(), format.Data() + format.Length(),
                                              false, wrapAgain, Text(u"name"));
    if (again) target.text.Append(u"??");
    if (!(target.text == first) || target.fonts.size() != fonts || wrap != wrapAgain) __builtin_trap();

    TextBoxParam param;
    if (target.fonts.size() > 1) {
        param.alternateFonts = target.fonts.data();
        param.alternateFontCount = target.fonts.size();
    }
    param.boxStyles = target.boxStyles.data();
    param.boxStyleCount = target.boxStyleCount;
    param.alignment = (flags >> 1) % 5;
    param.anchorFromLines = (flags >> 4) & 1;
    if ((wrap || (flags & 0x20)) && data[2]) param.maximumAdvance = data[2];
    try {
        auto box = CreateTextBox(engine, spec, param, TBoxStyle(), target.text, 2);
        OrvalisFuzz::TNullContext context;
        Rect bounds;
        TextDrawParam draw = param;
        TFlatPath path;
        if (flags & 0x40) {
            Outline outline;
            Contour& contour = outline.AppendContour();
            for (const Point& p : {Point(0, 0), Point(100, 20), Point(160, -30), Point(240, 0)})
                contour.AppendPoint(OutlinePoint(Point(p.x * 64, p.y * 64)));
            path.Set(outline, 6, 0.1, nullptr);
            draw.baselinePath = &path;
            draw.startDistance = data[2] % 64;
            draw.flags = (flags >> 7) & 1;
        }
        box->Draw(&context, draw, PointFP(8, 32), PointFP(0, 0), (flags & 8) != 0, &bounds);
    } catch (const Result&) {
    }

    // The same format through the label drawer: prepared in the style's case and laid out
    // abbreviated, condensed and wrapped (at the style's width or half the text's), each
    // variant measured to a finite size.
    map.textEngine = engine.get();
    TLabelStyle label;
    label.font = spec;
    label.labelFormat = format;
    label.textCase = TextCase((flags >> 1) & 3);
    label.wrapWidth = (flags & 0x20) ? data[2] : 0;
    label.wrapLines = 1 + (flags & 1);
    label.shaping = (flags & 4) != 0;
    label.copyFit = (flags & 8) ? 1.5 : 0;
    TObjectStyle objectStyle;
    TLineStyle line;
    LabelDrawer drawer;
    const double up[2] = {(flags & 0x40) ? 0.6 : 0, (flags & 0x40) ? 0.8 : 1};
    drawer.SetDefaultBaseline(up);
    try {
        drawer.Prepare(map, objectStyle, &label, line, object);
        for (int32_t variant : {drawer.LayoutFlags(), 1, 2, 3, 4, 5, 6, 7, int32_t(flags & 7)}) {
            drawer.Layout(engine, variant);
            if (drawer.DisplayText().Length() > TLabelFormatTarget::kMaxLength) __builtin_trap();
            if (!std::isfinite(drawer.Width()) || drawer.Width() < 0 || !std::isfinite(drawer.Ascent()) ||
                !std::isfinite(drawer.Descent()))
                __builtin_trap();
        }
    } catch (const Result&) {
    }
    OrvalisFuzz::ReleaseRecordedGlyphs(*engine);
    return 0;
}
