// PNG and JPEG: images of every PNG colour type and depth made by ImageMagick and libpng,
// JPEGs made by cjpeg and decoded by djpeg, written PNGs checked by pngfix and read back by
// ImageMagick, and damaged or oversized images.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef __has_feature
// __has_feature exists only in some compilers. Without this wrapper the #if below would not parse
// elsewhere, because a call of an undefined macro is a syntax error in a preprocessor condition
// even when the other side of || is true.
#define ORVALIS_HAS_FEATURE(x) __has_feature(x)
#else
#define ORVALIS_HAS_FEATURE(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || ORVALIS_HAS_FEATURE(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif

#include "../support/ExternalTool.h"
#include "../support/ResultCode.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "graphics/Bitmap.h"

using namespace OrvalisCore;
using OrvalisTest::ShellQuote;

namespace {

using Bytes = std::vector<uint8_t>;

// Files of this process only: other test programs may run at the same time.
std::string Temp(const std::string& name) {
    // Within one process equal names mean the same file, so a test that saves under a name used
    // before overwrites it.
    return testing::TempDir() + "orvalis-image-" + std::to_string(getpid()) + "-" + name;
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they index into the result.
Bytes Load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The stream closes when the function returns, so the bytes are in the file before a tool started
// next reads it.
void Save(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ASSERT_EQ needs a void function and leaves only this one: after a failed command the calling
// test goes on, with the failure recorded, and usually stops at its next size check.
void Shell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (scripts/install-deps.sh installs the tools)";
}

Bitmap Decode(const Bytes& bytes) {
    MemoryInputStream in(bytes.data(), bytes.size());
    return Bitmap(in);
}

// Gives the code of the error raised while decoding, or 0 when the image decodes, as the test of
// repeated scans expects.
uint32_t DecodeCode(const Bytes& bytes) {
    return OrvalisTest::CodeOf([&] { Decode(bytes); });
}

// A test image with smooth and sharp changes and partial transparency: straight RGBA with
// 16-bit samples, written as a PAM file that ImageMagick reads.
struct Source {
    // The odd width makes rows of low bit depths end inside a byte: 23 pixels of 1 bit take 3
    // bytes with one bit left over, and 23 of 4 bits take 11.5 bytes.
    uint32_t width = 23, height = 17;
    std::vector<uint16_t> rgba;  // 16-bit samples
    Source() {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // Red rises smoothly to 22 * 2849 = 62678 and green below to 16 * 4001 + 22 * 7 =
                // 64170, so neither wraps in 16 bits.
                rgba.push_back(uint16_t(x * 2849));
                rgba.push_back(uint16_t(y * 4001 + x * 7));
                // The product reaches 22 * 16 * 977 = 343904, far beyond 16 bits. The cast wraps
                // it, which gives blue its sharp jumps.
                rgba.push_back(uint16_t((x * y * 977) ^ 0x5A5A));
                // Three bands of alpha: columns 0 to 2 are transparent, 3 to 5 half transparent,
                // and the rest fall from 0xFFFF in row 0 to 0xFFFF - 16 * 301 = 60719 in row 16,
                // so nearly opaque values are covered too.
                rgba.push_back(uint16_t(x < 3 ? 0 : x < 6 ? 0x8000 : 0xFFFF - y * 301));
            }
    }
    void WritePam(const std::string& path) const {
        std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                             "\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        Bytes bytes(header.begin(), header.end());
        // With a MAXVAL above 255, PAM samples take two bytes, the high one first.
        for (uint16_t v : rgba) bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
        Save(path, bytes);
    }
};

// What ImageMagick decodes from a file: straight 8-bit RGBA.
Bytes ImageMagickRgba(const std::string& path) {
    const std::string out = path + ".rgba";
    // The rgba: format is raw samples with no header, so the result is exactly width * height * 4
    // bytes, and a wrong size shows that the conversion failed.
    Shell("convert " + ShellQuote(path) + " -depth 8 rgba:" + ShellQuote(out));
    return Load(out);
}

uint32_t Premultiplied(const uint8_t* rgba) {
    // Red goes into the lowest byte and alpha into the highest, the layout TColor uses here:
    // straight {0, 255, 0, 128} becomes 0x8000FF00, and premultiplied 0x80008000.
    TColor c = uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
    c.Premultiply();
    return c;
}

// Every channel within tolerance.
::testing::AssertionResult Near(uint32_t a, uint32_t b, int tolerance) {
    // Each byte is widened to int before subtracting, so a difference below zero does not wrap.
    // Comparing byte by byte also keeps a carry in one channel from hiding in the next.
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << a << " vs " << b;
    return ::testing::AssertionSuccess();
}

// Writes a PNG with libpng itself: 8-bit samples, the given colour type, and for indexed
// images a palette and transparency entries.
Bytes LibpngImage(uint32_t width, uint32_t height, int colorType, int depth, const Bytes& packedRows,
                  const std::vector<png_color>& palette = {}, const Bytes& alphas = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point. The structures are then freed and the
    // empty result makes the calling test fail when it decodes it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, size_t n) {
            // libpng takes a plain function pointer, so the lambda captures nothing and reaches
            // the output vector through the I/O pointer registered with it.
            static_cast<Bytes*>(png_get_io_ptr(p))->insert(static_cast<Bytes*>(png_get_io_ptr(p))->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette is set before the transparency entries, which refer to it. There may be fewer
    // alphas than colours; the colours left over are opaque.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    png_write_info(png, info);
    // packedRows must hold `height` rows of equal length, each padded to whole bytes, and height
    // must not be 0. For 16 by 16 RGB pixels, 768 bytes give rows of 48.
    const size_t rowBytes = packedRows.size() / height;
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, packedRows.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A PNG of only a header chunk with the given size, its CRC right.
Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
    // The eight signature bytes, then the length 13 of the header data, high byte first, and the
    // chunk type.
    Bytes b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    // Bit depth 8 and colour type 6 (RGBA), then the default compression, filter and no
    // interlacing.
    b.insert(b.end(), {8, 6, 0, 0, 0});
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset 12,
    // past the signature and the length field.
    const uint32_t crc = uint32_t(crc32(0, b.data() + 12, 17));
    b.insert(b.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    return b;
}

// A header followed by one chunk that claims `claimed` bytes but holds only a few.
Bytes PngWithShortChunk(const char* type, uint32_t claimed) {
    Bytes b = PngHeaderOnly(4, 4);
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(claimed >> shift));
    b.insert(b.end(), type, type + 4);
    // Nine bytes shaped like a text chunk: a keyword, a zero byte and a value. The stream ends
    // here, without the rest of the claimed data or a CRC.
    b.insert(b.end(), {'d', 'a', 't', 'e', 0, '2', '0', '2', '6'});
    return b;
}

#if defined(__SANITIZE_ADDRESS__) || ORVALIS_HAS_FEATURE(address_sanitizer)
// The largest single allocation seen while the hook is installed.
std::atomic<size_t> largestAllocation{0};
// The sanitizer calls this for allocations on any thread, hence the atomic. A failed exchange
// reloads `seen`, so the loop also ends once another thread has stored a larger size. It must not
// allocate itself, or it would be called again from within.
void NoteAllocation(const volatile void*, size_t size) {
    size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
}
// The hooks are installed as a pair; frees do not change a maximum.
void NoteFree(const volatile void*) {}
#endif

}  // namespace

// One source picture is converted to each kind of PNG, and our decoder is compared pixel by pixel
// with ImageMagick's reading of the same file. The reference comes from the PNG and not from the
// source, so what the conversion loses, as in 1-bit grey, does not count as a difference.
TEST(Image, EveryPngKindAgainstImageMagick) {
    Source source;
    const std::string pam = Temp("source.pam");
    source.WritePam(pam);
    struct Case {
        const char* name;
        const char* options;
        int colorType;
        int depth;
        // The bitmap type the decoder must choose: 8 for grey without alpha, 96 for colour or grey
        // with alpha, 136 for indexed images.
        uint32_t type;
    } cases[] = {
        {"grey1", "-colorspace Gray -alpha off -define png:color-type=0 -define png:bit-depth=1", 0, 1, 8},
        {"grey2", "-colorspace Gray -alpha off -define png:color-type=0 -define png:bit-depth=2", 0, 2, 8},
        {"grey4", "-colorspace Gray -alpha off -define png:color-type=0 -define png:bit-depth=4", 0, 4, 8},
        {"grey8", "-colorspace Gray -alpha off -define png:color-type=0 -define png:bit-depth=8", 0, 8, 8},
        {"grey16", "-colorspace Gray -alpha off -define png:color-type=0 -define png:bit-depth=16", 0, 16, 8},
        {"rgb8", "-alpha off -define png:color-type=2 -define png:bit-depth=8", 2, 8, 96},
        {"rgb16", "-alpha off -define png:color-type=2 -define png:bit-depth=16", 2, 16, 96},
        {"greyalpha8", "-colorspace Gray -define png:color-type=4 -define png:bit-depth=8", 4, 8, 96},
        {"greyalpha16", "-colorspace Gray -define png:color-type=4 -define png:bit-depth=16", 4, 16, 96},
        {"rgba8", "-define png:color-type=6 -define png:bit-depth=8", 6, 8, 96},
        {"rgba16", "-define png:color-type=6 -define png:bit-depth=16", 6, 16, 96},
        {"rgba8i", "-interlace PNG -define png:color-type=6 -define png:bit-depth=8", 6, 8, 96},
        {"grey4i", "-interlace PNG -colorspace Gray -alpha off -define png:color-type=0 -define png:bit-depth=4", 0, 4,
         8},
        {"indexed8", "-colors 200 -define png:color-type=3 -define png:bit-depth=8", 3, 8, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = Temp(std::string(c.name) + ".png");
        // The options come between input and output, and the png: prefix fixes the format
        // regardless of the file name.
        Shell("convert " + ShellQuote(pam) + " " + c.options + " " + ShellQuote("png:" + png));
        const Bytes file = Load(png);
        // The signature and the header chunk take 8 + 25 = 33 bytes, so the bit depth at offset 24
        // and the colour type at offset 25 can be read.
        ASSERT_GT(file.size(), 33u);
        // The fixture is of the kind asked for.
        EXPECT_EQ(file[24], c.depth);
        EXPECT_EQ(file[25], c.colorType);

        const Bitmap b = Decode(file);
        ASSERT_EQ(b.Type(), c.type);
        ASSERT_EQ(b.Width(), source.width);
        ASSERT_EQ(b.Height(), source.height);
        const Bytes reference = ImageMagickRgba(png);
        ASSERT_EQ(reference.size(), size_t(source.width) * source.height * 4);
        // The reader returns a colour for every type, so indexed pixels are compared by their
        // palette colour and not by their index.
        const PixelReader read = b.TiledPixelReader();
        for (uint32_t y = 0; y < b.Height(); ++y)
            for (uint32_t x = 0; x < b.Width(); ++x) {
                const uint8_t* ref = reference.data() + 4 * (size_t(y) * b.Width() + x);
                // A greyscale image becomes black with the grey level as alpha.
                const uint32_t expected = c.type == 8 ? uint32_t(ref[0]) << 24 : Premultiplied(ref);
                // One step per channel is allowed because the reference is cut to 8 bits before it
                // is premultiplied, and the two ways may round differently.
                ASSERT_TRUE(Near(read(b, x, y), expected, 1)) << x << "," << y;
            }
        if (c.depth == 1) {
            // Single-bit samples must widen to exactly 0 or 255; the tolerance above would let 1
            // or 254 pass. The first row is checked.
            for (uint32_t i = 0; i < b.Width(); ++i) EXPECT_TRUE(b.Data()[i] == 0 || b.Data()[i] == 255);
        }
    }
}

TEST(Image, PngSamplesAndPalettes) {
    // 16-bit RGBA (FFFF, 8000, 0, 8000): alpha 128, red 255 and green 128 premultiplied.
    const Bytes rgba16 = LibpngImage(1, 1, PNG_COLOR_TYPE_RGBA, 16, {0xFF, 0xFF, 0x80, 0, 0, 0, 0x80, 0});
    const Bitmap b = Decode(rgba16);
    ASSERT_EQ(b.Type(), 96u);
    // Bytes in memory run alpha, blue, green, red. Green 0x80 at alpha 0x80 becomes 128 * 128 /
    // 255, about 64 or 0x40, while full red becomes the alpha itself.
    EXPECT_EQ(Bytes(b.Data(), b.Data() + 4), (Bytes{0x80, 0, 0x40, 0x80}));

    // Grey and alpha: a, g', g', g'.
    const Bitmap ga = Decode(LibpngImage(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 255, 200, 100}));
    // The second pixel pins the rounding: 200 * 100 / 255 is 78.4, yet 79 is expected, as (200 *
    // 100 + 255) >> 8 gives.
    EXPECT_EQ(Bytes(ga.Data(), ga.Data() + 8), (Bytes{255, 200, 200, 200, 100, 79, 79, 79}));

    // tRNS of 2 entries on a palette of 4: entries 2 and 3 opaque; colours premultiplied.
    const std::vector<png_color> palette{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    const Bitmap p = Decode(LibpngImage(4, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}, palette, {0, 128}));
    ASSERT_EQ(p.Type(), 136u);
    ASSERT_TRUE(p.GetPalette());
    // Palette entries hold alpha in the top byte and red in the lowest. Entry 0 loses its red
    // because its alpha is 0, and {10, 20, 30} becomes 0xFF1E140A.
    EXPECT_EQ(*p.GetPalette(), (Palette{0, 0x80008000, 0xFFFF0000, 0xFF1E140A}));
    EXPECT_EQ(Bytes(p.Data(), p.Data() + 4), (Bytes{0, 1, 2, 3}));

    // Indexed images of fewer than 8 bits have no bitmap type.
    EXPECT_EQ(DecodeCode(LibpngImage(8, 1, PNG_COLOR_TYPE_PALETTE, 1, {0x5A}, {palette[0], palette[1]})),
              ErrorCode::Unimplemented);
    EXPECT_EQ(DecodeCode(LibpngImage(2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x12}, palette)), ErrorCode::Unimplemented);
}

// The first bytes decide which code a failure gets: FF D8 alone is still an unknown format, a
// third FF makes it a JPEG failing with 37, and a whole PNG signature leads to 36.
TEST(Image, BadImages) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t code;
    } cases[] = {
        {"nothing", {}, ErrorCode::UnknownDataFormat},
        {"two JPEG bytes", {0xFF, 0xD8}, ErrorCode::UnknownDataFormat},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, ErrorCode::UnknownDataFormat},
        {"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 36},
        {"JPEG start", {0xFF, 0xD8, 0xFF}, 37},
        {"JPEG start and marker", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, 37},
        {"PNG header only", PngHeaderOnly(4, 4), 36},
        {"PNG 100000 by 100000", PngHeaderOnly(100000, 100000), 36},
        {"PNG 32768 wide", PngHeaderOnly(32768, 1), 36},
        {"PNG of more than 2^26 pixels", PngHeaderOnly(8193, 8192), 36},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeCode(c.bytes), c.code) << c.name;

    // A real image cut short, anywhere.
    const Bytes whole = LibpngImage(16, 16, PNG_COLOR_TYPE_RGB, 8, Bytes(16 * 16 * 3, 77));
    // The uncut image must decode, or the failures of its shortened copies would show nothing.
    ASSERT_EQ(Decode(whole).Width(), 16u);
    // 20 bytes end inside the header chunk and 40 inside the type of the next chunk. Dropping 13
    // removes the 12-byte end chunk and one byte of the CRC before it.
    for (size_t n : {size_t(20), size_t(40), whole.size() / 2, whole.size() - 13}) {
        EXPECT_EQ(DecodeCode(Bytes(whole.begin(), whole.begin() + long(n))), 36u) << n;
    }
    // Chunks claiming far more than they hold fail without allocating their claim.
#if defined(__SANITIZE_ADDRESS__) || ORVALIS_HAS_FEATURE(address_sanitizer)
    __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree);
#endif
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "prVt"}) {
        // The claim is about 1.7 billion bytes, still below the 2^31 - 1 that PNG allows for a
        // chunk length.
        EXPECT_EQ(DecodeCode(PngWithShortChunk(type, 0x65000026)), 36u) << type;
    }
#if defined(__SANITIZE_ADDRESS__) || ORVALIS_HAS_FEATURE(address_sanitizer)
    // The limit is 64 MiB, far below the claimed size but roomy for ordinary decoding.
    EXPECT_LT(largestAllocation.load(), size_t(64) << 20);
#endif

    // A changed byte breaks a chunk's CRC.
    Bytes damaged = whole;
    damaged[40] ^= 0x55;
    EXPECT_EQ(DecodeCode(damaged), 36u);
}

// cjpeg makes the files and djpeg provides the reference pixels, which our decoder must match
// exactly, with no tolerance.
TEST(Image, JpegAgainstDjpeg) {
    Source source;
    const std::string ppm = Temp("source.ppm"), pgm = Temp("source.pgm");
    source.WritePam(Temp("source.pam"));
    Shell("convert " + ShellQuote(Temp("source.pam")) + " -alpha off -depth 8 " + ShellQuote("ppm:" + ppm));
    Shell("convert " + ShellQuote(Temp("source.pam")) + " -alpha off -colorspace Gray -depth 8 " +
          ShellQuote("pgm:" + pgm));
    struct Case {
        const char* name;
        std::string make;
        // Type 88 holds three bytes per pixel and type 8 one; the type also selects the
        // reference's extension and channel count below.
        uint32_t type;
    } cases[] = {
        {"colour", "cjpeg -quality 90 " + ShellQuote(ppm), 88},
        {"progressive", "cjpeg -progressive -quality 75 " + ShellQuote(ppm), 88},
        {"grey", "cjpeg -grayscale " + ShellQuote(pgm), 8},
        {"restarts", "cjpeg -restart 1 -optimize " + ShellQuote(ppm), 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = Temp(std::string(c.name) + ".jpg");
        Shell(c.make + " > " + ShellQuote(jpeg));
        const std::string decoded = jpeg + (c.type == 8 ? ".pgm" : ".ppm");
        Shell("djpeg -pnm " + ShellQuote(jpeg) + " > " + ShellQuote(decoded));
        const Bytes pnm = Load(decoded);
        const size_t channels = c.type == 8 ? 1 : 3;
        const size_t size = size_t(source.width) * source.height * channels;
        // The pixels are counted back from the end, so the header's length need not be known. This
        // check keeps that pointer inside the buffer.
        ASSERT_GT(pnm.size(), size);
        const uint8_t* ref = pnm.data() + pnm.size() - size;  // after the header

        const Bitmap b = Decode(Load(jpeg));
        ASSERT_EQ(b.Type(), c.type);
        ASSERT_EQ(b.Width(), source.width);
        ASSERT_EQ(b.Height(), source.height);
        for (uint32_t y = 0; y < b.Height(); ++y) {
            // Rows are found through Row, so the comparison does not assume that they lie 23 * 3 =
            // 69 bytes apart.
            const uint8_t* row = b.Row(y);
            for (uint32_t x = 0; x < b.Width(); ++x) {
                const uint8_t* r = ref + (size_t(y) * b.Width() + x) * channels;
                if (channels == 1) {
                    ASSERT_EQ(row[x], r[0]);
                } else {
                    ASSERT_EQ(row[3 * x], r[2]);  // blue first
                    ASSERT_EQ(row[3 * x + 1], r[1]);
                    ASSERT_EQ(row[3 * x + 2], r[0]);
                }
            }
        }
        // Cut short inside the first scan, the image still decodes to its full size.
        const Bytes whole = Load(jpeg);
        // FF DA is the marker that starts a scan; everything before it is headers and tables.
        size_t scan = 0;
        while (scan + 1 < whole.size() && !(whole[scan] == 0xFF && whole[scan + 1] == 0xDA)) ++scan;
        // Keeps the headers and half of what follows the first scan marker: with the marker at 600
        // in a file of 1000 bytes, the first 800.
        const Bitmap cut = Decode(Bytes(whole.begin(), whole.begin() + long(scan + (whole.size() - scan) / 2)));
        EXPECT_EQ(cut.Width(), source.width);
        // Cut inside the header, it does not.
        EXPECT_EQ(DecodeCode(Bytes(whole.begin(), whole.begin() + long(scan / 2))), 37u);
    }

    // A progressive image whose last scan repeats: the decoder takes a few hundred scans,
    // and refuses more than 500.
    const Bytes progressive = Load(Temp("progressive.jpg"));
    // The search runs backwards from the two-byte end marker, so it stops at the last scan.
    size_t last = progressive.size() - 2;
    while (last > 0 && !(progressive[last] == 0xFF && progressive[last + 1] == 0xDA)) --last;
    ASSERT_GT(last, 0u);
    // The copy runs from the scan's marker up to the end marker. Tables defined before it stay in
    // force, so it can be repeated without them.
    const Bytes scan(progressive.begin() + long(last), progressive.end() - 2);
    for (int repeats : {100, 600}) {
        Bytes many(progressive.begin(), progressive.begin() + long(last));
        for (int i = 0; i < repeats; ++i) many.insert(many.end(), scan.begin(), scan.end());
        many.insert(many.end(), {0xFF, 0xD9});
        // The scans before the last count as well, but they are few: 100 repeats stay under the
        // limit and 600 exceed it.
        EXPECT_EQ(DecodeCode(many), repeats > 500 ? 37u : 0u) << repeats;
    }

    const std::string cmyk = Temp("cmyk.jpg");
    Shell("convert " + ShellQuote(ppm) + " -colorspace CMYK " + ShellQuote("jpg:" + cmyk));
    EXPECT_EQ(DecodeCode(Load(cmyk)), ErrorCode::Unimplemented);
}

namespace {

// Returns whatever was written even when an error is expected, so callers can check that a refused
// bitmap left the stream empty.
Bytes WrittenPng(const Bitmap& b, bool paletted, uint32_t expected = 0) {
    MemoryOutputStream out;
    // A value no caller expects, so a WritePng that never sets its result is noticed.
    uint32_t result = 99;
    b.WritePng(result, out, paletted);
    EXPECT_EQ(result, expected);
    return out.Bytes();
}

Bitmap ArgbOf(const Source& s) {
    Bitmap b(96, s.width, s.height, 0);
    for (size_t i = 0; i < size_t(s.width) * s.height; ++i) {
        uint8_t rgba[4];
        // Keeps the high byte of each 16-bit sample: alpha 0x8000 becomes 128.
        for (int k = 0; k < 4; ++k) rgba[k] = uint8_t(s.rgba[4 * i + size_t(k)] >> 8);
        const uint32_t c = Premultiplied(rgba);
        uint8_t* p = b.Data() + 4 * i;
        // Alpha first, then blue, green and red. Pixels are addressed as 4 * i across the whole
        // image, which relies on rows following each other without gaps.
        p[0] = uint8_t(c >> 24), p[1] = uint8_t(c >> 16), p[2] = uint8_t(c >> 8), p[3] = uint8_t(c);
    }
    return b;
}

}  // namespace

TEST(Image, WritePng) {
    const Bitmap argb = ArgbOf(Source());
    const std::string path = Temp("written.png");
    Save(path, WrittenPng(argb, false));
    Shell("pngfix -q " + ShellQuote(path));
    const Bytes file = Load(path);
    EXPECT_EQ(file[24], 8);
    EXPECT_EQ(file[25], 6);
    // Offset 28 is the last byte of the header data, after depth, colour type, compression and
    // filter.
    EXPECT_EQ(file[28], 0);  // not interlaced
    // ImageMagick reads the straight colours of our premultiplied pixels.
    const Bytes reference = ImageMagickRgba(path);
    ASSERT_EQ(reference.size(), size_t(argb.Width()) * argb.Height() * 4);
    for (size_t i = 0; i < reference.size() / 4; ++i) {
        const uint8_t* p = argb.Data() + 4 * i;
        const uint8_t* r = reference.data() + 4 * i;
        const uint32_t a = p[0];
        ASSERT_EQ(r[3], a);
        for (int k = 0; k < 3; ++k) {
            const uint32_t c = p[3 - k];
            // Undoes the premultiplication, rounding down: 64 at alpha 128 gives 127.5, so 127.
            // Alpha 0 is handled first because it would divide by zero, and the minimum keeps the
            // result within a byte.
            const uint32_t straight = a == 0 ? 0 : a == 255 ? c : std::min<uint32_t>(255, uint32_t(c / (a / 255.0)));
            ASSERT_EQ(r[k], straight) << i;
        }
    }
    // And our reader brings the pixels back within rounding.
    const Bitmap back = Decode(file);
    ASSERT_EQ(back.Type(), 96u);
    // Both the division when writing and the multiplication when reading round, so a channel may
    // come back slightly changed.
    for (size_t i = 0; i < size_t(argb.RowBytes()) * argb.Height(); ++i)
        ASSERT_NEAR(int(back.Data()[i]), int(argb.Data()[i]), 2) << i;

    // Red 64 at alpha 128 is written as red 127; an opaque pixel unchanged.
    Bitmap two(96, 2, 1, 0);
    const uint8_t pixels[8] = {128, 0, 0, 64, 255, 1, 2, 3};
    std::memcpy(two.Data(), pixels, 8);
    Save(path, WrittenPng(two, false));
    EXPECT_EQ(ImageMagickRgba(path), (Bytes{127, 0, 0, 128, 3, 2, 1, 255}));

    // Other types are refused and nothing is written.
    EXPECT_TRUE(WrittenPng(Bitmap(8, 2, 2, 0), false, ErrorCode::Unimplemented).empty());
    EXPECT_TRUE(WrittenPng(Bitmap(88, 2, 2, 0), true, ErrorCode::Unimplemented).empty());
    // An indexed bitmap made without a palette has its own code, 22, unlike the types that cannot
    // be written at all.
    EXPECT_TRUE(WrittenPng(Bitmap(136, 2, 2, 0), false, 22).empty());
    // libpng refuses an image without pixels.
    WrittenPng(Bitmap(96, 0, 0, 0), false, 55);
}

TEST(Image, WriteIndexedPng) {
    // 300 colours with the palette flag: at most 256 entries, entry 0 transparent.
    Bitmap many(96, 300, 2, 0);
    // Only row 0 is filled; row 1 keeps its initial zeros and serves as the transparent row
    // checked at the end.
    for (uint32_t x = 0; x < 300; ++x) {
        uint8_t* p = many.Data() + 4 * x;
        // Blue and green both repeat after 256 pixels, but red does not: pixel 0 has red 0 and
        // pixel 256 has red 128. All 300 colours therefore differ, more than a palette can hold.
        p[0] = 255, p[1] = uint8_t(x), p[2] = uint8_t(x * 7), p[3] = uint8_t(x / 2);
    }
    const std::string path = Temp("indexed.png");
    Save(path, WrittenPng(many, true));
    Shell("pngfix -q " + ShellQuote(path));
    const Bitmap back = Decode(Load(path));
    ASSERT_EQ(back.Type(), 136u);
    ASSERT_TRUE(back.GetPalette());
    EXPECT_LE(back.GetPalette()->size(), 256u);
    EXPECT_EQ(uint32_t((*back.GetPalette())[0]), 0u);
    // Row 1 is transparent: index 0.
    for (uint32_t x = 0; x < 300; ++x) EXPECT_EQ(back.Row(1)[x], 0);

    // A type-136 bitmap keeps its palette; half-transparent entries are written straight.
    auto palette = std::make_shared<Palette>(Palette{0, 0x80004080, 0xFF0000FF});
    Bitmap indexed(136, 3, 1, 0, palette);
    indexed.Data()[0] = 0, indexed.Data()[1] = 1, indexed.Data()[2] = 2;
    Save(path, WrittenPng(indexed, false));
    Shell("pngfix -q " + ShellQuote(path));
    // Entry 1 is premultiplied with red 128 and green 64 at alpha 128, so its straight colours are
    // 255 and 127. Each index must lead to its own entry, in order.
    EXPECT_EQ(ImageMagickRgba(path), (Bytes{0, 0, 0, 0, 255, 127, 0, 128, 255, 0, 0, 255}));
}
