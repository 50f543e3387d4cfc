// A configuration document on arbitrary input, read into an abbreviation dictionary that
// starts with one entry, then used once to abbreviate a text. Entity bombs, deep nesting
// and huge forms must end in a Result code, in bounded time and memory.
#include <cstddef>
#include <cstdint>

#include "base/Abbreviation.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "base/XmlReader.h"
#include "style/ConfigHandler.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAbbreviationDictionary dictionary;
    dictionary.Add(String("Avenue"), String("Av."), AbbreviationRule::Anywhere);
    CConfigHandler handler(dictionary);
    Sax::CXmlReader reader(&handler);
    MemoryInputStream stream(data, size);
    try {
        reader.Parse(stream);
    } catch (const Result&) {
    }
    String text("North Avenue Street Mount Saint Road");
    text.Abbreviate(dictionary, false);
    return 0;
}
