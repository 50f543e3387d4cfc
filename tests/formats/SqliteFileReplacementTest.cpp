// Saves that replace another file whole: the new file keeps the old one's mode bits and
// owner, and is never readable by more users while it is written; the files that killed
// saves leave beside the target go at the next save, while other running saves' files
// stay, and no file that no save made goes, whatever its name; the replaced file's extended
// attributes and ACL are kept, and never widened; names as long as SQLite opens are saved
// onto; and the directory is synced after the rename. The other programs are child
// processes running saves (killed with SIGKILL for a crash; some on a file system made to
// lack unnamed files or extended attributes by a seccomp filter), the sqlite3 shell,
// getfattr and setfacl, setpriv reading files as other users, and strace watching a
// child's syncs.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sqlite3.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/ResultCode.h"
#include "ExternalTool.h"
#include "ScopedSetting.h"
#include "SqliteStoreFileSupport.h"
#include "base/Result.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/sqlite/SqliteMapDataBase.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;
using OrvalisTest::DirectoryEntries;
using OrvalisTest::InsertStoreFileBatch;
using OrvalisTest::MakeStoreFile;
using OrvalisTest::ShellObjectCount;
using OrvalisTest::StoreFileParam;
using OrvalisTest::StoreObjectCount;
using OrvalisTest::TScopedWorkingDirectory;
using OrvalisTest::TStoreFileChild;

namespace {

namespace fs = std::filesystem;

class SqliteFileReplacementTest : public OrvalisTest::TStoreFileDirectoryTest {};

// What a child process's file systems are made to lack: unnamed files (open with
// O_TMPFILE), or the setting and removal of extended attributes (ACLs among them).
enum class TFileSystemLack { Nothing, UnnamedFiles, Attributes };

// The machine whose calls the seccomp filters below know, or 0 (no filter for others).
#if defined(__x86_64__)
constexpr uint32_t kFilteredArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kFilteredArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kFilteredArchitecture = 0;
#endif

// From now on, this process's calls for what it lacks answer EOPNOTSUPP, as on a file
// system without them (a seccomp filter); false when that cannot be set up or does not
// hold in the directory.
bool LackFromNowOn(TFileSystemLack lack, const std::string& dir) {
    if (lack == TFileSystemLack::Nothing) return true;
    constexpr uint32_t kArchitecture = kFilteredArchitecture;
    if (kArchitecture == 0) return false;
    const sock_filter deny = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP);
    const sock_filter loadCall = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // A call denied when the flag argument (its low 32 bits) has O_TMPFILE's own bit, or
    // always (no flag argument).
    const auto denyCall = [&](long call, int flagArgument) {
        filter.push_back(loadCall);
        if (flagArgument < 0) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(call), 0, 1));
            filter.push_back(deny);
            return;
        }
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(call), 0, 3));
        // The argument's low half (both machines are little-endian).
        const size_t argument = offsetof(seccomp_data, args) + size_t(flagArgument) * sizeof(uint64_t);
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, uint32_t(argument)));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, uint32_t(O_TMPFILE & ~O_DIRECTORY), 0, 1));
        filter.push_back(deny);
    };
    if (lack == TFileSystemLack::UnnamedFiles) {
        denyCall(SYS_openat, 2);
#ifdef SYS_open
        denyCall(SYS_open, 1);
#endif
    } else {
        for (const long call :
             {SYS_setxattr, SYS_lsetxattr, SYS_fsetxattr, SYS_removexattr, SYS_lremovexattr, SYS_fremovexattr})
            denyCall(call, -1);
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    if (lack == TFileSystemLack::UnnamedFiles) {
        const int file = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (file >= 0) ::close(file);
        return file < 0 && errno == EOPNOTSUPP;
    }
    return ::setxattr(dir.c_str(), "user.orvalis-test", "1", 1, 0) != 0 && errno == EOPNOTSUPP;
}

// From now on, this process ends at once (as killed, by SIGSYS) when it makes any of the
// calls, before the call does anything (a seccomp filter); false when that cannot be set up.
bool EndAtFirstCall(const std::vector<long>& calls) {
    if (kFilteredArchitecture == 0) return false;
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFilteredArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const long call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A child process saving onto the target the way Create and SaveAsSqlite do: it writes a
// new store of that many points beside the target and pauses, with a transaction still
// open when asked (its journal is then there too); let go on, it ends the transaction,
// replaces the target and returns the points. A umask of -1 leaves the child's own.
std::unique_ptr<TStoreFileChild> ChildSavingOnto(const std::string& target, int32_t points, bool openTransaction,
                                                 int childUmask = -1, TFileSystemLack lack = TFileSystemLack::Nothing) {
    auto child = std::make_unique<TStoreFileChild>([=](const TStoreFileChild::Pause& pause) -> int64_t {
        if (!LackFromNowOn(lack, fs::path(target).parent_path().string())) return INT64_MIN + 1;
        if (childUmask >= 0) ::umask(mode_t(childUmask));
        std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::CreateReplacement(StoreFileParam(target));
        InsertStoreFileBatch(*store, points);
        if (openTransaction)
            sqlite3_exec(store->Connection(), "BEGIN; INSERT INTO orvalis_layer VALUES (99, 'open')", nullptr, nullptr,
                         nullptr);
        pause();
        if (openTransaction) sqlite3_exec(store->Connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        CSqliteDataBase::Replace(std::move(store));
        return points;
    });
    EXPECT_TRUE(child->WaitForPause());
    return child;
}

// The directory's entries that are not in the other set.
std::set<std::string> EntriesBesides(const std::string& dir, const std::set<std::string>& others) {
    std::set<std::string> added;
    for (const std::string& name : DirectoryEntries(dir))
        if (!others.count(name)) added.insert(name);
    return added;
}

// Mode bits as written in octal.
std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "0%o", unsigned(mode));
    return text;
}

// The objects of the file as the sqlite3 shell counts them, or what failed.
std::string ShellCountOrFailure(const std::string& file) {
    try {
        return ShellObjectCount(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

struct stat StatusOf(const std::string& file) {
    struct stat status = {};
    if (::stat(file.c_str(), &status) != 0) throw std::runtime_error("no file " + file);
    return status;
}

// Whether the sqlite3 shell, another program, takes the file's write lock at once.
bool ShellTakesTheWriteLock(const std::string& file) {
    OrvalisTest::RequireTool("sqlite3");
    const std::string command =
        "sqlite3 " + OrvalisTest::ShellQuote(file) + " 'BEGIN IMMEDIATE; ROLLBACK;' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The mode bits and owner of a replaced file are those of the file it replaced, whether
// Create (in a child process, stopped while it writes) or SaveAsSqlite replaced it, and
// while the new file and its journal are written, neither has a permission bit the old
// file lacked. The owner is set before the mode, which keeps a set-group-id bit. A new
// file takes SQLite's mode for new files less the umask.
TEST_F(SqliteFileReplacementTest, ReplacedFilesKeepTheirModeAndOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another owner needs root";
    const std::string source = Path("source.sqlite");
    MakeStoreFile(source, 3);
    struct Case {
        const char* name;
        bool exists;
        mode_t mode;  // of the old file, or the child's umask for a new one
        uid_t owner;
        gid_t group;
    };
    const Case cases[] = {
        {"private to another user", true, 0600, 65534, 65534},
        {"readable by the group", true, 0640, 0, 65534},
        {"set-group-id, another user's", true, 02750, 65534, 65534},
        {"readable by everyone", true, 0644, 0, 0},
        {"a new file, umask 027", false, 027, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        for (const bool save : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (save ? ", saved" : ", created"));
            const std::string dir = Path("d" + std::to_string(index++));
            fs::create_directory(dir);
            const std::string target = dir + "/target.sqlite";
            if (c.exists) {
                MakeStoreFile(target, 50);
                ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
                ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            }
            const mode_t expected = c.exists ? c.mode : 0644 & ~c.mode;
            if (save) {
                if (!c.exists) continue;  // the test process keeps its umask
                EXPECT_EQ(CodeOf([&] { SaveAsSqlite(*CSqliteDataBase::Open(source), String(target)); }), 0u);
                EXPECT_EQ(ShellObjectCount(target), "3\n");
            } else {
                const std::set<std::string> before = DirectoryEntries(dir);
                const std::unique_ptr<TStoreFileChild> child =
                    ChildSavingOnto(target, 20, true, c.exists ? -1 : int(c.mode));
                const std::set<std::string> written = EntriesBesides(dir, before);
                EXPECT_EQ(written.size(), 2u);
                for (const std::string& name : written) {
                    const mode_t mode = StatusOf(dir + "/" + name).st_mode & 07777;
                    EXPECT_EQ(Octal(mode & ~expected), "00") << name << " has mode " << Octal(mode);
                }
                child->Resume();
                EXPECT_EQ(child->Finish(), 20);
                EXPECT_EQ(ShellObjectCount(target), "20\n");
            }
            const struct stat status = StatusOf(target);
            EXPECT_EQ(Octal(status.st_mode & 07777), Octal(expected));
            EXPECT_EQ(status.st_uid, c.owner);
            EXPECT_EQ(status.st_gid, c.group);
            EXPECT_EQ(DirectoryEntries(dir), std::set<std::string>{"target.sqlite"});
        }
    }
}

// The target's name as a test names it, and its last element.
struct TargetCase {
    const char* name;
    std::string base;
};

std::vector<TargetCase> ShortAndLongTargets() {
    return {
        {"a short name", "target.sqlite"},
        // The longest name whose journal's name still fits in 255 bytes.
        {"a name of 247 bytes", std::string(240, 'n') + ".sqlite"},
        // 123 two-byte characters: a name cut short is cut between characters.
        {"a name of 246 bytes in two-byte characters",
         [] {
             std::string base;
             for (int i = 0; i < 123; ++i) base += "\xc3\xa9";
             return base;
         }()},
    };
}

// Saves killed mid-way leave their new files (one with its journal) beside the target; the
// next save onto the target removes them, whatever the length of the target's name, while
// the new files of saves still running, in another process and in this one (whose SQLite
// locks stay held: the shell cannot take the write lock), stay until those saves end.
TEST_F(SqliteFileReplacementTest, KilledSavesLeaveNothingForTheNextSave) {
    const std::string source = Path("source.sqlite");
    MakeStoreFile(source, 3);
    int index = 0;
    for (const TargetCase& c : ShortAndLongTargets()) {
        SCOPED_TRACE(c.name);
        const std::string dir = Path("d" + std::to_string(index++));
        fs::create_directory(dir);
        const std::string target = dir + "/" + c.base;
        ASSERT_EQ(CodeOf([&] { MakeStoreFile(target, 50); }), 0u);
        const std::set<std::string> targetOnly = DirectoryEntries(dir);

        // Three saves at once, killed together.
        std::vector<std::unique_ptr<TStoreFileChild>> killed;
        for (const bool openTransaction : {false, true, false})
            killed.push_back(ChildSavingOnto(target, 2000, openTransaction));
        for (const std::unique_ptr<TStoreFileChild>& child : killed) child->Kill();
        const std::set<std::string> left = EntriesBesides(dir, targetOnly);
        EXPECT_EQ(left.size(), 4u);
        for (const std::string& name : left) {
            // Named after as much of the target's name as fits, cut between characters.
            const size_t prefix = name.find(".new-");
            EXPECT_LE(name.size(), 255u);
            EXPECT_EQ(c.base.compare(0, prefix, name, 0, prefix), 0) << name;
            EXPECT_TRUE(prefix == c.base.size() || (uint8_t(c.base[prefix]) & 0xC0) != 0x80) << name;
        }

        // Another process's save, still running, and one of this process.
        std::set<std::string> running = DirectoryEntries(dir);
        const std::unique_ptr<TStoreFileChild> child = ChildSavingOnto(target, 30, true);
        std::unique_ptr<CSqliteDataBase> store;
        ASSERT_EQ(CodeOf([&] { store = CSqliteDataBase::CreateReplacement(StoreFileParam(target)); }), 0u);
        InsertStoreFileBatch(*store, 40);
        ASSERT_EQ(sqlite3_exec(store->Connection(), "BEGIN; INSERT INTO orvalis_layer VALUES (99, 'open')", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        running = EntriesBesides(dir, running);
        EXPECT_EQ(running.size(), 4u);

        EXPECT_EQ(CodeOf([&] { SaveAsSqlite(*CSqliteDataBase::Open(source), String(target)); }), 0u);
        EXPECT_EQ(ShellObjectCount(target), "3\n");
        std::set<std::string> expected = targetOnly;
        expected.insert(running.begin(), running.end());
        EXPECT_EQ(DirectoryEntries(dir), expected);
        EXPECT_FALSE(ShellTakesTheWriteLock(store->FileName()));

        child->Resume();
        EXPECT_EQ(child->Finish(), 30);
        EXPECT_EQ(ShellObjectCount(target), "30\n");
        ASSERT_EQ(sqlite3_exec(store->Connection(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(CodeOf([&] { CSqliteDataBase::Replace(std::move(store)); }), 0u);
        EXPECT_EQ(ShellObjectCount(target), "40\n");
        EXPECT_EQ(DirectoryEntries(dir), targetOnly);
    }
}

// A save killed at its rename (just before it) leaves its new file whole and still marked
// as a save's beside the target, and the next save onto the target removes it. One killed
// just after its rename, before it takes its mark off, has put the new file in place: it
// opens as a store, and the next save onto it, or onto another target whose new files may
// have its name, replaces or passes it, and leaves nothing else.
TEST_F(SqliteFileReplacementTest, SavesKilledAroundTheirRenameLeaveNothingBehind) {
    const std::string source = Path("source.sqlite");
    MakeStoreFile(source, 3);
    std::vector<long> renames = {SYS_renameat, SYS_renameat2};
    std::vector<long> markRemovals = {SYS_removexattr, SYS_lremovexattr, SYS_fremovexattr};
#ifdef SYS_rename
    renames.push_back(SYS_rename);
#endif
    struct Case {
        const char* name;
        const std::vector<long>* killedAt;
        const char* target;  // the killed save's, beside roads.sqlite
        int64_t objects;     // of the target after the killed save
    };
    const Case cases[] = {
        {"killed at the rename", &renames, "roads.sqlite", 50},
        {"killed after the rename", &markRemovals, "roads.sqlite", 3},
        {"killed after the rename onto a name that saves onto roads.sqlite give their new files", &markRemovals,
         "roads.sqlite.new-abc123", 3},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Path("d" + std::to_string(index++));
        fs::create_directory(dir);
        const std::string roads = dir + "/roads.sqlite", target = dir + "/" + c.target;
        MakeStoreFile(roads, 50);
        if (target != roads) MakeStoreFile(target, 50);
        const std::set<std::string> before = DirectoryEntries(dir);
        TStoreFileChild killed([&](const TStoreFileChild::Pause&) -> int64_t {
            std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(source);
            if (!EndAtFirstCall(*c.killedAt)) return INT64_MIN + 1;
            SaveAsSqlite(*store, String(target));
            return 0;
        });
        EXPECT_EQ(killed.Finish(), INT64_MIN);
        const std::string objects = std::to_string(c.objects) + "\n";
        EXPECT_EQ(ShellObjectCount(target), objects);
        int64_t opened = -1;
        EXPECT_EQ(CodeOf([&] { opened = StoreObjectCount(*CSqliteDataBase::Open(target)); }), 0u);
        EXPECT_EQ(opened, c.objects);

        EXPECT_EQ(CodeOf([&] { InsertStoreFileBatch(*CSqliteDataBase::Create(StoreFileParam(roads)), 7); }), 0u);
        EXPECT_EQ(ShellObjectCount(roads), "7\n");
        if (target != roads) {
            EXPECT_EQ(ShellObjectCount(target), objects);
        }
        EXPECT_EQ(DirectoryEntries(dir), before);
    }
}

// A user other than root, in the groups of the files the tests give it, or in its own group
// alone.
constexpr uid_t kSavingUser = 1234;
const std::vector<gid_t> kSavingUserGroups{0, 65534};
const std::vector<gid_t> kSavingUserOwnGroup{kSavingUser};

// A save onto the target in a child process whose file systems lack what is given, run by
// root or, given its groups, by the saving user: its result (0, or a Result's code negated).
int64_t SaveInChild(const std::string& source, const std::string& target, TFileSystemLack lack,
                    const std::vector<gid_t>* userGroups = nullptr) {
    TStoreFileChild child([&](const TStoreFileChild::Pause&) -> int64_t {
        if (userGroups && (::setgroups(userGroups->size(), userGroups->data()) != 0 ||
                           ::setgid(kSavingUser) != 0 || ::setuid(kSavingUser) != 0))
            return INT64_MIN + 2;
        if (!LackFromNowOn(lack, fs::path(target).parent_path().string())) return INT64_MIN + 1;
        SaveAsSqlite(*CSqliteDataBase::Open(source), String(target));
        return 0;
    });
    return child.Finish();
}

std::string TextFileContents(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Beside the target lie a store that another engine process has open and is writing, and
// a text file, both named as a save's new file could be; saves killed mid-way leave their
// files (one with its journal) there too, and one of those is copied with its attributes
// (cp -a) to such a name. The next save onto the target removes what the killed saves
// left and nothing else: the store keeps every object its process writes, before and
// after the save, the copy its objects and the text its text. So it is where the saves'
// files are made by name (no unnamed files); where no extended attribute can be set,
// nothing shows a file to be a save's, and the killed saves' files stay as well.
TEST_F(SqliteFileReplacementTest, SavesRemoveOnlyWhatKilledSavesLeft) {
    const std::string source = Path("source.sqlite");
    MakeStoreFile(source, 3);
    struct Case {
        const char* name;
        TFileSystemLack lack;  // of the killed saves and of the next save
        bool leftoversGo;
    };
    const Case cases[] = {
        {"unnamed files", TFileSystemLack::Nothing, true},
        {"no unnamed files", TFileSystemLack::UnnamedFiles, true},
        {"no extended attributes", TFileSystemLack::Attributes, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Path("d" + std::to_string(index++));
        fs::create_directory(dir);
        const std::string target = dir + "/roads.sqlite";
        MakeStoreFile(target, 50);
        const std::string text = dir + "/roads.sqlite.new-backup";
        std::ofstream(text) << "kept\n";
        const std::string other = dir + "/roads.sqlite.new-241216";
        TStoreFileChild writer([&](const TStoreFileChild::Pause& pause) -> int64_t {
            std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Create(StoreFileParam(other));
            for (int i = 0; i < 15; ++i) InsertStoreFileBatch(*store, 10);
            pause();
            for (int i = 0; i < 15; ++i) InsertStoreFileBatch(*store, 10);
            return StoreObjectCount(*store);
        });
        ASSERT_TRUE(writer.WaitForPause());
        const std::set<std::string> kept = DirectoryEntries(dir);

        // Two saves at once, killed together.
        std::vector<std::unique_ptr<TStoreFileChild>> killed;
        for (const bool openTransaction : {false, true})
            killed.push_back(ChildSavingOnto(target, 200, openTransaction, -1, c.lack));
        for (const std::unique_ptr<TStoreFileChild>& child : killed) child->Kill();
        const std::set<std::string> left = EntriesBesides(dir, kept);
        EXPECT_EQ(left.size(), 3u);
        // A copy of a killed save's file, with its attributes, is no save's.
        const std::string copy = dir + "/roads.sqlite.new-copied";
        OrvalisTest::RunTool({"cp", "-a", dir + "/" + *left.begin(), copy}, "");
        const std::string copied = ShellCountOrFailure(copy);

        EXPECT_EQ(SaveInChild(source, target, c.lack), 0);
        EXPECT_EQ(ShellObjectCount(target), "3\n");
        std::set<std::string> expected = kept;
        expected.insert("roads.sqlite.new-copied");
        if (!c.leftoversGo) expected.insert(left.begin(), left.end());
        EXPECT_EQ(DirectoryEntries(dir), expected);
        EXPECT_EQ(ShellCountOrFailure(copy), copied);
        writer.Resume();
        EXPECT_EQ(writer.Finish(), 300);
        EXPECT_EQ(ShellCountOrFailure(other), "300\n");
        EXPECT_EQ(TextFileContents(text), "kept\n");
    }
}

// Every extended attribute of the file (its ACL among them), as getfattr dumps them.
std::string ExtendedAttributeDump(const std::string& file) {
    return OrvalisTest::RunTool({"getfattr", "--absolute-names", "-d", "-m", "-", "-e", "hex", file}, "");
}

std::string GetfaclText(const std::string& file) {
    return OrvalisTest::RunTool({"getfacl", "--absolute-names", "-n", file}, "");
}

// Whether a process of that user and group alone (no other groups) reads the file.
bool ReadableAsUser(uid_t user, gid_t group, const std::string& file) {
    OrvalisTest::RequireTool("setpriv");
    const std::string command = "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(group) +
                                " --clear-groups head -c 16 " + OrvalisTest::ShellQuote(file) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A replaced file's extended attributes, its ACL among them, are the new file's, whether
// root or the file's owner saves onto it: the file's group, to which the ACL gives nothing
// (the mode's group bits are the ACL's mask), still reads nothing, and the user that the
// ACL names still reads it, also where the ACL leaves the owner only reading; a file
// without an ACL gets none from its directory's default ACL. Where no attribute can be set
// (a child on a file system without them), or the owner saving it may not give it the old
// file's group (the new file stays in the owner's group), the new file gives no one more
// than the old file did.
TEST_F(SqliteFileReplacementTest, ReplacedFilesKeepTheirAttributesAndAcl) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users and reading as them needs root";
    // The saving user's source, in a directory of its own.
    fs::create_directory(Path("user"));
    const std::string source = Path("user/source.sqlite");
    MakeStoreFile(source, 3);
    ASSERT_EQ(::chown(Path("user").c_str(), kSavingUser, kSavingUser), 0);
    ASSERT_EQ(::chown(source.c_str(), kSavingUser, kSavingUser), 0);
    struct Case {
        const char* name;
        mode_t mode;
        gid_t group;
        const char* fileAcl;       // set on the old file, if any
        const char* directoryAcl;  // the directory's default ACL, if any
    };
    const Case cases[] = {
        {"an ACL that gives the group less than the mode", 0400, 65534, "g::---,u:65534:r--", nullptr},
        {"no ACL, in a directory whose default ACL names a user", 0640, 0, nullptr, "u:65534:rw-"},
    };
    enum class Saver { SaveAsSqlite, Create, SaveAsOwner, SaveAsOwnerOutsideGroup, SaveWithoutAttributes };
    const char* const saverNames[] = {"saved", "created", "saved by its owner",
                                      "saved by its owner outside its group", "saved without attributes"};
    // The user the ACL names, a member of the file's group, a member of the saving user's
    // group, anyone else.
    const std::pair<uid_t, gid_t> readers[] = {{65534, 4321}, {4321, 65534}, {4321, kSavingUser}, {4321, 4321}};
    int index = 0;
    for (const Case& c : cases) {
        for (const Saver saver : {Saver::SaveAsSqlite, Saver::Create, Saver::SaveAsOwner,
                                  Saver::SaveAsOwnerOutsideGroup, Saver::SaveWithoutAttributes}) {
            SCOPED_TRACE(std::string(c.name) + ", " + saverNames[int(saver)]);
            const std::string dir = Path("d" + std::to_string(index++));
            fs::create_directory(dir);
            const std::string target = dir + "/roads.sqlite";
            MakeStoreFile(target, 50);
            const bool byOwner = saver == Saver::SaveAsOwner || saver == Saver::SaveAsOwnerOutsideGroup;
            const uid_t owner = byOwner ? kSavingUser : 0;
            ASSERT_EQ(::chown(dir.c_str(), owner, 0), 0);
            ASSERT_EQ(::chown(target.c_str(), owner, c.group), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            OrvalisTest::RunTool({"setfattr", "-n", "user.origin", "-v", "survey", target}, "");
            if (c.fileAcl) OrvalisTest::RunTool({"setfacl", "-m", c.fileAcl, target}, "");
            if (c.directoryAcl) OrvalisTest::RunTool({"setfacl", "-d", "-m", c.directoryAcl, dir}, "");
            const std::string dump = ExtendedAttributeDump(target), acl = GetfaclText(target);
            std::vector<bool> readBefore;
            for (const auto& [user, group] : readers) readBefore.push_back(ReadableAsUser(user, group, target));

            if (saver == Saver::SaveAsSqlite)
                EXPECT_EQ(CodeOf([&] { SaveAsSqlite(*CSqliteDataBase::Open(source), String(target)); }), 0u);
            else if (saver == Saver::Create)
                EXPECT_EQ(CodeOf([&] { InsertStoreFileBatch(*CSqliteDataBase::Create(StoreFileParam(target)), 3); }),
                          0u);
            else if (byOwner)
                EXPECT_EQ(SaveInChild(source, target, TFileSystemLack::Nothing,
                                      saver == Saver::SaveAsOwner ? &kSavingUserGroups : &kSavingUserOwnGroup),
                          0);
            else
                EXPECT_EQ(SaveInChild(source, target, TFileSystemLack::Attributes), 0);
            EXPECT_EQ(ShellObjectCount(target), "3\n");
            EXPECT_EQ(DirectoryEntries(dir), std::set<std::string>{"roads.sqlite"});
            for (size_t i = 0; i < std::size(readers); ++i) {
                const bool reads = ReadableAsUser(readers[i].first, readers[i].second, target);
                if (saver == Saver::SaveWithoutAttributes || saver == Saver::SaveAsOwnerOutsideGroup)
                    EXPECT_FALSE(reads && !readBefore[i]) << "reader " << i << " reads the new file only";
                else
                    EXPECT_EQ(reads, readBefore[i]) << "reader " << i;
            }
            if (saver != Saver::SaveWithoutAttributes && saver != Saver::SaveAsOwnerOutsideGroup) {
                EXPECT_EQ(GetfaclText(target), acl);
                EXPECT_EQ(ExtendedAttributeDump(target), dump);
            }
        }
    }
}

// A name as long as SQLite opens and journals is created and saved onto: a last element of
// up to 247 bytes, and a whole path, links resolved, of up to 504 bytes (512 less the
// journal's "-journal"); so is a name whose directory is reached through a link, where a
// file that another program keeps in WAL mode is refused as anywhere else. Nothing is left
// beside the target.
TEST_F(SqliteFileReplacementTest, NamesAsLongAsSqliteOpensAreSavedOnto) {
    const std::string source = Path("source.sqlite");
    MakeStoreFile(source, 3);
    // A directory whose path, links resolved, leaves 20 bytes for the target's name.
    std::string deep = fs::canonical(iDir).string();
    while (deep.size() < 504 - 21 - 50) {
        deep += "/" + std::string(49, 'd');
        fs::create_directory(deep);
    }
    deep += "/" + std::string(504 - 21 - deep.size() - 1, 'e');
    fs::create_directory(deep);
    ASSERT_EQ(deep.size() + 21, 504u);
    fs::create_directory_symlink(deep, Path("link"));

    fs::create_directory(Path("real"));
    fs::create_directory_symlink(Path("real"), Path("short-link"));

    std::vector<TargetCase> cases = ShortAndLongTargets();
    cases.push_back({"a short name through a directory link", "short-link/target.sqlite"});
    cases.push_back({"a path of 504 bytes", deep + "/" + std::string(20, 'p')});
    cases.push_back({"a path of 504 bytes through a link", Path("link/" + std::string(13, 'q') + ".sqlite")});
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.base.front() == '/' ? c.base : Path(c.base);
        const std::string dir = fs::path(target).parent_path().string();
        const std::set<std::string> before = DirectoryEntries(dir);
        EXPECT_EQ(CodeOf([&] { InsertStoreFileBatch(*CSqliteDataBase::Create(StoreFileParam(target)), 5); }), 0u);
        EXPECT_EQ(ShellCountOrFailure(target), "5\n");
        EXPECT_EQ(CodeOf([&] { SaveAsSqlite(*CSqliteDataBase::Open(source), String(target)); }), 0u);
        EXPECT_EQ(ShellCountOrFailure(target), "3\n");
        std::set<std::string> expected = before;
        expected.insert(fs::path(target).filename().string());
        EXPECT_EQ(DirectoryEntries(dir), expected);
        fs::remove(target);
    }

    // Through a directory link, too, a file that the shell keeps in WAL mode is left alone.
    const std::string held = Path("short-link/held.sqlite");
    ASSERT_EQ(CodeOf([&] { MakeStoreFile(held, 50); }), 0u);
    OrvalisTest::TStoreFileShell shell(held);
    EXPECT_EQ(shell.Run("PRAGMA journal_mode = WAL; SELECT count(*) FROM orvalis_object;"), "wal\n50\n");
    EXPECT_EQ(CodeOf([&] { SaveAsSqlite(*CSqliteDataBase::Open(source), String(held)); }),
              ErrorCode::SqliteBase + SQLITE_BUSY);
    EXPECT_EQ(shell.Run("SELECT count(*) FROM orvalis_object;"), "50\n");
    shell.Quit();
    EXPECT_EQ(ShellObjectCount(held), "50\n");
}

// The lines of strace's record of the calls named, made by the child from when the test
// lets it go on to its end, with the paths of their descriptors.
std::vector<std::string> TracedCalls(TStoreFileChild& child, const std::string& calls, int64_t& result) {
    OrvalisTest::RequireTool("strace");
    const std::string record = ::testing::TempDir() + "orvalis-strace-" + std::to_string(child.Pid());
    const std::string pid = std::to_string(child.Pid());
    const pid_t tracer = ::fork();
    if (tracer < 0) throw std::runtime_error("no fork");
    if (tracer == 0) {
        ::closefrom(3);
        ::execlp("strace", "strace", "-qq", "-f", "-y", "-e", ("trace=" + calls).c_str(), "-o", record.c_str(), "-p",
                 pid.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The child is traced from the moment strace has attached to it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool attached = false; !attached;) {
        std::ifstream status("/proc/" + pid + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("TracerPid:", 0) == 0) attached = std::stoi(line.substr(10)) != 0;
        if (!attached && std::chrono::steady_clock::now() > deadline) {
            ::kill(tracer, SIGKILL);
            ::waitpid(tracer, nullptr, 0);
            throw std::runtime_error("strace did not attach");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child.Resume();
    result = child.Finish();
    ::waitpid(tracer, nullptr, 0);
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(record);
    return lines;
}

// A save that answered 0 outlives a power loss: the new file is synced before it is
// renamed over the target, and the directory after the rename. Seen by strace in a child
// process that saves onto an existing file by its absolute name and onto a new file by a
// name relative to its working directory.
TEST_F(SqliteFileReplacementTest, TheDirectoryIsSyncedAfterTheRename) {
    // The source lives in another directory: its closing syncs nothing of the target's.
    fs::create_directory(Path("source"));
    const std::string source = Path("source/source.sqlite");
    MakeStoreFile(source, 3);
    const std::string dir = fs::canonical(iDir).string();
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "an existing file" : "a new file");
        const std::string target = dir + (exists ? "/old.sqlite" : "/new.sqlite");
        const std::string name = exists ? target : fs::path(target).filename().string();
        if (exists) MakeStoreFile(target, 50);
        TStoreFileChild child([&](const TStoreFileChild::Pause& pause) -> int64_t {
            const TScopedWorkingDirectory cwd(dir);
            std::unique_ptr<CSqliteDataBase> store = CSqliteDataBase::Open(source);
            pause();
            SaveAsSqlite(*store, String(name));
            return 0;
        });
        ASSERT_TRUE(child.WaitForPause());
        int64_t result = -1;
        const std::vector<std::string> lines = TracedCalls(child, "fsync,fdatasync,rename,renameat,renameat2", result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ShellObjectCount(target), "3\n");

        size_t rename = lines.size();
        size_t fileSyncs = 0, directorySyncs = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.find("rename") != std::string::npos && line.find("\"" + name + "\"") != std::string::npos &&
                line.find("= 0") != std::string::npos)
                rename = i;
            else if (rename == lines.size() && line.find(".new-") != std::string::npos &&
                     line.find("sync(") != line.npos)
                ++fileSyncs;
            else if (rename < i && line.find("sync(") != std::string::npos &&
                     line.find("<" + dir + ">) = 0") != std::string::npos)
                ++directorySyncs;
        }
        std::string record;
        for (const std::string& line : lines) record += line + "\n";
        ASSERT_LT(rename, lines.size()) << record;
        EXPECT_GE(fileSyncs, 1u) << record;
        EXPECT_EQ(directorySyncs, 1u) << record;
    }
}

}  // namespace
