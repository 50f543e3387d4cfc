/*
 * Cuts the build's version text at its first two hyphens once, on first use, and hands out
 * references to the stored pieces, valid until the program's statics are destroyed.
 */
#include "base/Version.h"

#ifndef ORVALIS_BUILD_VERSION
#define ORVALIS_BUILD_VERSION "0.1-0-unknown"
#endif

namespace OrvalisCore {

namespace {

struct VersionRecord {
    std::string text = ORVALIS_BUILD_VERSION;
    std::string release;
    std::string build;

    VersionRecord() {
        size_t first = text.find('-');
        release = text.substr(0, first);
        if (first != std::string::npos) {
            // "0.1-0-unknown" has hyphens at 3 and 5, so build gets 5 - 3 - 1 = 1 character, "0".
            size_t second = text.find('-', first + 1);
            build = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        }
    }
};

const VersionRecord& Record() {
    static const VersionRecord record;
    return record;
}

}  // namespace

const std::string& EngineVersionText() { return Record().text; }
const std::string& EngineVersion() { return Record().release; }
const std::string& EngineBuild() { return Record().build; }

}  // namespace OrvalisCore
