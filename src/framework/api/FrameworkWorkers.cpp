#include "framework/api/FrameworkWorkers.h"

#include <future>
#include <new>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "mapdata/MapObject.h"
#include "routing/route/Navigator.h"
#include "search/AddressFind.h"

namespace OrvalisCore {

void RunFindRequest(std::shared_ptr<Framework>& copy, TFindWorkerRequest& request) {
    Framework& framework = *copy;
    auto found = std::make_unique<TFoundObjects>();
    try {
        if (request.find) {
            const TClipRegion clip(request.find->clip);
            const TClipRegion location(request.find->location);
            const std::vector<CMapDataBase*> dataBases = framework.Map()->DataSet().Pointers();
            *found = CMapDataBaseArray::Find(dataBases, request.find->param, clip, location);
        } else if (request.address) {
            const TAddressRequest& address = *request.address;
            *found = FindAddress(*framework.Map(), address.address, address.maxCount, address.fuzzy);
        }
    } catch (...) {
        // The requester waits for an answer to every request: a failed find answers
        // with nothing found.
        found->clear();
    }
    if (request.groupCallback) {
        auto groups = std::make_unique<std::vector<TMapObjectGroup>>();
        try {
            if (request.find) framework.GroupFoundObjects(*groups, std::move(*found), request.find->param);
        } catch (...) {
            groups->clear();
        }
        copy.reset();
        request.groupCallback(std::move(groups));
    } else {
        copy.reset();
        if (request.callback) request.callback(std::move(found));
    }
}

void RunRouteRequest(std::shared_ptr<Framework>& copy, TRouteRequest& request) {
    Framework& framework = *copy;
    uint32_t code = ErrorCode::None;
    std::unique_ptr<Route> route;
    // Routing data without built-in profiles takes any profile: nothing to select.
    if (framework.BuiltInProfileCount() != 0) code = framework.SelectBuiltInProfile(request.builtInProfileIndex);
    if (code == ErrorCode::None) route = framework.CreateRouteForRequest(code, request);
    copy.reset();
    if (request.callback) request.callback(code, std::move(route));
}

namespace {

// The copy a worker runs its requests on; the copy's Result when it cannot be made.
std::shared_ptr<Framework> WorkerCopy(const Framework& framework) {
    uint32_t code = ErrorCode::None;
    std::shared_ptr<Framework> copy = framework.Copy(code, true);
    if (code != ErrorCode::None) throw Result(code);
    return copy;
}

}  // namespace

template <class TRequest>
TFrameworkWorker<TRequest>::TFrameworkWorker(const Framework& framework, TRunner runner, const TThreadStarter& starter,
                                             uint64_t inputs)
    : iCopy(WorkerCopy(framework)),
      iInputs(inputs),
      iWorker(
          [runner = std::move(runner)](TEntry& entry) { runner(entry.framework, entry.request); },
          {}, starter) {}

template <class TRequest>
void TFrameworkWorker<TRequest>::Update(const Framework& framework, uint64_t inputs) {
    if (iCopy && inputs == iInputs) return;
    // The copy a request still waiting or running holds goes with its last request.
    iCopy = WorkerCopy(framework);
    iInputs = inputs;
}

template <class TRequest>
void TFrameworkWorker<TRequest>::LetGoOfCopies(const Framework& framework, uint64_t inputs) noexcept {
    iCopy.reset();
    if (iWorker.PendingCount() == 0) return;
    try {
        iCopy = WorkerCopy(framework);
        iInputs = inputs;
    } catch (...) {
        return;
    }
    // The copies replaced go after the queue's lock is released: their last holder
    // destroys them, closing their databases. Requests are queued on this thread only, so
    // the queue cannot outgrow the room made here, and nothing is allocated under the lock.
    std::vector<std::shared_ptr<Framework>> replaced;
    try {
        replaced.reserve(iWorker.PendingCount());
    } catch (...) {
        return;
    }
    iWorker.ForEachPending([&](TEntry& entry) {
        if (replaced.size() < replaced.capacity()) replaced.push_back(std::exchange(entry.framework, iCopy));
    });
}

template class TFrameworkWorker<TFindWorkerRequest>;
template class TFrameworkWorker<TRouteRequest>;

TNavigatorCreation MakeNavigator(std::shared_ptr<CMap> map, RouterType type,
                                 std::shared_ptr<TNavigatorClaim> claim) noexcept {
    TNavigatorCreation creation;
    try {
        creation.second = std::make_unique<CNavigator>(map, type);
    } catch (...) {
        creation.first = Result(CurrentExceptionCode());
    }
    map.reset();
    // Parked meanwhile: nobody takes the navigator, and the maps it holds go now.
    if (claim && !claim->Deliver()) creation.second.reset();
    return creation;
}

uint32_t Framework::LoadNavigationData() {
    return Guarded([&] {
        if (Navigator()) return;
        uint32_t code = ErrorCode::None;
        const std::unique_ptr<Framework> copy = Copy(code, false);
        if (code != ErrorCode::None) throw Result(code);
        // The task holds the copy's map, which outlives the copy deleted on return.
        auto pending = std::make_unique<TPendingNavigator>();
        pending->future =
            std::async(std::launch::async, MakeNavigator, copy->Map(), iPreferredRouterType, pending->claim);
        if (iPendingNavigator) ParkNavigatorCreation(std::move(iPendingNavigator));
        iPendingNavigator = std::move(pending);
    });
}

uint32_t Framework::QueueFindRequest(TFindWorkerRequest request, bool replacePending) {
    return Guarded([&] {
        if (!iFindWorker)
            iFindWorker = std::make_unique<CFindWorker>(*this, RunFindRequest, TThreadStarter(), iCopiedInputs);
        else
            iFindWorker->Update(*this, iCopiedInputs);
        iFindWorker->Queue(std::move(request), replacePending);
    });
}

uint32_t Framework::QueueRouteRequest(TRouteRequest request, bool replacePending) {
    return Guarded([&] {
        if (!iRouteWorker)
            iRouteWorker = std::make_unique<CRouteWorker>(*this, RunRouteRequest, TThreadStarter(), iCopiedInputs);
        else
            iRouteWorker->Update(*this, iCopiedInputs);
        iRouteWorker->Queue(std::move(request), replacePending);
    });
}

}  // namespace OrvalisCore
