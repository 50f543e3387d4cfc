// Map files wrapped in the enciphered container report exactly like the plain files when
// read with the key.

#include <gtest/gtest.h>

#include "InspectorRun.h"
#include "Ovm1Container.h"
#include "Ovm1DumpSeeds.h"
#include "Ovm1Samples.h"
#include "base/FileInputStream.h"
#include "formats/EncryptedFileInputStream.h"
#include "tools/ovm1_info/ObjectDumps.h"

using namespace OrvalisCore;

namespace {

class EncryptedMapTest : public InspectorTest {
protected:
    // The reports of -V on a stream, with the program's handling of failures.
    static InspectorRun Report(const std::function<std::unique_ptr<FileInputStream>()>& open) {
        InspectorSettings settings;
        settings.verbose = settings.moreVerbose = true;
        TStringTextOutput out;
        const int status = ReportFailure([&] { RunReports(settings, *open(), out); }, "ovm1_info", out);
        return {status, out.Text()};
    }
};

TEST_F(EncryptedMapTest, SameReportAsThePlainFile) {
    // Keys of 8 to 16 and 25 to 32 bytes (libgcrypt has no 192-bit Twofish).
    const std::string keys[] = {"harbour!", "harbour-master", "harbour-master-key-of-25b", "harbour-master-key-32-bytes-long"};
    size_t k = 0;
    for (const auto& [name, bytes] : OrvalisTest::Ovm1SeedFiles()) {
        SCOPED_TRACE(name);
        const std::string& key = keys[k++ % std::size(keys)];
        const std::string plain = Write(bytes, name);
        const std::string enciphered = Write(OrvalisTest::Ovm1Container(bytes, key), name + ".enc");
        const InspectorRun expected = Report([&] { return std::make_unique<FileInputStream>(plain, 65536, 32); });
        const InspectorRun got = Report([&] { return std::make_unique<CEncryptedFileInputStream>(enciphered, key); });
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.output, expected.output);
        if (k == 1) { EXPECT_NE(expected.output.find("data set name: Little Harbour"), std::string::npos); }

        // A wrong key gives meaningless bytes, which the reader refuses.
        const InspectorRun wrong =
            Report([&] { return std::make_unique<CEncryptedFileInputStream>(enciphered, key + "?"); });
        EXPECT_NE(wrong.status, 0);
    }
}

TEST_F(EncryptedMapTest, SameObjectDumpAsThePlainFile) {
    // Every object of every layer with its contours (-D), and listed alone (-d), for files
    // of versions 8, 7 and 4 full of objects.
    InspectorSettings settings;
    settings.info = false;
    settings.dumps.push_back({String("*"), false, false, {}});
    settings.dumps.push_back({String("*"), true, false, {}});
    auto dump = [&](const std::function<std::unique_ptr<FileInputStream>()>& open) {
        TStringTextOutput out;
        const int status = ReportFailure([&] { RunObjectDumps(settings, *open(), out); }, "ovm1_info", out);
        return InspectorRun{status, out.Text()};
    };
    const std::string key = "harbour-master";
    for (const auto& [name, bytes] : OrvalisTest::Ovm1DumpSeedFiles()) {
        SCOPED_TRACE(name);
        const std::string plain = Write(bytes, name);
        const std::string enciphered = Write(OrvalisTest::Ovm1Container(bytes, key), name + ".enc");
        const InspectorRun expected = dump([&] { return std::make_unique<FileInputStream>(plain, 65536, 32); });
        const InspectorRun got = dump([&] { return std::make_unique<CEncryptedFileInputStream>(enciphered, key); });
        EXPECT_EQ(expected.status, 0) << expected.output;
        EXPECT_NE(expected.output.find(" objects:"), std::string::npos);
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(got.output, expected.output);
    }
}

}  // namespace
