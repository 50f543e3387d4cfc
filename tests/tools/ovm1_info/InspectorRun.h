#pragma once
// Runs the inspector in this process on files made by the test writer.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Ovm1Writer.h"
#include "base/InputStream.h"
#include "tools/ovm1_info/CommandLine.h"
#include "tools/ovm1_info/Inspector.h"
#include "tools/ovm1_info/TextOutput.h"

// The settings of "-D* -a*" without the header report: every object with its points,
// then the totals.
inline OrvalisCore::InspectorSettings AllObjectsAndTotals() {
    OrvalisCore::InspectorSettings settings;
    settings.info = false;
    OrvalisCore::DumpRequest all;
    all.text = OrvalisCore::String("*");
    all.coordinates = true;
    OrvalisCore::DumpRequest totals = all;
    totals.coordinates = false;
    totals.areaOnly = true;
    settings.dumps = {all, totals};
    return settings;
}

struct InspectorRun {
    int status;
    std::string output;
};

// A fixture with a directory of its own for the files it writes.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "ovm1_info_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        iDirectory = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + iDirectory + "'").c_str()); }

    // Writes the bytes to a file of that name in the directory and returns its path.
    std::string Write(const OrvalisTest::Bytes& bytes, const std::string& name = "map.ovm1") {
        std::string path = iDirectory + "/" + name;
        OrvalisTest::WriteFile(path, bytes);
        return path;
    }

    static InspectorRun Run(std::vector<std::string> args) {
        std::vector<const char*> argv{"ovm1_info"};
        for (const auto& a : args) argv.push_back(a.c_str());
        OrvalisCore::TStringTextOutput out;
        int status = OrvalisCore::InspectorMain(int(argv.size()), argv.data(), out);
        return {status, out.Text()};
    }

    // Runs the inspector with the options on a file holding the bytes.
    InspectorRun Inspect(const OrvalisTest::Bytes& bytes, std::vector<std::string> options = {"-V"}) {
        options.push_back(Write(bytes));
        return Run(options);
    }

    // The reports of -V on the bytes held in memory, with the program's handling of
    // failures; quicker than a file for many runs.
    static InspectorRun InspectInMemory(const OrvalisTest::Bytes& bytes) {
        OrvalisCore::InspectorSettings settings;
        settings.verbose = settings.moreVerbose = true;
        OrvalisCore::TStringTextOutput out;
        int status = OrvalisCore::ReportFailure(
            [&] {
                OrvalisCore::MemoryInputStream stream(bytes.data(), bytes.size());
                OrvalisCore::RunReports(settings, stream, out);
            },
            "ovm1_info", out);
        return {status, out.Text()};
    }

    std::string iDirectory;
};
