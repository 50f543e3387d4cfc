#pragma once
// What another process sees of the record locks on a file: SQLite tells other programs
// through them that a store's file and log are in use, and the process must keep them
// whatever it opens and closes.

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace OrvalisTest {

// What another process sees of the locks on one byte of a file: "locked" when some other
// process holds a lock there (SQLite's shared lock on byte 128 of a -shm file tells other
// programs that the log it indexes is in use), "unlocked", or what went wrong. The child
// only asks (F_GETLK) and takes no lock.
inline std::string OtherProcessSeesLock(const std::string& file, off_t byte) {
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        const int descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = byte;
        lock.l_len = 1;
        ::_exit(descriptor < 0 || ::fcntl(descriptor, F_GETLK, &lock) != 0 ? 2 : lock.l_type == F_UNLCK ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "the child failed";
    return WEXITSTATUS(status) == 1 ? "locked" : WEXITSTATUS(status) == 0 ? "unlocked" : "cannot open " + file;
}

}  // namespace OrvalisTest
