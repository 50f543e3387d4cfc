#pragma once
// The notices a map shows (copyright and similar texts), shared between maps and kept
// under a mutex. For now it holds the texts, whether notices are shown, and notices by
// key that make their own bitmaps; the drawing pass draws those marked as part of the
// map image.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/Point.h"
#include "graphics/Bitmap.h"

namespace OrvalisCore {

class CMap;

// One notice: its bitmap and top-left position on the display, made for a map.
class CNotice {
public:
    CNotice() = default;
    virtual ~CNotice() = default;
    CNotice(const CNotice&) = delete;
    CNotice& operator=(const CNotice&) = delete;

    // Brings the bitmap and its position up to date for the map; the bitmap may be null.
    virtual const std::pair<std::unique_ptr<Bitmap>, Point>& GetBitmap(const CMap& map) = 0;

    bool enabled = true;
    bool drawnWithMap = false;
};

class CNoticeManager {
public:
    CNoticeManager() = default;
    virtual ~CNoticeManager() = default;
    CNoticeManager(const CNoticeManager&) = delete;
    CNoticeManager& operator=(const CNoticeManager&) = delete;

    void Add(std::string text) {
        std::lock_guard lock(iMutex);
        iNotices.push_back(std::move(text));
    }
    std::vector<std::string> Notices() const {
        std::lock_guard lock(iMutex);
        return iNotices;
    }
    void SetEnabled(bool enabled) {
        std::lock_guard lock(iMutex);
        iEnabled = enabled;
    }
    bool Enabled() const {
        std::lock_guard lock(iMutex);
        return iEnabled;
    }

    // Puts the notice under the key; null removes the key.
    void SetNotice(int32_t key, std::unique_ptr<CNotice> notice) {
        std::lock_guard lock(iMutex);
        if (notice)
            iKeyed[key] = std::move(notice);
        else
            iKeyed.erase(key);
    }
    bool HasNotices() const {
        std::lock_guard lock(iMutex);
        return !iKeyed.empty();
    }
    // Calls the function, under the mutex, for every enabled notice whose drawn-with-map
    // flag equals withMap, in key order. The function must not call back into the manager.
    void ForEachNotice(const std::function<void(CNotice&)>& function, bool withMap) {
        std::lock_guard lock(iMutex);
        for (auto& [key, notice] : iKeyed) {
            if (notice->enabled && notice->drawnWithMap == withMap) function(*notice);
        }
    }

private:
    mutable std::mutex iMutex;
    std::vector<std::string> iNotices;
    std::map<int32_t, std::unique_ptr<CNotice>> iKeyed;
    bool iEnabled = true;
};

}  // namespace OrvalisCore
