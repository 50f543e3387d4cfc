#pragma once
// The inspector's main flow: command line, opening the map file, the reports in a fixed
// order, and the exit status.

#include <cstdint>
#include <functional>

#include "tools/ovm1_info/TextOutput.h"

namespace OrvalisCore {

class MInputStream;
struct InspectorSettings;

// Parses the command line, opens the file (also with ".ovm1" appended) and runs the
// reports. Every failure is thrown as a Result.
void RunInspector(int argc, const char* const* argv, MTextOutput& out);

// The reports the settings ask for, in their fixed order, on an open map file: the
// header and table report, the layers, the address search and the object dumps.
void RunReports(const InspectorSettings& settings, MInputStream& stream, MTextOutput& out);

// The exit status of a Result code: codes up to 255 are the status; larger ones give 1,
// as only 8 bits of a status reach the parent and they could read as success.
int ExitStatus(uint32_t code);

// Runs work and turns a failure into its message (the usage text, headed by the program
// name, for Result 15) and the exit status of its code; 0 when work succeeds.
int ReportFailure(const std::function<void()>& work, const char* programName, MTextOutput& out);

// The program: RunInspector under ReportFailure.
int InspectorMain(int argc, const char* const* argv, MTextOutput& out);

}  // namespace OrvalisCore
