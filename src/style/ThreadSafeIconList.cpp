/*
 * Every public method holds the mutex while it touches the list, and RemoveLocked takes no lock
 * itself, as locking std::mutex twice on one thread is undefined.
 */
#include "style/ThreadSafeIconList.h"

#include <algorithm>

namespace OrvalisCore {

void CThreadSafeIconList::RemoveLocked(const MString& name) {
    auto i = std::find_if(iIcons.begin(), iIcons.end(), [&](const auto& icon) { return icon->Id() == name; });
    if (i != iIcons.end()) iIcons.erase(i);
}

void CThreadSafeIconList::Add(std::unique_ptr<CIcon> icon) {
    if (!icon) return;
    std::lock_guard lock(iMutex);
    // Removal and append share one lock, so no other thread finds the name missing in between.
    RemoveLocked(icon->Id());
    iIcons.push_back(std::shared_ptr<CIcon>(std::move(icon)));
}

void CThreadSafeIconList::Remove(const MString& name) {
    std::lock_guard lock(iMutex);
    RemoveLocked(name);
}

std::shared_ptr<CIcon> CThreadSafeIconList::Find(const MString& name) const {
    std::lock_guard lock(iMutex);
    for (const auto& icon : iIcons) {
        // The returned copy keeps the icon alive after another thread removes or replaces it.
        if (icon->Id() == name) return icon;
    }
    return nullptr;
}

void CThreadSafeIconList::Clear() {
    std::lock_guard lock(iMutex);
    iIcons.clear();
}

size_t CThreadSafeIconList::Count() const {
    std::lock_guard lock(iMutex);
    return iIcons.size();
}

}  // namespace OrvalisCore
