// Saves that replace another file whole: the new file keeps the old one's mode bits and
// owner, and is never readable by more users while it is written; and the directory is
// synced after the rename. The other programs are child processes running saves, the
// sqlite3 shell, and strace watching a child's syncs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../support/ResultCode.h"
#include "ExternalTool.h"
#include "ScopedSetting.h"
#include "SqliteStoreFileSupport.h"
#include "base/Result.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "formats/sqlite/SqliteMapDataBase.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::DirectoryEntries;
using OrvalisTest::InsertStoreFileBatch;
using OrvalisTest::MakeStoreFile;
using OrvalisTest::RunTool;
using OrvalisTest::ShellObjectCount;
using OrvalisTest::StoreFileParam;
using OrvalisTest::TScopedWorkingDirectory;
using OrvalisTest::TStoreFileChild;

namespace {

namespace fs = std::filesystem;

class SqliteFileReplacementTest : public OrvalisTest::TStoreFileDirectoryTest {};

// A child process saving onto the target the way Create and SaveAsSqlite do: it writes a
// new store of that many points beside the target and pauses, with a transaction still
// open when asked (its journal is then there too); let go on, it ends the transaction,
// replaces the target and returns the points. A umask of -1 leaves the child's own.
std::unique_ptr<TStoreFileChild> ChildSavingOnto(const std::string& target, int32_t points, bool openTransaction,
                                                 int childUmask = -1) {
    auto child = std::make_unique<TStoreFileChild>([=](const TStoreFileChild::Pause& pause) -> int64_t {
        if (childUmask >= 0) ::umask(mode_t(childUmask));
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::CreateReplacement(StoreFileParam(target));
        InsertStoreFileBatch(*store, points);
        if (openTransaction)
            sqlite3_exec(store->Connection(), "BEGIN; INSERT INTO orvalis_layer VALUES (99, 'open')", nullptr, nullptr,
                         nullptr);
        pause();
        if (openTransaction) sqlite3_exec(store->Connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        CSqliteDataBase::Replace(std::move(store));
        return points;
    });
    EXPECT_TRUE(child->WaitForPause());
    return child;
}

// The directory's entries that are not in the other set.
std::set<std::string> EntriesBesides(const std::string& dir, const std::set<std::string>& others) {
    std::set<std::string> added;
    for (const std::string& name : DirectoryEntries(dir))
        if (!others.count(name)) added.insert(name);
    return added;
}

// Mode bits as written in octal.
std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "0%o", unsigned(mode));
    return text;
}

struct stat StatusOf(const std::string& file) {
    struct stat status = {};
    if (::stat(file.c_str(), &status) != 0) throw std::runtime_error("no file " + file);
    return status;
}

// The mode bits and owner of a replaced file are those of the file it replaced, whether
// Create (in a child process, stopped while it writes) or SaveAsSqlite replaced it, and
// while the new file and its journal are written, neither has a permission bit the old
// file lacked. The owner is set before the mode, which keeps a set-group-id bit. A new
// file takes SQLite's mode for new files less the umask.
TEST_F(SqliteFileReplacementTest, ReplacedFilesKeepTheirModeAndOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another owner needs root";
    const std::string source = Path("source.sqlite");
    MakeStoreFile(source, 3);
    struct Case {
        const char* name;
        bool exists;
        mode_t mode;  // of the old file, or the child's umask for a new one
        uid_t owner;
        gid_t group;
    };
    const Case cases[] = {
        {"private to another user", true, 0600, 65534, 65534},
        {"readable by the group", true, 0640, 0, 65534},
        {"set-group-id, another user's", true, 02750, 65534, 65534},
        {"readable by everyone", true, 0644, 0, 0},
        {"a new file, umask 027", false, 027, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        for (const bool save : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (save ? ", saved" : ", created"));
            const std::string dir = Path("d" + std::to_string(index++));
            fs::create_directory(dir);
            const std::string target = dir + "/target.sqlite";
            if (c.exists) {
                MakeStoreFile(target, 50);
                ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
                ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            }
            const mode_t expected = c.exists ? c.mode : 0644 & ~c.mode;
            if (save) {
                if (!c.exists) continue;  // the test process keeps its umask
                EXPECT_EQ(CodeOf([&] { SaveAsSqlite(*CSqliteDataBase::Open(source), String(target)); }), 0u);
                EXPECT_EQ(ShellObjectCount(target), "3\n");
            } else {
                const std::set<std::string> before = DirectoryEntries(dir);
                const std::unique_ptr<TStoreFileChild> child =
                    ChildSavingOnto(target, 20, true, c.exists ? -1 : int(c.mode));
                const std::set<std::string> written = EntriesBesides(dir, before);
                EXPECT_EQ(written.size(), 2u);
                for (const std::string& name : written) {
                    const mode_t mode = StatusOf(dir + "/" + name).st_mode & 07777;
                    EXPECT_EQ(Octal(mode & ~expected), "00") << name << " has mode " << Octal(mode);
                }
                child->Resume();
                EXPECT_EQ(child->Finish(), 20);
                EXPECT_EQ(ShellObjectCount(target), "20\n");
            }
            const struct stat status = StatusOf(target);
            EXPECT_EQ(Octal(status.st_mode & 07777), Octal(expected));
            EXPECT_EQ(status.st_uid, c.owner);
            EXPECT_EQ(status.st_gid, c.group);
            EXPECT_EQ(DirectoryEntries(dir), std::set<std::string>{"target.sqlite"});
        }
    }
}

// The lines of strace's record of the calls named, made by the child from when the test
// lets it go on to its end, with the paths of their descriptors.
std::vector<std::string> TracedCalls(TStoreFileChild& child, const std::string& calls, int64_t& result) {
    OrvalisTest::RequireTool("strace");
    const std::string record = ::testing::TempDir() + "orvalis-strace-" + std::to_string(child.Pid());
    const std::string pid = std::to_string(child.Pid());
    const pid_t tracer = ::fork();
    if (tracer < 0) throw std::runtime_error("no fork");
    if (tracer == 0) {
        ::closefrom(3);
        ::execlp("strace", "strace", "-qq", "-f", "-y", "-e", ("trace=" + calls).c_str(), "-o", record.c_str(), "-p",
                 pid.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The child is traced from the moment strace has attached to it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool attached = false; !attached;) {
        std::ifstream status("/proc/" + pid + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("TracerPid:", 0) == 0) attached = std::stoi(line.substr(10)) != 0;
        if (!attached && std::chrono::steady_clock::now() > deadline) {
            ::kill(tracer, SIGKILL);
            ::waitpid(tracer, nullptr, 0);
            throw std::runtime_error("strace did not attach");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child.Resume();
    result = child.Finish();
    ::waitpid(tracer, nullptr, 0);
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(record);
    return lines;
}

// A save that answered 0 outlives a power loss: the new file is synced before it is
// renamed over the target, and the directory after the rename. Seen by strace in a child
// process that saves onto an existing file by its absolute name and onto a new file by a
// name relative to its working directory.
TEST_F(SqliteFileReplacementTest, TheDirectoryIsSyncedAfterTheRename) {
    // The source lives in another directory: its closing syncs nothing of the target's.
    fs::create_directory(Path("source"));
    const std::string source = Path("source/source.sqlite");
    MakeStoreFile(source, 3);
    const std::string dir = fs::canonical(iDir).string();
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "an existing file" : "a new file");
        const std::string target = dir + (exists ? "/old.sqlite" : "/new.sqlite");
        const std::string name = exists ? target : fs::path(target).filename().string();
        if (exists) MakeStoreFile(target, 50);
        TStoreFileChild child([&](const TStoreFileChild::Pause& pause) -> int64_t {
            const TScopedWorkingDirectory cwd(dir);
            std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(source);
            pause();
            SaveAsSqlite(*store, String(name));
            return 0;
        });
        ASSERT_TRUE(child.WaitForPause());
        int64_t result = -1;
        const std::vector<std::string> lines = TracedCalls(child, "fsync,fdatasync,rename,renameat,renameat2", result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ShellObjectCount(target), "3\n");

        size_t rename = lines.size();
        size_t fileSyncs = 0, directorySyncs = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.find("rename") != std::string::npos && line.find("\"" + name + "\"") != std::string::npos &&
                line.find("= 0") != std::string::npos)
                rename = i;
            else if (rename == lines.size() && line.find(".new-") != std::string::npos &&
                     line.find("sync(") != line.npos)
                ++fileSyncs;
            else if (rename < i && line.find("sync(") != std::string::npos &&
                     line.find("<" + dir + ">) = 0") != std::string::npos)
                ++directorySyncs;
        }
        std::string record;
        for (const std::string& line : lines) record += line + "\n";
        ASSERT_LT(rename, lines.size()) << record;
        EXPECT_GE(fileSyncs, 1u) << record;
        EXPECT_EQ(directorySyncs, 1u) << record;
    }
}

}  // namespace
