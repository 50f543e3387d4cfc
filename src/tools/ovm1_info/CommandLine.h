#pragma once
// The inspector's command line: the settings it fills, the extent option and the usage
// text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/String.h"
#include "search/Address.h"
#include "tools/ovm1_info/TextOutput.h"

namespace OrvalisCore {

// West, south, east, north in degrees; all zero means the whole map.
struct TDegreeExtent {
    double west = 0, south = 0, east = 0, north = 0;
    bool IsWhole() const { return west == 0 && south == 0 && east == 0 && north == 0; }
};

// One -d, -D or -a option: the layer pattern with its optional condition, and the extent
// that was current when the option was read.
struct DumpRequest {
    String text;
    bool coordinates = false;  // -D
    bool areaOnly = false;     // -a
    TDegreeExtent extent;
};

struct InspectorSettings {
    std::string fileName;  // the bytes as typed; the last name wins
    bool info = true;      // cleared by -n
    bool verbose = false;  // -v and -V
    bool moreVerbose = false;  // -V
    bool metric = true;        // cleared by -i
    TDegreeExtent extent;      // the current extent, replaced by each -e
    Address address;           // -f: building, street, locality and postcode
    std::vector<DumpRequest> dumps;
    size_t threads = 1;  // for the object dumps; the program takes WorkerThreadCount()
};

// Reads "W,S,E,N" in degrees, or "zoom,x,y" of a Web Mercator tile, into extent. A text
// that is neither prints its message (without a line end) and leaves the extent all zero.
// Returns 0, 15 or the code of the refused tile.
uint32_t ParseExtent(std::string_view text, TDegreeExtent& extent, MTextOutput& out);

// Fills the settings from the arguments after the program name. An unknown option or a
// dump option without a value prints its message and throws Result 15; so does a command
// line without a file name.
InspectorSettings ParseCommandLine(int argc, const char* const* argv, MTextOutput& out);

// The usage text, headed by the program name as given and the engine's version.
void PrintUsage(const char* programName, MTextOutput& out);

}  // namespace OrvalisCore
