#pragma once
// The process's memory figures for benchmarks that report what a call costs in memory:
// fields of /proc/self/status, and the peak resident size started again before a call.

#include <cstdio>
#include <fstream>
#include <string>

namespace OrvalisBench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when missing.
inline long MemoryKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// Starts the peak resident size (VmHWM) again from the current size.
inline void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace OrvalisBench
