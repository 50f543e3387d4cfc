// The last close of a store whose file was moved while it was open, with its connections
// closing one after the other, at once on two threads, or while another thread looks the
// file up: the file (wherever it went) holds every object written, the file that took its
// name holds only its own, and a file that is gone leaves no -wal or -shm at its name; a
// file moved out of its renamed folder and back leaves no log where its log had gone. The
// other program is the sqlite3 shell.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ExternalTool.h"
#include "SqliteStoreFileSupport.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/sqlite/SqliteMapDataBase.h"
#include "formats/sqlite/SqliteStoreFile.h"
#include "../support/ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::DirectoryEntries;
using OrvalisTest::InsertStoreFileBatch;
using OrvalisTest::MakeStoreFile;
using OrvalisTest::RunTool;
using OrvalisTest::ShellQuote;
using OrvalisTest::StoreObjectCount;

namespace {

namespace fs = std::filesystem;

// A directory of its own, in memory where the system has such a file system (syncs cost
// nothing there, and a round's many commits are quick); removed at the end.
class SqliteStoreCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code error;
        const bool memory = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0;
        std::string pattern = (memory ? std::string("/dev/shm/") : ::testing::TempDir()) + "orvalis-close-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        iDir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(iDir, ignored);
    }
    std::string Path(const std::string& name) const { return iDir + "/" + name; }

    std::string iDir;
};

}  // namespace

// A store and its copy write 50 objects (which stay in the -wal) into a file of 10; the
// file is then renamed over by another file of 7, renamed away (another file of 7 then
// takes the name), or removed (and another file of 7 takes the name after the closes);
// then both close. Every round's files are counted by the sqlite3 shell at the end.
TEST_F(SqliteStoreCloseTest, TheLastCloseOfAMovedStoreTakesItsLogIntoItsOwnFile) {
    enum class Move { Over, Away, Removed };
    enum class Close { OneAfterTheOther, AtOnce, WhileLookedUp };
    const struct {
        const char* name;
        Move move;
    } moves[] = {{"renamed over", Move::Over}, {"renamed away", Move::Away}, {"removed", Move::Removed}};
    const struct {
        const char* name;
        Close close;
    } closes[] = {{"one after the other", Close::OneAfterTheOther},
                  {"on two threads at once", Close::AtOnce},
                  {"one after the other while a third thread looks the file up", Close::WhileLookedUp}};
    // Closes that overlap go wrong in some rounds only; ThreadSanitizer's slower threads
    // overlap all the same.
#if defined(__SANITIZE_THREAD__)
    constexpr int kRounds = 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    constexpr int kRounds = 4;
#else
    constexpr int kRounds = 16;
#endif
#else
    constexpr int kRounds = 16;
#endif
    const std::string ten = Path("ten.sqlite"), seven = Path("seven.sqlite");
    MakeStoreFile(ten, 10);
    MakeStoreFile(seven, 7);
    int directory = 0;
    for (const auto& move : moves) {
        for (const auto& close : closes) {
            SCOPED_TRACE(std::string(move.name) + ", closed " + close.name);
            // What the shell reads, and what it should read, in every round's files.
            std::string script, expected;
            int leftBehind = 0;
            for (int round = 0; round < kRounds; ++round) {
                const std::string dir = Path(std::to_string(directory++));
                fs::create_directory(dir);
                const std::string file = dir + "/s.sqlite", kept = dir + "/kept.sqlite", other = dir + "/n.sqlite";
                fs::copy_file(ten, file);
                fs::copy_file(seven, other);
                std::unique_ptr<CMapDataBase> store = CSqliteDataBase::Open(file);
                std::unique_ptr<CMapDataBase> copy = store->Copy(false);
                InsertStoreFileBatch(*store, 25);
                InsertStoreFileBatch(*copy, 25);
                if (move.move == Move::Away) {
                    ASSERT_EQ(::rename(file.c_str(), kept.c_str()), 0);
                }
                if (move.move == Move::Removed) {
                    ASSERT_EQ(::unlink(file.c_str()), 0);
                } else {
                    ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
                }

                std::atomic<bool> closed = false;
                std::atomic<int> lookUps = 0;
                std::thread lookUp;
                if (close.close == Close::WhileLookedUp) {
                    lookUp = std::thread([&] {
                        // Each record found is kept until the next look-up.
                        std::shared_ptr<TSqliteStoreFile> found;
                        while (!closed) {
                            found = TSqliteStoreFile::FindOpen(kept);
                            TSqliteStoreFile::LogInUse(file);
                            ++lookUps;
                        }
                    });
                    while (lookUps == 0) std::this_thread::yield();
                }
                if (close.close == Close::AtOnce) {
                    std::barrier meet(2);
                    std::thread first([&] {
                        meet.arrive_and_wait();
                        store.reset();
                    });
                    std::thread second([&] {
                        meet.arrive_and_wait();
                        copy.reset();
                    });
                    first.join();
                    second.join();
                } else {
                    copy.reset();
                    store.reset();
                }
                closed = true;
                if (lookUp.joinable()) lookUp.join();

                if (move.move == Move::Removed) {
                    // Nothing of the store is left at its name, and a file put there now is
                    // read as it is.
                    if (DirectoryEntries(dir) != std::set<std::string>{"n.sqlite"}) {
                        ++leftBehind;
                        continue;
                    }
                    ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
                }
                if (move.move == Move::Away) {
                    script += ".open " + ShellQuote(kept) + "\nSELECT count(*) FROM orvalis_object;\n";
                    expected += "60\n";
                }
                script += ".open " + ShellQuote(file) + "\nSELECT count(*) FROM orvalis_object;\nPRAGMA integrity_check;\n";
                expected += "7\nok\n";
            }
            EXPECT_EQ(leftBehind, 0) << "rounds of " << kRounds << " that left a -wal or -shm at the name";
            std::string read;
            try {
                read = RunTool({"sqlite3", "-batch"}, script);
            } catch (const std::runtime_error& error) {
                read = error.what();
            }
            EXPECT_EQ(read, expected);
        }
    }
}

// A store whose file is removed while another program (the sqlite3 shell) has it open too
// leaves the -wal and -shm to that program: they stay at the name while the shell reads
// every object through them, before and after the store closes.
TEST_F(SqliteStoreCloseTest, ARemovedStoreLeavesItsLogToAnotherProgramUsingIt) {
    const std::string file = Path("shared.sqlite");
    MakeStoreFile(file, 10);
    std::unique_ptr<CMapDataBase> store = CSqliteDataBase::Open(file);
    OrvalisTest::TStoreFileShell shell(file);
    EXPECT_EQ(shell.Run("SELECT count(*) FROM orvalis_object;"), "10\n");
    InsertStoreFileBatch(*store, 50);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    store.reset();
    EXPECT_EQ(DirectoryEntries(iDir), (std::set<std::string>{"shared.sqlite-shm", "shared.sqlite-wal"}));
    EXPECT_EQ(shell.Run("SELECT count(*) FROM orvalis_object; INSERT INTO orvalis_layer VALUES (9, 'q');"),
              "60\n");
    EXPECT_EQ(shell.Run("SELECT count(*) FROM orvalis_object, orvalis_layer WHERE layer_name = 'q';"), "60\n");
}

// Stores whose folder is renamed or moved while they are open: at the last close each file
// is back in its old journal mode and nothing is left beside it, whether a store closes
// alone or after its copy. A folder made at the old name meanwhile, holding files named as
// the stores' -wal and -shm were there, keeps them as they were.
TEST_F(SqliteStoreCloseTest, TheLastCloseAfterTheFolderIsRenamedPutsTheJournalModeBack) {
    const struct {
        const char* name;
        const char* to;        // where the folder goes, below the test's directory
        bool folderAtOldName;  // another folder is made at the old name
    } cases[] = {{"renamed", "renamed", false},
                 {"moved into another folder", "elsewhere/moved", false},
                 {"renamed, another folder made at its old name", "renamed", true}};
    constexpr int kStores = 8;
    const std::string ten = Path("ten.sqlite");
    MakeStoreFile(ten, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string opened = Path("opened"), to = Path(c.to);
        fs::create_directories(opened);
        fs::create_directories(fs::path(to).parent_path());
        std::vector<std::unique_ptr<CMapDataBase>> stores;
        std::set<std::string> files;
        for (int i = 0; i < kStores; ++i) {
            const std::string name = "s" + std::to_string(i) + ".sqlite";
            files.insert(name);
            fs::copy_file(ten, opened + "/" + name);
            stores.push_back(CSqliteDataBase::Open(opened + "/" + name));
            InsertStoreFileBatch(*stores.back(), 5);
            // Every other store has a copy, which writes too and closes first.
            if (i % 2 == 1) {
                stores.push_back(stores.back()->Copy(false));
                InsertStoreFileBatch(*stores.back(), 5);
                std::swap(stores[stores.size() - 1], stores[stores.size() - 2]);
            }
        }
        ASSERT_EQ(::rename(opened.c_str(), to.c_str()), 0);
        std::set<std::string> others;
        if (c.folderAtOldName) {
            fs::create_directory(opened);
            for (const char* suffix : {"-wal", "-shm"}) {
                const std::string name = "s0.sqlite" + std::string(suffix);
                std::ofstream(opened + "/" + name) << "another program's";
                others.insert(name);
            }
        }
        stores.clear();
        EXPECT_EQ(DirectoryEntries(to), files);
        if (c.folderAtOldName) {
            EXPECT_EQ(DirectoryEntries(opened), others);
            EXPECT_EQ(RunTool({"cat", opened + "/s0.sqlite-wal"}, ""), "another program's");
        }
        for (int i = 0; i < kStores; ++i) {
            const std::string file = to + "/s" + std::to_string(i) + ".sqlite";
            EXPECT_EQ(RunTool({"sqlite3", file, "PRAGMA journal_mode; SELECT count(*) FROM orvalis_object;"}, ""),
                      i % 2 == 1 ? "delete\n20\n" : "delete\n15\n")
                << file;
        }
        fs::remove_all(Path("opened"));
        fs::remove_all(Path("renamed"));
        fs::remove_all(Path("elsewhere"));
    }
}

// A store open on d1/s.sqlite (30 objects) whose folder is renamed to d2, a new d1 made and
// the file moved back into it (or on into a third folder, d3): the store, and a copy in
// some cases, write 5 objects and close. Nothing of the store is left in d2, where its -wal
// and -shm had gone: a -wal left there would hold the file's older pages. Meanwhile a copy
// or a second store would open another -wal beside the file: both are refused. The file is
// opened where it is, written and closed again, and moved back into d2: the engine and the
// sqlite3 shell read all 40 objects there. Saving the store onto its own file meanwhile
// writes nothing new, and a writer aimed at the -wal in d2 is refused. (The -wal left in
// d2 used to win: 35 of 40.)
TEST_F(SqliteStoreCloseTest, AFileMovedBackOutOfARenamedFolderKeepsWhatWasWrittenMeanwhile) {
    const struct {
        const char* name;
        const char* movedTo;  // where the file goes after its folder was renamed
        bool copy;            // a copy writes too and closes first
    } cases[] = {{"moved back to its old folder", "d1", false},
                 {"moved back to its old folder, with a copy", "d1", true},
                 {"moved on into a third folder", "d3", false},
                 {"moved on into a third folder, with a copy", "d3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string d1 = Path("d1"), d2 = Path("d2"), to = Path(c.movedTo);
        fs::create_directory(d1);
        MakeStoreFile(d1 + "/s.sqlite", 30);
        const std::string file = to + "/s.sqlite";
        {
            std::unique_ptr<CMapDataBase> store = CSqliteDataBase::Open(d1 + "/s.sqlite");
            std::unique_ptr<CMapDataBase> copy;
            if (c.copy) copy = store->Copy(false);
            ASSERT_EQ(::rename(d1.c_str(), d2.c_str()), 0);
            fs::create_directory(d1);
            fs::create_directory(to);
            ASSERT_EQ(::rename((d2 + "/s.sqlite").c_str(), file.c_str()), 0);
            EXPECT_EQ(CodeOf([&] { store->Copy(false); }), ErrorCode::StoreFileInUse);
            EXPECT_EQ(CodeOf([&] { CSqliteDataBase::Open(file); }), ErrorCode::StoreFileInUse);
            // Saved onto itself, the store writes no new file; its log is still its own.
            EXPECT_EQ(CodeOf([&] { SaveAsSqlite(*store, String(file)); }), 0u);
            EXPECT_EQ(CodeOf([&] { SaveToFile(*store, String(d2 + "/s.sqlite-wal"), int32_t(FileType::Kml)); }),
                      ErrorCode::StoreFileInUse);
            if (c.copy) {
                InsertStoreFileBatch(*copy, 2);
                InsertStoreFileBatch(*store, 3);
                copy.reset();
            } else {
                InsertStoreFileBatch(*store, 5);
            }
            EXPECT_EQ(StoreObjectCount(*store), 35);
        }
        EXPECT_EQ(DirectoryEntries(d2), std::set<std::string>{});
        EXPECT_EQ(DirectoryEntries(to), std::set<std::string>{"s.sqlite"});
        EXPECT_EQ(RunTool({"sqlite3", file, "PRAGMA integrity_check; SELECT count(*) FROM orvalis_object;"}, ""),
                  "ok\n35\n");
        InsertStoreFileBatch(*CSqliteDataBase::Open(file), 5);
        EXPECT_EQ(DirectoryEntries(to), std::set<std::string>{"s.sqlite"});
        ASSERT_EQ(::rename(file.c_str(), (d2 + "/s.sqlite").c_str()), 0);
        EXPECT_EQ(StoreObjectCount(*CSqliteDataBase::Open(d2 + "/s.sqlite")), 40);
        EXPECT_EQ(RunTool({"sqlite3", d2 + "/s.sqlite",
                           "PRAGMA integrity_check; PRAGMA journal_mode; SELECT count(*) FROM orvalis_object;"},
                          ""),
                  "ok\ndelete\n40\n");
        EXPECT_EQ(DirectoryEntries(d2), std::set<std::string>{"s.sqlite"});
        fs::remove_all(d1);
        fs::remove_all(d2);
        fs::remove_all(to);
    }
}
