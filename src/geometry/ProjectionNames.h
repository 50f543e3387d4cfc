#pragma once
// Descriptive names of PROJ projections, by the short name that follows "+proj=".

#include <map>
#include <string>
#include <string_view>

namespace OrvalisCore {

using ProjectionNameTable = std::map<std::string, std::string, std::less<>>;

// The process-wide table, ordered by byte-wise comparison of the short names.
const ProjectionNameTable& ProjectionNames();
// The descriptive name of a short name (exact, case-sensitive match), null when none.
const char* ProjectionDescriptiveName(std::string_view shortName);
// The short name of a PROJ definition: the characters after the first "+proj=" up to the
// first white-space character or the end; empty when there is no "+proj=".
std::string_view ProjectionShortName(std::string_view utf8Definition);

}  // namespace OrvalisCore
