// PNG images through libpng. libpng reports errors by a long jump, so every call into it
// happens in a plain function whose frame holds no C++ object that needs destroying; the
// Result is thrown after the jump has landed. Callbacks catch every exception before
// control returns into the library.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "base/DataInputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "graphics/ImageCodecs.h"

namespace OrvalisCore {

namespace {

void SilentWarning(png_structp, png_const_charp) {}
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// ---- Reading

struct PngReader {
    DataInputStream* input;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
};

bool ReadExactly(DataInputStream& input, png_bytep data, size_t length) noexcept {
    try {
        size_t count = 0;
        input.Read(data, length, &count);
        return count == length;
    } catch (...) {
        return false;
    }
}

void ReadFromStream(png_structp png, png_bytep data, size_t length) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (!ReadExactly(*reader->input, data, length)) png_error(png, "error reading from stream");
}

// Reads the header and sets the transforms: 16-bit samples stripped, greyscale below 8
// bits widened. False on any library error.
bool ReadPngHeader(PngReader& r) {
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, JumpOnError, SilentWarning);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return false;
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_user_limits(r.png, kMaxImageSide, kMaxImageSide);
    // libpng allocates an ancillary chunk's claimed length before reading it, so a damaged text
    // chunk could ask for 2 GiB. Only IHDR, PLTE, tRNS, IDAT and IEND make the bitmap: every
    // other chunk is skipped unread, a block at a time.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(r.png, &r, ReadFromStream);
    png_read_info(r.png, r.info);
    png_set_strip_16(r.png);
    // Only for greyscale: libpng's flag for this widens palettes to RGB as well.
    if (png_get_color_type(r.png, r.info) == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(r.png);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.bitDepth, &r.colorType, nullptr, nullptr, nullptr);
    return true;
}

bool ReadPngRows(PngReader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

// Destroys the library's structures however the reader leaves.
struct PngReadCleanup {
    PngReader& r;
    ~PngReadCleanup() { png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr); }
};

std::shared_ptr<Palette> PngPalette(const PngReader& r) {
    png_colorp colours = nullptr;
    int count = 0;
    if (!png_get_PLTE(r.png, r.info, &colours, &count) || count <= 0) return nullptr;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (!png_get_tRNS(r.png, r.info, &alphas, &alphaCount, nullptr)) alphaCount = 0;
    auto palette = std::make_shared<Palette>(size_t(count));
    for (int i = 0; i < count; ++i) {
        const uint32_t alpha = i < alphaCount ? alphas[i] : 255;
        TColor c =
            uint32_t(colours[i].red) | uint32_t(colours[i].green) << 8 | uint32_t(colours[i].blue) << 16 | alpha << 24;
        c.Premultiply();
        (*palette)[size_t(i)] = c;
    }
    return palette;
}

uint8_t Premultiplied(uint32_t c, uint32_t a) { return uint8_t(a == 255 ? c : (c * a + 255) >> 8); }

// Turns rows decoded as RGB, grey and alpha or RGBA in place into alpha, blue, green,
// red, working from the end of each row so that nothing is overwritten before it is read.
void ToArgb(Bitmap& b, int colorType) {
    const size_t width = b.Width();
    for (uint32_t y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.Row(y);
        for (size_t x = width; x-- > 0;) {
            uint32_t red, green, blue, alpha;
            if (colorType == PNG_COLOR_TYPE_RGB) {
                const uint8_t* p = row + 3 * x;
                red = p[0], green = p[1], blue = p[2], alpha = 255;
            } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                const uint8_t* p = row + 2 * x;
                red = green = blue = p[0], alpha = p[1];
            } else {
                const uint8_t* p = row + 4 * x;
                red = p[0], green = p[1], blue = p[2], alpha = p[3];
            }
            uint8_t* q = row + 4 * x;
            q[0] = uint8_t(alpha);
            q[1] = Premultiplied(blue, alpha);
            q[2] = Premultiplied(green, alpha);
            q[3] = Premultiplied(red, alpha);
        }
    }
}

// ---- Writing

struct PngWriter {
    MOutputStream* output;
    bool failed = false;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void WriteToStream(png_structp png, png_bytep data, size_t length) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    try {
        writer->output->Write(data, length);
    } catch (...) {
        writer->failed = true;
    }
    if (writer->failed) png_error(png, "error writing to stream");
}

// The straight colour channel of a premultiplied one.
uint8_t Straight(uint32_t c, uint32_t a) {
    if (a == 255) return uint8_t(c);
    if (a == 0) return 0;
    const double v = c / (a / 255.0);
    return v >= 255 ? 255 : uint8_t(v);
}

struct PngImage {
    const Bitmap* bitmap;
    bool indexed;
    const png_color* colours;
    const png_byte* alphas;
    int count;
    png_bytep row;  // one row of RGBA for a truecolour image
};

bool WritePngImage(PngWriter& w, const PngImage& image) {
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, JumpOnError, SilentWarning);
    if (!w.png) return false;
    w.info = png_create_info_struct(w.png);
    if (!w.info) return false;
    if (setjmp(png_jmpbuf(w.png))) return false;
    const Bitmap& b = *image.bitmap;
    png_set_write_fn(w.png, &w, WriteToStream, nullptr);
    png_set_IHDR(w.png, w.info, b.Width(), b.Height(), 8, image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.indexed) {
        png_set_PLTE(w.png, w.info, image.colours, image.count);
        png_set_tRNS(w.png, w.info, image.alphas, image.count, nullptr);
    }
    png_write_info(w.png, w.info);
    for (uint32_t y = 0; y < b.Height(); ++y) {
        const uint8_t* from = b.Row(y);
        if (image.indexed) {
            png_write_row(w.png, from);
            continue;
        }
        // Alpha, blue, green, red premultiplied to the file's straight red, green, blue, alpha.
        png_bytep to = image.row;
        for (uint32_t x = 0; x < b.Width(); ++x, from += 4, to += 4) {
            const uint32_t a = from[0];
            to[0] = Straight(from[3], a);
            to[1] = Straight(from[2], a);
            to[2] = Straight(from[1], a);
            to[3] = uint8_t(a);
        }
        png_write_row(w.png, image.row);
    }
    png_write_end(w.png, nullptr);
    return true;
}

struct PngWriteCleanup {
    PngWriter& w;
    ~PngWriteCleanup() { png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr); }
};

}  // namespace

Bitmap DecodePng(DataInputStream& stream) {
    PngReader r{&stream};
    PngReadCleanup cleanup{r};
    if (!ReadPngHeader(r)) throw Result(ImageCode::PngRead);
    if (!ImageSizeAllowed(r.width, r.height)) throw Result(ImageCode::PngRead);
    if (r.bitDepth != 8) throw Result(ErrorCode::Unimplemented);  // indexed images of 1, 2 or 4 bits

    uint32_t type;
    uint32_t decodedBytes;  // of a pixel, as libpng writes it
    std::shared_ptr<Palette> palette;
    switch (r.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            type = Bitmap::kAlpha8, decodedBytes = 1;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            type = Bitmap::kPaletted, decodedBytes = 1;
            palette = PngPalette(r);
            break;
        case PNG_COLOR_TYPE_RGB:
            type = Bitmap::kArgb, decodedBytes = 3;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            type = Bitmap::kArgb, decodedBytes = 2;
            break;
        case PNG_COLOR_TYPE_RGBA:
            type = Bitmap::kArgb, decodedBytes = 4;
            break;
        default:
            throw Result(ErrorCode::Unimplemented);
    }
    if (png_get_rowbytes(r.png, r.info) != size_t(r.width) * decodedBytes) throw Result(ImageCode::PngRead);

    // Decoded straight into the bitmap's rows, which are wide enough for every kind.
    Bitmap bitmap(type, r.width, r.height, 0, std::move(palette));
    std::vector<png_bytep> rows(r.height);
    for (uint32_t y = 0; y < r.height; ++y) rows[y] = bitmap.Row(y);
    if (!ReadPngRows(r, rows.data())) throw Result(ImageCode::PngRead);
    if (type == Bitmap::kArgb) ToArgb(bitmap, r.colorType);
    return bitmap;
}

void Bitmap::WritePng(uint32_t& result, MOutputStream& stream, bool paletted) const noexcept {
    result = ErrorCode::None;
    try {
        if (iType != kArgb && iType != kPaletted) throw Result(ErrorCode::Unimplemented);
        if (paletted && iType == kArgb) {
            PalettedCopy().WritePng(result, stream, false);
            return;
        }
        const bool indexed = iType == kPaletted;
        if (indexed && !iPalette) throw Result(ImageCode::NoPalette);

        std::vector<png_color> colours;
        std::vector<png_byte> alphas;
        if (indexed) {
            for (TColor c : *iPalette) {
                const uint32_t a = c.Alpha();
                colours.push_back({Straight(c.Red(), a), Straight(c.Green(), a), Straight(c.Blue(), a)});
                alphas.push_back(png_byte(a));
            }
        }
        std::vector<png_byte> row(indexed ? 0 : size_t(iWidth) * 4);
        const PngImage image{
            this, indexed, colours.data(), alphas.data(), int(std::min<size_t>(colours.size(), INT32_MAX)), row.data()};
        PngWriter w{&stream};
        PngWriteCleanup cleanup{w};
        if (!WritePngImage(w, image)) throw Result(ImageCode::PngWrite);
    } catch (...) {
        result = CurrentExceptionCode();
    }
}

}  // namespace OrvalisCore
