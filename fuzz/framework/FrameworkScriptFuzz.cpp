// Two frameworks sharing one engine and one map data set over a small routing town, driven
// by a script of public operations decoded from the input: loads of every kind (objects,
// routes, GPX, icons, configuration, fonts, style sheets, maps into the shared set),
// view changes with hostile numbers, conversions and measures of coordinate sets with
// hostile counts, finds, traffic information, routes and navigation with fixes. Each
// operation either succeeds or returns a code; none may crash or let an exception out
// (except the few documented to throw a Result). Both views are drawn at the end.
//
// Input: a first byte whose bit 0 gives the frameworks an engine of their own (else they
// share one engine with every input, and the operations that change an engine, loading
// fonts and configuration, are passed over) and whose bit 1 makes the island the main map
// (so that routes need the town loaded into the set), then operations until the input or the limit
// of operations ends. Each is an opcode byte (bit 7: the second framework instead of the
// first, made at its first use; the rest modulo the number of operations) followed by its
// arguments, missing bytes reading as 0. Numbers (N) are a
// selector byte: below 0x80 a small value near the town or the view, 0x80 to 0xEF one of
// the hostile values of kHostile, 0xF0 and above eight raw bytes of a double. Blobs are a
// length byte (doubled for long blobs) and that many bytes. Coordinate types are a byte:
// 0 to 3 the types, others kept as they are (hostile). Points are a type byte and two
// numbers, made to fall near the town in that type unless hostile.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Ovm1Samples.h"
#include "base/CoordSet.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/String.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "framework/api/LocationRef.h"
#include "framework/api/ViewState.h"
#include "graphics/Bitmap.h"
#include "mapdata/MapObject.h"
#include "routing/route/NearestRoad.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"
#include "routing/route/TrafficInfo.h"
#include "search/Address.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kViewSide = 32;  // pixels, each way
constexpr int kMaxOperations = 40;

// A sheet that draws the town's layers, labels and what frameworks show of their own.
constexpr const char* kSheet = R"(<?xml version="1.0"?>
<OrvalisStyleSheet background="#5b93b8" labelFormat="name;">
  <layer name="land"><shape fill="#f2efe9"/></layer>
  <layer name="building"><shape fill="#d9d0c9" border="#b9aca0" borderWidth="1"/></layer>
  <layer name="road" road="yes">
    <line width="4" fill="#ffffff" border="#a09a94" borderWidth="1"/>
  </layer>
  <layer name="place"><label font-size="12" color="#000000"/></layer>
  <layer name="route"><line width="5" fill="#8040c0"/></layer>
  <layer name="route-start route-end waypoint route-position pushpin"><shape fill="#20a020" width="6"/></layer>
  <layer name="route-vector traffic track edit"><line width="3" fill="#c02020"/></layer>
</OrvalisStyleSheet>
)";

// Values that have broken programs: zeros, extremes, non-finite numbers, edges of the
// integer ranges and of the projections.
const double kHostile[] = {0,
                           -0.0,
                           1,
                           -1,
                           0.5,
                           1e300,
                           -1e300,
                           1e-300,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           2147483647.0,
                           2147483648.0,
                           -2147483648.0,
                           -2147483649.0,
                           4294967296.0,
                           9.2233720368547758e18,
                           1.8446744073709552e19,
                           180,
                           -180,
                           90,
                           -90,
                           85.0511287798066,
                           360,
                           720,
                           1e9,
                           1e15,
                           20037508.342789244,
                           641200000.0};

// Counts of points beyond what the points could hold: every operation taking a set must
// refuse them.
const uint64_t kHostileCounts[] = {UINT64_MAX, uint64_t(1) << 63, (uint64_t(1) << 63) + 1, UINT64_MAX - 1};

// The fixtures, written once into a folder of their own: the town (main map), a copy of it
// that the script can load and unload, the small island map, and files the script fills.
struct TFixture {
    std::string folder;
    String town, townCopy, island;
    PointFP centre;   // map units, the town's middle
    double step = 0;  // map units to 10 m on the ground there

    TFixture() {
        char pattern[] = "/tmp/orvalis-framework-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        folder = pattern;
        const OrvalisTest::Bytes townBytes = OrvalisTest::Ovm1RoutingSampleMap();
        town = String(Write("town.ovm1", townBytes.data(), townBytes.size()));
        townCopy = String(Write("town-copy.ovm1", townBytes.data(), townBytes.size()));
        const OrvalisTest::Bytes islandBytes = OrvalisTest::Ovm1SampleMap();
        island = String(Write("island.ovm1", islandBytes.data(), islandBytes.size()));
        const OrvalisTest::Ovm1Point middle = OrvalisTest::Ovm1RoutingSamplePoint(600, 400);
        centre = PointFP(middle.x, middle.y);
        step = OrvalisTest::Ovm1RoutingSamplePoint(610, 400).x - middle.x;
    }
    ~TFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string Write(const char* name, const void* data, size_t size) const {
        const std::string path = folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) abort();
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
        return path;
    }
};

const TFixture& Fixture() {
    static const TFixture fixture;
    return fixture;
}

// The script's bytes; reads past the end give zeros.
struct TScript {
    const uint8_t* data;
    size_t size;

    bool Done() const { return size == 0; }
    uint8_t Byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    uint32_t Uint32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    double RawDouble() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(Byte()) << (8 * i);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A number: small (scaled by the caller's unit about its origin), hostile or raw.
    double Number(double origin, double unit) {
        const uint8_t selector = Byte();
        if (selector < 0x80) return origin + (int32_t(selector) - 64) * unit;
        if (selector < 0xF0) return kHostile[(selector - 0x80) % std::size(kHostile)];
        return RawDouble();
    }
    // An integer: small, or an edge of the int32 range.
    int32_t Int(int32_t small) {
        const uint8_t selector = Byte();
        static const int32_t edges[] = {0, -1, INT32_MIN, INT32_MAX, 32767, 32768, -32768, 1 << 30};
        if (selector < 0xF0) return int32_t(selector) % (small + 1);
        return edges[selector & 7];
    }
    std::vector<uint8_t> Blob() {
        size_t length = Byte();
        if (length >= 0xC0) length = (length - 0xC0) * 256 + Byte();  // up to 16 KB
        std::vector<uint8_t> blob;
        while (blob.size() < length && size) blob.push_back(Byte());
        return blob;
    }
    std::string Text() {
        const std::vector<uint8_t> blob = Blob();
        return std::string(blob.begin(), blob.end());
    }
    String UnicodeText() { return String(Text().c_str()); }
    int32_t CoordinateType() {
        const uint8_t type = Byte();
        return type < 0xF0 ? type % 4 : int32_t(int8_t(type));
    }
};

// A point of a coordinate type near the town (or hostile), given to the framework.
struct TPoint {
    double x = 0, y = 0;
    int32_t type = 0;
};

class TRunner {
public:
    TRunner(Framework& first, std::function<Framework&()> second, bool ownEngine, TScript& script)
        : iFirst(first), iSecond(std::move(second)), iOwnEngine(ownEngine), iScript(script) {}

    void Run() {
        for (int i = 0; i < kMaxOperations && !iScript.Done(); ++i) Step();
    }

private:
    using Operation = void (TRunner::*)(Framework&);
    static const Operation kOperations[];

    void Step();

    Framework& Other(const Framework& f) { return &f == &iFirst ? iSecond() : iFirst; }

    // A point of the type near the town's middle, 10 m or a pixel a step.
    TPoint Point() {
        TPoint p;
        p.type = iScript.CoordinateType();
        double originX = 0, originY = 0, unit = 1;
        switch (p.type) {
            case CoordinateType::Degrees:
                originX = -5.06 + 600 / 71500.0, originY = 50.15 + 400 / 111200.0, unit = 1e-4;
                break;
            case CoordinateType::DisplayPixels:
                originX = originY = kViewSide / 2.0, unit = 1;
                break;
            case CoordinateType::MapUnits:
                originX = Fixture().centre.x, originY = Fixture().centre.y, unit = Fixture().step;
                break;
            case CoordinateType::MapMetres:
                originX = Fixture().centre.x / 32, originY = Fixture().centre.y / 32, unit = Fixture().step / 32;
                break;
            default:
                break;
        }
        p.x = iScript.Number(originX, unit);
        p.y = iScript.Number(originY, unit);
        return p;
    }
    // Up to 7 points of one type as a contour set.
    TContourSet Points(bool closed) {
        const uint8_t count = iScript.Byte() % 8;
        TContourSet set(CoordinateType::Degrees, closed);
        for (uint8_t i = 0; i < count; ++i) {
            const TPoint p = Point();
            if (i == 0) set.coordinateType = p.type;
            set.contours.back().push_back(OutlinePointFP(p.x, p.y));
        }
        return set;
    }
    TRoutePointList RoutePoints() {
        TRoutePointList list;
        const uint8_t count = iScript.Byte() % 6;
        for (uint8_t i = 0; i < count; ++i) {
            const TPoint p = Point();
            if (i == 0) list.coordinateType = p.type;
            TRoutePoint point;
            point.point = PointFP(p.x, p.y);
            const uint8_t heading = iScript.Byte();
            point.headingKnown = heading & 1;
            point.heading = heading * 2;
            list.points.push_back(point);
        }
        return list;
    }
    uint32_t Handle(Framework& f) {
        switch (iScript.Byte() % 6) {
            case 0:
                return 0;
            case 1:
                return f.MainMapHandle();
            case 2:
                return f.MemoryMapHandle();
            case 3:
                return f.LastMapHandle();
            case 4:
                return f.MapHandle(iScript.Byte() % 4);
            default:
                return iScript.Uint32();
        }
    }
    RouteProfile Profile() { return RouteProfile(RouteProfileType(iScript.Byte() % 5)); }
    // A blob written to a file of the fixture folder; its name.
    String File(const char* name) {
        const std::vector<uint8_t> blob = iScript.Blob();
        return String(Fixture().Write(name, blob.data(), blob.size()));
    }
    // A route text: a document (starting with '<') or the name of a file holding one.
    String RouteText() {
        if (iScript.Byte() & 1) return File("route");
        std::string text = iScript.Text();
        if (text.find('<') == std::string::npos) text.insert(0, "<");
        return String(text.c_str());
    }
    // Coordinates in an interleaved array of up to 6 points (a shape byte: bits 0-2 the
    // points, bit 6 a count no array holds, bits 3-4 which one, bit 7 a stride of 0 or of
    // 2^64 - 1 as bit 3 says), then the points.
    struct TCoords {
        std::vector<double> values;
        CoordSet set;
        int32_t type = 0;
    };
    TCoords Coords() {
        TCoords c;
        const uint8_t shape = iScript.Byte();
        const size_t points = std::min(shape & 7, 6);
        c.type = CoordinateType::Degrees;
        for (size_t i = 0; i < points; ++i) {
            const TPoint p = Point();
            if (i == 0) c.type = p.type;
            c.values.push_back(p.x);
            c.values.push_back(p.y);
        }
        c.values.resize(std::max<size_t>(c.values.size(), 2));
        c.set.x = c.values.data();
        c.set.y = c.values.data() + 1;
        c.set.count = points;
        if (shape & 0x40) c.set.count = kHostileCounts[(shape >> 3) & 3];
        if (shape & 0x80) c.set.stride = (shape & 0x08) ? 0 : SIZE_MAX;
        return c;
    }

    // Operations, one group of the public interface each.
    void LoadObjects(Framework& f) {
        const uint32_t handle = Handle(f);
        if (iScript.Byte() & 1) {
            const std::vector<uint8_t> data = iScript.Blob();
            f.LoadMapObjects(handle, data);
        } else {
            const int32_t type = int32_t(int8_t(iScript.Byte()));
            f.LoadMapObjects(handle, File("objects"), type);
        }
    }
    void Routes(Framework& f) {
        switch (iScript.Byte() % 4) {
            case 0: {
                uint32_t code = 0;
                const RouteProfile profile = Profile();
                const std::unique_ptr<Route> route = f.ReadRoute(code, profile, RouteText());
                if (route) {
                    std::string text;
                    f.WriteRouteAsXml(*route, text, 7 + (iScript.Byte() & 1));
                    f.SetRoute(*route, iScript.Byte() & 1);
                }
                break;
            }
            case 1:
                f.LoadRoute(RouteText(), iScript.Byte() & 1);
                break;
            case 2:
                f.ReverseWaypoints();
                break;
            default:
                f.SelectRoute(iScript.Byte() % 3);
                break;
        }
    }
    void LoadFiles(Framework& f) {
        switch (iScript.Byte() % 4) {
            case 0:
                f.LoadGpx(Handle(f), File("track.gpx"));
                break;
            case 1: {
                const String name = File("icon");
                const String id = iScript.UnicodeText();
                const int32_t hotX = iScript.Int(64), hotY = iScript.Int(64), labelX = iScript.Int(64),
                              labelY = iScript.Int(64);
                f.LoadIcon(name, id, OrvalisCore::Point(hotX, hotY), OrvalisCore::Point(labelX, labelY));
                break;
            }
            case 2: {
                const String name = File("config.xml");
                if (iOwnEngine) f.LoadConfigFile(name);
                break;
            }
            default:
                f.LoadMap(File("map"), "");
                break;
        }
    }
    void LoadFont(Framework& f) {
        const std::vector<uint8_t> font = iScript.Blob();
        if (!iOwnEngine) return;
        const uint8_t how = iScript.Byte();
        if (how & 2)
            f.LoadFont(nullptr, font.size() + 1, how & 1);  // no data behind a length
        else
            f.LoadFont(font.data(), font.size(), how & 1);
    }
    void StyleSheets(Framework& f) {
        const uint8_t how = iScript.Byte();
        const size_t index = iScript.Byte() % 3;
        switch (how % 5) {
            case 0: {
                const std::string text = iScript.Text();
                f.SetStyleSheet(text.data(), text.size(), index);
                break;
            }
            case 1: {
                const std::string text = iScript.Text();
                f.AppendStyleSheet(text.data(), text.size());
                break;
            }
            case 2:
                f.AppendStyleSheet(File("sheet.xml"));
                break;
            case 3:
                f.DeleteStyleSheet(index);
                break;
            default: {
                const String name = iScript.UnicodeText();
                f.SetStyleVariable(name, iScript.UnicodeText());
                break;
            }
        }
    }
    void ViewStates(Framework& f) {
        const std::string text = iScript.Text();
        if (iScript.Byte() & 1) {
            ViewState state;
            if (state.ReadFromXml(text.c_str()) != 0) state = f.GetViewState();
            // Sizes the framework takes are kept small, so that drawing stays cheap.
            if (state.width > 0 && state.width <= kMaxViewSide) state.width = 1 + state.width % kViewSide;
            if (state.height > 0 && state.height <= kMaxViewSide) state.height = 1 + state.height % kViewSide;
            f.SetViewState(state);
        } else {
            OrvalisCore::PerspectiveParam param;
            if (param.ReadFromXml(text.c_str()) == 0) f.SetPerspective(param);
            f.SetPerspective(bool(iScript.Byte() & 1));
        }
    }
    void View(Framework& f) {
        const uint8_t how = iScript.Byte();
        switch (how % 8) {
            case 0: {
                const int32_t dx = iScript.Int(64), dy = iScript.Int(64);
                f.Pan(dx, dy);
                break;
            }
            case 1: {
                const TPoint from = Point(), to = Point();
                f.Pan(from.x, from.y, from.type, to.x, to.y, to.type);
                break;
            }
            case 2: {
                const TPoint p = Point();
                f.SetViewCenter(p.x, p.y, p.type);
                break;
            }
            case 3: {
                const double factor = iScript.Number(1, 0.05);
                const TPoint p = Point();
                f.Zoom(factor, p.x, p.y, p.type);
                break;
            }
            case 4: {
                const double angle = iScript.Number(0, 7), factor = iScript.Number(1, 0.05);
                const TPoint p = Point();
                f.RotateAndZoom(angle, factor, p.x, p.y, p.type);
                break;
            }
            case 5:
                f.SetScaleDenominator(iScript.Number(20000, 500));
                break;
            case 6: {
                // Sizes beyond the limit are refused; those allowed stay small.
                int32_t w = iScript.Int(kViewSide), h = iScript.Int(kViewSide);
                if (w > kViewSide && w <= kMaxViewSide) w = kViewSide;
                if (h > kViewSide && h <= kMaxViewSide) h = kViewSide;
                f.Resize(w, h);
                break;
            }
            default: {
                const TContourSet set = Points(how & 8);
                if (how & 16) {
                    const int32_t margin = iScript.Int(16), minScale = iScript.Int(100000);
                    f.SetViewToGeometry(set, margin, minScale);
                } else {
                    const double minScale = iScript.Number(1000, 100), maxScale = iScript.Number(1e6, 1e4);
                    f.SetViewLimits(minScale, maxScale, set);
                }
                break;
            }
        }
    }
    void Conversions(Framework& f) {
        TCoords c = Coords();
        const int32_t to = iScript.CoordinateType();
        switch (iScript.Byte() % 6) {
            case 0: {
                WritableCoordSet writable{c.values.data(), c.values.data() + 1, c.set.stride, c.set.count};
                f.ConvertCoords(writable, c.type, to);
                break;
            }
            case 1:
                f.ConvertCoords(c.values.data(), c.set.count * 2 + (c.set.count >> 63), c.type, to);
                break;
            case 2:
                f.Area(c.set, c.type);
                break;
            case 3:
                f.Length(c.set, c.type);
                break;
            case 4: {
                uint32_t code = 0;
                f.Heights(code, c.set, c.type);
                break;
            }
            default: {
                const TContourSet set = Points(iScript.Byte() & 1);
                double area = 0, length = 0;
                f.GetAreaAndLength(set, area, length);
                TContourSet copy = set;
                f.ConvertGeometryCoords(copy, to);
                break;
            }
        }
    }
    void Finds(Framework& f) {
        std::vector<std::unique_ptr<MapObject>> found;
        const uint8_t how = iScript.Byte();
        switch (how % 7) {
            case 0: {
                TFindParam param;
                param.maxCount = int64_t(iScript.Int(16)) - 1;
                param.clip = Points(true);
                param.location = Points(false);
                param.layers = iScript.UnicodeText();
                param.text = iScript.UnicodeText();
                param.condition = iScript.UnicodeText();
                param.merge = how & 8;
                param.TakeMatchMarker();
                f.Find(found, param);
                if (how & 16) {
                    std::vector<TMapObjectGroup> groups;
                    f.FindGroups(groups, param);
                }
                break;
            }
            case 1: {
                const TPoint a = Point(), b = Point();
                const int32_t count = iScript.Int(16);
                f.Find(found, count, iScript.UnicodeText(), a.x, a.y, b.x, b.y, a.type);
                break;
            }
            case 2: {
                const String text = iScript.UnicodeText();
                const int32_t count = iScript.Int(16);
                f.Find(found, count, text, uint16_t(iScript.Byte()), String("*"), String(""));
                break;
            }
            case 3: {
                const double x = iScript.Number(16, 1), y = iScript.Number(16, 1), radius = iScript.Number(4, 1);
                f.FindInDisplay(found, 8, x, y, radius);
                break;
            }
            case 4: {
                Address address;
                address.Street = iScript.UnicodeText();
                address.Building = iScript.UnicodeText();
                address.Locality = iScript.UnicodeText();
                f.FindAddress(found, 8, address, how & 8);
                f.FindAddressPart(found, 8, address.Street, iScript.Byte() % 11 - 1, how & 8, how & 16);
                break;
            }
            case 5: {
                TNearestRoadInfo info;
                const TPoint p = Point();
                f.FindNearestRoad(info, p.x, p.y, p.type, iScript.Number(-1, 10), how & 8);
                break;
            }
            default: {
                Address address;
                String text;
                const TPoint p = Point();
                f.GetAddress(address, p.x, p.y, p.type, how & 8);
                f.GetAddressText(text, p.x, p.y, p.type);
                break;
            }
        }
    }
    void Traffic(Framework& f) {
        uint64_t id = iScript.Byte() & 3;
        TrafficInfo info;
        info.speed = iScript.Number(30, 5);
        info.vehicleTypes = uint32_t(iScript.Byte()) << 24;
        switch (iScript.Byte() % 8) {
            case 0: {
                TLocationRef location;
                location.type = int32_t(iScript.Byte() % 9);
                location.geometry = Points(false);
                location.radius = iScript.Number(50, 10);
                location.orientation = iScript.Byte() % 4;
                location.sideOfRoad = iScript.Byte() % 4;
                location.id = iScript.UnicodeText();
                f.AddTrafficInfo(id, info, location);
                MemoryOutputStream stream;
                f.WriteTrafficMessageAsXml(stream, info, location);
                break;
            }
            case 1:
                f.AddLineSpeedLimit(id, Points(false), info.speed, info.vehicleTypes);
                break;
            case 2:
                f.AddPolygonSpeedLimit(id, Points(true), info.speed, info.vehicleTypes);
                break;
            case 3:
                f.AddClosedLineSpeedLimit(id, Points(false), info.speed, info.vehicleTypes);
                break;
            case 4:
                f.AddForbiddenArea(id, Points(true));
                break;
            case 5:
                f.DeleteTrafficInfo(id);
                break;
            case 6: {
                try {
                    f.UseTrafficInfo(iScript.Byte() & 1);
                } catch (const Result&) {
                    // documented: the navigator's creation failure
                }
                break;
            }
            default: {
                const TPoint p = Point();
                f.TrafficInfoSpeed(p.x, p.y, p.type, info.vehicleTypes);
                break;
            }
        }
    }
    void Routing(Framework& f) {
        uint32_t code = 0;
        const uint8_t how = iScript.Byte();
        switch (how % 9) {
            case 0: {
                const RouteProfile profile = Profile();
                f.CreateRoute(code, profile, RoutePoints());
                break;
            }
            case 1: {
                const TCoords c = Coords();
                const RouteProfile profile = Profile();
                if (how & 16)
                    f.CreateBestRoute(code, profile, c.set, c.type, how & 32, how & 64, iScript.Byte() % 4);
                else
                    f.CreateRoute(code, profile, c.set, c.type);
                break;
            }
            case 2:
                f.StartNavigation(RoutePoints());
                break;
            case 3: {
                const TCoords c = Coords();
                f.StartNavigation(c.set, c.type);
                break;
            }
            case 4: {
                const TPoint a = Point(), b = Point();
                f.StartNavigation(a.x, a.y, a.type, b.x, b.y, b.type);
                break;
            }
            case 5: {
                std::vector<Point2<double>> starts, ends;
                const int32_t type = iScript.CoordinateType();
                for (int i = iScript.Byte() % 4; i > 0; --i) {
                    const TPoint p = Point();
                    starts.push_back({p.x, p.y});
                }
                for (int i = iScript.Byte() % 4; i > 0; --i) {
                    const TPoint p = Point();
                    ends.push_back({p.x, p.y});
                }
                f.GetCostMatrix(code, starts, ends, type);
                std::vector<int32_t> groups;
                f.PointsAreConnected(code, starts, type, &groups);
                break;
            }
            case 6: {
                const TPoint p = Point();
                const RouteProfile profile = Profile();
                f.GetReachableArea(code, (how & 16) ? &profile : nullptr, p.x, p.y, p.type, iScript.Number(60, 10),
                                   how & 32);
                break;
            }
            case 7: {
                const uint8_t index = iScript.Byte() % 3;
                const int32_t margin = iScript.Int(16), minScale = iScript.Int(100000);
                f.ViewRoute(index, margin, minScale);
                break;
            }
            default: {
                if (how & 16) {
                    f.DeleteRoutes();
                } else if (const Route* route = f.CurrentRoute()) {
                    std::string text;
                    f.WriteRouteAsXml(*route, text, 7 + (how >> 5 & 1));
                    f.RouteInstructions(*route);
                }
                f.CurrentRouteSegment();
                f.NextRouteSegment();
                f.TimeToDestination();
                f.DistanceToDestination();
                break;
            }
        }
    }
    void Navigation(Framework& f) {
        const uint8_t how = iScript.Byte();
        switch (how % 4) {
            case 0: {
                TNavigatorFix fix;
                fix.validity = iScript.Byte() & 15;
                const TPoint p = Point();
                double x = p.x, y = p.y;
                if (p.type != CoordinateType::Degrees) f.ConvertCoords(x, y, p.type, CoordinateType::Degrees);
                fix.longitude = x;
                fix.latitude = y;
                iTime += iScript.Number(1, 1);
                fix.time = iTime;
                fix.speed = iScript.Number(30, 1);
                fix.course = iScript.Number(0, 6);
                f.Navigate(fix);
                break;
            }
            case 1: {
                TNavigatorFix fix;
                fix.validity = iScript.Byte() & 15;
                const TPoint p = Point();
                fix.longitude = p.x, fix.latitude = p.y;
                TNearestRoadInfo info;
                f.FindNearestRoad(fix, (how & 8) ? &info : nullptr);
                break;
            }
            case 2: {
                f.EnableNavigation(how & 8);
                f.SetFollowMode(iScript.Byte() & 7);
                f.SetNavigationMinimumFixDistance(iScript.Int(50));
                f.SetNavigationImmediateReRoute(how & 16);
                const double x = iScript.Number(0, 0.01), y = iScript.Number(0, 0.01);
                f.SetNavigationViewOffset(x, y);
                break;
            }
            default: {
                uint32_t code = 0;
                const uint8_t watch = iScript.Byte();
                const String layers = iScript.UnicodeText(), condition = iScript.UnicodeText();
                const double distance = iScript.Number(100, 10);
                f.AddObjectWatch(code, watch, layers, condition, distance, iScript.Byte() % 8);
                TNavigatorFix fix;
                double course = 0;
                f.GetLastFix(fix, course);
                f.GetWatchedObjects();
                if (how & 8) f.ClearObjectWatches();
                break;
            }
        }
    }
    // Loads on one framework and unloads on the other, on the set they share.
    void SharedSet(Framework& f) {
        const uint8_t how = iScript.Byte();
        switch (how % 5) {
            case 0: {
                const String* maps[] = {&Fixture().townCopy, &Fixture().island, &Fixture().town};
                f.LoadMap(*maps[how / 5 % 3], "");
                break;
            }
            case 1:
                Other(f).UnloadMap(Handle(f));
                break;
            case 2:
                f.UnloadMap(f.LastMapHandle());
                break;
            case 3:
                f.CreateWritableMap(int32_t(iScript.Byte() % 3), String(""));
                break;
            default:
                f.EnableMapByHandle(Handle(f), how & 8);
                break;
        }
    }
    void Objects(Framework& f) {
        const uint8_t how = iScript.Byte();
        uint64_t id = iScript.Byte() & 3;
        const uint32_t handle = Handle(f);
        const String layer = (how & 8) ? String("pushpin") : iScript.UnicodeText();
        switch (how % 5) {
            case 0: {
                const TPoint p = Point();
                const String attributes = iScript.UnicodeText();
                f.InsertPointMapObject(handle, layer, p.x, p.y, p.type, attributes, iScript.Uint32(), id, how & 16);
                break;
            }
            case 1: {
                const TContourSet set = Points(how & 16);
                const String attributes = iScript.UnicodeText();
                f.InsertMapObject(handle, layer, set, attributes, iScript.Uint32(), id, how & 32);
                break;
            }
            case 2: {
                const TPoint p = Point();
                const double radius = iScript.Number(20, 5);
                f.InsertCircleMapObject(handle, layer, p.x, p.y, p.type, radius, iScript.CoordinateType(), String(""),
                                        0, id, how & 16);
                break;
            }
            case 3: {
                const TPoint p = Point();
                const String attributes = iScript.UnicodeText(), color = iScript.UnicodeText();
                f.InsertPushPin(p.x, p.y, p.type, attributes, color, iScript.Uint32(), id);
                break;
            }
            default: {
                uint64_t count = 0;
                const uint32_t last = iScript.Uint32();
                f.DeleteObjects(handle, 0, last, count, iScript.UnicodeText());
                break;
            }
        }
    }
    void Measures(Framework& f) {
        const TPoint a = Point(), b = Point();
        try {
            f.DistanceInMeters(a.x, a.y, b.x, b.y, a.type);
        } catch (const Result&) {
            // documented: a failed conversion
        }
        f.TrafficInfoSpeed(a.x, a.y, a.type, 0);
        RectFP bounds;
        f.GetViewBounds(bounds, iScript.CoordinateType());
        f.GetMapExtent(bounds, iScript.CoordinateType());
        f.ScaleDenominatorInView();
        f.GetViewState().ToXml();
    }
    void Tracking(Framework& f) {
        const uint8_t how = iScript.Byte();
        switch (how % 4) {
            case 0:
                f.StartTracking();
                break;
            case 1:
                f.DisplayTrack(how & 8);
                break;
            case 2: {
                std::string gpx;
                f.TrackAsGpx(gpx);
                f.TrackLength();
                break;
            }
            default:
                f.DeleteTrack();
                break;
        }
    }
    void Draw(Framework& f) {
        uint32_t code = 0;
        const uint8_t how = iScript.Byte();
        if (how & 1)
            f.MapBitmap(code);
        else
            f.LabelBitmap(code);
        if (how & 2) f.EnableLayer(String("road"), how & 4);
        if (how & 8) f.SetNightMode(how & 16);
    }

    Framework& iFirst;
    std::function<Framework&()> iSecond;
    bool iOwnEngine;
    TScript& iScript;
    double iTime = 1000;
};

const TRunner::Operation TRunner::kOperations[] = {
    &TRunner::LoadObjects, &TRunner::Routes,     &TRunner::LoadFiles,   &TRunner::LoadFont, &TRunner::StyleSheets,
    &TRunner::ViewStates,  &TRunner::View,       &TRunner::Conversions, &TRunner::Finds,    &TRunner::Traffic,
    &TRunner::Routing,     &TRunner::Navigation, &TRunner::SharedSet,   &TRunner::Objects,  &TRunner::Measures,
    &TRunner::Tracking,    &TRunner::Draw,
};

void TRunner::Step() {
    const uint8_t opcode = iScript.Byte();
    Framework& f = (opcode & 0x80) ? iSecond() : iFirst;
    // An exception out of an operation that reports codes is a fault: it ends the run
    // through std::terminate, which the fuzzer reports with the operation on the stack.
    (this->*kOperations[(opcode & 0x7F) % std::size(kOperations)])(f);
}

}  // namespace

// Allocations go through a small quarantine: a freed block is still caught when it is used
// again within an input, while the default quarantine (hundreds of megabytes of fresh pages
// for every framework made and dropped) would make each input several times slower.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

// Every input makes and draws a framework, which reaches tens of thousands of coverage
// features, and libFuzzer's entropic scheduling searches its list of rare features linearly
// at each feature an input hits: two thirds of the run went there. The target asks for the
// plain scheduling first on its command line, so that a later -entropic=1 still turns it on.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static char plain[] = "-entropic=0";
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), plain);
    arguments.push_back(nullptr);
    *argc = int(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TFixture& fixture = Fixture();
    TScript script{data, size};
    const uint8_t setup = script.Byte();
    const bool ownEngine = setup & 1;
    uint32_t code = 0;
    // The engine of inputs that do not change it is made once: making an engine and filling
    // its glyph cache would take most of each input's time.
    const std::vector<TTypefaceSource> builtInFont;
    static const std::shared_ptr<FrameworkEngine> shared = FrameworkEngine::New(code, builtInFont, 0, 0, 0);
    std::shared_ptr<FrameworkEngine> engine = ownEngine ? FrameworkEngine::New(code, builtInFont, 0, 0, 0) : shared;
    if (!engine) abort();
    const String& mainMap = (setup & 2) ? fixture.island : fixture.town;
    std::shared_ptr<FrameworkMapDataSet> set = FrameworkMapDataSet::New(code, engine, mainMap, "", true);
    if (!set) abort();
    FrameworkParam param;
    param.Engine = engine;
    param.MapDataSet = set;
    param.StyleSheetText = kSheet;
    param.Width = param.Height = kViewSide;
    // Each shows a few streets, so that drawing stays cheap.
    const auto make = [&] {
        std::unique_ptr<Framework> made = Framework::New(code, param);
        if (!made) abort();
        made->SetViewCenter(fixture.centre.x, fixture.centre.y, CoordinateType::MapUnits);
        made->SetScaleDenominator(2000);
        return made;
    };
    std::unique_ptr<Framework> a = make(), b;
    TRunner(
        *a,
        [&]() -> Framework& {
            if (!b) b = make();
            return *b;
        },
        ownEngine, script)
        .Run();

    for (Framework* f : {a.get(), b.get()})
        if (f) f->MapBitmap(code);
    return 0;
}
