#include "formats/sqlite/SqliteStoreFile.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace OrvalisCore {

namespace {

// The journal mode that a journal_mode pragma answers ("delete", "wal", ...); empty when it
// fails, as it does on a file that cannot be written or that another connection has locked.
std::string JournalMode(sqlite3* connection, const char* pragma) {
    sqlite3_stmt* statement = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(connection, pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        if (const unsigned char* text = sqlite3_column_text(statement, 0)) mode = reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(statement);
    return mode;
}

}  // namespace

std::shared_ptr<TSqliteStoreFile> TSqliteStoreFile::MakeTemporary() {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error) directory = "/tmp";
    // A relative TMPDIR names a directory below the working directory of now.
    directory = std::filesystem::absolute(directory, error);
    if (error) return nullptr;
    std::string name = (directory / "orvalis-store-XXXXXX").string();
    const int file = ::mkstemp(name.data());
    if (file < 0) return nullptr;
    ::close(file);
    auto made = std::make_shared<TSqliteStoreFile>(std::move(name));
    made->iTemporary = true;
    return made;
}

TSqliteStoreFile::~TSqliteStoreFile() {
    if (iTemporary) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((iFileName + suffix).c_str());
        return;
    }
    if (!iSwitchedToWriteAheadLog) return;
    // Leaving WAL mode needs the only connection to the file: while another (another
    // program's) has it open, this fails at once and the file stays in WAL mode, valid.
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(SqliteName().c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(connection, 0);
        JournalMode(connection, "PRAGMA journal_mode = DELETE");
    }
    sqlite3_close_v2(connection);
}

std::string TSqliteStoreFile::SqliteName() const {
    if (iFileName.empty() || iFileName.front() == '/') return iFileName;
    return "./" + iFileName;
}

void TSqliteStoreFile::UseWriteAheadLog(sqlite3* connection) {
    if (JournalMode(connection, "PRAGMA journal_mode") == "wal") return;
    iSwitchedToWriteAheadLog = JournalMode(connection, "PRAGMA journal_mode = WAL") == "wal";
}

}  // namespace OrvalisCore
