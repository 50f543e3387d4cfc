// Search latency in a text index of 120,000 place and street names (layer 0 labels), read
// through the map file's block-cached stream with the default six eager levels: prefix
// searches of 2 to 5 letters (reporting the whole subtree), exact searches, and folded
// fuzzy searches with one or two edits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Ovm1TextIndexWriter.h"
#include "base/DataInputStream.h"
#include "base/FileInputStream.h"
#include "formats/ovm1/TextIndex.h"

using namespace OrvalisCore;

namespace {

// Times lookups in a text index written to a temporary file from generated names. One fixture,
// built on first use and shared by the benchmarks, keeps the names, the path and the offset of the
// index table. The search runner opens the file anew for each run, reads the index from that
// offset and cycles through queries cut or altered from the stored names; the benchmarks below
// only choose flags, length and edits. Both random generators have fixed seeds, so repeated runs
// search the same data for the same queries.
constexpr size_t kTexts = 120000;

struct Index {
    std::vector<std::u16string> texts;
    std::string fileName;
    uint64_t tableStart = 0;

    Index() {
        static const char* const kSyllables[] = {"ber", "lin", "ham", "burg", "mun", "chen", "ko", "eln", "frank",
                                                 "furt", "stutt", "gart", "dues", "sel", "dorf", "leip", "zig",
                                                 "bre", "men", "han", "no", "ver", "nu", "rem", "wald", "see",
                                                 "bach", "heim", "hau", "sen", "tal", "stein"};
        static const char* const kKinds[] = {"", " strasse", " weg", " platz", " allee", " gasse"};
        std::mt19937 random(11);
        OrvalisTest::Ovm1TextIndexTable table;
        for (size_t i = 0; i < kTexts; ++i) {
            std::string name;
            const int n = 2 + int(random() % 3);
            // Two to four syllables of at least two letters each give a text of four units or
            // more, and the edits in RunSearches rely on there being more than one.
            for (int s = 0; s < n; ++s) name += kSyllables[random() % std::size(kSyllables)];
            name += kKinds[random() % std::size(kKinds)];
            // Widening char by char is right only while the syllables and endings are plain ASCII.
            const std::u16string text(name.begin(), name.end());
            texts.push_back(text);
            table.entries.push_back(OrvalisTest::Ovm1IndexEntry{0, 0, text, 1000 + 40 * i});
        }
        OrvalisTest::Ovm1Builder builder;
        const size_t index = builder.AddTable(8, OrvalisTest::TextIndexTable(table));
        const OrvalisTest::Bytes bytes = builder.Build();
        tableStart = builder.TableStarts()[index];
        char name[] = "/tmp/orvalis-index-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        // The name is kept only after a complete write, so an empty fileName tells RunSearches
        // that there is no index to read.
        if (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size())) fileName = name;
        if (fd >= 0) ::close(fd);
    }
    ~Index() {
        if (!fileName.empty()) std::remove(fileName.c_str());
    }
};

Index& TheIndex() {
    static Index index;
    return index;
}

// Searches for texts made from the indexed ones: their first `length` units (0: whole),
// with `edits` units changed.
void RunSearches(benchmark::State& state, uint16_t flags, size_t length, int edits) {
    Index& data = TheIndex();
    if (data.fileName.empty()) {
        state.SkipWithError("cannot write the index file");
        return;
    }
    FileInputStream stream(data.fileName, 65536, 32);
    DataInputStream reader(stream);
    // The index is constructed from the reader's current position, so the seek to its table must
    // come first.
    reader.Seek(int64_t(data.tableStart));
    CType1TextIndex index(reader);
    std::mt19937 random(5);
    std::vector<String> queries;
    for (int q = 0; q < 256; ++q) {
        std::u16string text = data.texts[random() % data.texts.size()];
        // A text shorter than the wanted length stays whole: with length 5, "kono" is searched as
        // it is.
        if (length && text.size() > length) text.resize(length);
        // Positions run from 1 to size - 1, so the first unit is kept: for six units, random() % 5
        // gives 0 to 4, hence positions 1 to 5. No generated name contains an x, so a first hit
        // changes its unit, but two edits may land on the same one.
        for (int e = 0; e < edits; ++e) text[1 + random() % (text.size() - 1)] = u'x';
        queries.emplace_back(text);
    }
    size_t q = 0, found = 0;
    for (auto _ : state) {
        found += index.Find(reader, queries[q++ % queries.size()], TCompareFlags(flags), nullptr, 0, nullptr).size();
    }
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

void BM_PrefixSearch(benchmark::State& state) { RunSearches(state, TCompareFlags::Prefix, size_t(state.range(0)), 0); }
BENCHMARK(BM_PrefixSearch)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_ExactSearch(benchmark::State& state) { RunSearches(state, 0, 0, 0); }
BENCHMARK(BM_ExactSearch)->Unit(benchmark::kMicrosecond);

void BM_FuzzySearch(benchmark::State& state) {
    RunSearches(state, TCompareFlags::Fuzzy, 0, int(state.range(0)));
}
BENCHMARK(BM_FuzzySearch)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
