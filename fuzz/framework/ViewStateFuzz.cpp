// The view-state and perspective XML readers over arbitrary text: every outcome is a record
// or a code. A record read writes a text that reads back to the same text, and a failed
// read leaves the destination as it was.
#include <cstdlib>
#include <string>

#include "framework/api/ViewState.h"

using namespace OrvalisCore;

namespace {

// Destinations that are not the defaults.
void Mark(ViewState& state) { state.width = 77; }
void Mark(PerspectiveParam& param) { param.fieldOfView = 77; }

template <class Record>
void Check(const std::string& text) {
    Record record;
    Mark(record);
    const std::string before = record.ToXml();
    const uint32_t code = record.ReadFromXml(text.c_str());
    if (code != 0) {
        if (record.ToXml() != before) abort();
        return;
    }
    const std::string written = record.ToXml();
    Record again;
    if (again.ReadFromXml(written.c_str()) != 0 || again.ToXml() != written) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The readers take zero-terminated text: the text ends at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string terminated(text.c_str());
    Check<ViewState>(terminated);
    Check<PerspectiveParam>(terminated);
    return 0;
}
