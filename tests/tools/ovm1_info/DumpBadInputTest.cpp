// Damaged map files under the object dumps: truncations and byte flips of files full of
// objects end in output and a status, never a crash, an overrun or a hang. Every third
// place is damaged, the next file starting one further, to stay quick; the fuzz target of
// the same path covers the rest.

#include "InspectorRun.h"
#include "Ovm1DumpSeeds.h"
#include "Ovm1FoundInputs.h"
#include "base/Result.h"

using namespace OrvalisTest;

namespace {

// The Result the dumps of -D and -a on the bytes held in memory end in: 0 when they
// succeed. Anything thrown that is not a Result (std::bad_alloc, a library's exception)
// escapes and fails the test.
uint32_t DumpInMemory(const Bytes& bytes) {
    const OrvalisCore::InspectorSettings settings = AllObjectsAndTotals();
    OrvalisCore::TStringTextOutput out;
    try {
        OrvalisCore::MemoryInputStream stream(bytes.data(), bytes.size());
        OrvalisCore::RunReports(settings, stream, out);
    } catch (const OrvalisCore::Result& result) {
        return result.Code();
    }
    return 0;
}

// What damaged map data may end in: corrupt data, data that ends early, or a file that is
// not a map file at all (a damaged header).
bool IsReadFailure(uint32_t code) {
    using namespace OrvalisCore::ErrorCode;
    return code == Corrupt || code == EndOfData || code == UnknownDataFormat;
}

}  // namespace

TEST(DumpBadInput, TruncatedAndFlippedFilesEndInAStatus) {
    size_t start = 0;
    for (const auto& [name, bytes] : Ovm1DumpSeedFiles()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DumpInMemory(bytes), 0u);
        // Every byte of the files is read, so no truncation passes.
        for (size_t n = start % 3; n < bytes.size(); n += 3) {
            const uint32_t code = DumpInMemory(Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(n)));
            EXPECT_TRUE(IsReadFailure(code)) << "cut at " << n << " of " << bytes.size() << ": " << code;
        }
        // A flip may pass unnoticed (in coordinates, say). When it does not, it is a read
        // failure, or a header that now names a version, projection type or projection
        // this file cannot have.
        static constexpr uint8_t kFlips[] = {0xFF, 0x80, 0x01};
        for (size_t i = start % 3; i < bytes.size(); i += 3) {
            Bytes damaged = bytes;
            damaged[i] ^= kFlips[i % 3];
            const uint32_t code = DumpInMemory(damaged);
            using namespace OrvalisCore::ErrorCode;
            EXPECT_TRUE(code == 0 || IsReadFailure(code) || code == UnsupportedVersion || code == Unimplemented ||
                        code == NoProjection)
                << "flip at " << i << ": " << code;
        }
        ++start;
    }
}

// The files fuzzing found end in their code and its message, dumped from a file as on the
// command line.
TEST_F(InspectorTest, FoundInputsEndInTheirCodes) {
    for (const Ovm1FoundInput& found : Ovm1FoundInputs()) {
        SCOPED_TRACE(found.what);
        const InspectorRun run = Inspect(found.bytes, {"-n", "-d*"});
        EXPECT_EQ(run.status, int(found.code));
        if (found.code == OrvalisCore::ErrorCode::Corrupt) {
            EXPECT_EQ(run.output, "corrupt\n");
        }
    }
}
