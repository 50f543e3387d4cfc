#pragma once
// The sqlite3 shell as another program beside a store: whether it may take a store's file
// out of write-ahead-log mode under the store.

#include <cstdio>
#include <string>

#include "ExternalTool.h"

namespace OrvalisTest {

// What the shell answers when asked, without waiting, to take the file out of WAL mode:
// "database is locked" while a program holds its share of the file (an open store's
// connection does), "delete" (after the busy timeout's "0") when nothing held it and the
// shell switched it, which leaves the store writing a log that nobody reads.
inline std::string ShellSwitchToRollback(const std::string& file) {
    RequireTool("sqlite3");
    const std::string command = "printf 'PRAGMA busy_timeout=0;\\nPRAGMA journal_mode=DELETE;\\n' | sqlite3 -batch " +
                                ShellQuote(file) + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output.find("database is locked") != std::string::npos ? "database is locked" : output;
}

}  // namespace OrvalisTest
