// The scale bar's round length and labels (LegendScaleBar.h), and the scale-bar row of a
// legend drawn with them.
#include "engine/legend/LegendScaleBar.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "engine/Engine.h"
#include "engine/legend/Legend.h"
#include "geometry/ClipRegion.h"
#include "graphics/GraphicsContext.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextRun.h"

namespace OrvalisCore {

namespace {

// Imperial lengths count thousandths of a mile or yards: the length is divided by one of
// them directly, so that a length half-way between two counts rounds by that quotient.
constexpr double kMetresPerMileThousandth = 1.609344;
constexpr double kMetresPerYard = 0.9144;
// No ground length on Earth comes near this; it keeps every count inside int64.
constexpr double kLargestLength = 1e15;

// The largest power of ten not above v (v at least 1).
int64_t PowerOfTenBelow(int64_t v) {
    int64_t d = 1;
    while (d <= v / 10) d *= 10;
    return d;
}

// v in some unit and the unit's length in metres: the step, the divisions and the step on the
// ground. The counts above 4 are made even so that every other tick can carry a label.
TScaleBarChoice Divide(int64_t v, double unitMetres, TScaleBarChoice::Unit unit) {
    TScaleBarChoice choice;
    choice.value = v;
    choice.step = PowerOfTenBelow(v);
    choice.divisions = int32_t(v / choice.step);
    if (choice.divisions > 4) choice.divisions &= ~1;
    choice.stepMetres = double(choice.step) * unitMetres;
    choice.unit = unit;
    return choice;
}

}  // namespace

std::optional<TScaleBarChoice> ChooseScaleBar(double metres, bool metric) {
    if (!(metres >= 0) || metres > kLargestLength) return std::nullopt;
    if (metric) {
        int64_t v = Round64(metres);
        if (v < 1) return std::nullopt;
        TScaleBarChoice choice = Divide(v, 1, TScaleBarChoice::Unit::Metres);
        if (choice.step >= 1000) choice.unit = TScaleBarChoice::Unit::Kilometres;
        return choice;
    }
    // Thousandths of a mile first; a step of a thousand or more of them is drawn in miles.
    int64_t v = Round64(metres / kMetresPerMileThousandth);
    if (v >= 1 && PowerOfTenBelow(v) >= 500) return Divide(v, kMetresPerMileThousandth, TScaleBarChoice::Unit::Miles);
    v = Round64(metres / kMetresPerYard);
    if (v < 1) return std::nullopt;
    return Divide(v, kMetresPerYard, TScaleBarChoice::Unit::Yards);
}

const char* TScaleBarChoice::UnitText() const {
    switch (unit) {
        case Unit::Metres: return "m";
        case Unit::Kilometres: return "km";
        case Unit::Miles: return " mi";
        case Unit::Yards: return " yd";
    }
    return "";
}

int32_t TScaleBarChoice::LengthInPixels(double pixelsPerMetre) const {
    return RoundClamped(divisions * stepMetres * pixelsPerMetre);
}

int32_t TScaleBarChoice::TickOffset(int32_t j, int32_t length) const {
    return divisions > 0 ? RoundClamped(double(j) * length / divisions) : 0;
}

std::string TScaleBarChoice::LabelNumber(int32_t j) const {
    int64_t value = j * step;
    if (unit == Unit::Kilometres || unit == Unit::Miles) value /= 1000;
    return fmt::format("{}", value);
}

namespace {

// The advance of a text in the font, in pixels; Result 32 when there is no typeface.
double Advance(const Font& font, const MString& text) {
    TextMetrics metrics;
    font.DrawText(nullptr, text, PointFP(0, 0), TextDrawParam(), metrics);
    return metrics.advance;
}

int32_t HalfCeil(double advance) { return int32_t(std::ceil(advance / 2)); }

// Whether a colour is opaque enough and light enough for a dark bar to show on it.
bool IsLightBackground(TColor color) {
    return color.Alpha() >= 0x80 && 77 * color.Red() + 150 * color.Green() + 29 * color.Blue() >= 32768;
}

}  // namespace

void Legend::DrawScaleBar(GraphicsContext& context, const LegendLine& row, int32_t x, int32_t y, int32_t width,
                          TColor blendColor, TColor background) {
    MLegendFramework& framework = *iFramework;
    const OrvalisCore::Font font(framework.Engine(), row.font);
    const int32_t P = font.PixelSize();
    const int32_t z = HalfCeil(Advance(font, Text(u"0")));

    TColor textColor = row.textColor;
    TColor diagramColor = row.diagramColor;
    if (blendColor.Alpha() != 0) {
        textColor.Blend(blendColor);
        if (IsLightBackground(background)) {
            diagramColor.Blend(blendColor);
        } else {
            // On a dark panel the bar is blended towards a paler, weaker colour.
            TColor pale = blendColor;
            pale.Mix(0xFFFFFFFF, 128);
            pale = TColor((pale.Value() & 0xFFFFFF) | ((pale.Alpha() / 2) << 24));
            diagramColor.Blend(pale);
        }
    }

    // The length is chosen twice: the second time with room kept on the right for the end
    // label and its unit.
    TScaleBarChoice bar;
    int32_t length = 0;
    int32_t reserve = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t available = width - reserve - z;
        if (available <= 0) return;
        const double metres = framework.DistanceInMeters(0, 0, available, 0, CoordinateType::DisplayPixels);
        const std::optional<TScaleBarChoice> choice = ChooseScaleBar(metres, row.metric);
        // Under half a unit there is no round length to show.
        if (!choice) return;
        bar = *choice;
        length = bar.LengthInPixels(available / metres);
        if (pass == 0)
            reserve = HalfCeil(Advance(font, String(bar.LabelNumber(bar.divisions)))) +
                      int32_t(std::ceil(Advance(font, String(std::string_view(bar.UnitText())))));
    }

    const int32_t y1 = y + std::max(0, (row.minHeight - 2 * P) / 2) + P + P / 2;
    const int32_t baseline = y1 - P / 2;
    int32_t xa = x + z;
    if (row.alignment == 4) xa = x + (width - length - reserve);
    if (row.alignment == 0) xa = x + std::min((width - length) / 2, width - length - reserve);
    const int32_t t = std::max(1, RoundClamped(iPixelsPerPoint));

    for (int32_t j = 0; j <= bar.divisions; ++j) {
        const int32_t g = bar.TickOffset(j, length);
        if (bar.Labelled(j)) {
            String label(bar.LabelNumber(j));
            const int32_t lx = xa + g + t / 2 - Round(Advance(font, label) / 2);
            // The number alone is centred on its tick; the unit follows it.
            if (j == bar.divisions) label.Append(std::string_view(bar.UnitText()));
            context.SetColor(textColor);
            TextMetrics metrics;
            font.DrawText(&context, label, PointFP(lx, baseline), TextDrawParam(), metrics);
        }
        context.SetColor(diagramColor);
        if (j == 0) context.FillRect(Rect(xa, y1 + P - t, xa + length, y1 + P));
        context.FillRect(Rect(xa + g, y1, xa + g + t, y1 + P));
    }
}

}  // namespace OrvalisCore
