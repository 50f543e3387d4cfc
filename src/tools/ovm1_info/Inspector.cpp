/*
 * Turns a command line into reports on one map file: parse, open, then run the reports the
 * settings ask for. Failures travel as exceptions from these steps up to ReportFailure, which
 * makes them a message and an exit status. The stream is owned by RunInspector and outlives the
 * reports, which only borrow it.
 */
#include "tools/ovm1_info/Inspector.h"

#include "base/FileInputStream.h"
#include "base/Result.h"
#include "tools/ovm1_info/AddressSearch.h"
#include "tools/ovm1_info/CommandLine.h"
#include "tools/ovm1_info/InspectorReader.h"
#include "tools/ovm1_info/ObjectDumps.h"
#include "tools/ovm1_info/OrderedWorkers.h"

namespace OrvalisCore {

namespace {

constexpr int64_t kBlockSize = 65536;
constexpr int32_t kBlockCount = 32;

std::unique_ptr<FileInputStream> OpenMapFile(const std::string& name, MTextOutput& out) {
    uint32_t code = 0;
    auto stream = FileInputStream::New(code, name, kBlockSize, kBlockCount);
    // The name as given comes first, so an existing 'town' wins over 'town.ovm1'. If both fail,
    // the code thrown is the one standing after this second attempt.
    if (!stream) stream = FileInputStream::New(code, name + ".ovm1", kBlockSize, kBlockCount);
    if (!stream) {
        out.Write("could not open '" + name + "'\n");
        throw Result(code);
    }
    return stream;
}

}  // namespace

void RunInspector(int argc, const char* const* argv, MTextOutput& out) {
    InspectorSettings settings = ParseCommandLine(argc, argv, out);
    settings.threads = WorkerThreadCount();
    auto stream = OpenMapFile(settings.fileName, out);
    RunReports(settings, *stream, out);
}

void RunReports(const InspectorSettings& settings, MInputStream& stream, MTextOutput& out) {
    if (settings.info) {
        // The reader lives only for this block; the search and the dumps get the bare stream.
        InspectorReader reader(stream);
        PrintHeaderAndTables(reader, out);
        if (settings.verbose) PrintLayers(reader, settings.moreVerbose, out);
    }
    // Without the header report the layer list has no table directory and prints nothing.
    if (IsAddressSearch(settings.address)) RunAddressSearch(stream, settings.address, settings.metric, out);
    if (!settings.dumps.empty()) RunObjectDumps(settings, stream, out);
}

int ExitStatus(uint32_t code) { return code <= 255 ? int(code) : 1; }

int ReportFailure(const std::function<void()>& work, const char* programName, MTextOutput& out) {
    uint32_t code = 0;
    try {
        work();
        return 0;
    } catch (...) {
        // Called inside the handler, while the exception is still current.
        code = CurrentExceptionCode();
    }
    if (code == ErrorCode::InvalidArgument)
        PrintUsage(programName, out);
    else
        out.Write(ErrorString(code) + "\n");
    return ExitStatus(code);
}

int InspectorMain(int argc, const char* const* argv, MTextOutput& out) {
    return ReportFailure([&] { RunInspector(argc, argv, out); }, argc > 0 ? argv[0] : "", out);
}

}  // namespace OrvalisCore
