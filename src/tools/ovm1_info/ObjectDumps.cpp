#include "tools/ovm1_info/ObjectDumps.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Projection.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kEagerIndexLevels = 6;

const char* const kLengthOrAreaFailed = "could not calculate length or area of a map object";
const char* const kCentreFailed = "could not calculate centre in degrees of a map object";
const char* const kBoundsFailed = "could not calculate bounds in degrees of a map object";

// A map coordinate of a corner, clamped to the int32 range. A value that is not a number
// goes to the side of the extent the corner lies on.
int32_t ClampedCoordinate(double v, bool high) {
    if (std::isnan(v)) return high ? INT32_MAX : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v < 0 ? v - 0.5 : v + 0.5);  // half away from zero, as DegreesToMapPoint rounds
}

// Measures and counts the objects of one dump.
struct TTotals {
    uint64_t points = 0, lines = 0, polygons = 0;
    double length = 0, area = 0;
};

// A measure that failed: its message and code.
struct TMeasureFailure {
    const char* message = nullptr;
    int32_t code = 0;
};

[[noreturn]] void Fail(const TMeasureFailure& failure, MTextOutput& out) {
    out.Write(std::string(failure.message) + "\n");
    throw Result(uint32_t(failure.code));
}

// Counts the object by kind and returns its own length and area. Sets failure (and
// counts nothing) when a measure fails.
void Measure(const MapObject& object, TTotals& totals, double& length, double& area, TMeasureFailure& failure) {
    length = area = 0;
    int32_t error = 0;
    switch (object.Type()) {
        case MapObjectType::Line:
            length = object.LengthInMeters(error);
            if (error) break;
            totals.length += length;
            ++totals.lines;
            return;
        case MapObjectType::Polygon:
        case MapObjectType::Array:
            area = object.AreaInSquareMeters(error);
            if (error) break;
            totals.area += area;
            ++totals.polygons;
            return;
        default:
            ++totals.points;
            return;
    }
    failure = {kLengthOrAreaFailed, error};
}

std::string Degrees(const Projection& projection, const OutlinePoint& p) {
    PointFP degrees;
    projection.MapUnitsToDegrees(PointFP(p.x, p.y), degrees);
    return FormatDouble(degrees.x) + "," + FormatDouble(degrees.y);
}

// The object's line; a failed measure sets failure instead.
std::string ObjectLine(const MapObject& object, bool metric, double length, double area, TMeasureFailure& failure) {
    std::string line = object.Describe();
    int32_t error = 0;
    if (object.Type() == MapObjectType::Point) {
        const PointFP centre = object.CenterInDegrees(error);
        if (error) {
            failure = {kCentreFailed, error};
            return {};
        }
        return line + "; lon=" + FormatDouble(centre.x) + " lat=" + FormatDouble(centre.y) + "\n";
    }
    if (object.Type() == MapObjectType::Line && object.ContourCount() == 1 && object.Contour(0).PointCount() > 0) {
        const ContourView contour = object.Contour(0);
        const std::shared_ptr<Projection> projection = object.Projection();
        if (!projection) throw Result(ErrorCode::NoProjection);
        return line + "; start=" + Degrees(*projection, contour.Point(0)) +
               "; end=" + Degrees(*projection, contour.Point(contour.PointCount() - 1)) +
               LengthAndAreaText(metric, length, 0) + "\n";
    }
    const RectFP bounds = object.BoundsInDegrees(error);
    if (error) {
        failure = {kBoundsFailed, error};
        return {};
    }
    return line + "; bounds=" + FormatDouble(bounds.minX) + "," + FormatDouble(bounds.maxY) + "," +
           FormatDouble(bounds.maxX) + "," + FormatDouble(bounds.minY) + LengthAndAreaText(metric, length, area) + "\n";
}

std::string ContourLines(const MapObject& object) {
    std::string text;
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        text += fmt::format("\tcontour {}:", i);
        for (size_t j = 0; j < contour.PointCount(); ++j) {
            const OutlinePoint p = contour.Point(j);
            text += fmt::format(" ({},{})", p.x, p.y);
        }
        text += "\n";
    }
    return text;
}

void PrintTotals(const TTotals& totals, bool metric, MTextOutput& out) {
    if (totals.points) out.Write("    point objects: " + CountText(totals.points) + "\n");
    if (totals.lines)
        out.Write("    line objects: " + CountText(totals.lines) + LengthAndAreaText(metric, totals.length, 0) + "\n");
    if (totals.polygons)
        out.Write("    polygon objects: " + CountText(totals.polygons) + LengthAndAreaText(metric, 0, totals.area) +
                  "\n");
}

std::string Header(const String& pattern, uint64_t count, const TDegreeExtent& extent, const String& condition) {
    std::string text = "\nLayer '" + pattern.ToUtf8() + "' has " + CountText(count, "object");
    if (extent.west < extent.east && extent.south < extent.north)
        text += "\n    in the rectangle " + FormatDouble(extent.west) + "," + FormatDouble(extent.south) + "," +
                FormatDouble(extent.east) + "," + FormatDouble(extent.north);
    if (!condition.IsEmpty()) text += "\n    satisfying the condition '" + condition.ToUtf8() + "'";
    return text + ":\n";
}

// Prints the line (and contours) of each object given to it and keeps the totals.
class TObjectPrinter {
public:
    TObjectPrinter(bool areaOnly, bool metric, bool coordinates, MTextOutput& out)
        : iAreaOnly(areaOnly), iMetric(metric), iCoordinates(coordinates), iOut(out) {}

    void Print(const MapObject& object) {
        TMeasureFailure failure;
        double length, area;
        Measure(object, iTotals, length, area, failure);
        if (failure.message) Fail(failure, iOut);
        if (iAreaOnly) return;
        const std::string line = ObjectLine(object, iMetric, length, area, failure);
        if (failure.message) Fail(failure, iOut);
        iOut.Write(line);
        if (iCoordinates) iOut.Write(ContourLines(object));
    }
    void PrintTotals() const { OrvalisCore::PrintTotals(iTotals, iMetric, iOut); }

private:
    bool iAreaOnly, iMetric, iCoordinates;
    MTextOutput& iOut;
    TTotals iTotals;
};

void RunDump(CMapDataBaseArray& dataBases, const DumpRequest& request, bool metric, MTextOutput& out) {
    const size_t comma = request.text.View().find(u',');
    const String pattern(request.text.First(comma));
    const String condition(comma == std::u16string_view::npos ? Text() : Text(request.text.Data() + comma + 1,
                                                                               request.text.Length() - comma - 1));
    const TClipRegion clip(ExtentToMapRect(dataBases[0], request.extent));

    if (request.areaOnly) {
        // Only the totals are printed, so the objects are measured as they come and not
        // kept; the first failed measure is reported where the listing would report it.
        uint64_t count = 0;
        TTotals totals;
        TMeasureFailure failure;
        dataBases.FindObjectsInLayers(
            pattern, clip,
            [&](std::unique_ptr<MapObject> object) {
                ++count;
                double length, area;
                if (!failure.message) Measure(*object, totals, length, area, failure);
                return true;
            },
            &condition);
        out.Write(Header(pattern, count, request.extent, condition));
        if (failure.message) Fail(failure, out);
        PrintTotals(totals, metric, out);
        return;
    }
    // The header holds the count, so the objects are counted first and listed as a second
    // query delivers them again: memory stays flat however many there are.
    uint64_t count = 0;
    dataBases.FindObjectsInLayers(
        pattern, clip,
        [&count](std::unique_ptr<MapObject>) {
            ++count;
            return true;
        },
        &condition);
    out.Write(Header(pattern, count, request.extent, condition));
    if (!count) return;
    TObjectPrinter printer(false, metric, request.coordinates, out);
    dataBases.FindObjectsInLayers(
        pattern, clip,
        [&printer](std::unique_ptr<MapObject> object) {
            printer.Print(*object);
            return true;
        },
        &condition);
    printer.PrintTotals();
}

}  // namespace

Rect ExtentToMapRect(CMapDataBase& dataBase, const TDegreeExtent& extent) {
    if (extent.IsWhole()) return Rect();
    const double longitudes[2] = {extent.west, extent.east};
    const double latitudes[2] = {extent.south, extent.north};
    Rect rect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            PointFP map(NAN, NAN);
            try {
                dataBase.DegreesToMapUnits(longitudes[i], latitudes[j], map);
            } catch (const Result& r) {
                if (r.Code() == ErrorCode::NoProjection) throw;
                map = PointFP(NAN, NAN);  // a corner the projection cannot convert
            }
            const Point corner(ClampedCoordinate(map.x, i == 1), ClampedCoordinate(map.y, j == 1));
            rect.Combine(corner);
        }
    }
    return rect;
}

std::string LengthAndAreaText(bool metric, double length, double area) {
    if (area != 0) {
        if (metric) {
            return area > 1000000 ? fmt::format("; area = {:.2f} sq km", area / 1000000)
                                  : fmt::format("; area = {:.2f} ha", area / 10000);
        }
        const double acres = area / 4046.856422;
        return acres > 640 ? fmt::format("; area = {:.2f} sq mi", acres / 640)
                           : fmt::format("; area = {:.2f} acres", acres);
    }
    if (length == 0) return {};
    if (metric) {
        return length > 1000 ? fmt::format("; length = {:.2f} km", length / 1000)
                             : fmt::format("; length = {:.2f} m", length);
    }
    const double yards = length / 0.9144;
    return yards > 1760 ? fmt::format("; length = {:.2f} mi", yards / 1760)
                        : fmt::format("; length = {:.2f} yards", yards);
}

void PrintMapObjects(const std::vector<std::unique_ptr<MapObject>>& objects, bool areaOnly, bool metric,
                     bool coordinates, MTextOutput& out) {
    TObjectPrinter printer(areaOnly, metric, coordinates, out);
    for (const auto& object : objects) printer.Print(*object);
    printer.PrintTotals();
}

void RunObjectDumps(const InspectorSettings& settings, MInputStream& stream, MTextOutput& out) {
    stream.Seek(0);
    CMapDataBaseArray dataBases;
    dataBases.Add(std::make_unique<CType1MapDataBase>(stream, kEagerIndexLevels));
    for (const DumpRequest& request : settings.dumps) RunDump(dataBases, request, settings.metric, out);
}

}  // namespace OrvalisCore
