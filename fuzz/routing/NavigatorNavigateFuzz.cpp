// Following a position with arbitrary fixes, as receivers may send them, along a route an
// A* router plans on an in-memory street grid: off the route and back, re-routing, moving
// against the route, estimated positions, and raw doubles (NaN, infinities, values beyond
// any map). Every fix is either taken or refused with a code.
//
// Between fixes the route is changed as an application changes it: waypoints reversed or
// replaced (off the roads, with headings), routes of other profiles added, selected and
// recalculated, tolerances changed, the navigation reset and watches added; an observer
// writes every turn it hears as an instruction.
//
// Input: a settings byte (bit 0 immediate re-route, bit 1 navigation enabled, bits 2-7 the
// minimum fix distance), the route's waypoint count (2 to 4) and for each a crossing byte
// (column and row, 0 to 5), then fixes: a byte of validity bits (bit 4 allows estimation,
// bit 7 gives raw values, bit 6 makes it an action instead), then either x and y in metres
// (int16 each), seconds since the last fix, speed and course (a byte each), or five raw
// doubles (longitude, latitude, time, speed, course). An action is a byte choosing it and
// two argument bytes (see Act).
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzStreetGrid.h"
#include "base/Result.h"
#include "base/String.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/route/NavigatorTurn.h"
#include "routing/route/RouteProfile.h"
#include "routing/routers/AStarRouter.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t kStep = OrvalisFuzz::kGridStep;

CMemoryMapDataBase& Grid() {
    static std::unique_ptr<CMemoryMapDataBase> db = OrvalisFuzz::MakeStreetGrid();
    return *db;
}

struct TReader {
    const uint8_t* data;
    size_t size;
    bool Has(size_t n) const { return size >= n; }
    uint8_t Byte() {
        const uint8_t b = *data;
        ++data, --size;
        return b;
    }
    int16_t Int16() {
        const int16_t v = int16_t(uint16_t(data[0] | (data[1] << 8)));
        data += 2, size -= 2;
        return v;
    }
    double Double() {
        double v;
        std::memcpy(&v, data, sizeof v);
        data += sizeof v, size -= sizeof v;
        return v;
    }
};

// Writes each turn it hears as an instruction, as an application shows it.
class TObserver final : public MNavigatorObserver {
public:
    void OnTurn(const TNavigatorTurn& first, const TNavigatorTurn* second, const TNavigatorTurn*, double distanceLeft,
                double timeLeft) override {
        (void)TNavigationState::GetInstructionText(first, nullptr, RouteProfile(), "en", iState & 1, iState & 2, iState,
                                                   second, distanceLeft, timeLeft);
    }
    void OnNavigationState(int32_t state) override { iState = state; }

private:
    int32_t iState = 0;
};

// A waypoint near a crossing: up to 15 m off it each way, with a heading or none.
TRouterWaypoint Waypoint(uint8_t crossing, uint8_t offset) {
    TRouterWaypoint w;
    w.point = Point(crossing % 6 * kStep + (offset % 16 - 8) * 64, crossing / 6 % 6 * kStep + (offset / 16 - 8) * 64);
    if (offset & 0x11) w.heading = Point((offset & 1) ? kStep : -kStep, (offset & 0x10) ? kStep : 0);
    return w;
}

// One change to the navigator, chosen by the first byte, with two argument bytes.
void Act(CNavigator& navigator, uint8_t action, uint8_t a, uint8_t b) {
    switch (action % 10) {
        case 0:
            navigator.ReverseWaypoints();
            break;
        case 1:
            navigator.SetStartAndEnd(Waypoint(a, b), Waypoint(b, a));
            break;
        case 2: {
            navigator.AddProfile(RouteProfile(RouteProfileType(a % 5)));
            navigator.Recalculate(b & 1);
            break;
        }
        case 3:
            navigator.SelectRoute(a % 4);
            break;
        case 4:
            navigator.SetMainProfile(RouteProfile(RouteProfileType(a % 5)));
            break;
        case 5: {
            navigator.Settings().routeDistanceTolerance = a % 64;
            navigator.Settings().routeTimeTolerance = b % 64;
            break;
        }
        case 6:
            navigator.ResetNavigation();
            break;
        case 7: {
            bool changed = false;
            navigator.AddObjectWatch(a & 3, String("road"), String(b & 1 ? "RoadType == 3" : ""), a * 4.0, b % 8,
                                     changed);
            break;
        }
        case 8: {
            std::vector<TRouterWaypoint> waypoints{Waypoint(a, b), Waypoint(b, a), Waypoint(a ^ b, b)};
            waypoints.resize(2 + b % 2);
            navigator.SetWaypoints(waypoints);
            break;
        }
        default:
            navigator.Recalculate(a & 1);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TReader in{data, size};
    if (!in.Has(2)) return 0;
    CMemoryMapDataBase& db = Grid();
    CNavigator navigator(nullptr, std::make_unique<AStar::CRouter>(nullptr, std::vector<CMapDataBase*>{&db}, false));
    TObserver observer;
    navigator.SetObserver(&observer);
    const uint8_t settings = in.Byte();
    navigator.Settings().immediateReRoute = (settings & 1) != 0;
    navigator.Settings().navigationEnabled = (settings & 2) != 0;
    navigator.Settings().minimumFixDistance = settings >> 2;
    std::vector<TRouterWaypoint> waypoints(2 + in.Byte() % 3);
    for (TRouterWaypoint& w : waypoints) {
        if (!in.Has(1)) return 0;
        const uint8_t crossing = in.Byte();
        w.point = Point(crossing % 6 * kStep, crossing / 6 % 6 * kStep);
    }
    try {
        navigator.SetWaypoints(waypoints);
    } catch (const Result&) {
        return 0;
    }

    double time = 1000;
    for (int fixes = 0; fixes < 64 && in.Has(1); ++fixes) {
        const uint8_t flags = in.Byte();
        if ((flags & 0xC0) == 0x40) {
            if (!in.Has(3)) break;
            const uint8_t action = in.Byte(), a = in.Byte(), b = in.Byte();
            try {
                Act(navigator, action, a, b);
            } catch (const Result&) {
            }
            continue;
        }
        TNavigatorFix fix;
        fix.validity = flags & 15;
        if (flags & 0x80) {
            if (!in.Has(40)) break;
            fix.longitude = in.Double();
            fix.latitude = in.Double();
            fix.time = in.Double();
            fix.speed = in.Double();
            fix.course = in.Double();
        } else {
            if (!in.Has(7)) break;
            const double x = in.Int16() / 32.0, y = in.Int16() / 32.0;  // metres, 1/32 m steps
            db.MapUnitsToDegrees(PointFP(x * 32, y * 32), fix.longitude, fix.latitude);
            time += in.Byte();
            fix.time = time;
            fix.speed = in.Byte();
            fix.course = in.Byte() * 2 - 180;
        }
        bool changed = false, estimated = false, watched = false;
        try {
            navigator.Navigate(fix, (flags & 0x10) != 0, changed, estimated, watched);
        } catch (const Result&) {
        }
        Point position;
        double heading = 0, scale = 0, angle = 0;
        try {
            navigator.GetNavigationView(position, heading, scale, nullptr);
        } catch (const Result&) {
        }
        navigator.GetLastFix(fix, angle);
        (void)navigator.GetTimeLeft();
        (void)navigator.GetNextSegment();
    }
    return 0;
}
