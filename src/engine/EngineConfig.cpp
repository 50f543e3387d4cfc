// Reading configuration documents into the engine.
#include "base/FileInputStream.h"
#include "base/XmlReader.h"
#include "engine/Engine.h"
#include "style/ConfigHandler.h"

namespace OrvalisCore {

namespace {

// A configuration is read once from front to back; the blocks only batch the reads.
constexpr int64_t kConfigBlockSize = 65536;
constexpr int32_t kConfigBlockCount = 32;

}  // namespace

void CEngine::LoadConfigFile(const MString& fileName, XmlErrorPosition* position) {
    FileInputStream stream(fileName.ToUtf8(), kConfigBlockSize, kConfigBlockCount);
    LoadConfig(stream, position);
}

void CEngine::LoadConfig(MInputStream& stream, XmlErrorPosition* position) {
    CConfigHandler handler(OwnAbbreviations());
    Sax::CXmlReader reader(&handler);
    reader.Parse(stream, position);
}

}  // namespace OrvalisCore
