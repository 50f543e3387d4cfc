#pragma once
// The notices a map shows (copyright and similar texts), shared between maps and kept
// under a mutex. For now it only holds the texts and whether notices are shown.

#include <mutex>
#include <string>
#include <vector>

namespace OrvalisCore {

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

private:
    mutable std::mutex iMutex;
    std::vector<std::string> iNotices;
    bool iEnabled = true;
};

}  // namespace OrvalisCore
