// The route-profile reader on arbitrary bytes: every document gives a profile or a
// Result. A profile read is written again, and what was written reads back equal (names
// holding tabs or line breaks aside, which attribute values do not keep).
#include <cstdlib>
#include <string>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "routing/route/RouteProfile.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RouteProfile profile;
    MemoryInputStream stream(data, size);
    if (profile.ReadFromXml(stream) != 0) {
        if (!(profile == RouteProfile())) std::abort();  // unchanged on failure
        return 0;
    }
    MemoryOutputStream out;
    if (profile.WriteAsXml(out) != 0) std::abort();
    MemoryInputStream written(out.Data(), out.Size());
    RouteProfile again(RouteProfileType::Ski);
    if (again.ReadFromXml(written) != 0) std::abort();
    if (profile.name.find_first_of("\t\r\n") == std::string::npos && !(again == profile)) std::abort();
    return 0;
}
