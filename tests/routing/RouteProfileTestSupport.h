#pragma once
// Route profiles to and from route-profile XML in memory, for the routing tests.

#include <ostream>
#include <string>

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "routing/route/RouteProfile.h"

namespace RoutingTest {

inline std::string ProfileXml(const OrvalisCore::RouteProfile& profile) {
    OrvalisCore::MemoryOutputStream out;
    if (int32_t code = profile.WriteAsXml(out)) throw OrvalisCore::Result(uint32_t(code));
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

inline OrvalisCore::RouteProfile ProfileFromXml(const std::string& xml) {
    OrvalisCore::MemoryInputStream stream(xml.data(), xml.size());
    return OrvalisCore::RouteProfile(stream);
}

// The code ReadFromXml returns for the document, read into a copy of the car profile that
// must stay unchanged on failure.
inline int32_t ReadCode(const std::string& xml) {
    OrvalisCore::RouteProfile profile;
    OrvalisCore::MemoryInputStream stream(xml.data(), xml.size());
    const int32_t code = profile.ReadFromXml(stream);
    if (code != 0 && !(profile == OrvalisCore::RouteProfile())) return -1;
    return code;
}

}  // namespace RoutingTest

namespace OrvalisCore {
// GoogleTest prints profiles as their XML.
inline void PrintTo(const RouteProfile& profile, std::ostream* os) { *os << RoutingTest::ProfileXml(profile); }
}  // namespace OrvalisCore
