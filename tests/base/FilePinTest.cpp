// A pin keeps its file's inode and follows it, and letting it go drops none of the
// process's locks on the file (another process, asking with F_GETLK, still sees them).

#include "base/FilePin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "OtherProcessLock.h"
#include "ScratchFolder.h"

using namespace OrvalisCore;
using OrvalisTest::OtherProcessSeesLock;
using OrvalisTest::TScratchFolder;
namespace fs = std::filesystem;

TEST(FilePin, LettingAPinGoKeepsTheProcesssLocks) {
    const TScratchFolder scratch;
    const std::string file = scratch.Path("locked");
    std::ofstream(file) << "data";
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 128;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(descriptor, F_SETLK, &lock), 0);
    ASSERT_EQ(OtherProcessSeesLock(file, 128), "locked");
    {
        TFilePin pin;
        ASSERT_TRUE(pin.Pin(file));
    }
    EXPECT_EQ(OtherProcessSeesLock(file, 128), "locked");
    ::close(descriptor);
    EXPECT_EQ(OtherProcessSeesLock(file, 128), "unlocked");
}

// A pinned file is found under its new name after its folder is renamed; removed, it names
// no file and keeps its inode, which no file made meanwhile gets. A link or a folder is not
// pinned.
TEST(FilePin, APinFollowsItsFileAndKeepsItsInode) {
    const TScratchFolder scratch;
    fs::create_directory(scratch.Path("folder"));
    const std::string file = scratch.Path("folder/file");
    std::ofstream(file) << "data";
    TFilePin pin;
    ASSERT_TRUE(pin.Pin(file));
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(pin.Identity().inode, status.st_ino);
    EXPECT_EQ(pin.Name(), fs::canonical(file).string());
    ASSERT_EQ(::rename(scratch.Path("folder").c_str(), scratch.Path("renamed").c_str()), 0);
    EXPECT_EQ(pin.Name(), fs::canonical(scratch.Path("renamed/file")).string());

    ASSERT_EQ(::unlink(scratch.Path("renamed/file").c_str()), 0);
    EXPECT_EQ(pin.Name(), "");
    for (int i = 0; i < 64; ++i) {
        const std::string made = scratch.Path("made-" + std::to_string(i));
        std::ofstream(made) << "new";
        ASSERT_EQ(::stat(made.c_str(), &status), 0);
        EXPECT_NE(status.st_ino, pin.Identity().inode) << made;
    }

    ASSERT_EQ(::symlink(scratch.Path("made-0").c_str(), scratch.Path("link").c_str()), 0);
    EXPECT_FALSE(pin.Pin(scratch.Path("link")));
    EXPECT_FALSE(pin.Pinned());
    EXPECT_FALSE(pin.Pin(scratch.Path("renamed")));
}
