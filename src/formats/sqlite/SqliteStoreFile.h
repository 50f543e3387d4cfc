#pragma once
// The file behind an SQLite store and its copies: its name, the journal mode it is kept in
// while they use it, and, for a temporary store, its removal.
//
// In SQLite's rollback-journal mode readers and a writer on one file block each other: a
// commit waits until no other connection has a query open, so a copy stepping a query on
// another thread holds up a write here until the query ends (or the busy timeout fails the
// write). In write-ahead-log (WAL) mode a query reads the file as it was when it began
// while a writer commits beside it, so a store and its copies keep their file in WAL mode.
// The mode is written into the file, and a file in WAL mode cannot be read from a read-only
// directory (SQLite needs its shared-memory file beside it): a file that was in rollback
// mode is put back in it when the last of the store and its copies has closed it, unless
// another connection still has it open. A file that cannot be switched (read-only, in a
// read-only directory, locked by another program beyond the busy timeout) keeps its mode.
//
// A temporary store (made without a file name) lives in a file of its own in the temporary
// directory, readable by its owner only, named by its absolute path so that copies find it
// whatever the working directory has become; it goes, with its journal files, with the
// last of the store and its copies.

#include <memory>
#include <string>
#include <utility>

struct sqlite3;

namespace OrvalisCore {

class TSqliteStoreFile {
public:
    // A new empty file in the temporary directory (TMPDIR, else /tmp); null when no file
    // can be made there.
    static std::shared_ptr<TSqliteStoreFile> MakeTemporary();
    // The store file of that (UTF-8) name.
    explicit TSqliteStoreFile(std::string fileName) : iFileName(std::move(fileName)) {}
    // Removes a temporary file, or puts the file back in rollback mode when it was switched
    // out of it. Runs when the connections of the store and its copies are closed.
    ~TSqliteStoreFile();
    TSqliteStoreFile(const TSqliteStoreFile&) = delete;
    TSqliteStoreFile& operator=(const TSqliteStoreFile&) = delete;

    const std::string& FileName() const { return iFileName; }
    // The name as SQLite must see it to take it as a plain file name. SQLite here is built
    // to read names beginning "file:" as URIs, and ":memory:" names a memory database; a
    // relative name therefore gets "./" in front.
    std::string SqliteName() const;
    bool Temporary() const { return iTemporary; }

    // Puts the file in WAL mode through the connection, which has no statement running;
    // called once, by the first connection, before any copy exists.
    void UseWriteAheadLog(sqlite3* connection);

private:
    std::string iFileName;
    bool iTemporary = false;
    // The file was in rollback mode and was switched to WAL here.
    bool iSwitchedToWriteAheadLog = false;
};

}  // namespace OrvalisCore
