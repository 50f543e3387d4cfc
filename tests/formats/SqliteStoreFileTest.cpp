// The life of an SQLite store's file beyond one program's use of it: saved onto itself by
// any name, other files replaced whole or left alone, the file opened twice in one process
// and in two, read by the sqlite3 shell beside the program, left by a crash, closed after a
// change of directory, copied without its -wal, read from a read-only directory; the -wal
// file's size after a long reader; another program's read lock when the store opens; a
// private temporary store where no file can be made. The other programs are the sqlite3
// shell and child processes running the store, killed with SIGKILL for a crash.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "ScopedSetting.h"
#include "SqliteShell.h"
#include "SqliteStoreFileSupport.h"
#include "base/FileInputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/SimpleFileInputStream.h"
#include "formats/EncryptedFileInputStream.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/sqlite/SqliteAccessor.h"
#include "formats/ovm1/Database.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "geometry/ClipRegion.h"
#include "geometry/Path.h"
#include "mapdata/MapObject.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::DirectoryEntries;
using OrvalisTest::MakeStoreFile;
using OrvalisTest::OtherProcessSeesLock;
using OrvalisTest::RunTool;
using OrvalisTest::ShellObjectCount;
using OrvalisTest::ShellSwitchToRollback;
using OrvalisTest::StoreFileParam;
using OrvalisTest::StoreFilePoint;
using OrvalisTest::StoreObjectCount;
using OrvalisTest::TScopedVariable;
using OrvalisTest::TScopedWorkingDirectory;
using OrvalisTest::TStoreFileChild;
using OrvalisTest::TStoreFileShell;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSqliteBusy = ErrorCode::SqliteBase + SQLITE_BUSY;

class SqliteStoreFileTest : public OrvalisTest::TStoreFileDirectoryTest {};

// Points of layer "p" inserted one at a time, each in its own transaction.
void InsertStoreFilePoints(CMapDataBase& store, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint64_t id = 0;
        store.Writable()->InsertMapObject(0, String("p"), StoreFilePoint(i), String("point"), FeatureInfo(), id,
                                          false);
    }
}

// The journal mode written in the file's header (bytes 18 and 19), read without opening
// the file as a database: "rollback", "wal", or what else is there.
std::string HeaderJournalMode(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char header[20] = {};
    if (!in.read(header, sizeof header)) return "unreadable";
    if (header[18] == 1 && header[19] == 1) return "rollback";
    if (header[18] == 2 && header[19] == 2) return "wal";
    return "bytes " + std::to_string(header[18]) + " " + std::to_string(header[19]);
}

// The objects that the store reads from a copy of the file alone (without its -wal) in a
// read-only directory, opened by a child process that may not write there (root's child
// becomes nobody, whom permission bits stop); a failure's Result code negated.
int64_t ObjectsReadFromAReadOnlyCopy(const std::string& copy) {
    ::chmod(copy.c_str(), 0444);
    ::chmod(fs::path(copy).parent_path().c_str(), 0555);
    TStoreFileChild child([&](const TStoreFileChild::Pause&) -> int64_t {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return INT64_MIN;
        return StoreObjectCount(*CSqliteDataBase::Open(copy));
    });
    return child.Finish();
}

// A child process that opens the store on the file, inserts five points and waits with
// the store open until it is let go on (it then closes the store) or killed.
std::unique_ptr<TStoreFileChild> ChildHoldingTheStore(const std::string& file) {
    auto child = std::make_unique<TStoreFileChild>([file](const TStoreFileChild::Pause& pause) {
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
        InsertStoreFilePoints(*store, 5);
        pause();
        return 0;
    });
    EXPECT_TRUE(child->WaitForPause());
    return child;
}

// The descriptors the process has open.
size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The .db file alone, copied into a directory of its own.
std::string CopyFileAlone(const std::string& file, const std::string& dir) {
    fs::create_directory(dir);
    const std::string copy = dir + "/" + fs::path(file).filename().string();
    fs::copy_file(file, copy);
    return copy;
}

}  // namespace

// Saving a store onto the very file it lives in, by any name, writes no new file: the file
// keeps every object (those of the last writes, still in the -wal, too) and its inode, and
// the store's later edits reach it. Creating a store there instead is refused while the
// store is open, and the file is left as it was.
TEST_F(SqliteStoreFileTest, SavingAStoreOntoItsOwnFileKeepsEveryObject) {
    struct Case {
        const char* name;
        const char* openedBy;  // "absolute", "relative" (in the test's directory) or "link" (a hard link)
        const char* savedBy;
    };
    const Case cases[] = {
        {"the same name", "absolute", "absolute"},
        {"a relative name", "absolute", "relative"},
        {"an absolute name", "relative", "absolute"},
        {"another link", "absolute", "link"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = "own" + std::to_string(index++) + ".sqlite";
        const std::string file = Path(base);
        MakeStoreFile(file, 350);
        ASSERT_EQ(::link(file.c_str(), (file + ".link").c_str()), 0);
        const TScopedWorkingDirectory cwd(iDir);
        const auto name = [&](const std::string& kind) {
            return kind == "relative" ? base : kind == "link" ? file + ".link" : file;
        };
        struct stat before;
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(name(c.openedBy));
        InsertStoreFilePoints(*store, 1);
        EXPECT_EQ(CodeOf([&] { SaveAsSqlite(*store, String(name(c.savedBy))); }), 0u);
        EXPECT_EQ(ShellObjectCount(file), "351\n");
        EXPECT_EQ(CodeOf([&] { CSqliteDataBase::Create(StoreFileParam(name(c.savedBy))); }), kSqliteBusy);
        EXPECT_EQ(ShellObjectCount(file), "351\n");
        InsertStoreFilePoints(*store, 1);
        store.reset();

        struct stat after;
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(StoreObjectCount(*CSqliteDataBase::Open(file)), 352);
    }
}

// Creating or saving a store onto a file that no store of this program has open replaces
// it whole, by writing beside it and renaming over it, or leaves it untouched with a code:
// the sqlite3 shell reading the file in rollback mode does not stop it (the shell keeps
// reading the old file), while a file that another program keeps in write-ahead-log mode,
// the shell or another process with the store, is left alone (SQLITE_BUSY). No file is
// left beside it.
TEST_F(SqliteStoreFileTest, OtherFilesAreReplacedWholeOrLeftUntouched) {
    const std::string sourceFile = Path("source.sqlite");
    MakeStoreFile(sourceFile, 3);
    struct Case {
        const char* name;
        const char* holder;  // "" nobody, "reading shell", "WAL shell", "process"
        bool exists;
        uint32_t code;
    };
    const Case cases[] = {
        {"a new file", "", false, 0},
        {"a file nobody has open", "", true, 0},
        {"a file the shell reads in rollback mode", "reading shell", true, 0},
        {"a file the shell has open in WAL mode", "WAL shell", true, kSqliteBusy},
        {"a store another process has open", "process", true, kSqliteBusy},
    };
    for (const bool save : {false, true}) {
        int index = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (save ? ", saved" : ", created"));
            const std::string dir = Path((save ? "save" : "create") + std::to_string(index++));
            fs::create_directory(dir);
            const std::string file = dir + "/target.sqlite";
            if (c.exists) MakeStoreFile(file, 50);
            std::unique_ptr<TStoreFileChild> process;
            if (std::string(c.holder) == "process") {
                process = std::make_unique<TStoreFileChild>([&](const TStoreFileChild::Pause& pause) {
                    std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
                    pause();
                    return StoreObjectCount(*store);
                });
                ASSERT_TRUE(process->WaitForPause());
            }
            std::unique_ptr<TStoreFileShell> shell;
            if (std::string(c.holder) == "reading shell") {
                shell = std::make_unique<TStoreFileShell>(file);
                EXPECT_EQ(shell->Run("BEGIN; SELECT count(*) FROM orvalis_object;"), "50\n");
            } else if (std::string(c.holder) == "WAL shell") {
                shell = std::make_unique<TStoreFileShell>(file);
                EXPECT_EQ(shell->Run("PRAGMA journal_mode = WAL; SELECT count(*) FROM orvalis_object;"), "wal\n50\n");
            }
            std::set<std::string> entries = DirectoryEntries(dir);

            const uint32_t code = CodeOf([&] {
                if (save)
                    SaveAsSqlite(*CSqliteDataBase::Open(sourceFile), String(file));
                else
                    CSqliteDataBase::Create(StoreFileParam(file));
            });
            EXPECT_EQ(code, c.code);
            if (!c.exists) entries.insert("target.sqlite");
            EXPECT_EQ(DirectoryEntries(dir), entries);
            if (shell) {
                EXPECT_EQ(shell->Run("SELECT count(*) FROM orvalis_object;"), "50\n");
            }
            if (process) {
                process->Resume();
                EXPECT_EQ(process->Finish(), 50);
            }
            shell.reset();
            EXPECT_EQ(ShellObjectCount(file), c.code ? "50\n" : save ? "3\n" : "0\n");
            EXPECT_EQ(RunTool({"sqlite3", file, "PRAGMA integrity_check"}, ""), "ok\n");
        }
    }
}

// A file that the store switched to write-ahead-log mode is put back in rollback mode by
// whichever program closes it last, and after a crash by the next clean open and close;
// after that the file alone holds every object and reads from a read-only directory. A
// file the user had put in WAL mode stays so. Where another program (the sqlite3 shell)
// still has the file open when the store closes, the mode cannot change, but the file
// alone holds every object all the same, a copy of it reads from a read-only directory,
// and the next open and close puts it back.
TEST_F(SqliteStoreFileTest, FilesGoBackToRollbackModeWhenTheirLastUserClosesThem) {
    struct Case {
        const char* name;
        // Runs the store's life on the file and calls closed() once the program has closed
        // it; returns the objects the file then holds.
        std::function<int64_t(const std::string& file, const std::function<void()>& closed)> life;
        const char* mode;  // the file's journal mode after the life
        const char* modeAfterwards;  // and after the next open and close
    };
    const Case cases[] = {
        {"a. two stores in one process, the first closed first",
         [&](const std::string& file, const std::function<void()>& closed) {
             std::unique_ptr<CSqliteDataBase> first = CSqliteDataBase::Open(file);
             std::unique_ptr<CSqliteDataBase> second;
             {
                 const TScopedWorkingDirectory cwd(fs::path(file).parent_path());
                 second = CSqliteDataBase::Open(fs::path(file).filename().string());
             }
             InsertStoreFilePoints(*second, 5);
             first.reset();
             second.reset();
             closed();
             return 55;
         },
         "rollback", "rollback"},
        {"b. two processes, the one that switched closed first",
         [&](const std::string& file, const std::function<void()>& closed) {
             const std::unique_ptr<TStoreFileChild> child = ChildHoldingTheStore(file);
             std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
             InsertStoreFilePoints(*store, 5);
             child->Resume();
             EXPECT_EQ(child->Finish(), 0);
             store.reset();
             closed();
             return 60;
         },
         "rollback", "rollback"},
        {"c. the sqlite3 shell still has the file open",
         [&](const std::string& file, const std::function<void()>& closed) {
             std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
             TStoreFileShell shell(file);
             EXPECT_EQ(shell.Run("SELECT count(*) FROM orvalis_object;"), "50\n");
             InsertStoreFilePoints(*store, 5);
             store.reset();
             closed();
             EXPECT_EQ(shell.Run("SELECT count(*) FROM orvalis_object;"), "55\n");
             return 55;
         },
         "wal", "rollback"},
        {"d. a crash, then a clean open and close",
         [&](const std::string& file, const std::function<void()>& closed) {
             const std::unique_ptr<TStoreFileChild> child = ChildHoldingTheStore(file);
             child->Kill();
             EXPECT_EQ(HeaderJournalMode(file), "wal");
             EXPECT_TRUE(fs::exists(file + "-wal"));
             EXPECT_EQ(StoreObjectCount(*CSqliteDataBase::Open(file)), 55);
             closed();
             return 55;
         },
         "rollback", "rollback"},
        {"e. closed after a change of directory",
         [&](const std::string& file, const std::function<void()>& closed) {
             // Another directory holds a file of the same name in WAL mode.
             const fs::path other = fs::path(file).parent_path() / "elsewhere";
             fs::create_directory(other);
             const std::string otherFile = (other / fs::path(file).filename()).string();
             MakeStoreFile(otherFile, 1);
             RunTool({"sqlite3", otherFile, "PRAGMA journal_mode = WAL"}, "");
             std::unique_ptr<CSqliteDataBase> store;
             {
                 const TScopedWorkingDirectory cwd(fs::path(file).parent_path());
                 store = CSqliteDataBase::Open(fs::path(file).filename().string());
             }
             InsertStoreFilePoints(*store, 5);
             {
                 // Copies, too, open the store's own file.
                 const TScopedWorkingDirectory cwd(other);
                 EXPECT_EQ(StoreObjectCount(*store->Copy(false)), 55);
                 store.reset();
             }
             closed();
             EXPECT_EQ(HeaderJournalMode(otherFile), "wal");
             return 55;
         },
         "rollback", "rollback"},
        {"f. the user's WAL file, a crash, then a clean open and close",
         [&](const std::string& file, const std::function<void()>& closed) {
             RunTool({"sqlite3", file, "PRAGMA journal_mode = WAL"}, "");
             const std::unique_ptr<TStoreFileChild> child = ChildHoldingTheStore(file);
             child->Kill();
             EXPECT_EQ(StoreObjectCount(*CSqliteDataBase::Open(file)), 55);
             closed();
             return 55;
         },
         "wal", "wal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Path(std::string(c.name, 1));
        fs::create_directory(dir);
        const std::string file = dir + "/store.sqlite";
        MakeStoreFile(file, 50);
        std::string copy;
        const int64_t objects = c.life(file, [&] { copy = CopyFileAlone(file, dir + "/copy"); });
        EXPECT_EQ(HeaderJournalMode(file), c.mode);
        EXPECT_EQ(ShellObjectCount(file), std::to_string(objects) + "\n");
        EXPECT_EQ(ShellObjectCount(copy), std::to_string(objects) + "\n");
        EXPECT_EQ(ObjectsReadFromAReadOnlyCopy(copy), objects);
        // The next open and close leaves the file as it was before the store first opened it.
        CSqliteDataBase::Open(file);
        EXPECT_EQ(HeaderJournalMode(file), c.modeAfterwards);
        EXPECT_FALSE(fs::exists(file + "-wal"));
    }
}

// While a copy's query stays open, the store's writes cannot go back to the start of the
// -wal file, which grows; once the query ends, the file shrinks back within a few hundred
// writes while the store stays open.
TEST_F(SqliteStoreFileTest, TheLogFileShrinksOnceALongReaderEnds) {
    const std::string file = Path("log.sqlite");
    std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Create(StoreFileParam(file));
    InsertStoreFilePoints(*store, 10);
    std::unique_ptr<CMapDataBase> copy = store->Copy(false);
    const String layer("p");
    TMapDataQuery query;
    query.layer = &layer;
    std::unique_ptr<CMapDataContext> context = copy->CreateContext();
    ASSERT_TRUE(context->StartQuery(query));
    ASSERT_TRUE(context->Next());
    InsertStoreFilePoints(*store, 1000);
    constexpr uintmax_t kSmall = 16 << 20;
    EXPECT_GT(fs::file_size(file + "-wal"), kSmall);
    context.reset();
    InsertStoreFilePoints(*store, 300);
    EXPECT_LT(fs::file_size(file + "-wal"), kSmall);
    EXPECT_EQ(StoreObjectCount(*copy), 1310);
}

// Another program's read lock on a file in rollback mode (the sqlite3 shell in a
// transaction) does not hold the store's opening up until the busy timeout: the file keeps
// its mode, the store works once the lock is gone, and nothing of the attempt stays in
// the file.
TEST_F(SqliteStoreFileTest, OpeningDoesNotWaitForAnotherProgramsReadLock) {
    const std::string file = Path("locked.sqlite");
    MakeStoreFile(file, 10);
    TStoreFileShell shell(file);
    EXPECT_EQ(shell.Run("BEGIN; SELECT count(*) FROM orvalis_object;"), "10\n");
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CSqliteDataBase> store;
    EXPECT_EQ(CodeOf([&] { store = CSqliteDataBase::Open(file); }), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    ASSERT_TRUE(store);
    EXPECT_EQ(HeaderJournalMode(file), "rollback");
    EXPECT_EQ(StoreObjectCount(*store), 10);
    shell.Run("COMMIT;");
    InsertStoreFilePoints(*store, 1);
    store.reset();
    shell.Quit();
    EXPECT_EQ(HeaderJournalMode(file), "rollback");
    EXPECT_EQ(RunTool({"sqlite3", file, "SELECT global_attrib_name FROM orvalis_global ORDER BY 1"}, ""),
              "copyright\ndata_set_name\npoint_format\nproj4_param\nx_axis_right\ny_axis_up\n");
}

// Where no temporary file can be made (TMPDIR=/proc), a temporary store lives in memory: it
// takes as many objects as memory allows, never spilling to a file, and so does its copy.
// (SQLite reads TMPDIR for its own files when it starts, so the child process starts it
// again; and it takes /proc for a place to write only when the child runs as root, as the
// tests usually do.)
TEST_F(SqliteStoreFileTest, PrivateTemporaryStoresNeedNoFileAtAnySize) {
    TStoreFileChild child([](const TStoreFileChild::Pause&) {
        sqlite3_shutdown();
        ::setenv("TMPDIR", "/proc", 1);
        CSqliteAccessor accessor;
        std::unique_ptr<CMapDataBase> store = accessor.CreateWritableDataBase(StoreFileParam(""));
        std::vector<std::unique_ptr<MapObject>> batch;
        for (int32_t i = 0; i < 5000; ++i) {
            auto object = MakeBasicMapObject(std::make_shared<String>("p"), MapObjectType::Point, nullptr, 0, 0);
            object->AppendContour() = StoreFilePoint(i).Contours()[0];
            object->SetLabel(String(std::string(300, char('a' + i % 26))));
            batch.push_back(std::move(object));
        }
        for (int round = 0; round < 3; ++round) store->Writable()->InsertMapObjects(batch, false);
        return StoreObjectCount(*store->Copy(false));
    });
    EXPECT_EQ(child.Finish(), 15000);
}

// A store keeps its locks on the file while anything else in the program opens that file,
// by any name, and lets it go: copies, second stores, the map-file readers and streams that
// other loaders try it with; and writers of other formats refuse it with SQLITE_BUSY,
// leaving it untouched. Before and after each, the sqlite3 shell cannot take the file out
// of WAL mode under the store, and the store goes on writing.
TEST_F(SqliteStoreFileTest, AStoreKeepsItsLocksWhateverElseOpensItsFile) {
    struct Case {
        const char* name;
        std::function<void(CSqliteDataBase& store, const std::string& name)> path;
        uint32_t code;  // what the path answers
    };
    const Case cases[] = {
        {"a copy",
         [](CSqliteDataBase& store, const std::string&) { EXPECT_EQ(StoreObjectCount(*store.Copy(false)), 11); }, 0},
        {"a second store", [](CSqliteDataBase&, const std::string& name) { CSqliteDataBase::Open(name); }, 0},
        {"the map-file reader",
         [](CSqliteDataBase&, const std::string& name) { CType1MapDataAccessor().OpenFile(String(name)); },
         ErrorCode::UnknownDataFormat},
        {"the enciphered map-file stream",
         [](CSqliteDataBase&, const std::string& name) { CEncryptedFileInputStream(name, std::string(16, 'k')); },
         ErrorCode::Unimplemented},
        {"a file stream", [](CSqliteDataBase&, const std::string& name) { FileInputStream(name, 65536, 32); }, 0},
        {"a plain file stream", [](CSqliteDataBase&, const std::string& name) { SimpleFileInputStream(name, 1024); },
         0},
        {"a file writer", [](CSqliteDataBase&, const std::string& name) { FileOutputStream stream(name); },
         ErrorCode::StoreFileInUse},
        {"saving KML over it",
         [](CSqliteDataBase& store, const std::string& name) {
             SaveToFile(store, String(name), int32_t(FileType::Kml));
         },
         ErrorCode::StoreFileInUse},
    };
    for (const bool link : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (link ? ", through a hard link" : ""));
            const std::string file = Path("held.sqlite");
            const std::string name = link ? file + ".link" : file;
            MakeStoreFile(file, 10);
            if (link) {
                ASSERT_EQ(::link(file.c_str(), name.c_str()), 0);
            }
            {
                std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
                InsertStoreFilePoints(*store, 1);
                EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
                const std::string sum = RunTool({"cksum", file}, "");
                EXPECT_EQ(CodeOf([&] { c.path(*store, name); }), c.code);
                EXPECT_EQ(RunTool({"cksum", file}, ""), sum);
                EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
                InsertStoreFilePoints(*store, 1);
                EXPECT_EQ(StoreObjectCount(*store), 12);
            }
            EXPECT_EQ(ShellObjectCount(file), "12\n");
            EXPECT_EQ(RunTool({"sqlite3", file, "PRAGMA integrity_check"}, ""), "ok\n");
            fs::remove(file);
            fs::remove(name);
        }
    }
}

// The -wal and -shm beside a store's file are the store's as much as the file: writers,
// saves and creating a store refuse them, by their names, through hard links or after the
// store's folder is renamed (SQLite keeps using them wherever they went), and leave them as
// they were; streams that read them keep SQLite's locks on them (another process still sees
// the lock on the -shm that tells it the log is in use). The store goes on writing, and
// once closed its file holds every object.
TEST_F(SqliteStoreFileTest, TheLogBesideAStoreIsHeldAsItsFileIs) {
    struct Case {
        const char* name;
        std::function<void(CSqliteDataBase& store, const std::string& name)> path;
        uint32_t code;  // what the path answers
    };
    // The writers come last: emptying a -shm that SQLite has mapped into memory may end the
    // program.
    const Case cases[] = {
        {"a file stream", [](CSqliteDataBase&, const std::string& name) { FileInputStream(name, 65536, 32); }, 0},
        {"a plain file stream", [](CSqliteDataBase&, const std::string& name) { SimpleFileInputStream(name, 1024); },
         0},
        {"saving the store as SQLite",
         [](CSqliteDataBase& store, const std::string& name) { SaveAsSqlite(store, String(name)); }, kSqliteBusy},
        {"creating a store",
         [](CSqliteDataBase&, const std::string& name) { CSqliteDataBase::Create(StoreFileParam(name)); },
         kSqliteBusy},
        {"saving KML over it",
         [](CSqliteDataBase& store, const std::string& name) {
             SaveToFile(store, String(name), int32_t(FileType::Kml));
         },
         ErrorCode::StoreFileInUse},
        {"a file writer", [](CSqliteDataBase&, const std::string& name) { FileOutputStream stream(name); },
         ErrorCode::StoreFileInUse},
    };
    enum class Where { ByName, ThroughAHardLink, AfterTheFolderIsRenamed };
    const char* const whereNames[] = {"", ", through a hard link", ", after the store's folder is renamed"};
    for (const std::string suffix : {"-wal", "-shm"}) {
        for (const Where where : {Where::ByName, Where::ThroughAHardLink, Where::AfterTheFolderIsRenamed}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " onto the " + suffix + whereNames[int(where)]);
                fs::create_directory(Path("opened"));
                // Where the store's files are while it writes, and when it has closed.
                std::string file = Path("opened/held.sqlite");
                MakeStoreFile(file, 10);
                {
                    std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
                    InsertStoreFilePoints(*store, 1);
                    if (where == Where::AfterTheFolderIsRenamed) {
                        ASSERT_EQ(::rename(Path("opened").c_str(), Path("renamed").c_str()), 0);
                        file = Path("renamed/held.sqlite");
                    }
                    const std::string log = file + suffix;
                    const std::string name = where == Where::ThroughAHardLink ? Path("log.link") : log;
                    if (where == Where::ThroughAHardLink) {
                        ASSERT_EQ(::link(log.c_str(), name.c_str()), 0);
                    }
                    EXPECT_EQ(OtherProcessSeesLock(file + "-shm", 128), "locked");
                    const std::string sum = RunTool({"cksum", log}, "");
                    EXPECT_EQ(CodeOf([&] { c.path(*store, name); }), c.code);
                    EXPECT_EQ(RunTool({"cksum", log}, ""), sum);
                    EXPECT_EQ(OtherProcessSeesLock(file + "-shm", 128), "locked");
                    EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
                    InsertStoreFilePoints(*store, 1);
                    EXPECT_EQ(StoreObjectCount(*store), 12);
                }
                EXPECT_EQ(ShellObjectCount(file), "12\n");
                EXPECT_EQ(RunTool({"sqlite3", file, "PRAGMA integrity_check"}, ""), "ok\n");
                fs::remove_all(fs::path(file).parent_path());
                fs::remove(Path("log.link"));
            }
        }
    }
}

// A projection that would have PROJ open a file that a store of the program holds, its own
// file, its -wal or its -shm, however the projection names it and wherever PROJ finds it,
// is refused as PROJ's refusals are (Result 7), and PROJ never opens the file: the store
// keeps its locks on the file and on its -shm, goes on writing and keeps every object.
TEST_F(SqliteStoreFileTest, ProjectionsThatNameAStoresFilesAreRefused) {
    struct Case {
        const char* name;
        const char* definition;  // FILE is the store's file, NAME its last element
        const char* fileName;    // the store's file, when not named after the case
    };
    const Case cases[] = {
        {"an init file", "+init=FILE:x", nullptr},
        {"an init file of a pipeline step", "+proj=pipeline +step +init=FILE:x", nullptr},
        {"a datum-shift grid", "+proj=merc +ellps=WGS84 +nadgrids=FILE", nullptr},
        {"an optional grid", "+proj=merc +ellps=WGS84 +nadgrids=@null,@FILE", nullptr},
        {"a grid of a pipeline step", "+proj=pipeline +step +proj=hgridshift +grids=FILE", nullptr},
        {"a triangulation", "+proj=tinshift +file=FILE", nullptr},
        {"a hard link to it", "+init=FILE.link:x", nullptr},
        {"its name, found where PROJ looks for grids", "+proj=merc +ellps=WGS84 +nadgrids=@NAME", nullptr},
        // PROJ looks for an old "epsg" init file before its database, also in the working
        // directory.
        {"a code of an authority whose init file it is", "+init=epsg:2154", "epsg"},
        // PROJ reads a value without its double quotes, and takes the spaces around '='.
        {"the same code, quoted", "+init=\"epsg:2154\"", "epsg"},
        {"a code of the other such authority, quoted", "+init=\"IGNF:LAMB93\"", "IGNF"},
        {"a quoted code after a space, in a pipeline step", "+proj=pipeline +step +init= \"epsg:2154\"", "epsg"},
        {"its -wal", "+proj=merc +ellps=WGS84 +nadgrids=@FILE-wal", nullptr},
        {"its -shm", "+proj=merc +ellps=WGS84 +nadgrids=@FILE-shm", nullptr},
    };
    // PROJ remembers for the rest of the process a grid it did not get by its bare name, so
    // each run of the test names its files anew (after its directory).
    const std::string run = iDir.substr(iDir.rfind('-') + 1);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base =
            c.fileName ? std::string(c.fileName) : "held" + std::to_string(index++) + "-" + run + ".sqlite";
        const std::string file = Path(base);
        MakeStoreFile(file, 10);
        ASSERT_EQ(::link(file.c_str(), (file + ".link").c_str()), 0);
        std::string definition = c.definition;
        for (const auto& [word, text] : {std::pair{"FILE", file}, std::pair{"NAME", base}})
            if (const size_t at = definition.find(word); at != std::string::npos) definition.replace(at, 4, text);
        {
            std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
            InsertStoreFilePoints(*store, 1);
            TDataBaseCreateParam param = StoreFileParam(Path("other.sqlite"));
            param.projection = String(definition);
            {
                // PROJ looks in the working directory last.
                const TScopedWorkingDirectory cwd(iDir);
                EXPECT_EQ(CodeOf([&] { CSqliteDataBase::Create(param); }), ErrorCode::Unimplemented);
            }
            EXPECT_EQ(OtherProcessSeesLock(file + "-shm", 128), "locked");
            EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
            InsertStoreFilePoints(*store, 1);
            EXPECT_EQ(StoreObjectCount(*store), 12);
        }
        EXPECT_EQ(ShellObjectCount(file), "12\n");
        EXPECT_EQ(RunTool({"sqlite3", file, "PRAGMA integrity_check"}, ""), "ok\n");
        // The names PROJ gives init files come again.
        if (c.fileName) fs::remove(file);
        fs::remove(file + ".link");
    }
}

// Another engine process writing beside a store that has a copy: every write that either
// program was told had been made is in the file, and the file is sound. (A copy used to
// drop the store's locks, after which the shell took the file out of WAL mode and the two
// programs' writes overwrote each other's.)
TEST_F(SqliteStoreFileTest, AnotherProcessWritesBesideAStoreWithACopy) {
    const std::string file = Path("shared.sqlite");
    MakeStoreFile(file, 50);
    TStoreFileChild other([&](const TStoreFileChild::Pause& pause) -> int64_t {
        pause();
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
        int64_t written = 0;
        for (int round = 0; round < 10; ++round) {
            pause();
            for (int i = 0; i < 20; ++i)
                if (CodeOf([&] { InsertStoreFilePoints(*store, 1); }) == 0) ++written;
        }
        return written;
    });
    ASSERT_TRUE(other.WaitForPause());
    int64_t written = 0;
    {
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
        std::unique_ptr<CMapDataBase> copy = store->Copy(false);
        EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
        other.Resume();
        for (int round = 0; round < 10; ++round) {
            ASSERT_TRUE(other.WaitForPause());
            for (int i = 0; i < 10; ++i)
                if (CodeOf([&] { InsertStoreFilePoints(*store, 1); }) == 0) ++written;
            other.Resume();
        }
        const int64_t theirs = other.Finish();
        EXPECT_EQ(theirs, 200);
        written += theirs;
        EXPECT_EQ(StoreObjectCount(*copy), 50 + written);
    }
    EXPECT_EQ(written, 300);
    EXPECT_EQ(ShellObjectCount(file), std::to_string(50 + written) + "\n");
    EXPECT_EQ(RunTool({"sqlite3", file, "PRAGMA integrity_check"}, ""), "ok\n");
}

// Descriptors of a store's file put aside so as not to drop its locks do not pile up: ten
// thousand reads of the file through the map-file reader, and two thousand copies and
// second stores among them, leave a few at most, and closing the store closes them.
TEST_F(SqliteStoreFileTest, DescriptorsOfAStoresFileDoNotPileUp) {
    const std::string file = Path("many.sqlite");
    MakeStoreFile(file, 3);
    const size_t before = OpenDescriptors();
    {
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
        const size_t open = OpenDescriptors();
        // Each leak would leave a descriptor per round: a few thousand rounds show it as well as
        // more would (a copy or a second store costs a connection's opening).
        for (int i = 0; i < 10000; ++i) {
            if (i % 5 == 0) {
                store->Copy(false);
                CSqliteDataBase::Open(file);
            }
            EXPECT_EQ(CodeOf([&] { CType1MapDataAccessor().OpenFile(String(file)); }), ErrorCode::UnknownDataFormat);
        }
        EXPECT_LE(OpenDescriptors(), open + 4);
        EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// A name with a zero byte in it names no file, also while a descriptor of the file that
// its first part names is put aside for the next reader (it was handed out).
TEST_F(SqliteStoreFileTest, ANameWithAZeroByteNamesNoFile) {
    const std::string file = Path("zero.sqlite");
    MakeStoreFile(file, 3);
    std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
    FileInputStream(file, 65536, 32);  // its descriptor is put aside
    for (const std::string& name : {file + std::string(1, '\0'), file + std::string("\0.kml", 5)}) {
        EXPECT_NE(CodeOf([&] { FileInputStream(name, 65536, 32); }), 0u);
        EXPECT_NE(CodeOf([&] { SimpleFileInputStream(name, 4096); }), 0u);
    }
    EXPECT_EQ(ShellSwitchToRollback(file), "database is locked");
}

// A store whose file is removed, or renamed over by another program, keeps its file and
// its log (the -wal and -shm of the name): a new store of that name is refused until the
// store has closed, and so is a copy of the store, which would open the new file; the
// store keeps every object it wrote, and the new file stays sound and its own.
TEST_F(SqliteStoreFileTest, AStoreWhoseFileIsReplacedKeepsItsLog) {
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed over by another program, then opened" : "removed, then created again");
        const std::string file = Path(renamed ? "renamed.sqlite" : "removed.sqlite");
        const std::string other = Path("other.sqlite");
        MakeStoreFile(file, 50);
        MakeStoreFile(other, 7);
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
        InsertStoreFilePoints(*store, 100);
        if (renamed) {
            RunTool({"mv", other, file}, "");
            EXPECT_EQ(CodeOf([&] { CSqliteDataBase::Open(file); }), kSqliteBusy);
        } else {
            ASSERT_EQ(::unlink(file.c_str()), 0);
            EXPECT_EQ(CodeOf([&] { CSqliteDataBase::Create(StoreFileParam(file)); }), kSqliteBusy);
            EXPECT_FALSE(fs::exists(file));
        }
        EXPECT_EQ(CodeOf([&] { store->Copy(false); }), kSqliteBusy);
        InsertStoreFilePoints(*store, 10);
        EXPECT_EQ(StoreObjectCount(*store), 160);
        store.reset();
        if (renamed) {
            EXPECT_EQ(ShellObjectCount(file), "7\n");
            EXPECT_EQ(RunTool({"sqlite3", file, "PRAGMA integrity_check"}, ""), "ok\n");
            EXPECT_EQ(StoreObjectCount(*CSqliteDataBase::Open(file)), 7);
        } else {
            EXPECT_EQ(StoreObjectCount(*CSqliteDataBase::Create(StoreFileParam(file))), 0);
        }
        fs::remove(file);
    }
}

namespace {

// SQLite's files on this system go through a table of system calls that a program may
// replace (sqlite3_vfs::xSetSystemCall): while a TUnlinkWatch lasts, each name that SQLite
// removes is handed to it once removed.
std::function<void(const std::string&)>* gUnlinked = nullptr;
sqlite3_syscall_ptr gSqliteUnlink = nullptr;

int WatchedUnlink(const char* name) {
    const int result = reinterpret_cast<int (*)(const char*)>(gSqliteUnlink)(name);
    if (gUnlinked) (*gUnlinked)(name);
    return result;
}

class TUnlinkWatch {
public:
    explicit TUnlinkWatch(std::function<void(const std::string&)> unlinked) : iUnlinked(std::move(unlinked)) {
        iVfs = sqlite3_vfs_find(nullptr);
        if (!iVfs || iVfs->iVersion < 3 || !iVfs->xSetSystemCall) throw std::runtime_error("no system call table");
        gSqliteUnlink = iVfs->xGetSystemCall(iVfs, "unlink");
        gUnlinked = &iUnlinked;
        if (!gSqliteUnlink ||
            iVfs->xSetSystemCall(iVfs, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(&WatchedUnlink)) != SQLITE_OK)
            throw std::runtime_error("no unlink to replace");
    }
    ~TUnlinkWatch() {
        iVfs->xSetSystemCall(iVfs, "unlink", nullptr);
        gUnlinked = nullptr;
    }
    TUnlinkWatch(const TUnlinkWatch&) = delete;
    TUnlinkWatch& operator=(const TUnlinkWatch&) = delete;

private:
    sqlite3_vfs* iVfs = nullptr;
    std::function<void(const std::string&)> iUnlinked;
};

}  // namespace

// A file made after a store's log is let go is never taken for it. At a store's last close
// SQLite removes the -wal and -shm, and the file system may give their inodes to the next
// files made (ext4 gives a freed inode to the next file made in its group). KML saves onto
// new names beside the store, made as SQLite removes the -wal (it has closed it then) and
// after the store has closed until a new file has the inode the -wal had, all answer 0 and
// write the document; a save onto the -wal while the store is open is still refused.
TEST_F(SqliteStoreFileTest, FilesMadeAfterAStoresLogIsLetGoAreNotTakenForIt) {
    fs::create_directory(Path("source"));
    const std::string sourceFile = Path("source/source.sqlite"), file = Path("closed.sqlite");
    MakeStoreFile(sourceFile, 3);
    MakeStoreFile(file, 10);
    const std::unique_ptr<CSqliteDataBase> source = CSqliteDataBase::Open(sourceFile);
    const auto save = [&](const std::string& name) {
        return CodeOf([&] { SaveToFile(*source, String(name), int32_t(FileType::Kml)); });
    };
    // The saves onto new names, those refused and those that left an empty file.
    int saves = 0, refused = 0, empty = 0;
    ino_t walInode = 0;
    // Saves onto a new name; whether the new file got the inode that the -wal had.
    const auto saveNew = [&](const std::string& name) {
        ++saves;
        if (save(name) != 0) ++refused;
        struct stat status;
        if (::stat(name.c_str(), &status) != 0) return false;
        if (status.st_size == 0) ++empty;
        return status.st_ino == walInode;
    };
    constexpr int kRounds = 8, kSavesAtTheClose = 4, kSavesAfter = 64;
    int roundsWithTheInodeGiven = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string prefix = Path(std::to_string(round) + "-");
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(file);
        InsertStoreFilePoints(*store, 2);
        struct stat status;
        ASSERT_EQ(::stat((file + "-wal").c_str(), &status), 0);
        walInode = status.st_ino;
        EXPECT_EQ(save(file + "-wal"), ErrorCode::StoreFileInUse);
        bool given = false;
        {
            const TUnlinkWatch watch([&](const std::string& name) {
                if (name != file + "-wal") return;
                for (int i = 0; i < kSavesAtTheClose; ++i)
                    given = saveNew(prefix + "at-close-" + std::to_string(i) + ".kml") || given;
            });
            store.reset();
        }
        for (int i = 0; i < kSavesAfter && !given; ++i) given = saveNew(prefix + "after-" + std::to_string(i) + ".kml");
        if (given) ++roundsWithTheInodeGiven;
    }
    EXPECT_EQ(refused, 0) << "saves onto new names refused, of " << saves;
    EXPECT_EQ(empty, 0) << "saves onto new names that left an empty file, of " << saves;
    // Where the file system never gives a freed inode again (tmpfs), the fault cannot arise.
    std::printf("rounds in which a file made after the close got the -wal's inode: %d of %d\n",
                roundsWithTheInodeGiven, kRounds);
    EXPECT_EQ(StoreObjectCount(*CSqliteDataBase::Open(file)), 10 + 2 * kRounds);
}
