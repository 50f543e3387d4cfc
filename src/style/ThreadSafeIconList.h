#pragma once
// The icons that the application gives a map at run time, kept by name in the order they
// were added, under a mutex so that maps drawn on different threads may share one list.
// Names are unique: adding an icon replaces any icon of its name.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "style/Icon.h"

namespace OrvalisCore {

class CThreadSafeIconList {
public:
    CThreadSafeIconList() = default;
    virtual ~CThreadSafeIconList() = default;
    CThreadSafeIconList(const CThreadSafeIconList&) = delete;
    CThreadSafeIconList& operator=(const CThreadSafeIconList&) = delete;

    // Nothing for null; otherwise the icon replaces any icon of the same name and goes last.
    void Add(std::unique_ptr<CIcon> icon);
    // Removes the icon of that name; nothing when there is none.
    void Remove(const MString& name);
    // The first icon of that name, shared; null when there is none.
    std::shared_ptr<CIcon> Find(const MString& name) const;
    void Clear();
    size_t Count() const;

private:
    // The caller holds the mutex.
    void RemoveLocked(const MString& name);

    mutable std::mutex iMutex;
    std::vector<std::shared_ptr<CIcon>> iIcons;
};

}  // namespace OrvalisCore
