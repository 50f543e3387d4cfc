// SQLite's "open", which the stores replace in SQLite's table of system calls, while other
// threads of the program use SQLite for databases of their own through its C interface.
// SQLite reads that table without a lock at every open, so writing it then is a data race
// even where the hardware hides it. ThreadSanitizer does not see it (SQLite is not built
// with it, so neither the write nor the reads are watched); Valgrind's Helgrind, which
// watches every instruction, does, and reruns the first test under it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ExternalTool.h"
#include "SqliteStoreFileSupport.h"
#include "formats/sqlite/SqliteMapDataBase.h"

using namespace OrvalisCore;
using OrvalisTest::MakeStoreFile;
using OrvalisTest::StoreObjectCount;

namespace {

namespace fs = std::filesystem;

class SqliteOpenHookTest : public OrvalisTest::TStoreFileDirectoryTest {};

// A plain SQLite database of the program's own, opened, written and closed again and again.
// Returns the rows it holds at the end (one per round), -1 when a call failed.
int64_t UseOwnDatabase(const std::string& file, int rounds) {
    int64_t rows = -1;
    for (int round = 0; round < rounds; ++round) {
        sqlite3* connection = nullptr;
        bool ok = sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                      SQLITE_OK &&
                  sqlite3_exec(connection, "CREATE TABLE IF NOT EXISTS t (a); INSERT INTO t VALUES (1)", nullptr,
                               nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* statement = nullptr;
        ok = ok && sqlite3_prepare_v2(connection, "SELECT count(*) FROM t", -1, &statement, nullptr) == SQLITE_OK &&
             sqlite3_step(statement) == SQLITE_ROW;
        rows = ok ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close_v2(connection);
        if (!ok) return -1;
    }
    return rows;
}

constexpr int kOwnDatabases = 4;
constexpr int kOwnDatabaseRounds = 20;

}  // namespace

// Four threads open, write and close databases of their own through SQLite's C interface,
// 20 times each, while the program's first store opens; the store reads its objects, and
// each database holds a row for each round. Run alone in a fresh program (as the next test
// does under Helgrind), the store is the program's first, and opens its connection while the
// threads open theirs: SQLite's open must have been replaced before they started.
TEST_F(SqliteOpenHookTest, ThreadsOpenTheirOwnDatabasesWhileTheFirstStoreOpens) {
    const std::string file = Path("s.sqlite");
    {
        // Made by a child, so that this program's first store is the one below.
        OrvalisTest::TStoreFileChild maker([&](const OrvalisTest::TStoreFileChild::Pause&) -> int64_t {
            MakeStoreFile(file, 3);
            return 0;
        });
        ASSERT_EQ(maker.Finish(), 0);
    }
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    std::vector<int64_t> rows(kOwnDatabases, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kOwnDatabases; ++i)
        threads.emplace_back([&, i] {
            const std::string own = Path("own" + std::to_string(i) + ".db");
            const int64_t first = UseOwnDatabase(own, 1);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ++started;
                changed.notify_all();
            }
            const int64_t last = UseOwnDatabase(own, kOwnDatabaseRounds - 1);
            rows[size_t(i)] = first == 1 ? last : -1;
        });
    {
        // Once every thread has opened its database: they are opening them again now.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started == kOwnDatabases; });
    }
    int64_t objects = -1;
    EXPECT_NO_THROW(objects = StoreObjectCount(*CSqliteDataBase::Open(file)));
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(objects, 3);
    EXPECT_EQ(rows, std::vector<int64_t>(kOwnDatabases, kOwnDatabaseRounds));
}

// The test above in a program of its own under Helgrind: no data race between the engine's
// code and SQLite's data (a report that names both). Not in builds with a sanitizer, whose
// programs Valgrind cannot run. (The replacement was written as the first store opened its
// connection: Helgrind reported that write, in SQLite's table, against the reads of the
// threads' opens in sqlite3PagerOpen and their commits.)
TEST_F(SqliteOpenHookTest, SqlitesTableOfSystemCallsIsWrittenBeforeAnyThreadReadsIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Valgrind cannot run a program built with a sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "Valgrind cannot run a program built with a sanitizer";
#endif
#endif
    OrvalisTest::RequireTool("valgrind");
    const std::string log = Path("helgrind.log");
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const std::string output = OrvalisTest::RunTool(
        {"sh", "-c",
         "valgrind --tool=helgrind --log-file=\"$1\" \"$2\" --gtest_filter=SqliteOpenHookTest."
         "ThreadsOpenTheirOwnDatabasesWhileTheFirstStoreOpens >/dev/null 2>&1; echo $?",
         "sh", log, program},
        "");
    EXPECT_EQ(output, "0\n") << "the test failed under Helgrind";
    // Helgrind's report: records that begin with "----" and a line that names their kind.
    std::ifstream in(log);
    const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int races = 0;
    std::string firstRace;
    for (size_t start = report.find("Possible data race"); start != std::string::npos;) {
        const size_t end = report.find("----", start);
        const std::string record = report.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (record.find("OrvalisCore::") != std::string::npos && record.find("libsqlite3") != std::string::npos) {
            if (++races == 1) firstRace = record;
        }
        start = end == std::string::npos ? end : report.find("Possible data race", end);
    }
    EXPECT_EQ(races, 0) << firstRace;
}
