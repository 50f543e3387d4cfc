#pragma once
// The file behind SQLite stores: shared by every store of the process open on it, whatever
// name or link opened it; the journal mode it is kept in while they use it; for a
// temporary store, its removal.
//
// In SQLite's rollback-journal mode readers and a writer on one file block each other: a
// commit waits until no other connection has a query open, so a copy stepping a query on
// another thread holds up a write here until the query ends (or the busy timeout fails the
// write). In write-ahead-log (WAL) mode a query reads the file as it was when it began
// while a writer commits beside it, so the stores keep their file in WAL mode. Commits then
// live in the -wal file beside it until a checkpoint copies them into the file, and a file
// in WAL mode cannot be read from a read-only directory (SQLite needs to make its
// shared-memory file beside it), so the file goes back to rollback mode when the last
// store of the last program that uses it closes it:
// - the first store of the process that opens a file in rollback mode marks it in its
//   orvalis_global table as switched by a store (the row "journal_mode_on_close" =
//   "delete", written in rollback mode), then switches it; both without waiting for other
//   programs' locks: a file that cannot be switched at once keeps its mode;
// - when the last store of the process closes the file (found again by its absolute name
//   and checked to be the same file, whatever the working directory has become, or beside
//   its -wal wherever the folder was renamed or moved), its log is copied into it, and a
//   file that carries the mark is put back in rollback mode and loses the mark. That
//   fails while another program has the file open: the last of the programs running the
//   store to close it does it then, and where none does (after a crash, or when another
//   program such as the sqlite3 shell still had the file open) the next clean open and
//   close does. A file in WAL mode without the mark was put there by someone else and
//   stays so.
// Several stores of the process on one file (copies, or stores opened by several names)
// share one TSqliteStoreFile, found by the file's device and inode. While it exists the
// file is held (base/HeldFiles.h), and so are its -wal and -shm, by their identity once
// a connection has read the file through them (also after the folder is renamed or moved):
// the engine closes no descriptor of them, which would drop the connections' locks, and
// writes nothing else over them. Their inodes are pinned (base/FilePin.h) for as long as
// their identity is held, so a file made after SQLite removes them, which may get one of
// their inodes, is never taken for them: the identity is let go first, then the inode.
// A store never runs in WAL mode with its -wal and -shm not held, and a store that is
// refused leaves the file and what is beside it byte for byte, also when another thread of
// the process takes descriptors at any moment: the first store of a file has, before SQLite
// reads anything, the file, the journals of the mark and of the switch (for a file in
// rollback mode), the -wal and the -shm (those that a killed program left, opened, else
// made), and their pins, and hands them to SQLite as it opens them (SqliteOpenHandoff.h); it
// is refused (SQLITE_CANTOPEN) when they cannot be had. A file whose mode another program
// changes after that keeps the mode SQLite finds. Where the file system makes no unnamed
// files, the first store of a file it would switch is refused when fewer descriptors are
// free than the switch needs (kStoreLogDescriptors), and a store whose connection has a log
// open that cannot be held is refused too (a switch it made is put back as far as it can
// be).
//
// SQLite finds a file's -wal and -shm by its name, not by its inode. A file removed or
// renamed over while a store still uses its name's -wal and -shm leaves them to that
// store: a store of another file by that name is refused (SQLITE_BUSY) until the store
// has closed, so that no connection ever takes another file's log for its own. SQLite
// leaves the log of a file that has moved behind when it closes it; the last connection of
// the process to the file (counted here, and decided under one lock whatever the order,
// overlap or threads of the closes) therefore copies the log into the file and empties it
// before it closes, and where no file has the name then, removes the -wal and -shm the
// stores used, once it has shown that they are the same files and that no other program
// has the -shm open.
//
// A file whose folder is renamed or moved keeps its -wal and -shm beside it, named after
// it. The last close finds it there, beside its pinned -wal wherever that went: its log
// goes into it as for a moved file, and the file is then put back in rollback mode at its
// new name as at its old one, which removes the -wal and -shm. A file moved out of such a
// folder (back to its old name, or on elsewhere) leaves its -wal and -shm there: no store
// of the process opens it again meanwhile (another log would be made beside it), and the
// last close copies the log into it and removes the emptied pair where it is, so that the
// file moved back beside that place finds no older log to take for its own.
//
// A temporary store (made without a file name) lives in a file of its own in the temporary
// directory, readable by its owner only, named by its absolute path; it goes, with its
// journal files, with the last of the store and its copies.

#include <memory>
#include <mutex>
#include <string>

#include "base/FilePin.h"
#include "base/HeldFiles.h"
#include "formats/sqlite/SqliteConnection.h"

struct sqlite3;

namespace OrvalisCore {

class TSqliteOpenHandoff;

// The row of orvalis_global that marks a file the stores switched to WAL mode (see above),
// and its value. A new store's file carries it from its making, since its first store
// switches it.
inline constexpr const char* kSwitchMarkName = "journal_mode_on_close";
inline constexpr const char* kSwitchMarkValue = "delete";

// The descriptors that the first store of a file needs beyond its connection's, to put the
// file in WAL mode and hold its log: the -wal and -shm that SQLite opens, a pin of each,
// and one for the rollback journal of the switch (or the directory SQLite syncs as it makes
// the log).
inline constexpr int kStoreLogDescriptors = 5;

class TSqliteStoreFile : public std::enable_shared_from_this<TSqliteStoreFile> {
public:
    // A new empty file in the temporary directory (TMPDIR, else /tmp); null when no file
    // can be made there.
    static std::shared_ptr<TSqliteStoreFile> MakeTemporary();
    // The file that the (UTF-8) name leads to: the one that the stores of the process open
    // on it share, else a new one. Result 1 when the file cannot be found, SqliteBase +
    // SQLITE_BUSY when it is another file than the one an open store has by that name.
    static std::shared_ptr<TSqliteStoreFile> Find(const std::string& fileName);
    // The file of an open store of the process that the name leads to, or null.
    static std::shared_ptr<TSqliteStoreFile> FindOpen(const std::string& fileName);
    // Whether an open store of the process uses the -wal and -shm of that name (the name
    // of its file, or the name its file had before it was removed or renamed over).
    static bool LogInUse(const std::string& fileName);
    // Removes a temporary file, or brings the file up to date and puts it back in rollback
    // mode (see above). Runs when the last store of the process on the file has closed its
    // connection.
    ~TSqliteStoreFile();
    TSqliteStoreFile(const TSqliteStoreFile&) = delete;
    TSqliteStoreFile& operator=(const TSqliteStoreFile&) = delete;

    // The absolute name of the file when it was opened, links resolved: the name every
    // connection of the stores uses.
    const std::string& Path() const { return iPath; }
    bool Temporary() const { return iTemporary; }
    // Whether the path still leads to this file (it was not removed or renamed over).
    bool AtPath() const;
    // Whether a connection opened by the path would use this file and the log its stores
    // use: the path leads to the file, and the noted -wal and -shm (if any) are beside it.
    bool LogAtPath();

    // Held by a store that opens the file while it sets the file up, so that a store
    // opening it on another thread at the same time waits until the file is in its mode.
    std::unique_lock<std::mutex> LockSetUp() { return std::unique_lock<std::mutex>(iSetUpMutex); }
    // Whether a store has set the file up (SetUp), under LockSetUp.
    bool IsSetUp() const { return iSetUp; }
    // Sets the file up for a store whose connection, with no statement running, has read
    // it as a store: the first store to do so puts a writable file in WAL mode (the
    // connection's busy timeout is 0 meanwhile, and the busy timeout given afterwards), and
    // every store holds the log its connection has open (HoldLog). The hand-off, made before
    // the connection opened and handing files to SQLite on this thread meanwhile, holds the
    // files that the switch and the log need (null: SQLite makes them); a file in rollback
    // mode for which it has too few journals (it was in WAL mode when the hand-off was made)
    // keeps its mode. Result SqliteBase +
    // SQLITE_CANTOPEN when, without a hand-off, the process has too few descriptors left to
    // hold the log of a file it would switch (nothing is written then), and as HoldLog; the
    // store is refused.
    void SetUp(sqlite3* connection, bool writable, int busyTimeoutMilliseconds, TSqliteOpenHandoff* handoff);
    // Notes the -wal and -shm files at the name once a connection of a store has read the
    // file through them, while the name leads to the file: from then on they are held by
    // their identity (base/HeldFiles.h), wherever they go, until the last connection closes
    // (for a file whose folder was renamed, until the mode is put back). Nothing for a
    // connection without them (in rollback mode), or when the pair is noted already (the
    // connection opened it by the path: LogAtPath). Result SqliteBase + SQLITE_CANTOPEN
    // when no descriptor is left to pin them, StoreFileInUse when the name leads elsewhere
    // by now: the store must not go on with its log unheld. The pins come from the hand-off
    // when SQLite took its -wal and -shm from it (no descriptor is needed then).
    void HoldLog(sqlite3* connection, TSqliteOpenHandoff* handoff = nullptr);

    // Counts a connection that a store has opened on the file.
    void ConnectionOpened();
    // Closes a connection that ConnectionOpened counted, with no statement left on it. The
    // last one of a file that has moved, or whose log has, copies its log into it first,
    // and removes the log of its own that is left beside a name that leads to no file (see
    // above).
    void CloseConnection(TSqliteConnection& connection);

private:
    TSqliteStoreFile(std::string path, TFileIdentity identity, bool temporary);
    static std::shared_ptr<TSqliteStoreFile> Register(std::string path, TFileIdentity identity, bool temporary);
    // Puts the file in WAL mode (see SetUp), marked first unless it is already, with the
    // journals that the hand-off (if any) has: whether it switched it.
    bool UseWriteAheadLog(sqlite3* connection, int busyTimeoutMilliseconds, const TSqliteOpenHandoff* handoff);
    // Whether the noted -wal and -shm are the ones beside the name (false for an empty
    // name). Called with the connections' lock held.
    bool LogBeside(const std::string& path) const;
    // Where the file is now: its path, or after its folder was renamed or moved, its name
    // beside its noted -wal; empty when neither leads to it (it was removed, renamed, or
    // renamed over).
    std::string CurrentPath() const;
    // Where a pinned -wal or -shm is now: its name as /proc tells it, or for one that SQLite
    // took from a hand-off (made unnamed and pinned before it had its name, which /proc then
    // does not tell), the name SQLite gave it in the folder it is in now; empty when neither
    // leads to it.
    std::string PinnedLogName(const TFilePin& pin, const char* suffix) const;
    // Copies the log into the file at its name of now (from CurrentPath), and puts a file
    // that carries the mark back in rollback mode.
    void LeaveWriteAheadLog(const std::string& path) const;
    // Lets the noted -wal and -shm go: their identity first, then their inodes. Called with
    // the connections' lock held.
    void ForgetLogFiles();
    // Removes the noted -wal and -shm where they are now, when the name of the file they go
    // with there leads nowhere, the -wal is empty and no other program has the -shm open;
    // after the last connection of the process to the file has closed.
    void RemoveOwnLog() const;

    std::string iPath;
    TFileIdentity iIdentity;
    bool iTemporary;
    std::mutex iSetUpMutex;
    bool iSetUp = false;
    // Guards the count of connections, the closes and the log files noted.
    std::mutex iConnectionsMutex;
    int64_t iConnections = 0;
    bool iLogNoted = false;
    TFilePin iWal, iShm;
};

// The name as SQLite must see it to take it as a plain file name. SQLite here is built to
// read names beginning "file:" as URIs, and ":memory:" names a memory database; a relative
// name therefore gets "./" in front.
std::string SqlitePlainFileName(const std::string& fileName);

}  // namespace OrvalisCore
