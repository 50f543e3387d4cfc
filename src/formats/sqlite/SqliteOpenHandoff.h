#pragma once
// The files that SQLite opens while a store sets up its file, had before anything is
// written, and SQLite's opens kept from falling back to read-only for want of a descriptor.
//
// SQLite opens a store's files by name when it needs them: the file at the connection's
// open, the rollback journal at the first write of a transaction, the -wal and -shm at the
// first read of a file in write-ahead-log mode (or of any file that has a -wal beside it).
// Another thread of the process may take every free descriptor at any moment, so asking
// beforehand whether enough are free proves nothing: a store that had written its mark and
// switched its file to WAL mode could then neither open the log nor put the file back byte
// for byte (every commit changes the file's header), and a connection that had read a file
// left in WAL mode by a killed program would fold the log into the file as it closed. So the
// first store of a file has, before SQLite reads anything, each file that SQLite will open
// for it, and no more: the file itself, opened; unnamed files in the file's folder
// (O_TMPFILE) for the journals of the mark and the switch when the file is in rollback mode;
// the -wal and -shm, opened where a file has the name already (left by a killed program, or
// in use by another one), else made unnamed; and pins of the -wal and -shm. When SQLite opens
// one of these names on the same thread, it gets that file: a file opened beforehand when the
// name still leads to it, an unnamed file linked to the name at that moment, as if SQLite had
// made it (SQLite gives it the mode and owner of the store's file, as it does to files it
// makes). What SQLite did not take goes with the object: unnamed files vanish, and nothing is
// left beside the file. Where the file system makes no unnamed files and one is needed,
// SQLite opens its files itself.
//
// SQLite retries a file that it could not open for reading and writing read-only, whatever
// the reason: a descriptor that another thread gave back in between then gave the store a
// connection, a log or an index that never writes (SQLITE_READONLY at its first write). The
// retry is refused when the first attempt failed for want of a descriptor, so the opening
// fails as it should (SQLITE_CANTOPEN).
//
// Both go through SQLite's table of system calls (sqlite3_vfs::xSetSystemCall), whose "open"
// is replaced once for the process. SQLite reads that table without a lock whenever it opens
// or examines a file, on any thread, so the replacement is written while the program loads,
// before main and before any thread of the program can be using SQLite (this file's static
// initialiser; it initialises SQLite to reach the table). A program that changes SQLite's
// configuration (sqlite3_config) shuts SQLite down first, as it would after any use of it; the
// replaced open stays. Every other open passes through.

#include <string>
#include <vector>

#include "base/FilePin.h"

namespace OrvalisCore {

// Replaces SQLite's "open" once for the process (see above): done while the program loads;
// called again before a store's connection opens, for a store opened by another static
// initialiser before this file's. Nothing where SQLite's files cannot be opened through a
// replaceable call.
void InstallSqliteOpenHook();

// Whether SQLite, having just opened that (absolute) name read-only on this thread for a
// connection that was to read and write it, did so for want of a descriptor, not because the
// process may not write the file. With the open replaced: its open for reading and writing
// failed so, and SQLite opened nothing since (it took a descriptor of the file that an
// earlier connection had left instead of opening the name again: the replaced open refuses
// that retry). Without it: the process may write the file, and the -wal and -shm beside it
// where they exist, as access(2) tells it without opening anything (a file that the kernel
// keeps from being written all the same, as an append-only file or a confinement by path
// does, counts too then).
bool OpenedReadOnlyForWantOfDescriptors(const std::string& path);

class TSqliteOpenHandoff {
public:
    TSqliteOpenHandoff() = default;
    ~TSqliteOpenHandoff();
    TSqliteOpenHandoff(const TSqliteOpenHandoff&) = delete;
    TSqliteOpenHandoff& operator=(const TSqliteOpenHandoff&) = delete;

    // For the first store of a file that exists (absolute name, links resolved), before its
    // connection opens: the file opened for reading and writing; two unnamed journals when its
    // header tells of rollback mode (none in WAL mode, which is not switched); the -wal and
    // -shm at the names, opened, or unnamed where none is there; and their pins. On a file in
    // WAL mode whose -wal and -shm exist that is four descriptors beside the file's, no more
    // than SQLite itself and the pins would take. False, with nothing had, where the file or
    // a -wal or -shm there cannot be opened for writing (SQLite opens them itself, read-only
    // where it may) or an unnamed file is needed that the file system does not make; Result
    // SqliteBase + SQLITE_CANTOPEN when no descriptor is left for one of them.
    bool PrepareFile(const std::string& path);
    // For a store about to be opened at the (absolute) name on a new file that carries the
    // mark already and replaces what is there: one unnamed journal for the switch, and
    // unnamed files for the -wal and -shm with their pins (what is at those names now goes
    // with the file replaced). False, with nothing made, where the file system makes no
    // unnamed files there; Result SqliteBase + SQLITE_CANTOPEN when no descriptor is left for
    // one of them.
    bool PrepareReplacement(const std::string& path);
    // Opens the file at `file` for reading and writing, as SQLite would, to hand it when
    // SQLite opens the (absolute) name `path` so and the name leads to that file (closed
    // through base/HeldFiles.h when SQLite does not take it). False where it cannot be opened;
    // Result SqliteBase + SQLITE_CANTOPEN when no descriptor is left.
    bool OpenFileFor(const std::string& file, const std::string& path);
    // Whether the -wal and -shm were had (a Prepare that answered true).
    bool LogPrepared() const { return iWalPin.Pinned(); }
    // The journals had that SQLite has not taken yet: the writes that may go on while another
    // thread takes every descriptor (a switch to WAL mode needs one, and its mark one more).
    int JournalsLeft() const;
    // Gives the pins of the -wal and -shm when SQLite took both; false otherwise.
    bool TakeLogPins(TFilePin& wal, TFilePin& shm);

    // Hands the files to SQLite's opens on this thread while it lasts. Nothing for null.
    class TScope {
    public:
        explicit TScope(TSqliteOpenHandoff* handoff);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TSqliteOpenHandoff* iPrevious;
    };

    // The descriptor handed for an open of that name with those flags, or -1 (internal to the
    // replaced open).
    int Take(const char* name, int flags);

private:
    struct TFile {
        std::string name;
        int descriptor = -1;
        // An unnamed file, linked to the name when taken; else a file that has the name.
        bool unnamed = true;
    };
    // Makes an unnamed file for the name; false where none can be made (Result when no
    // descriptor is left).
    bool MakeUnnamed(const std::string& directory, const std::string& name);
    // The -wal and -shm (those at the names when asked, else unnamed) and their pins; false
    // where they cannot be had.
    bool PrepareLog(const std::string& path, bool atTheNames);
    void Clear();

    std::vector<TFile> iFiles;
    TFilePin iWalPin, iShmPin;
    bool iWalTaken = false, iShmTaken = false;
};

}  // namespace OrvalisCore
