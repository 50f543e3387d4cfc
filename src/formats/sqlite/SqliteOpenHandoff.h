#pragma once
// The files that SQLite opens while a store sets up its file, made before anything is
// written, and SQLite's opens kept from falling back to read-only for want of a descriptor.
//
// SQLite opens a store's files by name when it needs them: the rollback journal at the first
// write of a transaction, the -wal and -shm at the first read of a file in write-ahead-log
// mode. Another thread of the process may take every free descriptor at any moment, so
// asking beforehand whether enough are free proves nothing: a store that had written its
// mark and switched its file to WAL mode could then neither open the log nor put the file
// back byte for byte (every commit changes the file's header). So a store that sets up its
// file makes, before it writes anything, each file that SQLite will open for it: unnamed
// files in the file's folder (O_TMPFILE) for the journals, the -wal and the -shm, and pins
// of the last two. When SQLite opens a journal, the -wal or the -shm by that name on the same
// thread, it gets one of them, linked to the name at that moment, as if it had made the file
// itself (SQLite gives it the mode and owner of the store's file, as it does to files it
// makes). A store's file itself may be handed too: an open descriptor of a file that is
// about to get its name, handed when SQLite opens the name and it leads to that file. What
// SQLite did not take goes with the object: unnamed files vanish, and nothing is left beside
// the file. Where the file system makes no unnamed files, SQLite opens its files itself.
//
// SQLite retries a file that it could not open for reading and writing read-only, whatever
// the reason: a descriptor that another thread gave back in between then gave the store a
// connection, a log or an index that never writes (SQLITE_READONLY at its first write). The
// retry is refused when the first attempt failed for want of a descriptor, so the opening
// fails as it should (SQLITE_CANTOPEN).
//
// Both go through SQLite's table of system calls (sqlite3_vfs::xSetSystemCall), whose "open"
// InstallSqliteOpenHook replaces once for the process; every other open passes through.

#include <string>
#include <vector>

#include "base/FilePin.h"

namespace OrvalisCore {

// Replaces SQLite's "open" once for the process (see above). Called before the first
// connection opens; nothing where SQLite's files cannot be opened through a replaceable call.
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

    // Makes, in the folder of the file (absolute name), that many unnamed files for its
    // journal and, when log is set, one for its -wal and one for its -shm, with their pins.
    // False, with nothing made, where the file system makes no unnamed files there (or the
    // folder cannot be written); Result SqliteBase + SQLITE_CANTOPEN when no descriptor is
    // left for one of them.
    bool Prepare(const std::string& path, int journals, bool log);
    // Hands an open descriptor of the file that the (absolute) name is to lead to, when
    // SQLite opens that name for reading and writing and it leads to that file. Taken over:
    // closed through base/HeldFiles.h when SQLite does not take it.
    void AddFile(const std::string& path, int descriptor);
    // Whether the -wal and -shm were prepared (Prepare with log).
    bool LogPrepared() const { return iWalPin.Pinned(); }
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
        // An unnamed file, linked to the name when taken; else a named file of the store.
        bool unnamed = true;
    };
    // Makes an unnamed file for the name; false where none can be made (Result when no
    // descriptor is left).
    bool MakeUnnamed(const std::string& directory, const std::string& name);
    void Clear();

    std::vector<TFile> iFiles;
    TFilePin iWalPin, iShmPin;
    bool iWalTaken = false, iShmTaken = false;
};

}  // namespace OrvalisCore
