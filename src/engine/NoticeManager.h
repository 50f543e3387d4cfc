#pragma once
// The notices of a map by key, shared by the maps that show the same notices. One mutex
// guards the notices and their flags and is held while notice bitmaps are made; it is
// not recursive, so a function handed to ForEachNotice must not call another notice
// operation of a map sharing the manager (debug builds stop there with an assertion).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/Notice.h"

namespace OrvalisCore {

class CNoticeManager {
public:
    CNoticeManager() = default;
    virtual ~CNoticeManager() = default;
    CNoticeManager(const CNoticeManager&) = delete;
    CNoticeManager& operator=(const CNoticeManager&) = delete;

    // Puts the notice under the key. A notice it replaces hands on its flags (and its
    // navigation state, CNotice::TakeOver) and is deleted; null removes the key, leaving
    // no flags behind.
    void SetNotice(int32_t key, std::unique_ptr<CNotice> notice);
    // The enabled flag of the notice under the key; nothing without one.
    void SetEnabled(int32_t key, bool enabled);
    // Whether the key holds a notice that is enabled.
    bool Enabled(int32_t key) const;
    // The flags of every notice.
    void SetAllEnabled(bool enabled);
    void SetAllDrawnWithMap(bool drawnWithMap);
    bool HasNotices() const;
    // Whether any notice, enabled or not, is drawn with the map.
    bool AnyDrawnWithMap() const;
    // Calls the function for every enabled notice whose drawn-with-map flag equals withMap,
    // in key order, under the mutex (released also when the function throws).
    void ForEachNotice(const std::function<void(CNotice&)>& function, bool withMap);

private:
    // Holds the mutex, recording the thread that holds it so that debug builds catch a
    // notice operation called from a function run under it.
    class TLock {
    public:
        explicit TLock(const CNoticeManager& manager);
        ~TLock();
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;

    private:
        const CNoticeManager& iManager;
    };

    mutable std::mutex iMutex;
    mutable std::atomic<std::thread::id> iOwner{};
    std::map<int32_t, std::unique_ptr<CNotice>> iNotices;
};

}  // namespace OrvalisCore
