#pragma once
// The worker threads of a framework: one answers asynchronous finds and address searches,
// the other plans routes. Each runs on a framework copy of its own (Framework::Copy with
// the text index), so that the work never touches the requesting framework; geometry and
// waypoints are put in map units by the requester before they are queued, so the copy's
// view never matters. The copy is made with the worker on the first request of its kind
// and made again, on the requesting thread, before the first request queued after a change
// that copies carry (maps loaded, unloaded, enabled or disabled, style, configuration,
// profiles, router type, locale).
// Every request holds the copy it was queued with: it runs on the maps and settings as they
// were when it was queued, even when it runs after a change; objects of the writable
// databases, which copies share, are as they are when it runs. Unloading a map is the
// exception: the copies let go of the unloaded map with it, so the requests still waiting
// then run on a copy made at the unload (the framework as it is then), and the one running
// lets go of its copy when it ends. A request lets go of its copy before it answers, so the
// unloaded map's file (such as a store's) is free again once the unload has answered, and
// the request running then, if any, has answered too. Requests run first in first out and
// answer through their callbacks on the worker thread. The framework stops its routing
// worker before its find worker, each after the request it is running; requests still
// queued are destroyed unrun.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/String.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/MapObjectGroup.h"
#include "framework/api/ParkedNavigators.h"
#include "framework/api/RequestWorker.h"
#include "geometry/Path.h"
#include "routing/route/Route.h"
#include "routing/route/RouteProfile.h"
#include "routing/route/RouterWaypoint.h"
#include "routing/routers/Router.h"
#include "search/Address.h"

namespace OrvalisCore {

class CMap;
class Framework;
class MapObject;

using TFoundObjects = std::vector<std::unique_ptr<MapObject>>;

// A find for the find worker: the parameters, with the clip and the location already
// converted to map units by the requesting framework.
struct TFindRequest {
    TFindParam param;
    Outline clip;
    Outline location;
};

// An address search for the find worker.
struct TAddressRequest {
    Address address;
    uint64_t maxCount = 0;
    bool fuzzy = false;
};

// One entry of the find worker's queue: a find or an address search (exactly one of the
// two) and the callback that takes what was found.
struct TFindWorkerRequest {
    std::unique_ptr<TFindRequest> find;
    std::unique_ptr<TAddressRequest> address;
    std::function<void(std::unique_ptr<TFoundObjects> objects)> callback;
    // For a grouped find, in place of the callback: takes the objects grouped and named on
    // the worker's framework (no groups when the find or the naming failed).
    std::function<void(std::unique_ptr<std::vector<TMapObjectGroup>> groups)> groupCallback;
};

// One entry of the routing worker's queue: a route through the waypoints (map units), in
// the best order found or in the given one, and the callback that takes the code and the
// route (null on failure).
struct TRouteRequest {
    bool bestOrder = false;
    RouteProfile profile;
    // The built-in profile selected in the requesting framework's navigator; 0 without one.
    uint64_t builtInProfileIndex = 0;
    std::vector<TRouterWaypoint> waypoints;
    // For the best order: keep the first or the last waypoint in place, and the number of
    // orders tried.
    bool startFixed = false;
    bool endFixed = false;
    uint64_t attemptCount = 0;
    std::function<void(uint32_t code, std::unique_ptr<Route> route)> callback;
};

// Runs a find on the worker's framework copy over the databases of its map, or an address
// search on its map, and hands what was found to the callback. A find that fails hands
// over an empty list; the callback is called for every request, after the copy was let go.
void RunFindRequest(std::shared_ptr<Framework>& copy, TFindWorkerRequest& request);
// Selects the request's built-in profile on the worker's framework copy (when its routing
// data has built-in profiles), plans the route there and hands the code and the route to
// the callback, which is called for every request, after the copy was let go.
void RunRouteRequest(std::shared_ptr<Framework>& copy, TRouteRequest& request);

// A worker of one kind of request over a framework copy of its own.
template <class TRequest>
class TFrameworkWorker {
public:
    // Runs one request on the worker's framework copy. The request lets go of its copy
    // (resets it) before it answers: whoever hears the answer and then unloads a map finds
    // that map let go at once (the copy went there when nothing else held it, or goes with
    // the unload).
    using TRunner = std::function<void(std::shared_ptr<Framework>& copy, TRequest& request)>;

    // Copies the framework with its text index and starts the thread; inputs is the
    // framework's count of changes that copies carry (see Update). The copy's Result when
    // it fails (no thread is started then); std::system_error when no thread can be
    // started.
    TFrameworkWorker(const Framework& framework, TRunner runner, const TThreadStarter& starter = {},
                     uint64_t inputs = 0);
    // Makes the copy again from the framework when the count differs from the one the
    // present copy was made at (or there is none), so that requests queued from now on see
    // the change; those queued before keep theirs. The copy's Result when it fails, the
    // present copy staying.
    void Update(const Framework& framework, uint64_t inputs);
    // After maps were unloaded from the framework: lets go of the present copy (the next
    // Update makes one) and moves the requests still waiting onto a copy made now; the
    // request running keeps its own until it ends. Where no copy can be made now, the
    // waiting requests keep theirs. Nothing is thrown.
    void LetGoOfCopies(const Framework& framework, uint64_t inputs) noexcept;
    // Appends the request, to run on the present copy (there is one after the constructor
    // and after Update); with replacePending the requests still waiting are destroyed
    // unrun, their callbacks never called.
    void Queue(TRequest request, bool replacePending) {
        iWorker.Queue(TEntry{iCopy, std::move(request)}, replacePending);
    }
    size_t PendingCount() const { return iWorker.PendingCount(); }
    // The copy the next request queued runs on, null after LetGoOfCopies until the next
    // Update; for the requesting thread, and for looking at only while no request runs.
    const Framework* CurrentCopy() const { return iCopy.get(); }

private:
    // A request with the copy it runs on, which it keeps alive until it is destroyed.
    struct TEntry {
        std::shared_ptr<Framework> framework;
        TRequest request;
    };

    // Read and replaced on the requesting thread only; the worker thread reaches copies
    // through the entries, handed over under the queue's mutex.
    std::shared_ptr<Framework> iCopy;
    uint64_t iInputs = 0;
    TRequestWorker<TEntry> iWorker;
};

class CFindWorker : public TFrameworkWorker<TFindWorkerRequest> {
public:
    explicit CFindWorker(const Framework& framework, TRunner runner = RunFindRequest,
                         const TThreadStarter& starter = {}, uint64_t inputs = 0)
        : TFrameworkWorker(framework, std::move(runner), starter, inputs) {}
};

class CRouteWorker : public TFrameworkWorker<TRouteRequest> {
public:
    explicit CRouteWorker(const Framework& framework, TRunner runner = RunRouteRequest,
                          const TThreadStarter& starter = {}, uint64_t inputs = 0)
        : TFrameworkWorker(framework, std::move(runner), starter, inputs) {}
};

// The body of a navigator creation: a navigator for the map and the router type, or the
// code of its failure (a Result its own, 2 when memory ran out, 1 for anything else)
// without one. Nothing is thrown; the map reference is released before the pair is
// returned. With a claim (a creation in the background), a navigator that the claim no
// longer wants is dropped there and then.
TNavigatorCreation MakeNavigator(std::shared_ptr<CMap> map, RouterType type,
                                 std::shared_ptr<TNavigatorClaim> claim = nullptr) noexcept;

}  // namespace OrvalisCore
