// The inspector's header, table and layer report on arbitrary bytes: every input ends in
// a report or a Result.
//
// Making a projection through PROJ takes milliseconds, which would slow the search to a
// crawl; the whole report runs only for files whose projection table asks for the Web
// Mercator projection that the engine computes itself. The others have their directory
// and layers read without the global information and the projection.

#include <cstddef>
#include <cstdint>

#include "base/DataInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "tools/ovm1_info/InspectorReader.h"

namespace {

using namespace OrvalisCore;

class TDiscardOutput final : public MTextOutput {
public:
    void Write(std::string_view) override {}
};

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Type 6 with central meridian 0 at the start of table 4.
bool QuickProjection(const uint8_t* data, size_t size, const InspectorReader& r) {
    auto table = r.Table(4);
    if (!table || table->start > size || size - table->start < 40) return false;
    const uint8_t* p = data + table->start;
    return BigEndian32(p) == 6 && BigEndian32(p + 36) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryInputStream stream(data, size);
    TDiscardOutput out;
    try {
        InspectorReader header(stream);
        ReadHeaderAndDirectory(header, out);
        if (!QuickProjection(data, size, header)) {
            // Strings in UTF-16 when the first byte of table 0 says so.
            auto info = header.Table(0);
            if (info && info->start < size && data[info->start] == 0)
                header.reader->SetTextEncoding(DataStream::kUtf16);
            PrintLayers(header, true, out);
            return 0;
        }
    } catch (const Result&) {
        return 0;
    }
    InspectorReader reader(stream);
    try {
        PrintHeaderAndTables(reader, out);
        PrintLayers(reader, true, out);
    } catch (const Result&) {
    }
    return 0;
}
