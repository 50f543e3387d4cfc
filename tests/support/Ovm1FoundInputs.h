#pragma once
// Map files that fuzzing found to break a reader, kept byte for byte as test cases and as
// seeds of the open-and-dump fuzz target. Each names the Result that opening and reading
// it must give.

#include <cstdint>
#include <string>
#include <vector>

#include "ByteWriter.h"

namespace OrvalisTest {

struct Ovm1FoundInput {
    std::string name;  // the seed's file name
    Bytes bytes;
    uint32_t code;  // what opening the file as a map database gives
    std::string what;
};

std::vector<Ovm1FoundInput> Ovm1FoundInputs();

}  // namespace OrvalisTest
