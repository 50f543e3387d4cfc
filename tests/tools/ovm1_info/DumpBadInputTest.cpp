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

// The dumps of -D and -a on the bytes held in memory; the status of the run.
int DumpInMemory(const Bytes& bytes) {
    OrvalisCore::InspectorSettings settings;
    settings.info = false;
    OrvalisCore::DumpRequest all;
    all.text = OrvalisCore::String("*");
    all.coordinates = true;
    OrvalisCore::DumpRequest totals = all;
    totals.coordinates = false;
    totals.areaOnly = true;
    settings.dumps = {all, totals};
    OrvalisCore::TStringTextOutput out;
    return OrvalisCore::ReportFailure(
        [&] {
            OrvalisCore::MemoryInputStream stream(bytes.data(), bytes.size());
            OrvalisCore::RunReports(settings, stream, out);
        },
        "ovm1_info", out);
}

}  // namespace

TEST(DumpBadInput, TruncatedAndFlippedFilesEndInAStatus) {
    size_t start = 0;
    for (const auto& [name, bytes] : Ovm1DumpSeedFiles()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DumpInMemory(bytes), 0);
        size_t cuts = 0, failures = 0;
        for (size_t n = start % 3; n < bytes.size(); n += 3, cuts++) {
            const Bytes cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
            failures += DumpInMemory(cut) != 0;
        }
        EXPECT_GT(failures, cuts / 2);  // most cuts lose data that is read
        static constexpr uint8_t kFlips[] = {0xFF, 0x80, 0x01};
        for (size_t i = start % 3; i < bytes.size(); i += 3) {
            Bytes damaged = bytes;
            damaged[i] ^= kFlips[i % 3];
            DumpInMemory(damaged);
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
        if (found.code == OrvalisCore::ErrorCode::Corrupt) EXPECT_EQ(run.output, "corrupt\n");
    }
}
