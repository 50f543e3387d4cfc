#pragma once
// Times rsvg-convert drawing a document into a PNG, the child process included: the
// reference the SVG and icon benchmarks compare with. Its start-up is timed apart on an
// empty document and is to be taken off.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace OrvalisBench {

// options go before the file name, such as "-w 24 -h 24".
inline void TimeRsvg(benchmark::State& state, const std::string& svg, const std::string& name,
                     const std::string& options = "") {
    const std::string file = "/tmp/orvalis-bench-" + name + ".svg";
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) {
        state.SkipWithError("cannot write the document");
        return;
    }
    std::fputs(svg.c_str(), f);
    std::fclose(f);
    const std::string command = "rsvg-convert " + options + " " + file + " -o /tmp/orvalis-bench-" + name + ".png";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("rsvg-convert failed (scripts/install-deps.sh installs librsvg2-bin)");
            break;
        }
    }
}

}  // namespace OrvalisBench
