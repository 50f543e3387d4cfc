// JPEG images through libjpeg. Its error exit jumps back to the plain function that made
// the call, whose frame holds no C++ object that needs destroying; the Result is thrown
// after the jump has landed. The source manager hands libjpeg the stream's own blocks.

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "base/InputStream.h"
#include "base/Result.h"
#include "graphics/ImageCodecs.h"

namespace OrvalisCore {

namespace {

// Progressive images of more scans than this are refused: each scan walks the whole
// image again, so a small file could keep the decoder busy for a very long time.
constexpr int kMaxScans = 500;

struct JpegReader {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    MInputStream* input;
    bool created;
    bool startOfData;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

JpegReader& ReaderOf(j_common_ptr info) {
    return *reinterpret_cast<JpegReader*>(reinterpret_cast<char*>(info) - offsetof(JpegReader, info));
}

[[noreturn]] void JumpOnError(j_common_ptr info) { std::longjmp(ReaderOf(info).jump, 1); }
void NoMessage(j_common_ptr) {}
void NoMessageOfLevel(j_common_ptr, int) {}

void CountScans(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxScans) std::longjmp(ReaderOf(info).jump, 1);
}

// The stream's next block; none at its end or when it fails.
void NextBlock(MInputStream& input, const uint8_t*& data, size_t& length) noexcept {
    data = nullptr;
    length = 0;
    try {
        if (!input.EndOfData()) input.Read(data, length);
    } catch (...) {
        data = nullptr;
        length = 0;
    }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
    JpegReader& r = ReaderOf(reinterpret_cast<j_common_ptr>(info));
    const uint8_t* data;
    size_t length;
    NextBlock(*r.input, data, length);
    if (!length) {
        if (r.startOfData) ERREXIT(info, JERR_INPUT_EMPTY);
        // A truncated image ends as if its end marker had come.
        data = kEndOfImage;
        length = 2;
    }
    r.source.next_input_byte = data;
    r.source.bytes_in_buffer = length;
    r.startOfData = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& source = ReaderOf(reinterpret_cast<j_common_ptr>(info)).source;
    while (size_t(count) > source.bytes_in_buffer) {
        count -= long(source.bytes_in_buffer);
        FillInputBuffer(info);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= size_t(count);
}

// Reads the header: 1 on success, 0 on a library error, -1 for an image too large.
int ReadJpegHeader(JpegReader& r) {
    r.info.err = jpeg_std_error(&r.errors);
    r.errors.error_exit = JumpOnError;
    r.errors.output_message = NoMessage;
    r.errors.emit_message = NoMessageOfLevel;
    if (setjmp(r.jump)) return 0;
    jpeg_create_decompress(&r.info);
    r.created = true;
    r.source.init_source = InitSource;
    r.source.fill_input_buffer = FillInputBuffer;
    r.source.skip_input_data = SkipInputData;
    r.source.resync_to_restart = jpeg_resync_to_restart;
    r.source.term_source = TermSource;
    r.source.next_input_byte = nullptr;
    r.source.bytes_in_buffer = 0;
    r.info.src = &r.source;
    r.progress.progress_monitor = CountScans;
    r.info.progress = &r.progress;
    jpeg_read_header(&r.info, TRUE);
    if (!ImageSizeAllowed(r.info.image_width, r.info.image_height)) return -1;
    jpeg_start_decompress(&r.info);
    return 1;
}

bool ReadJpegRows(JpegReader& r, Bitmap& bitmap) {
    // The bitmap's rows outlive the jump target: they belong to the caller.
    uint8_t* const data = bitmap.Data();
    const size_t rowBytes = bitmap.RowBytes();
    if (setjmp(r.jump)) return false;
    while (r.info.output_scanline < r.info.output_height) {
        JSAMPROW row = data + size_t(r.info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&r.info, &row, 1);
    }
    jpeg_finish_decompress(&r.info);
    return true;
}

struct JpegCleanup {
    JpegReader& r;
    ~JpegCleanup() {
        if (r.created) jpeg_destroy_decompress(&r.info);
    }
};

}  // namespace

Bitmap DecodeJpeg(MInputStream& stream) {
    JpegReader r{};
    r.input = &stream;
    r.startOfData = true;
    JpegCleanup cleanup{r};
    const int header = ReadJpegHeader(r);
    if (header <= 0) throw Result(ImageCode::JpegRead);

    const int components = r.info.output_components;
    if (components != 1 && components != 3) throw Result(ErrorCode::Unimplemented);
    if (!ImageSizeAllowed(r.info.output_width, r.info.output_height)) throw Result(ImageCode::JpegRead);
    Bitmap bitmap(components == 1 ? Bitmap::kAlpha8 : Bitmap::kBgr, r.info.output_width, r.info.output_height, 0);
    if (!ReadJpegRows(r, bitmap)) throw Result(ImageCode::JpegRead);
    if (components == 3) {
        // The decoder's red, green, blue become blue, green, red.
        for (uint32_t y = 0; y < bitmap.Height(); ++y) {
            uint8_t* p = bitmap.Row(y);
            for (uint32_t x = 0; x < bitmap.Width(); ++x, p += 3) std::swap(p[0], p[2]);
        }
    }
    return bitmap;
}

}  // namespace OrvalisCore
