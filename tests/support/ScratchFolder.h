#pragma once
// A scratch folder for a test's files.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace OrvalisTest {

// A folder of its own under /tmp, removed with everything in it at the end of the scope.
class TScratchFolder {
public:
    TScratchFolder() {
        char name[] = "/tmp/orvalis-test-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("cannot make a scratch folder");
        iPath = name;
    }
    ~TScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(iPath, error);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    std::string Path(const std::string& name) const { return iPath + "/" + name; }
    std::string Write(const std::string& name, const std::string& contents) const {
        std::ofstream(Path(name), std::ios::binary) << contents;
        return Path(name);
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string iPath;
};

}  // namespace OrvalisTest
