// Stores opened while the process has almost no file descriptors left (its table filled
// from /dev/null but for 0 to 9): each opening, creation or copy either fails with a code
// and leaves the file as it was, or holds the store's -wal and -shm as the store's own, so
// that after the folder is renamed every writer still refuses the -wal, and the sqlite3
// shell reads every object once the store has closed. Each case runs in a child process,
// whose descriptor table alone is filled.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../support/ResultCode.h"
#include "ExternalTool.h"
#include "SqliteStoreFileSupport.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/sqlite/SqliteMapDataBase.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::DirectoryEntries;
using OrvalisTest::InsertStoreFileBatch;
using OrvalisTest::MakeStoreFile;
using OrvalisTest::RunTool;
using OrvalisTest::StoreFileParam;
using OrvalisTest::TStoreFileChild;

namespace {

namespace fs = std::filesystem;

class SqliteStoreDescriptorTest : public OrvalisTest::TStoreFileDirectoryTest {
protected:
    // UndefinedBehaviorSanitizer checks the dynamic type of an object the first time it
    // meets a type, through a pipe, which it cannot make while the table is full; and PROJ
    // opens its database the first time it reads a projection. A store is opened, copied and
    // written here, and a Result thrown and caught, so that the children forked from this
    // process later meet all of that done.
    void MeetStoresBeforeTheTableFills() {
        const std::string warm = Path("warm.sqlite");
        MakeStoreFile(warm, 1);
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(warm);
        InsertStoreFileBatch(*store->Copy(false), 1);
        EXPECT_EQ(CodeOf([] { throw Result(ErrorCode::General); }), ErrorCode::General);
    }
    // A store file of 10 objects that a program killed while it had the store open left in
    // WAL mode, with its -wal (5 more objects, committed) and its -shm beside it.
    static void LeaveStoreFileOfAKilledProgram(const std::string& file) {
        MakeStoreFile(file, 10);
        TStoreFileChild killed([&](const TStoreFileChild::Pause& pause) -> int64_t {
            std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
            InsertStoreFileBatch(*store, 5);
            pause();
            return 0;
        });
        ASSERT_TRUE(killed.WaitForPause());
        killed.Kill();
        ASSERT_GT(fs::file_size(file + "-wal"), 0u);
        ASSERT_TRUE(fs::exists(file + "-shm"));
    }
};

// Fills the descriptor table of the process (its limit lowered to 256 first, so that it
// fills quickly) with descriptors of /dev/null, but for a number left free; gives them back
// when released.
class TFilledDescriptorTable {
public:
    explicit TFilledDescriptorTable(int left) {
        struct rlimit limit;
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > 256) {
            limit.rlim_cur = 256;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        iFillers.reserve(256);
        for (;;) {
            const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (descriptor < 0) break;
            iFillers.push_back(descriptor);
        }
        iFull = errno == EMFILE;
        for (int i = 0; i < left && !iFillers.empty(); ++i) {
            ::close(iFillers.back());
            iFillers.pop_back();
        }
    }
    ~TFilledDescriptorTable() { Release(); }
    TFilledDescriptorTable(const TFilledDescriptorTable&) = delete;
    TFilledDescriptorTable& operator=(const TFilledDescriptorTable&) = delete;

    // Whether the table was filled (the last open failed for want of a descriptor).
    bool Full() const { return iFull; }
    void Release() {
        for (const int descriptor : iFillers) ::close(descriptor);
        iFillers.clear();
    }

private:
    std::vector<int> iFillers;
    bool iFull = false;
};

// A writer aimed at a name: the code it answers.
struct TStoreWriter {
    const char* name;
    std::function<uint32_t(CSqliteDataBase& store, const std::string& name)> write;
};

const TStoreWriter kStoreWriters[] = {
    {"saving KML",
     [](CSqliteDataBase& store, const std::string& name) {
         return CodeOf([&] { SaveToFile(store, String(name), int32_t(FileType::Kml)); });
     }},
    {"saving the store as SQLite",
     [](CSqliteDataBase& store, const std::string& name) {
         return CodeOf([&] { SaveAsSqlite(store, String(name)); });
     }},
    {"creating a store",
     [](CSqliteDataBase&, const std::string& name) {
         return CodeOf([&] { CSqliteDataBase::Create(StoreFileParam(name)); });
     }},
    {"a file writer",
     [](CSqliteDataBase&, const std::string& name) { return CodeOf([&] { FileOutputStream stream(name); }); }},
};
constexpr size_t kStoreWriterCount = std::size(kStoreWriters);

// What a child reports: the code the opening answered (high 32 bits), a bit per writer
// that did not refuse the -wal (bits 0 to 7), and bit 8 when a write of the store failed.
constexpr int64_t kWriteFailed = 1 << 8;

// The bytes of a file.
std::string DescriptorTestFileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

// Every entry of a directory with its bytes.
std::map<std::string, std::string> DirectoryBytes(const std::string& dir) {
    std::map<std::string, std::string> bytes;
    for (const std::string& name : DirectoryEntries(dir)) bytes[name] = DescriptorTestFileBytes(dir + "/" + name);
    return bytes;
}

// What the sqlite3 shell prints for the statements on the file, or why it failed.
std::string DescriptorTestShell(const std::string& file, const std::string& sql) {
    try {
        return RunTool({"sqlite3", file, sql}, "");
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

}  // namespace

// With 0 to 9 descriptors left, a store is opened (by its name, by creating it over a
// file of 10 objects, or as a copy of a store opened before the table was filled); then
// the descriptors come back, the store takes 5 objects, its folder is renamed, every
// writer is aimed at its -wal there, and it closes. An opening that fails answers SQLite's
// code for a file it cannot open, 0x3000000E, and leaves the folder as it was: the file
// byte for byte, in rollback mode, nothing beside it. One that succeeds holds the log:
// every writer is refused with 0x30000005, and the file keeps every object, sound, in
// rollback mode, alone in its folder. (A store whose pins of the -wal and -shm failed ran
// with its log unheld: a KML save replaced the -wal, and the file was malformed after the
// close. An opening left with what the store's own files needed and no descriptor for its
// connection answered 1.)
TEST_F(SqliteStoreDescriptorTest, AStoreOpenedWithFewDescriptorsLeftHoldsItsLogOrFailsCleanly) {
    OrvalisTest::RequireTool("sqlite3");
    enum class How { Opened, Created, Copied };
    const struct {
        const char* name;
        How how;
        int64_t objects;  // what the file holds after the store took 5
    } ways[] = {{"opened", How::Opened, 15}, {"created over a file", How::Created, 5}, {"copied", How::Copied, 15}};
    const std::string ten = Path("ten.sqlite");
    MakeStoreFile(ten, 10);
    const std::string before = DescriptorTestFileBytes(ten);
    MeetStoresBeforeTheTableFills();
    int directory = 0;
    for (const auto& way : ways) {
        std::string refused;
        for (int left = 0; left <= 9; ++left) {
            SCOPED_TRACE(std::string(way.name) + " with " + std::to_string(left) + " descriptors left");
            const std::string dir = Path(std::to_string(directory++));
            const std::string opened = dir + "/opened", renamed = dir + "/renamed";
            fs::create_directories(opened);
            fs::copy_file(ten, opened + "/s.sqlite");
            TStoreFileChild child([&](const TStoreFileChild::Pause&) -> int64_t {
                const std::string file = opened + "/s.sqlite";
                std::unique_ptr<CSqliteDataBase> first;
                if (way.how == How::Copied) first = CSqliteDataBase::Open(file);
                std::unique_ptr<CMapDataBase> store;
                TFilledDescriptorTable table(left);
                if (!table.Full()) return INT64_MIN;
                const uint32_t code = CodeOf([&] {
                    if (way.how == How::Opened) store = CSqliteDataBase::Open(file);
                    if (way.how == How::Created) store = CSqliteDataBase::Create(StoreFileParam(file));
                    if (way.how == How::Copied) store = first->Copy(false);
                });
                table.Release();
                int64_t report = int64_t(code) << 32;
                if (code != 0) return report;
                if (CodeOf([&] { InsertStoreFileBatch(*store, 5); }) != 0) report |= kWriteFailed;
                if (::rename(opened.c_str(), renamed.c_str()) != 0) return INT64_MIN;
                auto& sqliteStore = static_cast<CSqliteDataBase&>(*store);
                for (size_t w = 0; w < kStoreWriterCount; ++w)
                    if (kStoreWriters[w].write(sqliteStore, renamed + "/s.sqlite-wal") != ErrorCode::StoreFileInUse)
                        report |= int64_t(1) << w;
                return report;
            });
            const int64_t report = child.Finish();
            ASSERT_NE(report, INT64_MIN);
            const uint32_t code = uint32_t(report >> 32);
            if (code != 0) {
                refused += " " + std::to_string(left);
                EXPECT_EQ(code, ErrorCode::SqliteBase + SQLITE_CANTOPEN);
                const std::string file = opened + "/s.sqlite";
                EXPECT_EQ(DirectoryEntries(opened), std::set<std::string>{"s.sqlite"});
                if (way.how != How::Copied) {
                    EXPECT_TRUE(DescriptorTestFileBytes(file) == before) << "the file was written";
                    continue;
                }
                // The copy's store wrote nothing; the one opened before the table was
                // filled put the file back as it was at its close.
                EXPECT_EQ(DescriptorTestShell(file, "PRAGMA journal_mode; SELECT count(*) FROM orvalis_object;"),
                          "delete\n10\n");
                continue;
            }
            for (size_t w = 0; w < kStoreWriterCount; ++w)
                EXPECT_EQ(report & (int64_t(1) << w), 0) << kStoreWriters[w].name << " was not refused";
            EXPECT_EQ(report & kWriteFailed, 0) << "the store's write failed";
            const std::string file = renamed + "/s.sqlite";
            EXPECT_EQ(DirectoryEntries(renamed), std::set<std::string>{"s.sqlite"});
            EXPECT_EQ(DescriptorTestShell(
                          file, "PRAGMA integrity_check; PRAGMA journal_mode; SELECT count(*) FROM orvalis_object;"),
                      "ok\ndelete\n" + std::to_string(way.objects) + "\n");
        }
        std::printf("%s: refused with these numbers of descriptors left:%s\n", way.name, refused.c_str());
        // Before the next child, which would otherwise print it again.
        std::fflush(stdout);
    }
}

// A file left in WAL mode by a program killed while it had the store open: the file, the
// -wal holding the last commits, and the -shm; and the file copied with its -wal alone, as
// a backup takes them. Each is opened with 0 to 12 descriptors left. An opening that fails
// answers 0x3000000E and leaves the folder byte for byte: the -wal is not folded into the
// file, nothing is removed and nothing made. One that succeeds takes 5 objects, and once it
// has closed the file alone holds every object, in rollback mode. The store needs its file,
// the -wal, the -shm and a pin of each, so it opens from 5 descriptors left. (The store
// made unnamed files for the -wal and -shm, which cannot take names that exist, and SQLite
// opened those itself beside them: it was refused with up to 10 descriptors left, with 6 it
// answered 1, and with 9 and 10 its connection had read the log, which it folded into the
// file as it closed.)
TEST_F(SqliteStoreDescriptorTest, AFileLeftInWalModeByAKilledProgramOpensOrIsLeftByteForByte) {
    OrvalisTest::RequireTool("sqlite3");
    constexpr int kDescriptorsOfTheOpen = 5;
    const std::string crashed = Path("crashed");
    fs::create_directory(crashed);
    ASSERT_NO_FATAL_FAILURE(LeaveStoreFileOfAKilledProgram(crashed + "/s.sqlite"));
    MeetStoresBeforeTheTableFills();
    const struct {
        const char* name;
        std::set<std::string> entries;
    } leftBehind[] = {{"beside its -wal and -shm", {"s.sqlite", "s.sqlite-shm", "s.sqlite-wal"}},
                      {"copied with its -wal alone", {"s.sqlite", "s.sqlite-wal"}}};
    int directory = 0;
    for (const auto& left : leftBehind) {
        std::string refused;
        for (int spare = 0; spare <= 12; ++spare) {
            SCOPED_TRACE(std::string(left.name) + " with " + std::to_string(spare) + " descriptors left");
            const std::string dir = Path(std::to_string(directory++));
            fs::create_directory(dir);
            for (const std::string& entry : left.entries) fs::copy_file(crashed + "/" + entry, dir + "/" + entry);
            const std::map<std::string, std::string> before = DirectoryBytes(dir);
            TStoreFileChild child([&](const TStoreFileChild::Pause&) -> int64_t {
                std::unique_ptr<CSqliteDataBase> store;
                TFilledDescriptorTable table(spare);
                if (!table.Full()) return INT64_MIN;
                const uint32_t code = CodeOf([&] { store = CSqliteDataBase::Open(dir + "/s.sqlite"); });
                table.Release();
                if (code != 0) return int64_t(code) << 32;
                return CodeOf([&] { InsertStoreFileBatch(*store, 5); }) == 0 ? 0 : kWriteFailed;
            });
            const int64_t report = child.Finish();
            ASSERT_NE(report, INT64_MIN);
            if (const uint32_t code = uint32_t(report >> 32); code != 0) {
                refused += " " + std::to_string(spare);
                EXPECT_EQ(code, ErrorCode::SqliteBase + SQLITE_CANTOPEN);
                EXPECT_LT(spare, kDescriptorsOfTheOpen) << "refused";
                EXPECT_TRUE(DirectoryBytes(dir) == before) << "the folder was changed";
                continue;
            }
            EXPECT_EQ(report, 0) << "the store's write failed";
            EXPECT_EQ(DirectoryEntries(dir), std::set<std::string>{"s.sqlite"});
            EXPECT_EQ(DescriptorTestShell(dir + "/s.sqlite",
                                          "PRAGMA integrity_check; PRAGMA journal_mode; SELECT count(*) FROM "
                                          "orvalis_object;"),
                      "ok\ndelete\n20\n");
        }
        std::printf("%s: refused with these numbers of descriptors left:%s\n", left.name, refused.c_str());
        std::fflush(stdout);
    }
}

namespace {

// SQLite opens files through a table of system calls that a program may replace
// (sqlite3_vfs::xSetSystemCall). While a TShmOpenThief lasts, the moment SQLite has opened
// a -shm file every descriptor left is taken, as by another thread, and given back at the
// next file SQLite opens.
TFilledDescriptorTable* gDescriptorThief = nullptr;
sqlite3_syscall_ptr gSqliteOpen = nullptr;

int OpenAndTakeTheDescriptorsLeft(const char* name, int flags, int mode) {
    if (gDescriptorThief) gDescriptorThief->Release();
    const int descriptor = reinterpret_cast<int (*)(const char*, int, int)>(gSqliteOpen)(name, flags, mode);
    const std::string opened(name);
    if (!gDescriptorThief && opened.size() > 4 && opened.compare(opened.size() - 4, 4, "-shm") == 0)
        gDescriptorThief = new TFilledDescriptorTable(0);
    return descriptor;
}

class TShmOpenThief {
public:
    TShmOpenThief() {
        iVfs = sqlite3_vfs_find(nullptr);
        if (!iVfs || iVfs->iVersion < 3 || !iVfs->xSetSystemCall) throw std::runtime_error("no system call table");
        gSqliteOpen = iVfs->xGetSystemCall(iVfs, "open");
        if (!gSqliteOpen ||
            iVfs->xSetSystemCall(iVfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&OpenAndTakeTheDescriptorsLeft)) !=
                SQLITE_OK)
            throw std::runtime_error("no open to replace");
    }
    // The open that was there before (the engine's own replaces SQLite's).
    ~TShmOpenThief() { iVfs->xSetSystemCall(iVfs, "open", gSqliteOpen); }
    TShmOpenThief(const TShmOpenThief&) = delete;
    TShmOpenThief& operator=(const TShmOpenThief&) = delete;

private:
    sqlite3_vfs* iVfs = nullptr;
};

}  // namespace

// Descriptors taken by another thread after the opening found enough of them: the first
// store of a file in rollback mode switches it, SQLite opens the -wal and -shm, and then no
// descriptor is left. The store made what it needs, the pins of its log among them, before
// it wrote anything, so it answers 0 and holds its log; once it has closed the file is as
// it was: in rollback mode, without the mark of a file the stores switched, every object in
// it, nothing beside it. (The store used to run with its log unheld; then it was refused
// and put the file back, which a commit never leaves byte for byte.)
TEST_F(SqliteStoreDescriptorTest, AStoreWhoseDescriptorsAreTakenAfterTheSwitchHoldsItsLog) {
    const std::string file = Path("s.sqlite");
    MakeStoreFile(file, 10);
    // As in the test above, for the sanitizer's check of dynamic types.
    EXPECT_EQ(CodeOf([] { throw Result(ErrorCode::General); }), ErrorCode::General);
    TStoreFileChild child([&](const TStoreFileChild::Pause&) -> int64_t {
        uint32_t code = 0;
        std::unique_ptr<CSqliteDataBase> store;
        {
            const TShmOpenThief thief;
            code = CodeOf([&] { store = CSqliteDataBase::Open(file); });
        }
        const bool taken = gDescriptorThief != nullptr;
        delete gDescriptorThief;
        // The descriptors are back: the store writes.
        if (code == 0) code = CodeOf([&] { InsertStoreFileBatch(*store, 1); });
        return taken ? int64_t(code) : INT64_MIN;
    });
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_EQ(DirectoryEntries(iDir), std::set<std::string>{"s.sqlite"});
    EXPECT_EQ(DescriptorTestShell(file,
                                  "PRAGMA integrity_check; PRAGMA journal_mode; SELECT count(*) FROM orvalis_object;"
                                  " SELECT count(*) FROM orvalis_global WHERE global_attrib_name LIKE 'journal%';"),
              "ok\ndelete\n11\n0\n");
}

namespace {

// While a TWriteRefusal lasts, SQLite's opens of one name for reading and writing fail with
// EACCES and its other opens pass through: as where the kernel keeps the process from
// writing a file that access(2) calls writable (an append-only file, a confinement by the
// file's path such as AppArmor or Landlock, a set-user-ID program's real user).
std::string gRefusedName;
sqlite3_syscall_ptr gOpenBeforeRefusal = nullptr;

int OpenRefusingWrites(const char* name, int flags, int mode) {
    if ((flags & O_ACCMODE) == O_RDWR && gRefusedName == name) {
        errno = EACCES;
        return -1;
    }
    return reinterpret_cast<int (*)(const char*, int, int)>(gOpenBeforeRefusal)(name, flags, mode);
}

class TWriteRefusal {
public:
    explicit TWriteRefusal(const std::string& name) {
        iVfs = sqlite3_vfs_find(nullptr);
        if (!iVfs || iVfs->iVersion < 3 || !iVfs->xSetSystemCall) throw std::runtime_error("no system call table");
        gRefusedName = name;
        gOpenBeforeRefusal = iVfs->xGetSystemCall(iVfs, "open");
        if (!gOpenBeforeRefusal ||
            iVfs->xSetSystemCall(iVfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&OpenRefusingWrites)) != SQLITE_OK)
            throw std::runtime_error("no open to replace");
    }
    ~TWriteRefusal() { iVfs->xSetSystemCall(iVfs, "open", gOpenBeforeRefusal); }
    TWriteRefusal(const TWriteRefusal&) = delete;
    TWriteRefusal& operator=(const TWriteRefusal&) = delete;

private:
    sqlite3_vfs* iVfs = nullptr;
};

}  // namespace

// A file that the process is kept from writing although access(2) calls it writable: SQLite
// opens it read-only, as it does a file the process may not write, and the store reads it
// (it answers 0, and the file is left byte for byte, nothing beside it). Only a file that
// SQLite could not open for writing for want of a descriptor is refused. (Such a store was
// refused with SQLite's code for a file it cannot open.)
TEST_F(SqliteStoreDescriptorTest, AFileTheKernelKeepsFromBeingWrittenIsReadOnly) {
    const std::string file = Path("s.sqlite");
    MakeStoreFile(file, 10);
    const std::string before = DescriptorTestFileBytes(file);
    {
        const TWriteRefusal refusal(fs::canonical(file).string());
        std::unique_ptr<CSqliteDataBase> store;
        EXPECT_EQ(CodeOf([&] { store = CSqliteDataBase::Open(file); }), 0u);
        if (store) {
            EXPECT_NE(CodeOf([&] { InsertStoreFileBatch(*store, 1); }), 0u);
        }
    }
    EXPECT_EQ(DirectoryEntries(iDir), std::set<std::string>{"s.sqlite"});
    EXPECT_EQ(DescriptorTestFileBytes(file), before);
}

namespace {

// Another thread of the process that takes descriptors and gives some back at random
// moments: while taking (from the moment Start returns), it fills the descriptor table from /dev/null, gives back 0 to
// 12 of them, waits a moment (0 to 100 µs) and fills it again; when told to stop, it gives every descriptor back before
// Stop returns.
class TDescriptorTaker {
public:
    explicit TDescriptorTaker(uint32_t seed) : iRandom(seed), iThread([this] { Run(); }) {}
    ~TDescriptorTaker() {
        {
            const std::lock_guard<std::mutex> lock(iMutex);
            iQuit = true;
        }
        iChanged.notify_all();
        iThread.join();
    }
    TDescriptorTaker(const TDescriptorTaker&) = delete;
    TDescriptorTaker& operator=(const TDescriptorTaker&) = delete;

    // Returns once the table has been filled and some descriptors given back.
    void Start() {
        std::unique_lock<std::mutex> lock(iMutex);
        iTaking = true;
        iHolding = true;
        iFilled = false;
        iChanged.notify_all();
        iChanged.wait(lock, [&] { return iFilled; });
    }
    void Stop() {
        std::unique_lock<std::mutex> lock(iMutex);
        iTaking = false;
        iChanged.notify_all();
        iChanged.wait(lock, [&] { return !iHolding; });
    }

private:
    void Run() {
        std::vector<int> taken;
        std::unique_lock<std::mutex> lock(iMutex);
        for (;;) {
            iChanged.wait(lock, [&] { return iQuit || iTaking || iHolding; });
            if (iQuit) return;
            while (iTaking) {
                lock.unlock();
                for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                    taken.push_back(descriptor);
                const size_t given = std::uniform_int_distribution<size_t>(0, 12)(iRandom);
                for (size_t i = 0; i < given && !taken.empty(); ++i) {
                    ::close(taken.back());
                    taken.pop_back();
                }
                lock.lock();
                if (!iFilled) {
                    iFilled = true;
                    iChanged.notify_all();
                }
                lock.unlock();
                const auto wait = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 100)(iRandom));
                for (const auto until = std::chrono::steady_clock::now() + wait;
                     std::chrono::steady_clock::now() < until;)
                    std::this_thread::yield();
                lock.lock();
            }
            for (const int descriptor : taken) ::close(descriptor);
            taken.clear();
            iHolding = false;
            iChanged.notify_all();
        }
    }

    std::mt19937 iRandom;
    std::mutex iMutex;
    std::condition_variable iChanged;
    bool iTaking = false, iHolding = false, iFilled = false, iQuit = false;
    std::thread iThread;
};

// The soft limit of descriptors lowered for a scope, so that the table fills quickly.
class TLoweredDescriptorLimit {
public:
    explicit TLoweredDescriptorLimit(rlim_t soft) {
        iLowered = ::getrlimit(RLIMIT_NOFILE, &iOld) == 0;
        struct rlimit lowered = iOld;
        lowered.rlim_cur = std::min(soft, iOld.rlim_cur);
        iLowered = iLowered && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~TLoweredDescriptorLimit() {
        if (iLowered) ::setrlimit(RLIMIT_NOFILE, &iOld);
    }
    TLoweredDescriptorLimit(const TLoweredDescriptorLimit&) = delete;
    TLoweredDescriptorLimit& operator=(const TLoweredDescriptorLimit&) = delete;
    bool Lowered() const { return iLowered; }

private:
    struct rlimit iOld = {};
    bool iLowered = false;
};

// The objects of a store file as SQLite itself counts them, on a connection of its own
// (opened once every store of the file has closed); -1 when it cannot be read.
int64_t SqliteObjectCount(const std::string& file) {
    sqlite3* connection = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, "SELECT count(*) FROM orvalis_object", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(connection);
    return count;
}

// A directory of its own in /dev/shm where the system has one, else the fallback; removed
// at the end.
struct TRoundDirectory {
    explicit TRoundDirectory(const std::string& fallback) {
        std::error_code error;
        std::string pattern = "/dev/shm/orvalis-descriptors-XXXXXX";
        if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0 && ::mkdtemp(pattern.data()))
            dir = pattern;
        else
            fs::create_directories(dir = fallback);
    }
    ~TRoundDirectory() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    TRoundDirectory(const TRoundDirectory&) = delete;
    TRoundDirectory& operator=(const TRoundDirectory&) = delete;
    std::string dir;
};

}  // namespace

// Another thread of the process takes descriptors and gives some back at any moment (the
// limit lowered to 64), while stores of 10 objects are opened, created over and copied, and
// a file that a killed program left in WAL mode with 5 more objects in its -wal is opened,
// 800 rounds in all. An operation that answers an error leaves the folder as it was: the
// same entries (the file, and a copy's or the killed program's -wal and -shm), byte for
// byte. One that answers 0 writes once the descriptors are back: it takes an object, and
// after every store has closed SQLite finds 11 objects in the file (1 after a creation, 16
// after the crash). This test starts a thread, so it runs under ThreadSanitizer too.
// (Refused creations had put an empty store in place of the 10 objects, refused openings
// had written the file or left it in WAL mode with an empty -wal beside it, and copies and
// openings answered 0 for stores that SQLite had quietly opened read-only, which never
// wrote again. Refused openings after the crash folded the log into the file.)
TEST_F(SqliteStoreDescriptorTest, OperationsWhileAnotherThreadTakesDescriptorsFailCleanlyOrWrite) {
    enum How { Opened, Created, Copied, OpenedAfterACrash, kHows };
    static const char* const kHowNames[kHows] = {"opening", "creating", "copying", "opening after a crash"};
    const std::string ten = Path("ten.sqlite");
    MakeStoreFile(ten, 10);
    const std::string crashed = Path("crashed");
    fs::create_directory(crashed);
    ASSERT_NO_FATAL_FAILURE(LeaveStoreFileOfAKilledProgram(crashed + "/s.sqlite"));
    // The rounds run in memory where the system has such a file system (syncs cost nothing).
    const TRoundDirectory rounds(Path("round"));
    const std::string& dir = rounds.dir;
    const std::string file = dir + "/s.sqlite";
    // The folder of a round: the file of 10 objects alone, or what the killed program left.
    const auto lay = [&](How how) {
        for (const std::string& entry : DirectoryEntries(dir)) fs::remove(dir + "/" + entry);
        if (how != OpenedAfterACrash) {
            fs::copy_file(ten, file);
            return;
        }
        for (const std::string& entry : DirectoryEntries(crashed)) fs::copy_file(crashed + "/" + entry, dir + "/" + entry);
    };
    const auto operate = [&](How how, std::unique_ptr<CSqliteDataBase>& first, std::unique_ptr<CMapDataBase>& store) {
        return CodeOf([&] {
            if (how == Opened || how == OpenedAfterACrash) store = CSqliteDataBase::Open(file);
            if (how == Created) store = CSqliteDataBase::Create(StoreFileParam(file));
            if (how == Copied) store = first->Copy(false);
        });
    };
    // Each kind once without taking, so that the sanitizers meet every type before the table
    // fills (see the first test).
    for (int how = 0; how < kHows; ++how) {
        lay(How(how));
        std::unique_ptr<CSqliteDataBase> first = how == Copied ? CSqliteDataBase::Open(file) : nullptr;
        std::unique_ptr<CMapDataBase> store;
        ASSERT_EQ(operate(How(how), first, store), 0u);
        InsertStoreFileBatch(*store, 1);
    }
    EXPECT_EQ(CodeOf([] { throw Result(ErrorCode::General); }), ErrorCode::General);

    struct TTally {
        int succeeded = 0, refused = 0, refusedChanged = 0, unexpectedCode = 0, writeFailed = 0, objectsWrong = 0;
    } tally[kHows];
    std::string firstFailures;
    int failures = 0;
    const auto fail = [&](const std::string& what) {
        if (++failures <= 8) firstFailures += "  " + what + "\n";
    };
    {
        const TLoweredDescriptorLimit limit(64);
        ASSERT_TRUE(limit.Lowered());
        TDescriptorTaker taker(20240611);
        for (int round = 0; round < 800; ++round) {
            const How how = How(round % kHows);
            const std::string name = std::string(kHowNames[how]) + " in round " + std::to_string(round);
            lay(how);
            std::unique_ptr<CSqliteDataBase> first = how == Copied ? CSqliteDataBase::Open(file) : nullptr;
            std::unique_ptr<CMapDataBase> store;
            const std::map<std::string, std::string> before = DirectoryBytes(dir);
            taker.Start();
            const uint32_t code = operate(how, first, store);
            taker.Stop();
            TTally& t = tally[how];
            if (code != 0) {
                ++t.refused;
                if (code != ErrorCode::SqliteBase + SQLITE_CANTOPEN) {
                    ++t.unexpectedCode;
                    fail(name + " answered " + std::to_string(code));
                }
                if (DirectoryBytes(dir) != before) {
                    ++t.refusedChanged;
                    std::string entries;
                    for (const std::string& entry : DirectoryEntries(dir))
                        entries += " " + entry + " (" + std::to_string(fs::file_size(dir + "/" + entry)) + " bytes)";
                    fail(name + " answered " + std::to_string(code) + " and changed the folder:" + entries);
                }
            } else {
                ++t.succeeded;
                if (const uint32_t write = CodeOf([&] { InsertStoreFileBatch(*store, 1); }); write != 0) {
                    ++t.writeFailed;
                    fail(name + " answered 0, and its write " + std::to_string(write));
                }
            }
            store.reset();
            first.reset();
            if (code == 0) {
                const int64_t expected = how == Created ? 1 : how == OpenedAfterACrash ? 16 : 11;
                if (const int64_t count = SqliteObjectCount(file); count != expected) {
                    ++t.objectsWrong;
                    fail(name + " answered 0, and the file holds " + std::to_string(count) + " objects");
                }
            }
        }
    }
    for (int how = 0; how < kHows; ++how) {
        const TTally& t = tally[how];
        std::printf(
            "%s: %d answered 0 (%d writes failed, %d files without the object), %d refused (%d changed the "
            "folder, %d with other codes)\n",
            kHowNames[how], t.succeeded, t.writeFailed, t.objectsWrong, t.refused, t.refusedChanged, t.unexpectedCode);
    }
    std::fflush(stdout);
    EXPECT_EQ(failures, 0) << firstFailures;
}
