#pragma once
// Files whose locks the process holds through a database library, and the one way the
// engine opens and closes descriptors of files by name.
//
// POSIX ties a process's record locks (fcntl) on a file to the process and the file, not
// to a descriptor: closing any descriptor of the file drops every lock the process has on
// it. SQLite keeps a store's file locked for as long as a connection has it open (in
// write-ahead-log mode a shared lock that tells other programs that the -wal and -shm are
// in use), so a stream that opened the same file, by whatever name or link, and closed it
// again would let other programs change the file under the store. SQLite never closes such
// a descriptor of its own while one of its connections has the file open; the engine's
// streams do the same through this file:
// - the store layer holds a file (HoldFile) before its first connection opens it and lets
//   it go (ReleaseHeldFile) after its last connection has closed;
// - every descriptor the engine opens on a file by name comes from OpenFileDescriptor (or
//   OpenFileForWriting) and goes back through CloseFileDescriptor, which puts a held
//   file's descriptor aside instead of closing it, for the next reader of that file, and
//   closes what was put aside once the file is let go. A held file is read through no
//   more descriptors than were ever open on it at once;
// - writers refuse a held file (OpenFileForWriting): it is a store's, and writing another
//   format over it would destroy the store;
// - a descriptor that only refers to a file, to keep its inode or follow it, is a pin
//   (base/FilePin.h): it neither reads nor writes, and its close drops no lock.
// SQLite keeps two more files of a store in WAL mode beside it, named after it: the log
// (NAME-wal), which holds the latest commits, and the shared-memory index (NAME-shm), on
// which it takes the locks that tell other programs the log is in use. SQLite opens them
// by name when a connection first reads the file in WAL mode, and keeps them open, by
// their inodes, whatever happens to the names. Once the store layer has noted the pair its
// connections use (NoteHeldLogFiles), they are held by their identity: by any name or hard
// link, also after the folder of the store is renamed or moved. Until then (the file is in
// rollback mode, or its log is yet to be made) whatever files NAME-wal and NAME-shm lead to
// at the moment a writer opens or a descriptor is closed are held with the file. Writers
// refuse both; a descriptor closed is put aside only for the -shm, since SQLite locks no
// byte of the -wal.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace OrvalisCore {

// Where a file is, whatever its names: device and inode.
struct TFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator<(const TFileIdentity& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
    bool operator==(const TFileIdentity& other) const = default;
};

// The identity of the file a name leads to (links followed); false when there is none.
bool FileIdentityOf(const std::string& name, TFileIdentity& identity);
inline TFileIdentity IdentityOfStatus(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// The absolute name of a file, links resolved, or for a name that leads to no file, its
// directory's absolute name and its last component; empty when neither can be found.
std::string AbsoluteFileName(const std::string& name);

// Counted: a file stays held until every HoldFile has had its ReleaseHeldFile. The name,
// unless empty, is the absolute name by which SQLite opens the file: the files that NAME-wal
// and NAME-shm lead to are held with it while that hold lasts.
void HoldFile(const TFileIdentity& file, const std::string& name);
void ReleaseHeldFile(const TFileIdentity& file, const std::string& name);
// The -wal and -shm that the connections to a held file use, held by their identity from
// now on instead of by the names beside the file; forgotten (found by name again) when the
// last connection has closed, after which SQLite makes the next pair anew. Nothing for a
// file that is not held. The caller keeps the pair's inodes from being freed (base/FilePin.h)
// until it has forgotten them: a file made later may get a freed inode, and must not be
// taken for the log. Forgetting leaves another pair noted since as it is.
void NoteHeldLogFiles(const TFileIdentity& file, const TFileIdentity& wal, const TFileIdentity& shm);
void ForgetHeldLogFiles(const TFileIdentity& file, const TFileIdentity& wal, const TFileIdentity& shm);
// Whether the file that the name leads to is held, or is the -wal or -shm of a held file; a
// name that leads to no file counts when it is where SQLite makes a held file's -wal or -shm
// (beside the name by which it opened the file).
bool FileHeld(const std::string& name);

// A read-only descriptor of the file (O_RDONLY | O_CLOEXEC), at position 0, or -1 with
// errno set (ENOENT for a name with a zero byte in it, which names no file). A descriptor
// put aside for a held file is handed out again.
int OpenFileDescriptor(const std::string& name);
// Closes a descriptor that OpenFileDescriptor or OpenFileForWriting gave, or puts it aside
// while its file is held. Nothing for -1.
void CloseFileDescriptor(int descriptor);

// A descriptor for writing the file from its start (made with mode 0666 less the umask when
// it does not exist; emptied otherwise), or -1 with errno set. A held file is neither
// opened nor emptied: Result ErrorCode::StoreFileInUse.
int OpenFileForWriting(const std::string& name);

// A descriptor from OpenFileDescriptor, given back when the holder goes.
class TFileDescriptor {
public:
    explicit TFileDescriptor(const std::string& name) : iDescriptor(OpenFileDescriptor(name)) {}
    ~TFileDescriptor() { CloseFileDescriptor(iDescriptor); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    // -1 when the file could not be opened (errno tells why).
    int Get() const { return iDescriptor; }

private:
    int iDescriptor;
};

}  // namespace OrvalisCore
