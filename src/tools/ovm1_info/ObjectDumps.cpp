#include "tools/ovm1_info/ObjectDumps.h"

#include <cmath>
#include <exception>

#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "mapdata/MapObject.h"
#include "tools/ovm1_info/DumpWorkers.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kEagerIndexLevels = 6;

// A map coordinate of a corner, clamped to the int32 range. A value that is not a number
// goes to the side of the extent the corner lies on.
int32_t ClampedCoordinate(double v, bool high) {
    if (std::isnan(v)) return high ? INT32_MAX : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v < 0 ? v - 0.5 : v + 0.5);  // half away from zero, as DegreesToMapPoint rounds
}

std::string Header(const String& pattern, uint64_t count, const TDegreeExtent& extent, const String& condition) {
    std::string text = "\nLayer '" + pattern.ToUtf8() + "' has " + CountText(count, "object");
    if (extent.west < extent.east && extent.south < extent.north)
        text += "\n    in the rectangle " + FormatDouble(extent.west) + "," + FormatDouble(extent.south) + "," +
                FormatDouble(extent.east) + "," + FormatDouble(extent.north);
    if (!condition.IsEmpty()) text += "\n    satisfying the condition '" + condition.ToUtf8() + "'";
    return text + ":\n";
}

void RunDump(TDumpWorkers& workers, CType1MapDataBase& dataBase, const DumpRequest& request,
             const TDumpOptions& options, MTextOutput& out) {
    const size_t comma = request.text.View().find(u',');
    const String pattern(request.text.First(comma));
    const String condition(comma == std::u16string_view::npos
                               ? Text()
                               : Text(request.text.Data() + comma + 1, request.text.Length() - comma - 1));
    TDumpLayers layers(dataBase, pattern, TClipRegion(ExtentToMapRect(dataBase, request.extent)), condition);
    TTotals totals;
    uint64_t count = 0;

    if (options.areaOnly) {
        // Only the totals are printed, so the objects are measured as they come and not
        // kept; the first failed measure is reported where the listing would report it.
        // Once a failure has come back, the later objects are only counted.
        TMeasureFailure failure;
        workers.Run(layers, TDumpPass::Totals, options, [&](TDumpBatch& batch) {
            if (batch.error) std::rethrow_exception(batch.error);
            count += batch.accepted;
            if (failure.message) return;
            batch.totals.AddTo(totals);
            failure = batch.failure;
        });
        out.Write(Header(pattern, count, request.extent, condition));
        if (failure.message) Fail(failure, out);
        totals.Print(options.metric, out);
        return;
    }
    // The header holds the count, so the objects are counted first and listed as a second
    // pass delivers them again: memory stays flat however many there are.
    workers.Run(layers, TDumpPass::Count, options, [&count](TDumpBatch& batch) {
        if (batch.error) std::rethrow_exception(batch.error);
        count += batch.accepted;
    });
    out.Write(Header(pattern, count, request.extent, condition));
    if (!count) return;
    // Each batch's lines are written before what ended the run in it: a failed measure,
    // or a failure of the query after the objects it delivered.
    workers.Run(layers, TDumpPass::List, options, [&](TDumpBatch& batch) {
        if (!batch.text.empty()) out.Write(batch.text);
        batch.totals.AddTo(totals);
        if (batch.failure.message) Fail(batch.failure, out);
        if (batch.error) std::rethrow_exception(batch.error);
    });
    totals.Print(options.metric, out);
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

void PrintMapObjects(const std::vector<std::unique_ptr<MapObject>>& objects, bool areaOnly, bool metric,
                     bool coordinates, MTextOutput& out) {
    const TDumpOptions options{areaOnly, metric, coordinates};
    TTotals totals;
    std::string text;
    for (const auto& object : objects) {
        text.clear();
        const TObjectMeasure measure = MeasureObject(*object, object->Projection().get(), options, text);
        if (measure.failure.message) Fail(measure.failure, out);
        if (measure.error) std::rethrow_exception(measure.error);
        totals.Add(measure);
        out.Write(text);
    }
    totals.Print(metric, out);
}

void RunObjectDumps(const InspectorSettings& settings, MInputStream& stream, MTextOutput& out) {
    stream.Seek(0);
    CType1MapDataBase dataBase(stream, kEagerIndexLevels);
    TDumpWorkers workers(stream, dataBase, settings.threads);
    for (const DumpRequest& request : settings.dumps) {
        const TDumpOptions options{request.areaOnly, settings.metric, request.coordinates};
        RunDump(workers, dataBase, request, options, out);
    }
}

}  // namespace OrvalisCore
