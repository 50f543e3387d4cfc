// The notice manager: notices by key under one mutex.

#include "engine/NoticeManager.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace OrvalisCore {

CNoticeManager::TLock::TLock(const CNoticeManager& manager) : iManager(manager) {
    // The check comes before the lock, because a thread that locks a std::mutex it already holds
    // has undefined behaviour, typically a hang. This read without the mutex is why iOwner is
    // atomic.
    assert(manager.iOwner.load() != std::this_thread::get_id() &&
           "a notice callback called a notice operation of its map");
    manager.iMutex.lock();
    manager.iOwner.store(std::this_thread::get_id());
}

CNoticeManager::TLock::~TLock() {
    // Cleared while the mutex is still held: after the unlock another thread may already have
    // stored its id, which a late clear would wipe out.
    iManager.iOwner.store(std::thread::id());
    iManager.iMutex.unlock();
}

void CNoticeManager::SetNotice(int32_t key, std::unique_ptr<CNotice> notice) {
    TLock lock(*this);
    const auto found = iNotices.find(key);
    if (!notice) {
        if (found != iNotices.end()) iNotices.erase(found);
        return;
    }
    if (found == iNotices.end()) {
        iNotices.emplace(key, std::move(notice));
        return;
    }
    // TakeOver reads the old notice, so it has to run before the assignment below destroys it.
    // With the base TakeOver, flags set on the new notice beforehand are overwritten by the old
    // ones.
    notice->TakeOver(*found->second);
    found->second = std::move(notice);  // the old notice goes once the new one holds the key
}

void CNoticeManager::SetEnabled(int32_t key, bool enabled) {
    TLock lock(*this);
    const auto found = iNotices.find(key);
    if (found != iNotices.end()) found->second->SetEnabled(enabled);
}

bool CNoticeManager::Enabled(int32_t key) const {
    TLock lock(*this);
    const auto found = iNotices.find(key);
    // A key without a notice reads as not enabled.
    return found != iNotices.end() && found->second->Enabled();
}

void CNoticeManager::SetAllEnabled(bool enabled) {
    TLock lock(*this);
    for (auto& [key, notice] : iNotices) notice->SetEnabled(enabled);
}

void CNoticeManager::SetAllDrawnWithMap(bool drawnWithMap) {
    TLock lock(*this);
    for (auto& [key, notice] : iNotices) notice->SetDrawnWithMap(drawnWithMap);
}

bool CNoticeManager::HasNotices() const {
    TLock lock(*this);
    return !iNotices.empty();
}

bool CNoticeManager::AnyDrawnWithMap() const {
    TLock lock(*this);
    return std::any_of(iNotices.begin(), iNotices.end(),
                       [](const auto& entry) { return entry.second->DrawnWithMap(); });
}

void CNoticeManager::ForEachNotice(const std::function<void(CNotice&)>& function, bool withMap) {
    TLock lock(*this);
    // Disabled notices are passed over for either value of withMap, so drawing both groups takes
    // two calls, one with each value.
    for (auto& [key, notice] : iNotices)
        if (notice->Enabled() && notice->DrawnWithMap() == withMap) function(*notice);
}

}  // namespace OrvalisCore
