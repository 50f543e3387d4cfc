#pragma once
// Font files for the typeface tests: faces of Debian's font packages, and small subsets
// of them made with fonttools' pyftsubset.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExternalTool.h"

namespace OrvalisTest {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const std::string kDejaVuSansOblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
inline const std::string kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const std::string kWqyMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
inline const std::string kUrwNimbusRoman = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";

inline std::vector<uint8_t> ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A subset of DejaVu Sans with the glyphs of the text, in a temporary file that goes
// with the object.
class SubsetFont {
public:
    explicit SubsetFont(const std::string& text, size_t padTo = 0) {
        char name[] = "/tmp/orvalis-font-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        iName = name;
        RunTool({"pyftsubset", kDejaVuSans, "--text=" + text, "--no-hinting", "--output-file=" + iName}, "");
        if (padTo) {
            // FreeType reads the tables the directory names and ignores bytes after them.
            std::vector<uint8_t> bytes = ReadFile(iName);
            if (bytes.size() < padTo) bytes.resize(padTo, 0);
            std::ofstream(iName, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
    }
    ~SubsetFont() { std::remove(iName.c_str()); }
    SubsetFont(const SubsetFont&) = delete;
    SubsetFont& operator=(const SubsetFont&) = delete;
    const std::string& Name() const { return iName; }
    std::vector<uint8_t> Bytes() const { return ReadFile(iName); }

private:
    std::string iName;
};

}  // namespace OrvalisTest
