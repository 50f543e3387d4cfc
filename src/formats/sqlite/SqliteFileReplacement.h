#pragma once
// Replacing a file with a new store whole. The store is written in a new file beside the
// one it replaces (in the same directory, so that a rename moves it in place at once),
// closed in rollback mode, so that the file alone holds it, given the old file's mode bits,
// its extended attributes (its ACL among them) that the process can read and set and,
// where the process may set them, its owner and group, and renamed over the old file; the
// directory is synced after the rename, so that a save that answered 0 outlives a power
// loss. Where an attribute that bears on access (an ACL, a security label) cannot be given,
// the new file is its owner's alone: it never gives anyone more than the old file did.
// Until the rename the old file is left as it is, and a failure leaves it so.
// While the new file is written it is readable by its owner alone when it replaces a file
// (never by more users than the old file was); a new file takes the mode SQLite gives new
// files (0644 less the umask).
//
// The new file is named after the target: its name, cut to a shorter prefix where the
// whole would not fit, ".new-" and six random letters or digits. The name and its SQLite
// journal ("-journal" added) must fit in a file name of the directory (255 bytes), and the
// whole path, links resolved, in what SQLite opens (512 bytes less the journal's suffix):
// so any name that SQLite can open and journal can be saved onto, unless its directory's
// path leaves no room for the suffix beside a short name. SQLite opens the new file and
// the target (to take it out of WAL mode) by their names in the directory with links
// resolved, since it refuses links anywhere in a path that it must not follow.
//
// A save holds an exclusive flock on its new file from the moment the file has its name
// until it is renamed or removed, and marks the file as a save's (an extended attribute
// that names the file's inode and the name the save gives it) while it holds the lock and
// before the file has content: the file is made unnamed, locked, marked, and then linked
// to its name; where the file system cannot make unnamed files, it is made by name, locked
// at once and then marked (made again when another save's clean-up took it in between).
// The mark comes off just after the rename. A save killed mid-way leaves its file and
// journal behind, unlocked: the next save onto that target removes every file beside it
// that is named as its new files are, bears the mark of a save that gave it the very name
// it has, and whose flock it can take at once, with its journal; never a file that another
// running save, of this or another process, is still writing, never a file without the
// mark, whatever its name (another program's store, a copy, a text), and never the file of
// a save killed after its rename (it has its target's name, not the one in its mark, which
// stops nothing from opening it and no later save gives its new file). Where
// the file system keeps no extended attributes, nothing shows a file to be a save's:
// killed saves' files then stay, as does the file of a save killed in the moment between
// making it by name and marking it (empty then). A file that a store of this process has
// open, or that a save of this process writes, is never opened for the test: closing that
// descriptor would drop the process's SQLite locks on it.
//
// Files that are in use are not replaced: the file of an open store of this process (it
// is the store's: writing a new file there would lose its objects), and a file that
// another program keeps in write-ahead-log mode, whose -wal and -shm files, named after
// the file, would be taken for the new file's. A program that merely reads the old file
// in rollback mode keeps reading it; SQLite refuses its later writes to the moved file.

#include <string>

#include "formats/sqlite/SqliteStoreFile.h"

namespace OrvalisCore {

// Whether a file of that name exists to be replaced. Result SqliteBase + SQLITE_CANTOPEN
// when it is not a regular file (a directory, a link, a device), which is never replaced,
// and SqliteBase + SQLITE_BUSY when it is the file of an open store of this process, or
// when such a store still uses the -wal and -shm of that name (its file was removed or
// renamed over), or when it is the -wal or -shm of such a store.
bool CheckReplaceable(const std::string& target);

// The new file of a save, locked while the save writes it. It goes with the object: its
// journal and then the file are removed, and the lock released, unless ReplaceFile moved
// it in place. The descriptor that holds the lock is a descriptor of the file that the
// save's SQLite connection opens: the object must outlive that connection (closing the
// descriptor first would drop the connection's locks).
class TWrittenFile {
public:
    TWrittenFile() = default;
    ~TWrittenFile();
    TWrittenFile(TWrittenFile&& other) noexcept;
    TWrittenFile& operator=(TWrittenFile&& other) noexcept;

    // The file's name: the target's directory as the target names it, and the new name.
    const std::string& Name() const { return iName; }
    // Its name as SQLite opens it without following links: in the target's directory with
    // links resolved (SQLite would refuse a link anywhere in the path).
    const std::string& SqliteName() const { return iSqliteName; }

private:
    friend TWrittenFile MakeFileBeside(const std::string& target);
    friend void ReplaceFile(TWrittenFile& written, const std::string& target);
    // Forgets the file (moved in place), releasing its lock.
    void Release();

    std::string iName;
    std::string iSqliteName;
    int iDescriptor = -1;
    TFileIdentity iIdentity;
};

// Removes what killed saves onto the target left beside it, then makes a new empty file
// there, by this call alone (see above): readable by its owner alone when the target
// exists, else with the permissions SQLite gives new files. Result SqliteBase +
// SQLITE_CANTOPEN when none can be made.
TWrittenFile MakeFileBeside(const std::string& target);

// Renames the written file, whose connection has closed, over the target, after giving it
// the target's owner, group, extended attributes and mode bits (those the process may
// set), then takes its mark off (making it writable by its owner for that moment where its
// mode would keep the owner from it) and syncs the directory. An SQLite file there is
// first taken out of WAL mode and its write lock taken, without waiting for other
// programs, so that no other program's journal or log of it remains for the new file.
// Results as CheckReplaceable; SqliteBase + SQLITE_BUSY while another program has the
// target open in WAL mode or writes it; Io when the written file cannot be synced or the
// rename fails (the target is left as it was then, and the written file stays the
// caller's), or when the directory cannot be synced after it (the new file is in place
// then).
void ReplaceFile(TWrittenFile& written, const std::string& target);

}  // namespace OrvalisCore
