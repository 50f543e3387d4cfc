#pragma once
// Process-wide settings changed for the life of an object and put back when it goes, also
// when a failed assertion leaves the test early: an environment variable, the working
// directory. Change them only while no other thread may read them.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace OrvalisTest {

class TScopedVariable {
public:
    TScopedVariable(const char* name, const std::string& value) : iName(name) {
        if (const char* old = std::getenv(name)) iOld = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~TScopedVariable() {
        if (iOld)
            ::setenv(iName.c_str(), iOld->c_str(), 1);
        else
            ::unsetenv(iName.c_str());
    }
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    std::string iName;
    std::optional<std::string> iOld;
};

class TScopedWorkingDirectory {
public:
    explicit TScopedWorkingDirectory(const std::filesystem::path& directory)
        : iOld(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~TScopedWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(iOld, ignored);
    }
    TScopedWorkingDirectory(const TScopedWorkingDirectory&) = delete;
    TScopedWorkingDirectory& operator=(const TScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path iOld;
};

}  // namespace OrvalisTest
