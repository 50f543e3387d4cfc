// Sequential reading of a large file through FileInputStream (64 KB blocks, 32 cached
// blocks) beside plain read() calls and `cat FILE > /dev/null`, and varint decoding.
//
// ORVALIS_BENCH_FILE names the file to read; without it a temporary file of
// ORVALIS_BENCH_FILE_MB megabytes (default 32) is made and removed at the end. For the
// figures that matter, use a file of 1 GB or more that is already in the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/FileInputStream.h"

using namespace OrvalisCore;

namespace {

class BenchFile {
public:
    BenchFile() {
        if (const char* name = std::getenv("ORVALIS_BENCH_FILE")) {
            iName = name;
            return;
        }
        const char* mb = std::getenv("ORVALIS_BENCH_FILE_MB");
        const size_t size = size_t(mb ? std::atol(mb) : 32) << 20;
        char name[] = "/tmp/orvalis-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) return;
        std::vector<char> chunk(1 << 20);
        std::mt19937 rng(1);
        for (char& c : chunk) c = char(rng());
        bool ok = true;
        for (size_t done = 0; ok && done < size; done += chunk.size())
            ok = ::write(fd, chunk.data(), chunk.size()) == ssize_t(chunk.size());
        ::close(fd);
        iName = name;
        iOwned = true;
    }
    ~BenchFile() {
        if (iOwned) std::remove(iName.c_str());
    }
    const std::string& Name() const { return iName; }

private:
    std::string iName;
    bool iOwned = false;
};

const BenchFile& File() {
    static const BenchFile file;
    return file;
}

void FileInputStreamSequential(benchmark::State& state) {
    const std::string& name = File().Name();
    int64_t total = 0;
    for (auto _ : state) {
        FileInputStream stream(name, 65536, 32);
        const uint8_t* data;
        size_t length;
        while (!stream.EndOfData()) {
            stream.Read(data, length);
            benchmark::DoNotOptimize(data);
            total += int64_t(length);
        }
    }
    state.SetBytesProcessed(total);
}

// What cat does: read() into one buffer until the end.
void PlainRead(benchmark::State& state) {
    const std::string& name = File().Name();
    std::vector<char> buffer(size_t(state.range(0)));
    int64_t total = 0;
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += n;
        ::close(fd);
    }
    state.SetBytesProcessed(total);
}

void CatToDevNull(benchmark::State& state) {
    const std::string command = "cat '" + File().Name() + "' > /dev/null";
    FILE* f = std::fopen(File().Name().c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const int64_t size = std::ftell(f);
    std::fclose(f);
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    state.SetBytesProcessed(size * int64_t(state.iterations()));
}

// Varints of mixed sizes (kind 0: 1 to 10 bytes, about 2 on average), of one byte
// (kind 1), or of one byte nine times in ten and else two or three (kind 2).
std::vector<uint8_t> Varints(size_t count, int kind = 0) {
    MemoryOutputStream memory;
    DataOutputStream writer(memory);
    std::mt19937_64 rng(2);
    std::geometric_distribution<int> bits(0.08);
    for (size_t i = 0; i < count; ++i)
        writer.WriteVarUint(kind == 1   ? rng() % 128
                            : kind == 2 ? (rng() % 10 ? rng() % 128 : rng() % 100000)
                                        : rng() >> (63 - std::min(bits(rng), 63)));
    return memory.TakeBytes();
}

void VarintDecoding(benchmark::State& state) {
    const size_t count = 1 << 20;
    const std::vector<uint8_t> bytes = Varints(count, int(state.range(0)));
    for (auto _ : state) {
        MemoryInputStream stream(bytes.data(), bytes.size());
        DataInputStream reader(stream);
        uint64_t sum = 0;
        for (size_t i = 0; i < count; ++i) sum += reader.ReadVarUint64();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["values"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same through the block cache of a file, so that values straddle blocks.
void VarintDecodingFromFile(benchmark::State& state) {
    const size_t count = 1 << 20;
    const std::vector<uint8_t> bytes = Varints(count);
    char name[] = "/tmp/orvalis-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) state.SkipWithError("no file");
    ::close(fd);
    for (auto _ : state) {
        FileInputStream stream(name, 65536, 32);
        DataInputStream reader(stream);
        uint64_t sum = 0;
        for (size_t i = 0; i < count; ++i) sum += reader.ReadVarUint64();
        benchmark::DoNotOptimize(sum);
    }
    std::remove(name);
    state.counters["values"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(FileInputStreamSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainRead)->Arg(65536)->Arg(131072)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VarintDecoding)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(VarintDecodingFromFile)->Unit(benchmark::kMillisecond);
