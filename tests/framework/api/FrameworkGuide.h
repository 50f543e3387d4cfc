#pragma once
// The code blocks of the Framework guide (docs/libraries/framework-api.md), made into
// functions by GuideBlocks.cmake when the test program is built.

#include <string>
#include <vector>

namespace OrvalisCore {
class Framework;
}

struct TGuideBlock {
    int number;  // in page order, from 0
    // A block that makes its own framework: whether it made one.
    bool (*makesFramework)(const std::string& dataDir);
    // A block that works on a framework made as the guide's first block makes it.
    void (*usesFramework)(OrvalisCore::Framework& framework, const std::string& dataDir);
};

std::vector<TGuideBlock> GuideBlocks();
