#pragma once
// Replacing a file with a new store whole. The store is written in a new file beside the
// one it replaces (in the same directory, so that a rename moves it in place at once),
// closed in rollback mode, so that the file alone holds it, given the old file's mode bits
// and, where the process may set them, its owner and group, and renamed over the old file;
// the directory is synced after the rename, so that a save that answered 0 outlives a
// power loss. Until the rename the old file is left as it is, and a failure leaves it so.
// While the new file is written it is readable by its owner alone when it replaces a file
// (never by more users than the old file was); a new file takes the mode SQLite gives new
// files (0644 less the umask).
//
// Files that are in use are not replaced: the file of an open store of this process (it
// is the store's: writing a new file there would lose its objects), and a file that
// another program keeps in write-ahead-log mode, whose -wal and -shm files, named after
// the file, would be taken for the new file's. A program that merely reads the old file
// in rollback mode keeps reading it; SQLite refuses its later writes to the moved file.

#include <string>

namespace OrvalisCore {

// Whether a file of that name exists to be replaced. Result SqliteBase + SQLITE_CANTOPEN
// when it is not a regular file (a directory, a link, a device), which is never replaced,
// and SqliteBase + SQLITE_BUSY when it is the file of an open store of this process, or
// when such a store still uses the -wal and -shm of that name (its file was removed or
// renamed over).
bool CheckReplaceable(const std::string& target);

// A new empty file beside the target (its name followed by ".new-" and six random
// letters or digits), made by this call alone: readable by its owner alone when the target
// exists, else with the permissions SQLite gives new files. Result SqliteBase +
// SQLITE_CANTOPEN when none can be made.
std::string MakeFileBeside(const std::string& target);

// Renames the written file, whose connection has closed, over the target, after giving it
// the target's owner, group and mode bits (those the process may set), and syncs the
// directory. An SQLite file there is first taken out of WAL mode and its write lock taken,
// without waiting for other programs, so that no other program's journal or log of it
// remains for the new file. Results as CheckReplaceable; SqliteBase + SQLITE_BUSY while
// another program has the target open in WAL mode or writes it; Io when the rename fails
// (the target is left as it was then), or when the directory cannot be synced after it
// (the new file is in place then).
void ReplaceFile(const std::string& written, const std::string& target);

// Removes a file and its rollback journal when it goes, unless released first.
class TFileRemoval {
public:
    TFileRemoval() = default;
    explicit TFileRemoval(std::string name) : iName(std::move(name)) {}
    ~TFileRemoval();
    TFileRemoval(TFileRemoval&& other) noexcept : iName(std::move(other.iName)) { other.iName.clear(); }
    TFileRemoval& operator=(TFileRemoval&& other) noexcept;

    const std::string& Name() const { return iName; }
    void Release() { iName.clear(); }

private:
    std::string iName;
};

}  // namespace OrvalisCore
