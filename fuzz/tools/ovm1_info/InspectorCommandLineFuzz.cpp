// The inspector's command line of arbitrary arguments: parsing ends in settings or Result
// 15 with its message, and the settings then drive the reports (header, layers, the -f
// address search, the -d/-D/-a dumps with their conditions under each -e extent) on a small
// map with addresses, which end in output or a Result. The file name of the arguments is
// parsed but never opened: the reports read the built-in map.
// Input: the arguments, separated by zero bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/Result.h"
#include "framework/StreetFind.h"
#include "routing/route/RouteProfileXml.h"
#include "tools/ovm1_info/CommandLine.h"
#include "tools/ovm1_info/Inspector.h"

using namespace OrvalisCore;

namespace {

class TDiscardOutput final : public MTextOutput {
public:
    void Write(std::string_view) override {}
};

// The map with places, streets, buildings and postcodes of the dump target's seeds.
std::vector<uint8_t> ReadMap() {
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(ORVALIS_SOURCE_DIR "/fuzz/corpus/ovm1_dump/address.ovm1", "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    if (bytes.empty()) __builtin_trap();  // a harness without its map tests nothing
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (InstallStreetAreaFinder(), InstallRouteProfileReader(), true);
    (void)installed;
    static const std::vector<uint8_t> map = ReadMap();
    if (size > 4096) return 0;

    std::vector<std::string> arguments{"ovm1_info", ""};
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back().push_back(char(data[i]));
        }
    }
    if (arguments.size() > 64) return 0;
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());

    TDiscardOutput out;
    InspectorSettings settings;
    try {
        settings = ParseCommandLine(int(argv.size()), argv.data(), out);
    } catch (const Result& result) {
        if (result.Code() != ErrorCode::InvalidArgument) __builtin_trap();
        return 0;
    }
    settings.threads = 1;  // the fuzzer follows one thread
    MemoryInputStream stream(map.data(), map.size());
    try {
        RunReports(settings, stream, out);
    } catch (const Result&) {
    }
    return 0;
}
