// Opening and closing a file stream, the cost every map, font, style sheet and GPX load pays
// once per file: FileInputStream (which reads its first page) and SimpleFileInputStream on
// a small file, beside the peer of plain open() and close() calls. Each runs with no store
// open, with a store of the process open on another file, and on the file of an open store
// itself (whose descriptors are put aside, not closed, while the store holds the file).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/FileInputStream.h"
#include "base/SimpleFileInputStream.h"
#include "formats/sqlite/SqliteMapDataBase.h"

using namespace OrvalisCore;

namespace {

std::string OpenBenchName(const char* what) {
    return "/tmp/orvalis-open-bench-" + std::to_string(::getpid()) + "-" + what;
}

// Where the streams open: 0 a small plain file with no store open, 1 the same with a store
// open on another file, 2 the file of the open store.
class OpenBenchFiles {
public:
    explicit OpenBenchFiles(int64_t where) : iPlain(OpenBenchName("plain")), iStore(OpenBenchName("store.sqlite")) {
        if (FILE* f = std::fopen(iPlain.c_str(), "wb")) {
            std::fputs("a small file of a few bytes\n", f);
            std::fclose(f);
        }
        if (where > 0) {
            TDataBaseCreateParam param;
            param.projection = String("+proj=merc +datum=WGS84");
            param.fileName = String(iStore);
            iDataBase = CSqliteDataBase::Create(param);
        }
        iTarget = where == 2 ? iStore : iPlain;
    }
    ~OpenBenchFiles() {
        iDataBase.reset();
        std::remove(iPlain.c_str());
        std::remove(iStore.c_str());
    }
    const std::string& Target() const { return iTarget; }

private:
    std::string iPlain;
    std::string iStore;
    std::string iTarget;
    std::unique_ptr<CSqliteDataBase> iDataBase;
};

void FileInputStreamOpenClose(benchmark::State& state) {
    const OpenBenchFiles files(state.range(0));
    for (auto _ : state) {
        FileInputStream stream(files.Target(), 4096, 2);
        benchmark::DoNotOptimize(stream.EndOfData());
    }
}
BENCHMARK(FileInputStreamOpenClose)->Arg(0)->Arg(1)->Arg(2);

void SimpleFileInputStreamOpenClose(benchmark::State& state) {
    const OpenBenchFiles files(state.range(0));
    for (auto _ : state) {
        SimpleFileInputStream stream(files.Target(), 4096);
        benchmark::DoNotOptimize(&stream);
    }
}
BENCHMARK(SimpleFileInputStreamOpenClose)->Arg(0)->Arg(1)->Arg(2);

// The peer: what the kernel does for any program that opens a file and closes it again.
void PlainOpenClose(benchmark::State& state) {
    const OpenBenchFiles files(0);
    for (auto _ : state) {
        const int descriptor = ::open(files.Target().c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(descriptor);
        ::close(descriptor);
    }
}
BENCHMARK(PlainOpenClose);

}  // namespace
