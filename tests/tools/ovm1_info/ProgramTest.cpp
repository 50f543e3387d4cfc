// The ovm1_info program itself: what reaches standard output, standard error and the
// exit status.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "ExternalTool.h"
#include "InspectorRun.h"
#include "Ovm1AddressMap.h"
#include "Ovm1Samples.h"
#include "base/Result.h"

using namespace OrvalisTest;

namespace {

// Runs the built ovm1_info executable through the shell and compares what it leaves behind with
// expected values. RunProgram turns an argument list into a ProgramRun, which the table of command
// lines and the street search then check. The exit code mapping is tested by calling ExitStatus
// directly, since it needs no process.
struct ProgramRun {
    int status;
    std::string out, err;
};

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& directory) {
    std::string command = ShellQuote(OVM1_INFO_PROGRAM);
    for (const auto& a : args) command += " " + ShellQuote(a);
    std::string errors = directory + "/stderr.txt";
    // Standard error goes to a file so that only one pipe has to be read; the redirection
    // truncates it, so a later run in the same directory starts empty.
    command += " 2>" + ShellQuote(errors);
    // A status of -1 remains if popen fails, and matches none of the expected results.
    ProgramRun run{-1, "", ""};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
        // pclose waits for the command to end, so the error file is complete when it is read
        // below.
        int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream err(errors);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

}  // namespace

TEST_F(InspectorTest, Program) {
    std::string map = Write(Ovm1SampleMap(), "little.ovm1");
    std::string usageStart = std::string("\n") + OVM1_INFO_PROGRAM + " built using Orvalis ";
    struct Case {
        std::vector<std::string> args;
        std::string outStart;  // the output begins with this
        int status;
    } cases[] = {
        {{}, usageStart, 15},
        {{"-x", map}, "illegal option -x\n" + usageStart, 15},
        {{"-d", map}, "-d must be followed by the name of a layer\n" + usageStart, 15},
        {{iDirectory + "/none"}, "could not open '" + iDirectory + "/none'\nnot found\n", 6},
        {{iDirectory + "/little"}, "\nOVM1 version: 8.1\n", 0},  // opened with ".ovm1" appended
        {{"-n", "-v", map}, "", 0},
        {{"-v", iDirectory}, "", -2},  // a directory: some failure, never a crash
    };
    for (const auto& c : cases) {
        auto run = RunProgram(c.args, iDirectory);
        std::string what = c.args.empty() ? "(no arguments)" : c.args[0];
        // -2 is a marker in the table, not a real status: here any positive exit status passes,
        // while -1 from RunProgram fails.
        if (c.status == -2) {
            EXPECT_GT(run.status, 0) << what;
        } else {
            EXPECT_EQ(run.status, c.status) << what;
        }
        EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart) << what;
        EXPECT_EQ(run.err, "") << what;
        // An empty outStart matches any output in the prefix comparison, so a successful silent
        // run needs this exact check.
        if (c.outStart.empty() && c.status == 0) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(ExitStatus, Codes) {
    struct Case {
        uint32_t code;
        // Codes up to 255 pass unchanged and larger ones become 1. An exit status keeps only the
        // low eight bits, so 256 would otherwise read as 0, success.
        int status;
    } cases[] = {{0, 0}, {3, 3}, {10, 10}, {255, 255}, {256, 1}, {0x10000000, 1}, {0x30000005, 1}, {0xFFFFFFFF, 1}};
    for (const auto& c : cases) EXPECT_EQ(OrvalisCore::ExitStatus(c.code), c.status) << c.code;
}

// The program installs the area search for streets at start-up: a map without a street
// index finds the streets of a place through it.
TEST_F(InspectorTest, ProgramFindsStreetsOfAPlaceWithoutAStreetIndex) {
    const std::string map = Write(SpringfieldMap().Build(false));
    const ProgramRun run = RunProgram({"-n", "-f,Main Street,Springfield", map}, iDirectory);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, 3), "id=");
    EXPECT_NE(run.out.find("\n    line objects: 1; length = 999.99 m\n"), std::string::npos) << run.out;
}
