// The main of every benchmark program: Google Benchmark's own, except that a benchmark that
// reports an error (state.SkipWithError: objects lost, a check that failed) makes the program
// end with a non-zero status, so that a run of the benchmarks fails on it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

class ErrorCountingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) ++iErrors;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    int Errors() const { return iErrors; }

private:
    int iErrors = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ErrorCountingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Errors() > 0) {
        std::fprintf(stderr, "%d benchmark(s) reported an error\n", reporter.Errors());
        return 1;
    }
    return 0;
}
