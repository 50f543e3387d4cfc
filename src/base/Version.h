#pragma once
// The engine's build version text: release, count of changes since it, revision
// ("1.2-45-gabc123"), set when the engine is built.

#include <string>

namespace OrvalisCore {

const std::string& EngineVersionText();
// The part before the first hyphen.
const std::string& EngineVersion();
// The part between the first and the second hyphen (to the end without a second one).
const std::string& EngineBuild();

}  // namespace OrvalisCore
