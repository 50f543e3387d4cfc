// Writing instructions: a 1000-segment route listed as text (GetInstructionText) beside
// the waypoint-name finds that the listing makes (the floor), and one navigator turn's
// instruction beside {fmt} formatting the same characters into a String.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "routing/route/Navigator.h"
#include "routing/route/Route.h"
#include "routing/route/RouteInstructions.h"

using namespace OrvalisCore;

namespace {

constexpr int32_t X0 = 3200000, Y0 = 160000000;
constexpr size_t kSegments = 1000, kLegs = 10;
constexpr int32_t kStep = 100 * 32;  // 100 m in map units

// A map with a labelled pushpin at the start of each leg and at the end, and a few
// hundred unlabelled ones along the way for the finds to pass over.
struct ListingFixture {
    std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    std::shared_ptr<CMapDataBaseArray> dataSet = std::make_shared<CMapDataBaseArray>();
    std::unique_ptr<CMap> map;
    Route route;
    std::vector<Point> places;  // where the listing names a place

    ListingFixture() {
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto db = std::make_unique<CMemoryMapDataBase>(param);
        const auto pin = [&](Point p, const char* label) {
            Outline o;
            o.AppendContour().AppendPoint(OutlinePoint(p.x, p.y + 200));
            uint64_t id = 0;
            db->InsertMapObject(0, String("pushpin"), o, String(label), FeatureInfo(), id, true);
        };
        for (size_t i = 0; i < kSegments; i += 3) pin(Point(X0 + int32_t(i) * kStep, Y0 - 100), "");
        for (size_t i = 0; i < kSegments; i++) {
            auto s = std::make_unique<RouteSegment>();
            s->name = String(i % 2 ? "Mill Lane" : "High Street");
            s->ref = String(i % 4 == 0 ? "A1" : "");
            s->featureInfo = FeatureInfo(FeatureType(i % 2 ? 10 : 4));
            s->distance = 100;
            s->time = 9 + double(i % 7);
            s->section = int32_t(i * kLegs / kSegments);
            s->turn.type = i == 0 ? TurnType::None : TurnType(1 + int32_t(i % 8));
            s->turn.continues = false;
            s->turn.angle = i % 2 ? 90 : -90;
            const Point a(X0 + int32_t(i) * kStep, Y0), b(a.x + kStep, Y0);
            s->path.Points() = {a, b};
            if (i == 0 || s->section != route.Segments().back()->section) places.push_back(a);
            route.SetDistance(route.Distance() + s->distance);
            route.SetTime(route.Time() + s->time);
            route.Segments().push_back(std::move(s));
        }
        places.push_back(route.Segments().back()->path.Points().back());
        for (size_t k = 0; k < places.size(); k++) pin(places[k], fmt::format("Stop {}", k).c_str());
        dataSet->Add(std::move(db));
        map = std::make_unique<CMap>(engine, dataSet, 400, 300);
    }
};

ListingFixture& Fixture() {
    static ListingFixture fixture;
    return fixture;
}

void BM_RouteInstructionText(benchmark::State& state) {
    ListingFixture& f = Fixture();
    size_t units = 0;
    for (auto _ : state) {
        const String text = f.route.GetInstructionText(*f.map, "en", true, false);
        units = text.Length();
        benchmark::DoNotOptimize(text.Data());
    }
    state.counters["segments"] = double(kSegments);
    state.counters["units"] = double(units);
}
BENCHMARK(BM_RouteInstructionText)->Unit(benchmark::kMillisecond);

// The floor: the finds for the names of the start, the end and each leg.
void BM_WaypointNameFinds(benchmark::State& state) {
    ListingFixture& f = Fixture();
    for (auto _ : state)
        for (const Point& p : f.places) benchmark::DoNotOptimize(WaypointName(*f.map, p, "en"));
    state.counters["finds"] = double(f.places.size());
}
BENCHMARK(BM_WaypointNameFinds)->Unit(benchmark::kMillisecond);

TNavigatorTurn Turn(TurnType type, double distance, const char* toName) {
    TNavigatorTurn t;
    t.turn.type = type;
    t.turn.continues = false;
    t.distance = distance;
    t.fromName = String("High Street");
    t.fromFeatureInfo = FeatureInfo(FeatureType(10));
    t.toName = String(toName);
    t.toFeatureInfo = FeatureInfo(FeatureType(10));
    return t;
}

// "After 200 metres turn right then turn left on to Quay Street.\n\n[12.3 km; 15 minutes]"
void BM_NavigatorTurnInstruction(benchmark::State& state) {
    const TNavigatorTurn first = Turn(TurnType::Right, 150, "Mill Lane"), second = Turn(TurnType::Left, 20, "Quay Street");
    RouteProfile car;
    for (auto _ : state)
        benchmark::DoNotOptimize(TNavigationState::GetInstructionText(first, nullptr, car, "en", true, false, 2,
                                                                      &second, 12345, 912));
}
BENCHMARK(BM_NavigatorTurnInstruction);

// The same characters from one {fmt} call with the numbers as arguments, into a String.
void BM_FmtSameInstruction(benchmark::State& state) {
    for (auto _ : state) {
        fmt::memory_buffer out;
        fmt::format_to(std::back_inserter(out), "After {} {} turn right then turn left on to {}.\n\n[{}.{} {}; {} {}]",
                       200, "metres", "Quay Street", 12, 3, "km", 15, "minutes");
        benchmark::DoNotOptimize(String(out.data(), out.size()));
    }
}
BENCHMARK(BM_FmtSameInstruction);

}  // namespace
