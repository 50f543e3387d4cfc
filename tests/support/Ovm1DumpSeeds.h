#pragma once
// Small OVM1 files full of objects, made with the test writer: they seed the fuzz target
// of the open-and-dump path and the bad-input tests of the object dumps.

#include <string>
#include <utility>
#include <vector>

#include "ByteWriter.h"

namespace OrvalisTest {

// Named files: every record kind and flag with a string table (version 8, UTF-8); route
// sections of every table kind (version 7, UTF-16, 5-byte positions); an old file that
// stores metres (version 4.0) with three-child tiles; lower resolutions; array objects; a
// neighbourhood to describe around the centre of its extent.
std::vector<std::pair<std::string, Bytes>> Ovm1DumpSeedFiles();

}  // namespace OrvalisTest
