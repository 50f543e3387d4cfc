// Text-index tries of arbitrary bytes open and are searched under every kind of matching
// without a crash, an overrun, a hang or a huge allocation, or end in a Result.
// Input: a settings byte (bit 0 UTF-16 strings, bit 1 5-byte positions, bits 2-7 the
// eager levels), then the table.
#include <cstdlib>
#include <memory>

#include "base/DataInputStream.h"
#include "base/Result.h"
#include "formats/ovm1/TextIndex.h"

using namespace OrvalisCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t settings = data[0];
    MemoryInputStream stream(data + 1, size - 1);
    std::unique_ptr<DataInputStream> reader;
    if (settings & 2) reader = std::make_unique<TDataInputStream5ByteFilePos>(stream);
    else reader = std::make_unique<DataInputStream>(stream);
    reader->SetTextEncoding(settings & 1 ? DataStream::kUtf16 : DataStream::kUtf8);

    struct Search {
        const char* text;
        uint16_t flags;
    };
    static const Search kSearches[] = {{"b", 1}, {"berlin", 0}, {"bremn", 62}, {"st gallen", 34}, {"hambrug", 8},
                                       {"Be", 5}};
    static const int32_t kLayers[] = {0, 1, 7};
    const std::vector<String> keys{String(""), String("name*"), String("sc")};
    size_t reported = 0;
    try {
        CType1TextIndex index(*reader, settings >> 2);
        for (const Search& s : kSearches) {
            for (int variant = 0; variant < 2; ++variant) {
                try {
                    index.Find(
                        [&](uint64_t) {
                            // Stop now and then to exercise the stop flag.
                            return ++reported % 97 != 0;
                        },
                        *reader, String(s.text), TCompareFlags(s.flags), variant ? kLayers : nullptr, 3,
                        variant ? &keys : nullptr);
                } catch (const Result& result) {
                    if (result.Code() != ErrorCode::Corrupt && result.Code() != ErrorCode::EndOfData) abort();
                }
            }
        }
    } catch (const Result& result) {
        if (result.Code() != ErrorCode::Corrupt && result.Code() != ErrorCode::EndOfData) abort();
    }
    return 0;
}
