#pragma once
// Shared by the tests of SQLite stores' files: a scratch directory for each test, small
// store files, and the other programs that use them beside the test: child processes
// running the store (which a test may kill with SIGKILL, as in a crash) and the sqlite3
// shell, kept running between statements.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ExternalTool.h"
#include "OtherProcessLock.h"
#include "base/Result.h"
#include "base/String.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "mapdata/MapObject.h"

namespace OrvalisTest {

using namespace OrvalisCore;

// A directory of its own for each test, which another user may enter (a child process
// that gives up root), removed at the end.
class TStoreFileDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "orvalis-store-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        iDir = pattern;
        ::chmod(iDir.c_str(), 0755);
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(iDir, ignored))
            if (entry.is_directory(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add);
        std::filesystem::remove_all(iDir, ignored);
    }
    std::string Path(const std::string& name) const { return iDir + "/" + name; }

    std::string iDir;
};

inline TDataBaseCreateParam StoreFileParam(const std::string& fileName) {
    TDataBaseCreateParam param;
    param.projection = String("+proj=merc +datum=WGS84");
    param.fileName = String(fileName);
    return param;
}

inline Outline StoreFilePoint(int32_t i) {
    Outline outline;
    outline.AppendContour().AppendPoint(OutlinePoint(i * 10, i * 7));
    return outline;
}

// That many points of layer "p" inserted in one transaction.
inline void InsertStoreFileBatch(CMapDataBase& store, int32_t count) {
    std::vector<std::unique_ptr<MapObject>> batch;
    for (int32_t i = 0; i < count; ++i) {
        auto object = MakeBasicMapObject(std::make_shared<String>("p"), MapObjectType::Point, nullptr, 0, 0);
        object->AppendContour() = StoreFilePoint(i).Contours()[0];
        batch.push_back(std::move(object));
    }
    store.Writable()->InsertMapObjects(batch, false);
}

// A store file of that many points, written in one transaction and closed.
inline void MakeStoreFile(const std::string& file, int32_t count) {
    InsertStoreFileBatch(*CSqliteDataBase::Create(StoreFileParam(file)), count);
}

inline int64_t StoreObjectCount(CMapDataBase& store) {
    int64_t count = 0;
    store.FindObjectsInAllLayers(TClipRegion(), [&](std::unique_ptr<MapObject>) {
        ++count;
        return true;
    });
    return count;
}

// The objects of the file as the sqlite3 shell counts them.
inline std::string ShellObjectCount(const std::string& file) {
    return RunTool({"sqlite3", file, "SELECT count(*) FROM orvalis_object"}, "");
}

// The names of the directory's entries.
inline std::set<std::string> DirectoryEntries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// A child process running part of a test with the store: its body may pause (tell the test
// it got there and wait until the test lets it go on), and the number it returns reaches
// the test (a thrown Result as its code, negated). The test may kill it instead. A child
// must be made while the test has none of the files it uses open (SQLite's locks are the
// process's own, and the child would inherit the test's view of them).
class TStoreFileChild {
public:
    using Pause = std::function<void()>;

    explicit TStoreFileChild(const std::function<int64_t(const Pause&)>& body) {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("no pipe");
        iPid = ::fork();
        if (iPid < 0) throw std::runtime_error("no fork");
        if (iPid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            int64_t result = INT64_MIN;
            try {
                result = body([&] {
                    char c = 'p';
                    if (::write(up[1], &c, 1) != 1 || ::read(down[0], &c, 1) != 1) ::_exit(3);
                });
            } catch (const Result& r) {
                result = -int64_t(r.Code());
            } catch (...) {
            }
            char message[9] = {'r'};
            std::memcpy(message + 1, &result, sizeof result);
            ::_exit(::write(up[1], message, sizeof message) == sizeof message ? 0 : 3);
        }
        ::close(up[1]);
        ::close(down[0]);
        iHear = up[0];
        iSay = down[1];
    }
    ~TStoreFileChild() {
        if (iPid > 0) Kill();
        ::close(iHear);
        ::close(iSay);
    }
    TStoreFileChild(const TStoreFileChild&) = delete;
    TStoreFileChild& operator=(const TStoreFileChild&) = delete;

    // Waits until the child pauses; false when it ended instead.
    bool WaitForPause() {
        char c = 0;
        return ::read(iHear, &c, 1) == 1 && c == 'p';
    }
    void Resume() {
        char c = 'g';
        if (::write(iSay, &c, 1) != 1) throw std::runtime_error("the child is gone");
    }
    // Lets the child go on to its end: what it returned, INT64_MIN when it failed otherwise.
    int64_t Finish() {
        char message[9] = {};
        int64_t result = INT64_MIN;
        if (::read(iHear, message, sizeof message) == sizeof message && message[0] == 'r')
            std::memcpy(&result, message + 1, sizeof result);
        int status = 0;
        ::waitpid(iPid, &status, 0);
        iPid = -1;
        return result;
    }
    pid_t Pid() const { return iPid; }
    // SIGKILL: the child ends at once, as in a crash.
    void Kill() {
        ::kill(iPid, SIGKILL);
        ::waitpid(iPid, nullptr, 0);
        iPid = -1;
    }

private:
    pid_t iPid = -1;
    int iHear = -1, iSay = -1;
};

// The sqlite3 shell with a file open, kept running between statements as another program
// would: Run sends statements and waits for what they print.
class TStoreFileShell {
public:
    explicit TStoreFileShell(const std::string& file) {
        OrvalisTest::RequireTool("sqlite3");
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("no pipe");
        iPid = ::fork();
        if (iPid < 0) throw std::runtime_error("no fork");
        if (iPid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            ::execlp("sqlite3", "sqlite3", "-batch", file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        iSay = in[1];
        iHear = out[0];
    }
    ~TStoreFileShell() { Quit(); }
    TStoreFileShell(const TStoreFileShell&) = delete;
    TStoreFileShell& operator=(const TStoreFileShell&) = delete;

    std::string Run(const std::string& sql) {
        static const std::string done = "orvalis-shell-done\n";
        const std::string text = sql + "\nSELECT 'orvalis-shell-done';\n";
        if (::write(iSay, text.data(), text.size()) != ssize_t(text.size())) throw std::runtime_error("shell gone");
        std::string output;
        char buffer[256];
        while (output.size() < done.size() || output.compare(output.size() - done.size(), done.size(), done) != 0) {
            const ssize_t n = ::read(iHear, buffer, sizeof buffer);
            if (n <= 0) throw std::runtime_error("the shell ended: " + output);
            output.append(buffer, size_t(n));
        }
        return output.substr(0, output.size() - done.size());
    }
    // Closes the shell's input, so that it closes the file and ends.
    void Quit() {
        if (iPid <= 0) return;
        ::close(iSay);
        ::close(iHear);
        ::waitpid(iPid, nullptr, 0);
        iPid = -1;
    }

private:
    pid_t iPid = -1;
    int iSay = -1, iHear = -1;
};

}  // namespace OrvalisTest
