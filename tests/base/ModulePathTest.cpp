// The program's own path, the path of a module holding some code, and file times.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/ModulePath.h"

using namespace OrvalisCore;

namespace {

TEST(ModulePath, ExecutablePath) {
    int32_t length = GetExecutablePath(nullptr, 0, nullptr);
    // The program as it was started, its links resolved by the file system (not through
    // /proc, where the code under test looks).
    const std::string expected = std::filesystem::canonical(::testing::internal::GetArgvs()[0]).string();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(length, int32_t(expected.size()));

    // A buffer of exactly that size is filled, and the directory ends at the last '/'.
    std::string buffer(size_t(length), '\0');
    int32_t dirLength = -7;
    EXPECT_EQ(GetExecutablePath(buffer.data(), buffer.size(), &dirLength), length);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(dirLength, int32_t(expected.rfind('/')));

    // Too small: the needed length comes back and nothing is written.
    std::string small(5, 'x');
    dirLength = -7;
    EXPECT_EQ(GetExecutablePath(small.data(), small.size(), &dirLength), length);
    EXPECT_EQ(small, "xxxxx");
    EXPECT_EQ(dirLength, -7);

    EXPECT_EQ(ExecutablePath(), expected);
    // The test program is linked with the engine, so its own code is the caller's module.
    std::string caller(size_t(length), '\0');
    EXPECT_EQ(GetCallerModulePath(caller.data(), caller.size(), nullptr), length);
    EXPECT_EQ(caller, expected);
}

// A shared library loaded from a directory with non-ASCII characters in its name.
TEST(ModulePath, SharedLibraryUnderNonAsciiName) {
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&zlibVersion), &info), 0);
    char pattern[] = "/tmp/orvalis-pfad-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path directory = std::filesystem::path(pattern) / "Zürich Ωμέγα";
    std::filesystem::create_directory(directory);
    std::filesystem::path copy = directory / "libcopy.so";
    std::filesystem::copy_file(std::filesystem::canonical(info.dli_fname), copy);

    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const void* symbol = dlsym(library, "zlibVersion");
    ASSERT_NE(symbol, nullptr);
    char path[4096];
    int32_t dirLength = 0;
    int32_t length = GetModulePath(symbol, path, sizeof path, &dirLength);
    std::string expected = copy.string();
    EXPECT_EQ(std::string(path, size_t(std::max(length, 0))), expected);
    EXPECT_EQ(length, int32_t(expected.size()));  // bytes, not characters
    EXPECT_EQ(dirLength, int32_t(directory.string().size()));
    dlclose(library);

    // An address inside no module.
    int local = 0;
    EXPECT_EQ(GetModulePath(&local, path, sizeof path, nullptr), -1);
    std::filesystem::remove_all(pattern);
}

TEST(ModulePath, FileModificationTime) {
    EXPECT_EQ(FileModificationTime(""), 0);
    EXPECT_EQ(FileModificationTime(nullptr), 0);
    EXPECT_EQ(FileModificationTime("/nonexistent/file"), 0);
    // A file of the test's own, given a known time (2023-11-14 22:13:20 UTC) and one
    // before 1970.
    char pattern[] = "/tmp/orvalis-time-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/Zeit \xC3\xA4.txt";
    std::ofstream(path) << "x";
    for (const int64_t when : {int64_t(1700000000), int64_t(-86400)}) {
        const struct timespec times[2] = {{time_t(when), 0}, {time_t(when), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        EXPECT_EQ(FileModificationTime(path), when);
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
