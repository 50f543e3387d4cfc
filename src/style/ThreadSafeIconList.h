#pragma once
// The icons that the styles of one or more maps share, found by icon id, under a mutex so
// that maps drawn on different threads may share the list.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace OrvalisCore {

class CIcon;

class CThreadSafeIconList {
public:
    CThreadSafeIconList() = default;
    virtual ~CThreadSafeIconList() = default;
    CThreadSafeIconList(const CThreadSafeIconList&) = delete;
    CThreadSafeIconList& operator=(const CThreadSafeIconList&) = delete;

    // The icon of that id, or null.
    std::shared_ptr<CIcon> Find(int32_t id) const {
        std::lock_guard lock(iMutex);
        auto i = iIcons.find(id);
        return i == iIcons.end() ? nullptr : i->second;
    }
    // Replaces any icon of the same id.
    void Add(int32_t id, std::shared_ptr<CIcon> icon) {
        std::lock_guard lock(iMutex);
        iIcons[id] = std::move(icon);
    }
    void Clear() {
        std::lock_guard lock(iMutex);
        iIcons.clear();
    }
    size_t Count() const {
        std::lock_guard lock(iMutex);
        return iIcons.size();
    }

private:
    mutable std::mutex iMutex;
    std::map<int32_t, std::shared_ptr<CIcon>> iIcons;
};

}  // namespace OrvalisCore
