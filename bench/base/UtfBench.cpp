// UTF-8 to UTF-16 and back on 1 MB of mixed text, beside glibc's iconv.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <random>
#include <string>

#include "base/Utf.h"

using namespace OrvalisCore;

namespace {

// Mostly ASCII words with Latin-1, Cyrillic, CJK and emoji mixed in, like map labels.
const std::string& MixedText() {
    static const std::string text = [] {
        // The sharp s is written in octal because a hex escape has no length limit: the letter e
        // after it would be read as another hex digit. Octal escapes end after three digits.
        const char* pieces[] = {"Main Street ", "Stra\303\237e ", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 ",
                                "\xE6\x9D\xB1\xE4\xBA\xAC ", "caf\xC3\xA9 ", "\xF0\x9F\x98\x80 ", "Avenue des Champs ",
                                "12345 "};
        // The fixed seed gives the same text in each run, so figures from different runs can be
        // compared. Whole pieces are appended until the size reaches 1 MiB, so the text never ends
        // inside a character.
        std::mt19937 rng(3);
        std::string s;
        while (s.size() < (1 << 20)) s += pieces[rng() % 8];
        return s;
    }();
    return text;
}

void Utf8ToUtf16Engine(benchmark::State& state) {
    const std::string& in = MixedText();
    // One unit per input byte is always enough: sequences of 1, 2 or 3 bytes become one unit, and
    // 4 bytes become two.
    std::u16string out(in.size(), u'\0');
    for (auto _ : state) {
        size_t n = Utf8ToUtf16(in.data(), in.size(), reinterpret_cast<uint16_t*>(out.data()));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void Utf16ToUtf8Engine(benchmark::State& state) {
    const std::string& in = MixedText();
    std::u16string wide(in.size(), u'\0');
    // Cut to the number of units written; otherwise the unused zero units at the end would be
    // converted too.
    wide.resize(Utf8ToUtf16(in.data(), in.size(), reinterpret_cast<uint16_t*>(wide.data())));
    for (auto _ : state) {
        std::string back = Utf16ToUtf8(wide);
        benchmark::DoNotOptimize(back.data());
    }
    // Counts the UTF-8 size although the input here is UTF-16, so both directions report their
    // rate on the same basis.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void RunIconv(benchmark::State& state, const char* to, const char* from, std::string in) {
    iconv_t cd = iconv_open(to, from);
    // Room for the worst case both ways: ASCII doubles when it becomes UTF-16, and a 2-byte unit
    // becomes at most 3 bytes of UTF-8.
    std::string out(in.size() * 2 + 16, '\0');
    for (auto _ : state) {
        // iconv moves the pointers and lowers the counts as it goes, so all four are set again
        // each round.
        char* src = in.data();
        size_t srcLeft = in.size();
        char* dst = out.data();
        size_t dstLeft = out.size();
        // With null buffers this only puts the descriptor back into its initial state, as it is
        // reused between rounds.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        benchmark::DoNotOptimize(dst);
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(MixedText().size()));
}

void Utf8ToUtf16Iconv(benchmark::State& state) { RunIconv(state, "UTF-16LE", "UTF-8", MixedText()); }

void Utf16ToUtf8Iconv(benchmark::State& state) {
    const std::string& in = MixedText();
    std::u16string wide(in.size(), u'\0');
    wide.resize(Utf8ToUtf16(in.data(), in.size(), reinterpret_cast<uint16_t*>(wide.data())));
    RunIconv(state, "UTF-8", "UTF-16LE", std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
}

}  // namespace

BENCHMARK(Utf8ToUtf16Engine);
BENCHMARK(Utf8ToUtf16Iconv);
BENCHMARK(Utf16ToUtf8Engine);
BENCHMARK(Utf16ToUtf8Iconv);
