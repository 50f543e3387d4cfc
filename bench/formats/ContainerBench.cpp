// Deciphering throughput of enciphered map containers: the engine's Twofish-CBC in memory
// and through the container stream (reading a whole file of 16 MB from the page cache),
// beside libgcrypt's Twofish-CBC on the same data and plain reading of the same file.
#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/EncryptedFileInputStream.h"

using namespace OrvalisCore;

namespace {

// Twofish in libgcrypt takes a 256-bit key, so the length must stay 32 bytes.
const std::string kKey = "benchmark key, 32 bytes in all!!";
constexpr size_t kChunk = 65536;
// 256 chunks of 65536 bytes. As a whole number of chunks, the offsets below wrap exactly to 0; as
// a whole number of 16-byte blocks, the data needs no padding.
constexpr size_t kFileSize = 16 << 20;

// Random data enciphered once by libgcrypt, held in memory and also written to a container file,
// so all benchmarks here work on the same bytes.
struct Data {
    std::vector<uint8_t> vector, cipher;  // one CBC chain
    std::string fileName;

    Data() : vector(16), cipher(kFileSize) {
        std::mt19937 random(3);
        for (uint8_t& b : vector) b = uint8_t(random());
        std::vector<uint8_t> plain(kFileSize);
        for (uint8_t& b : plain) b = uint8_t(random());
        // Initialises libgcrypt, which has to happen before its other functions are used.
        gcry_check_version(nullptr);
        gcry_cipher_hd_t handle;
        gcry_cipher_open(&handle, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CBC, 0);
        gcry_cipher_setkey(handle, kKey.data(), kKey.size());
        gcry_cipher_setiv(handle, vector.data(), 16);
        gcry_cipher_encrypt(handle, cipher.data(), cipher.size(), plain.data(), plain.size());
        gcry_cipher_close(handle);

        char name[] = "/tmp/orvalis-container-bench-XXXXXX";
        // mkstemp writes the final name over the X characters, hence the writable array.
        const int fd = ::mkstemp(name);
        // Bytes 8 to 11 hold the size of the data, highest byte first (1, 0, 0, 0 for 16 MB), and
        // bytes 16 to 31 the initialisation vector. Bytes not set here stay zero.
        uint8_t header[32] = {'O', 'v', 'C', 'i', 'T', 'w', 'o', 'f'};
        header[8] = uint8_t(kFileSize >> 24);
        header[9] = uint8_t(kFileSize >> 16);
        header[10] = uint8_t(kFileSize >> 8);
        header[11] = uint8_t(kFileSize);
        header[15] = 16;
        std::memcpy(header + 16, vector.data(), 16);
        // A short write counts as failure too. fileName then stays empty, which makes the file
        // benchmarks skip with an error.
        bool ok = fd >= 0 && ::write(fd, header, 32) == 32 &&
                  ::write(fd, cipher.data(), cipher.size()) == ssize_t(cipher.size());
        if (fd >= 0) ::close(fd);
        if (ok) fileName = name;
    }
    ~Data() {
        if (!fileName.empty()) std::remove(fileName.c_str());
    }
};

// Built on first use and shared by all benchmarks. Each makes its first call before its timed
// loop, so the enciphering is not measured.
Data& TheData() {
    static Data data;
    return data;
}

void BM_EngineTwofishCbcDecipher(benchmark::State& state) {
    const Data& data = TheData();
    CTwofishEncryption cipher;
    cipher.SetKey(reinterpret_cast<const uint8_t*>(kKey.data()), kKey.size());
    std::vector<uint8_t> out(kChunk);
    size_t offset = 0;
    for (auto _ : state) {
        // In CBC a block is combined with the cipher block before it, so a chunk can be deciphered
        // on its own given the preceding 16 bytes. At offset 65536 these are bytes 65520 to 65535;
        // the first chunk takes the initial vector.
        const uint8_t* vector = offset ? &data.cipher[offset - 16] : data.vector.data();
        cipher.DecryptCbc(&data.cipher[offset], out.data(), vector, kChunk / 16);
        benchmark::DoNotOptimize(out.data());
        offset = (offset + kChunk) % kFileSize;
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kChunk));
}
BENCHMARK(BM_EngineTwofishCbcDecipher);

void BM_LibgcryptTwofishCbcDecipher(benchmark::State& state) {
    const Data& data = TheData();
    gcry_cipher_hd_t handle;
    gcry_cipher_open(&handle, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CBC, 0);
    gcry_cipher_setkey(handle, kKey.data(), kKey.size());
    std::vector<uint8_t> out(kChunk);
    size_t offset = 0;
    for (auto _ : state) {
        const uint8_t* vector = offset ? &data.cipher[offset - 16] : data.vector.data();
        // Set for every chunk, as in the engine's loop; after the wrap to offset 0 the handle
        // would otherwise carry on from the end of the data.
        gcry_cipher_setiv(handle, vector, 16);
        gcry_cipher_decrypt(handle, out.data(), kChunk, &data.cipher[offset], kChunk);
        benchmark::DoNotOptimize(out.data());
        offset = (offset + kChunk) % kFileSize;
    }
    gcry_cipher_close(handle);
    state.SetBytesProcessed(int64_t(state.iterations() * kChunk));
}
BENCHMARK(BM_LibgcryptTwofishCbcDecipher);

// Whole-file reads: every block is fetched from the file and deciphered once.
template <class Open>
void ReadWholeFile(benchmark::State& state, Open open) {
    if (TheData().fileName.empty()) {
        state.SkipWithError("cannot write the container file");
        return;
    }
    for (auto _ : state) {
        // A new stream for each round, so opening the file, and any key set-up, is part of the
        // time.
        auto stream = open();
        int64_t total = 0;
        while (!stream->EndOfData()) {
            const uint8_t* data;
            size_t length;
            stream->Read(data, length);
            benchmark::DoNotOptimize(data);
            total += int64_t(length);
        }
        benchmark::DoNotOptimize(total);
    }
    // Counts only the enciphered data for both streams, leaving out the 32 header bytes.
    state.SetBytesProcessed(int64_t(state.iterations() * kFileSize));
}

void BM_ContainerStreamRead(benchmark::State& state) {
    ReadWholeFile(state, [] { return std::make_unique<CEncryptedFileInputStream>(TheData().fileName, kKey); });
}
BENCHMARK(BM_ContainerStreamRead)->Unit(benchmark::kMillisecond);

void BM_PlainStreamReadSameFile(benchmark::State& state) {
    // Reads the file without deciphering it, which shows how much of the container's time is plain
    // reading.
    ReadWholeFile(state, [] { return std::make_unique<FileInputStream>(TheData().fileName, kChunk, 32); });
}
BENCHMARK(BM_PlainStreamReadSameFile)->Unit(benchmark::kMillisecond);

}  // namespace
