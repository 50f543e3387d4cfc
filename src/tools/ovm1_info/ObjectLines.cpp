/*
 * Turns one map object into its measure and its listing text, and sums such measures into totals
 * per kind. MeasureObject drives the first half: it measures, then appends the object's line and,
 * if wanted, its contour points to the caller's string, and cuts the string back when anything
 * fails. The totals take finished measures. A part of a dump keeps its single values until AddTo
 * feeds them to the whole, so parts must be added in the order of their objects.
 */
#include "tools/ovm1_info/ObjectLines.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <iterator>
#include <utility>

#include "base/Result.h"
#include "geometry/Projection.h"

namespace OrvalisCore {

namespace {

const char* const kLengthOrAreaFailed = "could not calculate length or area of a map object";
const char* const kCentreFailed = "could not calculate centre in degrees of a map object";
const char* const kBoundsFailed = "could not calculate bounds in degrees of a map object";

// The object's own length (lines) or area (polygons and arrays); sets failure when the
// measure fails.
void Measure(const MapObject& object, const Projection* projection, TObjectMeasure& measure) {
    int32_t error = 0;
    switch (object.Type()) {
        case MapObjectType::Line:
            measure.length = object.LengthInMeters(projection, error);
            break;
        case MapObjectType::Polygon:
        case MapObjectType::Array:
            measure.area = object.AreaInSquareMeters(projection, error);
            break;
        default:
            // Points have no length or area: both stay 0 and no failure is set.
            return;
    }
    if (error) measure.failure = {kLengthOrAreaFailed, error};
}

// The texts of a dump are formatted in place by formats compiled with FMT_COMPILE, which
// spares parsing them for every object.
template <class S, class... A>
void AppendFormatted(std::string& text, const S& format, A&&... args) {
    fmt::format_to(std::back_inserter(text), format, std::forward<A>(args)...);
}

void AppendDegrees(std::string& text, const Projection& projection, const OutlinePoint& p) {
    PointFP degrees;
    projection.MapUnitsToDegrees(PointFP(p.x, p.y), degrees);
    AppendFormatted(text, FMT_COMPILE("{:g},{:g}"), degrees.x, degrees.y);
}

// Appends the object's line; a failed measure sets failure instead, leaving a part of the
// line appended.
void AppendObjectLine(std::string& text, const MapObject& object, const Projection* projection, bool metric,
                      double length, double area, TMeasureFailure& failure) {
    object.AppendDescription(text);
    int32_t error = 0;
    if (object.Type() == MapObjectType::Point) {
        const PointFP centre = object.CenterInDegrees(projection, error);
        if (error) {
            failure = {kCentreFailed, error};
            return;
        }
        AppendFormatted(text, FMT_COMPILE("; lon={:g} lat={:g}\n"), centre.x, centre.y);
        return;
    }
    // Only a line with a single non-empty contour has one start and one end. A line of several
    // contours, or of an empty one, falls through to the bounds below. The point count is checked
    // because Point(0) and the last point are read.
    if (object.Type() == MapObjectType::Line && object.ContourCount() == 1 && object.Contour(0).PointCount() > 0) {
        const ContourView contour = object.Contour(0);
        // Thrown rather than put in failure; MeasureObject catches it and keeps it in the
        // measure's error.
        if (!projection) throw Result(ErrorCode::NoProjection);
        text += "; start=";
        AppendDegrees(text, *projection, contour.Point(0));
        text += "; end=";
        AppendDegrees(text, *projection, contour.Point(contour.PointCount() - 1));
        AppendLengthAndArea(text, metric, length, 0);
        text += '\n';
        return;
    }
    const RectFP bounds = object.BoundsInDegrees(projection, error);
    if (error) {
        failure = {kBoundsFailed, error};
        return;
    }
    // The north-west corner comes first, then the south-east one, hence maxY before minY. A line
    // that gets here has area 0, so the call below prints its length.
    AppendFormatted(text, FMT_COMPILE("; bounds={:g},{:g},{:g},{:g}"), bounds.minX, bounds.maxY, bounds.maxX, bounds.minY);
    AppendLengthAndArea(text, metric, length, area);
    text += '\n';
}

void AppendContourLines(std::string& text, const MapObject& object) {
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        AppendFormatted(text, FMT_COMPILE("\tcontour {}:"), i);
        for (size_t j = 0; j < contour.PointCount(); ++j) {
            const OutlinePoint p = contour.Point(j);
            AppendFormatted(text, FMT_COMPILE(" ({},{})"), p.x, p.y);
        }
        text += '\n';
    }
}

}  // namespace

TObjectMeasure MeasureObject(const MapObject& object, const Projection* projection, const TDumpOptions& options,
                             std::string& text) {
    TObjectMeasure measure;
    measure.type = object.Type();
    // Text may already hold the lines of earlier objects; this marks where the present one begins.
    const size_t start = text.size();
    try {
        Measure(object, projection, measure);
        // The length and area are needed in the line, so a failed measure makes no text at all.
        // With areaOnly the coordinates option has no effect either.
        if (!measure.failure.message && !options.areaOnly) {
            AppendObjectLine(text, object, projection, options.metric, measure.length, measure.area, measure.failure);
            if (!measure.failure.message && options.coordinates) AppendContourLines(text, object);
        }
    } catch (...) {
        measure.error = std::current_exception();
    }
    // Both kinds of failure can leave half a line or some of the contours behind. Cutting back to
    // start removes just those and keeps the earlier objects' text.
    if (measure.failure.message || measure.error) text.resize(start);
    return measure;
}

void AppendLengthAndArea(std::string& text, bool metric, double length, double area) {
    // A non-zero area hides the length, so a caller that wants the length passes area 0.
    if (area != 0) {
        if (metric) {
            // 2,500,000 square metres print as 2.50 sq km, while exactly 1,000,000 still print as
            // 100.00 ha.
            if (area > 1000000)
                AppendFormatted(text, FMT_COMPILE("; area = {:.2f} sq km"), area / 1000000);
            else
                AppendFormatted(text, FMT_COMPILE("; area = {:.2f} ha"), area / 10000);
            return;
        }
        // Square metres become acres, and above 640 acres square miles: 5,179,976 give about 1280
        // acres, printed as 2.00 sq mi.
        const double acres = area / 4046.856422;
        if (acres > 640)
            AppendFormatted(text, FMT_COMPILE("; area = {:.2f} sq mi"), acres / 640);
        else
            AppendFormatted(text, FMT_COMPILE("; area = {:.2f} acres"), acres);
        return;
    }
    if (length == 0) return;
    if (metric) {
        if (length > 1000)
            AppendFormatted(text, FMT_COMPILE("; length = {:.2f} km"), length / 1000);
        else
            AppendFormatted(text, FMT_COMPILE("; length = {:.2f} m"), length);
        return;
    }
    // Metres become yards, and above 1760 yards miles: 3218.688 m are 3520 yards, printed as 2.00
    // mi.
    const double yards = length / 0.9144;
    if (yards > 1760)
        AppendFormatted(text, FMT_COMPILE("; length = {:.2f} mi"), yards / 1760);
    else
        AppendFormatted(text, FMT_COMPILE("; length = {:.2f} yards"), yards);
}

std::string LengthAndAreaText(bool metric, double length, double area) {
    std::string text;
    AppendLengthAndArea(text, metric, length, area);
    return text;
}

// The failure must have its message set, since a string is built from the pointer. The message is
// written before the throw, so it reaches the output whatever the caller does with the Result.
void Fail(const TMeasureFailure& failure, MTextOutput& out) {
    out.Write(std::string(failure.message) + "\n");
    throw Result(uint32_t(failure.code));
}

// Failure and error are not looked at: a failed measure would still be counted, so the caller has
// to deal with those first.
void TTotals::Add(const TObjectMeasure& measure) {
    switch (measure.type) {
        case MapObjectType::Line:
            length += measure.length;
            ++lines;
            return;
        case MapObjectType::Polygon:
        case MapObjectType::Array:
            area += measure.area;
            ++polygons;
            return;
        default:
            ++points;
    }
}

// A kind without objects gets no line. The 0 passed for the other measure selects length for lines
// and area for polygons.
void TTotals::Print(bool metric, MTextOutput& out) const {
    if (points) out.Write("    point objects: " + CountText(points) + "\n");
    if (lines) out.Write("    line objects: " + CountText(lines) + LengthAndAreaText(metric, length, 0) + "\n");
    if (polygons) out.Write("    polygon objects: " + CountText(polygons) + LengthAndAreaText(metric, 0, area) + "\n");
}

void TPartTotals::Add(const TObjectMeasure& measure) {
    switch (measure.type) {
        case MapObjectType::Line:
            lengths.push_back(measure.length);
            ++lines;
            return;
        case MapObjectType::Polygon:
        case MapObjectType::Array:
            areas.push_back(measure.area);
            ++polygons;
            return;
        default:
            ++points;
    }
}

// The values are added one by one, not as a subtotal, because floating-point sums depend on
// grouping: 1e16 + 1 + 1 stays 1e16, but 1e16 + 2 does not.
void TPartTotals::AddTo(TTotals& totals) const {
    totals.points += points;
    totals.lines += lines;
    totals.polygons += polygons;
    for (const double length : lengths) totals.length += length;
    for (const double area : areas) totals.area += area;
}

void TPartTotals::Clear() {
    points = lines = polygons = 0;
    lengths.clear();
    areas.clear();
}

}  // namespace OrvalisCore
