// Extended road types of routing tables on arbitrary bytes: the first byte chooses the
// form (with or without the reverse index, format version 7 or 8), the rest is read as
// records until the data ends. Every record read writes and reads back the same.
#include <cstdlib>
#include <cstring>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "routing/route/ExtendedRoadType.h"

using namespace OrvalisCore;
using Router::TExtendedRoadType;

namespace {

void Write(const TExtendedRoadType& t, bool withReverseIndex, MemoryOutputStream& out) {
    DataOutputStream data(out);
    t.Write(data, withReverseIndex);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool withReverseIndex = data[0] & 1;
    const int32_t version = (data[0] & 2) ? 8 : 7;
    MemoryInputStream stream(data + 1, size - 1);
    DataInputStream in(stream);
    try {
        for (int records = 0; records < 4096; records++) {  // the end of the data ends it with Result 3
            TExtendedRoadType t;
            t.Read(in, withReverseIndex, version);
            MemoryOutputStream first;
            Write(t, withReverseIndex, first);
            MemoryInputStream back(first.Data(), first.Size());
            DataInputStream backIn(back);
            TExtendedRoadType again;
            again.Read(backIn, withReverseIndex, 8);
            MemoryOutputStream second;
            Write(again, withReverseIndex, second);
            if (first.Size() != second.Size() || std::memcmp(first.Data(), second.Data(), first.Size()) != 0)
                std::abort();
        }
    } catch (const Result&) {
    }
    return 0;
}
