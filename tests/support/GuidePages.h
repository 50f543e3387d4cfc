#pragma once
// The code of the guides, as tests read it: a page's fenced blocks of one language, and
// whether a block is a piece of an example program, line for line, so that what a
// newcomer copies from a page is what CI builds and runs.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace OrvalisTest {

inline std::string ReadTextFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The blocks fenced by ```language and ```, in page order, each line with its line feed; a
// block left open fails the test.
inline std::vector<std::string> FencedBlocks(const std::string& page, const std::string& language) {
    std::istringstream text(page);
    std::vector<std::string> blocks;
    std::string line;
    bool inBlock = false;
    while (std::getline(text, line)) {
        if (!inBlock && line == "```" + language) {
            inBlock = true;
            blocks.emplace_back();
        } else if (inBlock && line == "```") {
            inBlock = false;
        } else if (inBlock) {
            blocks.back() += line + "\n";
        }
    }
    EXPECT_FALSE(inBlock) << "a ```" << language << " block is not closed";
    return blocks;
}

// Whether the block's lines stand in the program as they are, one after another, each
// indented by the same 0, 4 or 8 spaces (the program's own nesting).
inline bool IsPieceOf(const std::string& block, const std::string& program) {
    for (int indent = 0; indent < 3; ++indent) {
        std::istringstream lines(block);
        std::string line, piece = "\n";
        while (std::getline(lines, line)) piece += std::string(4 * indent, ' ') + line + "\n";
        if (program.find(piece) != std::string::npos) return true;
    }
    return false;
}

}  // namespace OrvalisTest
