#include "tools/ovm1_info/ObjectDumps.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "base/InputStream.h"
#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Projection.h"
#include "mapdata/MapObject.h"
#include "tools/ovm1_info/OrderedWorkers.h"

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

// The objects of one dump, counted by kind, with their lengths and areas summed in the
// order the query delivers them.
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

// One object of a dump and what is made of it: its measures and, unless only totals are
// printed, its text. A failure is kept here, to be reported when the object's turn comes.
struct TDumpItem {
    // Released with its batch on the thread that made it: freeing it on a worker would
    // contend for the allocator's lock of the reading thread.
    std::unique_ptr<MapObject> object;
    MapObjectType type = MapObjectType::Point;
    double length = 0, area = 0;
    TMeasureFailure failure;
    std::exception_ptr error;  // anything else thrown while making the text
    // A worker appends the text to its batch's, which holds the texts of the batch's items
    // up to this one at textEnd; the text of an item measured on the reading thread stays
    // here.
    size_t textEnd = 0;
    std::string text;
    bool deferred = false;  // to be measured on the reading thread
};

void Count(const TDumpItem& item, TTotals& totals) {
    switch (item.type) {
        case MapObjectType::Line:
            totals.length += item.length;
            ++totals.lines;
            return;
        case MapObjectType::Polygon:
        case MapObjectType::Array:
            totals.area += item.area;
            ++totals.polygons;
            return;
        default:
            ++totals.points;
    }
}

// The object's own length (lines) or area (polygons and arrays); sets failure when the
// measure fails.
void Measure(const MapObject& object, const Projection* projection, double& length, double& area,
             TMeasureFailure& failure) {
    length = area = 0;
    int32_t error = 0;
    switch (object.Type()) {
        case MapObjectType::Line:
            length = object.LengthInMeters(projection, error);
            break;
        case MapObjectType::Polygon:
        case MapObjectType::Array:
            area = object.AreaInSquareMeters(projection, error);
            break;
        default:
            return;
    }
    if (error) failure = {kLengthOrAreaFailed, error};
}

// The texts of a dump are appended to one buffer per batch, formatted in place by
// formats compiled with FMT_COMPILE, which spares parsing them for every object.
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
    if (object.Type() == MapObjectType::Line && object.ContourCount() == 1 && object.Contour(0).PointCount() > 0) {
        const ContourView contour = object.Contour(0);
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

struct TDumpOptions {
    bool areaOnly = false, metric = true, coordinates = false;
};

// Measures the object through the projection and appends its text to `text`; whatever
// fails is kept in the item, and then nothing is appended.
void MeasureItem(TDumpItem& item, const MapObject& object, const Projection* projection, const TDumpOptions& options,
                 std::string& text) {
    const size_t start = text.size();
    try {
        Measure(object, projection, item.length, item.area, item.failure);
        if (!item.failure.message && !options.areaOnly) {
            AppendObjectLine(text, object, projection, options.metric, item.length, item.area, item.failure);
            if (!item.failure.message && options.coordinates) AppendContourLines(text, object);
        }
    } catch (...) {
        item.error = std::current_exception();
    }
    if (item.failure.message || item.error) text.resize(start);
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

// Objects per batch handed to a worker, and batches in flight per worker: enough that
// hand-overs cost little, few enough that memory stays flat.
constexpr size_t kBatchSize = 256;
constexpr size_t kBatchesPerWorker = 4;
// The first block of a batch's arena: room for the objects of a batch of small ones.
constexpr size_t kBatchArenaBlock = size_t(256) << 10;

// Measures the objects of a dump (and makes their texts) on worker threads and hands the
// items back, in the order they were added, to `take` on the adding thread, writing their
// texts to `out` before each. Each worker measures through its own copy of the map's
// projection, as a projection serves one thread at a time; objects of another projection,
// or of none, are measured on the adding thread when their turn comes. With no worker
// threads every object is measured and handed back as it is added.
//
// The database decodes the objects of each batch into the batch's own arena, which is
// emptied when the batch has been handed back: the reading thread then spends no time in
// the allocator for them. Such objects carry no projection of their own; they are the
// map's, and measured through its projection.
class TDumpPipeline {
    struct TDumpBatch {
        std::unique_ptr<TArena> arena;  // first: outlives the objects made in it
        std::vector<TDumpItem> items;
        std::string text;  // the texts that workers made, in order
    };

public:
    using Take = std::function<void(TDumpItem&)>;

    TDumpPipeline(size_t threads, CMapDataBase& dataBase, const TDumpOptions& options, Take take, MTextOutput& out)
        : iThreads(threads > 1 ? threads : 0),
          iDataBase(dataBase),
          iProjection(dataBase.Projection()),
          iOptions(options),
          iTake(std::move(take)),
          iOut(out),
          iBatch(TakeSpare()) {
        iDataBase.SetArena(iBatch.arena.get());
    }
    ~TDumpPipeline() {
        iWorkers.reset();
        try {
            iDataBase.SetArena(nullptr);
        } catch (...) {  // switching back to the heap has nothing that can fail
        }
    }
    TDumpPipeline(const TDumpPipeline&) = delete;
    TDumpPipeline& operator=(const TDumpPipeline&) = delete;

    void Add(std::unique_ptr<MapObject> object) {
        TDumpItem& item = iBatch.items.emplace_back();
        item.type = object->Type();
        item.deferred = !iProjection || (object->Projection() && object->Projection() != iProjection);
        item.object = std::move(object);
        if (iBatch.items.size() >= (iThreads ? kBatchSize : 1)) Flush();
    }

    // An object left out of the dump. Objects are made on the heap from then on: the
    // arena of the batch being filled is emptied only once the batch has been handed back.
    void Skip(std::unique_ptr<MapObject> object) {
        object.reset();
        iDataBase.SetArena(nullptr);
    }

    // Hands back every item added; nothing once a hand-back has failed.
    void Finish() {
        if (iFailed) return;
        Flush();
        if (iWorkers) iWorkers->Finish(iDone);
    }

private:
    void Flush() {
        if (iBatch.items.empty()) return;
        if (!iWorkers) Start();
        TDumpBatch batch = std::move(iBatch);
        iBatch = TakeSpare();
        iDataBase.SetArena(iBatch.arena.get());
        iWorkers->Submit(std::move(batch), iDone);
    }

    // Batches are used again rather than freed: a text that a worker's allocator made and
    // the reading thread freed would make that allocator give memory back to the system
    // batch after batch, and each time every core's address cache is flushed.
    TDumpBatch TakeSpare() {
        if (iSpares.empty()) {
            TDumpBatch batch;
            batch.arena = std::make_unique<TArena>(kBatchArenaBlock);
            batch.items.reserve(iThreads ? kBatchSize : 1);
            return batch;
        }
        TDumpBatch batch = std::move(iSpares.back());
        iSpares.pop_back();
        return batch;
    }
    void Recycle(TDumpBatch& batch) {
        batch.items.clear();
        batch.arena->Reset();
        batch.text.clear();
        iSpares.push_back(std::move(batch));
    }

    void Start() {
        if (iThreads && iProjection) {
            for (size_t i = 0; i < iThreads; ++i) iCopies.push_back(iProjection->Copy());
        }
        iWorkers.emplace(iThreads, iThreads * kBatchesPerWorker, [this](TDumpBatch& batch, size_t worker) {
            const Projection* projection = iCopies.empty() ? iProjection.get() : iCopies[worker].get();
            for (TDumpItem& item : batch.items) {
                if (!item.deferred) MeasureItem(item, *item.object, projection, iOptions, batch.text);
                item.textEnd = batch.text.size();
            }
        });
    }

    // On the adding thread: each item after the texts before it.
    void HandBack(TDumpBatch& batch) {
        size_t written = 0;
        auto writeTo = [&](size_t end) {
            if (end > written) iOut.Write(std::string_view(batch.text).substr(written, end - written));
            written = end;
        };
        try {
            for (TDumpItem& item : batch.items) {
                if (item.deferred) {
                    writeTo(item.textEnd);
                    const std::shared_ptr<Projection> own = item.object->Projection();
                    MeasureItem(item, *item.object, own ? own.get() : iProjection.get(), iOptions, item.text);
                    iTake(item);
                    iOut.Write(item.text);
                } else {
                    iTake(item);  // before the text: a failed item has none and ends the run
                    writeTo(item.textEnd);
                }
            }
        } catch (...) {
            iFailed = true;
            throw;
        }
        Recycle(batch);
    }

    const size_t iThreads;
    CMapDataBase& iDataBase;
    const std::shared_ptr<Projection> iProjection;
    const TDumpOptions iOptions;
    const Take iTake;
    MTextOutput& iOut;
    const std::function<void(TDumpBatch&)> iDone = [this](TDumpBatch& batch) { HandBack(batch); };
    bool iFailed = false;
    std::vector<std::unique_ptr<Projection>> iCopies;  // one for each worker
    std::vector<TDumpBatch> iSpares;  // handed back, to be filled again
    TDumpBatch iBatch;
    std::optional<TOrderedWorkers<TDumpBatch>> iWorkers;  // last: joined before the rest goes
};

// Takes the items of a listing: the first failure ends the run after the lines before
// it; the others are counted.
TDumpPipeline::Take ListItems(TTotals& totals, MTextOutput& out) {
    return [&totals, &out](TDumpItem& item) {
        if (item.failure.message) Fail(item.failure, out);
        if (item.error) std::rethrow_exception(item.error);
        Count(item, totals);
    };
}

void RunDump(CMapDataBaseArray& dataBases, const DumpRequest& request, const TDumpOptions& options, size_t threads,
             MTextOutput& out) {
    const size_t comma = request.text.View().find(u',');
    const String pattern(request.text.First(comma));
    const String condition(comma == std::u16string_view::npos
                               ? Text()
                               : Text(request.text.Data() + comma + 1, request.text.Length() - comma - 1));
    const TClipRegion clip(ExtentToMapRect(dataBases[0], request.extent));
    CMapDataBase& dataBase = dataBases[0];
    TTotals totals;

    if (options.areaOnly) {
        // Only the totals are printed, so the objects are measured as they come and not
        // kept; the first failed measure is reported where the listing would report it.
        // Once a failure has come back, the later objects are only counted.
        uint64_t count = 0;
        TMeasureFailure failure;
        TDumpPipeline pipeline(
            threads, dataBase, options,
            [&](TDumpItem& item) {
                if (failure.message) return;
                if (item.error) std::rethrow_exception(item.error);
                if (item.failure.message)
                    failure = item.failure;
                else
                    Count(item, totals);
            },
            out);
        dataBases.FindObjectsInLayers(
            pattern, clip,
            [&](std::unique_ptr<MapObject> object) {
                ++count;
                if (failure.message)
                    pipeline.Skip(std::move(object));
                else
                    pipeline.Add(std::move(object));
                return true;
            },
            &condition);
        pipeline.Finish();
        out.Write(Header(pattern, count, request.extent, condition));
        if (failure.message) Fail(failure, out);
        PrintTotals(totals, options.metric, out);
        return;
    }
    // The header holds the count, so the objects are counted first and listed as a second
    // query delivers them again: memory stays flat however many there are.
    // The objects counted are made in an arena that each one leaves empty again.
    uint64_t count = 0;
    {
        TArena arena(kBatchArenaBlock);
        TArenaUse use(dataBase, arena);
        dataBases.FindObjectsInLayers(
            pattern, clip,
            [&count, &arena](std::unique_ptr<MapObject> object) {
                ++count;
                object.reset();
                arena.Reset();
                return true;
            },
            &condition);
    }
    out.Write(Header(pattern, count, request.extent, condition));
    if (!count) return;
    TDumpPipeline pipeline(threads, dataBase, options, ListItems(totals, out), out);
    try {
        dataBases.FindObjectsInLayers(
            pattern, clip,
            [&pipeline](std::unique_ptr<MapObject> object) {
                pipeline.Add(std::move(object));
                return true;
            },
            &condition);
    } catch (...) {
        // When the query failed, the lines of the objects it delivered before come first,
        // as when each is printed as it comes; a failed measure among them ends the run
        // there. A failure that the pipeline handed back has ended it already.
        pipeline.Finish();
        throw;
    }
    pipeline.Finish();
    PrintTotals(totals, options.metric, out);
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

void AppendLengthAndArea(std::string& text, bool metric, double length, double area) {
    if (area != 0) {
        if (metric) {
            if (area > 1000000)
                AppendFormatted(text, FMT_COMPILE("; area = {:.2f} sq km"), area / 1000000);
            else
                AppendFormatted(text, FMT_COMPILE("; area = {:.2f} ha"), area / 10000);
            return;
        }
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

void PrintMapObjects(const std::vector<std::unique_ptr<MapObject>>& objects, bool areaOnly, bool metric,
                     bool coordinates, MTextOutput& out) {
    const TDumpOptions options{areaOnly, metric, coordinates};
    TTotals totals;
    const TDumpPipeline::Take take = ListItems(totals, out);
    for (const auto& object : objects) {
        TDumpItem item;
        item.type = object->Type();
        MeasureItem(item, *object, object->Projection().get(), options, item.text);
        take(item);
        out.Write(item.text);
    }
    PrintTotals(totals, metric, out);
}

void RunObjectDumps(const InspectorSettings& settings, MInputStream& stream, MTextOutput& out) {
    stream.Seek(0);
    CMapDataBaseArray dataBases;
    dataBases.Add(std::make_unique<CType1MapDataBase>(stream, kEagerIndexLevels));
    for (const DumpRequest& request : settings.dumps) {
        const TDumpOptions options{request.areaOnly, settings.metric, request.coordinates};
        RunDump(dataBases, request, options, settings.threads, out);
    }
}

}  // namespace OrvalisCore
