// The framework's find operations: finds over the map's databases, hit tests, address
// searches, buildings along a street and the nearest road, on the caller's thread or on
// the find worker.

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "base/Result.h"
#include "base/Rounding.h"
#include "engine/Map.h"
#include "framework/FoundObjects.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapObject.h"
#include "routing/route/NearestRoad.h"
#include "search/AddressFind.h"
#include "search/AddressPartFind.h"
#include "search/HouseNumbers.h"
#include "search/StepwiseAddressSearch.h"

namespace OrvalisCore {

namespace {

using TObjects = std::vector<std::unique_ptr<MapObject>>;

// The common frame of the synchronous finds: the output emptied, the work's results moved
// in only when it succeeds.
template <class F>
uint32_t FindInto(TObjects& found, F&& work) {
    // This destroys the objects of an earlier find before the work runs, so the arguments of a
    // find must not refer to objects that found owns.
    found.clear();
    return Guarded([&] { found = work(); });
}

// A building's name for the order along a street: its label, else its house name.
Text BuildingName(const MapObject& object) {
    const Text label = object.Label();
    return label.Length() ? label : object.LocalizedStringAttribute(Text(u"addr:housename"), nullptr);
}

// The house number; one that holds no digit at its start counts as the largest.
int32_t HouseNumber(const MapObject& object) {
    const Text text = object.LocalizedStringAttribute(Text(u"addr:housenumber"), nullptr);
    // The count of characters read tells a real 0 from no number at all: "12a" gives 12, while an
    // empty text leaves used at 0 and sorts last.
    size_t used = 0;
    const int32_t number = String(text).ToInt32(&used);
    return used ? number : INT32_MAX;
}

// Code unit by code unit, a prefix first.
bool NameBefore(const MString& a, const MString& b) {
    // "Ab" comes before "Abc", and "Z" before "a", since the comparison knows nothing of case or
    // language. Equal names give false both ways, as std::sort requires.
    const size_t n = std::min(a.Length(), b.Length());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return a.Length() < b.Length();
}

// What FindBuildingsNearStreet sorts by. An empty name marks an unnamed building, and INT32_MAX
// one without a usable number.
struct TBuildingKey {
    String name;
    int32_t number;
};

}  // namespace

// The perspective context is null when none is active.
uint32_t Framework::Find(TObjects& found, const TFindParam& param) {
    return FindInto(found, [&] { return iMap->Find(param, ActivePerspectiveContext()); });
}

uint32_t Framework::Find(TObjects& found, int64_t maxCount, const MString& layers, double x1, double y1, double x2,
                         double y2, int32_t coordinateType) {
    return FindInto(found, [&] {
        TFindParam param;
        param.maxCount = maxCount;
        param.layers = layers;
        param.clip = TContourSet(coordinateType, true);
        // Any two opposite corners will do: (0, 0) and (10, 5) give (0, 0), (0, 5), (10, 5), (10,
        // 0). The points must go round the rectangle in order, or the outline would cross itself.
        param.clip.contours[0] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
        return iMap->Find(param, ActivePerspectiveContext());
    });
}

// No clip is set, so the search isn't limited to an area by this call.
uint32_t Framework::Find(TObjects& found, int64_t maxCount, const MString& text, TCompareFlags flags,
                         const MString& layers, const MString& attributes) {
    return FindInto(found, [&] {
        TFindParam param;
        param.maxCount = maxCount;
        param.text = text;
        param.flags = flags;
        param.layers = layers;
        param.attributes = attributes;
        return iMap->Find(param, ActivePerspectiveContext());
    });
}

uint32_t Framework::FindGroups(std::vector<TMapObjectGroup>& groups, const TFindParam& param) {
    groups.clear();
    return Guarded([&] {
        // Grouping fills a local list, so if it throws partway the caller sees an empty list and
        // not half the groups.
        std::vector<TMapObjectGroup> made;
        GroupFoundObjects(made, iMap->Find(param, ActivePerspectiveContext()), param);
        groups = std::move(made);
    });
}

uint32_t Framework::FindInDisplay(TObjects& found, int64_t maxCount, double x, double y, double radius) {
    return FindInto(found, [&] {
        const Point point(RoundChecked(x, ErrorCode::InvalidArgument), RoundChecked(y, ErrorCode::InvalidArgument));
        // Rounded up so that a fraction never shrinks the hit area: 2.1 becomes 3. The clamp then
        // brings a huge radius such as 1e9 down to 65536, which fits the integer, and takes -7 to
        // -1.
        const double up = std::ceil(radius);
        // The map keeps the radius within its own limits; only its conversion is checked.
        const int32_t pixels = RoundChecked(std::clamp(up, -1.0, 65536.0), ErrorCode::InvalidArgument);
        // A negative maxCount wraps to a very large unsigned number, so -1 works as practically no
        // limit.
        return iMap->FindInDisplay(point, pixels, uint64_t(maxCount), iDrawParam.get(), ActivePerspectiveContext());
    });
}

uint32_t Framework::FindPointsInPath(TObjects& found, const TContourSet& area, const TFindParam* param) {
    return FindInto(found, [&] { return iMap->FindPointsInPath(area, ActivePerspectiveContext(), param); });
}

uint32_t Framework::FindPolygonsInPath(TObjects& found, const TContourSet& area, const TFindParam* param) {
    return FindInto(found, [&] { return iMap->FindPolygonsInPath(area, ActivePerspectiveContext(), param); });
}

// The namespace must be written out, because inside the class the plain name finds this method and
// not the free function.
uint32_t Framework::FindAddress(TObjects& found, int64_t maxCount, const Address& address, bool fuzzy) {
    return FindInto(found, [&] { return OrvalisCore::FindAddress(*iMap, address, uint64_t(maxCount), fuzzy); });
}

uint32_t Framework::FindAddressPart(TObjects& found, int64_t maxCount, const MString& text, int32_t part, bool fuzzy,
                                    bool prefix) {
    return FindInto(found, [&] {
        // Checked before the cast, so that the search never gets a value outside the range from
        // Building to PostCode.
        if (part < int32_t(AddressPart::Building) || part > int32_t(AddressPart::PostCode))
            throw Result(ErrorCode::InvalidArgument);
        TObjects results;
        OrvalisCore::FindAddressPart(*iMap, text, AddressPart(part), results, uint64_t(maxCount), fuzzy, prefix, 0, 0,
                                     true);
        // Merging comes after the search, so maxCount applies to the separate pieces and the
        // caller may get fewer objects than that.
        MergeLineObjects(results, 0);
        return results;
    });
}

uint32_t Framework::FindAddressStepwise(TObjects& found, int64_t maxCount, const Address& address,
                                        const TContourSet* location) {
    return FindInto(found, [&] {
        std::unique_ptr<TAddressSearchState> state =
            StartAddressSearch(*iMap, uint64_t(maxCount), location, address, ActivePerspectiveContext());
        // Each call does one step and may replace or release the state, which it takes by
        // reference. The loop runs all steps on the caller's thread.
        while (ContinueAddressSearch(*iMap, state)) {
        }
        // A search that ends without a state gives an empty list, not an error.
        return state ? state->TakeResults() : TObjects();
    });
}

uint32_t Framework::FindBuildingsNearStreet(TObjects& found, const MapObject& street) {
    return FindInto(found, [&] {
        // Only a line can serve as the street; other object types are refused before any search.
        if (street.Type() != MapObjectType::Line) throw Result(ErrorCode::InvalidArgument);
        TObjects buildings = OrvalisCore::FindBuildingsNearStreet(*iMap, street, 0, nullptr, false, false);
        // Named buildings first, then by house number, then by name; the keys are read once.
        std::vector<std::pair<TBuildingKey, std::unique_ptr<MapObject>>> keyed;
        keyed.reserve(buildings.size());
        for (std::unique_ptr<MapObject>& building : buildings) {
            // The key must be read while the building is still owned by the list; the next line
            // moves it away.
            TBuildingKey key{String(BuildingName(*building)), HouseNumber(*building)};
            keyed.emplace_back(std::move(key), std::move(building));
        }
        // Named "Mill" 12, unnamed 3 and named "Abbey" 12 come out as Abbey, Mill, unnamed 3.
        // Buildings without a number end their own group, named or unnamed. The sort isn't stable,
        // so buildings with equal keys may come in any order.
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            const bool aNamed = a.first.name.Length() != 0, bNamed = b.first.name.Length() != 0;
            if (aNamed != bNamed) return aNamed;
            if (a.first.number != b.first.number) return a.first.number < b.first.number;
            return NameBefore(a.first.name, b.first.name);
        });
        buildings.clear();
        for (auto& [key, building] : keyed) buildings.push_back(std::move(building));
        return buildings;
    });
}

// The info is reset first, so a failure during the search's preparation leaves no values from an
// earlier call. With display set, the view also follows the road found and the position is shown
// there.
uint32_t Framework::FindNearestRoad(TNearestRoadInfo& info, double x, double y, int32_t coordinateType,
                                    double heading, bool display) {
    info = TNearestRoadInfo();
    return Guarded([&] {
        DropNavigatorIfDataSetChanged();
        CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
        if (coordinateType != CoordinateType::MapUnits)
            iMap->ConvertPoint(x, y, coordinateType, CoordinateType::MapUnits, perspective);
        // The first current profile decides how roads are judged; with none set the search gets
        // null.
        const RouteProfile* profile = iCurrentProfiles.empty() ? nullptr : &iCurrentProfiles[0];
        OrvalisCore::FindNearestRoad(*iMap, iLocale, info, profile, {x, y}, heading, &iLocationMatchParams);
        // This leaves only the inner function: the info is filled in, and the view and the shown
        // position stay as they were.
        if (!display) return;
        // The factor turns degrees into radians, and the sign turns the map against the heading: a
        // heading of 90 gives about -1.571.
        FollowInView(Point2<double>(info.nearestPoint.x, info.nearestPoint.y), 10000,
                     -info.heading * 0.017453292519943295);
        // Point holds integers, so the direction is scaled up before rounding to keep its angle:
        // (0.6, -0.8) becomes (600, -800). Unscaled it would round to (1, -1).
        DisplayPosition(info.nearestPoint, Point(RoundClamped(info.direction.x * 1000),
                                                 RoundClamped(info.direction.y * 1000)));
        ViewChanged();
    });
}

// The clip and location are converted here, on the caller's thread and with the present view. The
// worker may run much later, when the same display position could mean another place on the map.
std::unique_ptr<TFindRequest> Framework::MakeFindRequest(const TFindParam& param) const {
    CPerspectiveGraphicsContext* perspective = ActivePerspectiveContext();
    Outline clip = iMap->ContourSetToOutline(param.clip, perspective, false);
    Outline location = iMap->ContourSetToOutline(param.location, perspective, false);
    // Must come before the request is built, because location is moved into it there.
    TFindParam inMapUnits = WithLocationInMapUnits(param, location);
    return std::make_unique<TFindRequest>(TFindRequest{std::move(inMapUnits), std::move(clip), std::move(location)});
}

// The returned code covers only the conversion and the queueing; what the find gives goes to the
// callback.
uint32_t Framework::FindAsync(std::function<void(std::unique_ptr<TFoundObjects>)> callback, const TFindParam& param,
                              bool replace) {
    return Guarded([&] {
        TFindWorkerRequest request;
        request.find = MakeFindRequest(param);
        request.callback = std::move(callback);
        // The queue answers with a code instead of throwing, so it is thrown here for Guarded to
        // return.
        if (const uint32_t code = QueueFindRequest(std::move(request), replace)) throw Result(code);
    });
}

uint32_t Framework::FindAsync(std::function<void(std::unique_ptr<std::vector<TMapObjectGroup>>)> callback,
                              const TFindParam& param, bool replace) {
    return Guarded([&] {
        TFindWorkerRequest request;
        request.find = MakeFindRequest(param);
        // Only groupCallback is set, not callback, which marks this request as one whose results
        // are wanted in groups.
        request.groupCallback = std::move(callback);
        if (const uint32_t code = QueueFindRequest(std::move(request), replace)) throw Result(code);
    });
}

uint32_t Framework::FindAddressAsync(std::function<void(std::unique_ptr<TFoundObjects>)> callback, int64_t maxCount,
                                     const Address& address, bool fuzzy, bool replace) {
    return Guarded([&] {
        TFindWorkerRequest request;
        // The address is copied into the request, so the caller's may go away once this returns.
        // It needs no conversion by the view, so MakeFindRequest isn't used and find stays empty.
        request.address = std::make_unique<TAddressRequest>(TAddressRequest{address, uint64_t(maxCount), fuzzy});
        request.callback = std::move(callback);
        if (const uint32_t code = QueueFindRequest(std::move(request), replace)) throw Result(code);
    });
}

}  // namespace OrvalisCore
