#include "graphics/text/FreeTypeTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/FileInputStream.h"
#include "base/HeldFiles.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "graphics/GraphicsContext.h"
#include "graphics/Bitmap.h"
#include "graphics/text/FreeTypeMemory.h"

namespace OrvalisCore {

uint32_t FreeTypeResult(int error) {
    switch (error) {
        case 0:
            return 0;
        case FT_Err_Unknown_File_Format:
            return ErrorCode::UnknownDataFormat;
        case FT_Err_Out_Of_Memory:
            return ErrorCode::NoMemory;
        default:
            return ErrorCode::General;
    }
}

namespace {

void Check(FT_Error error) {
    if (error) throw Result(FreeTypeResult(error));
}

// While a font is opened FreeType's errors say only that its drivers could not read the
// bytes (short ones fail with stream or table errors rather than as an unknown format):
// all but a lack of memory are Result 11, so that the engine tries its other accessors and
// reports the bytes as a format it does not know.
void CheckReadable(FT_Error error) {
    if (error) throw Result(error == FT_Err_Out_Of_Memory ? ErrorCode::NoMemory : ErrorCode::UnknownDataFormat);
}

// Font files up to this size are read into memory once.
constexpr int64_t kReadWholeFileLimit = 32768;

// Glyph images of more pixels than this are not made.
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

}  // namespace

class TFreeTypeLibrary {
public:
    TFreeTypeLibrary() {
        iMemory.user = &iPool;
        iMemory.alloc = [](FT_Memory m, long n) { return static_cast<TFreeTypeMemoryPool*>(m->user)->Allocate(size_t(n)); };
        iMemory.free = [](FT_Memory m, void* p) { static_cast<TFreeTypeMemoryPool*>(m->user)->Free(p); };
        iMemory.realloc = [](FT_Memory m, long, long n, void* p) {
            return static_cast<TFreeTypeMemoryPool*>(m->user)->Reallocate(p, size_t(n));
        };
        Check(FT_New_Library(&iMemory, &iLibrary));
        FT_Add_Default_Modules(iLibrary);
    }
    ~TFreeTypeLibrary() { FT_Done_Library(iLibrary); }
    TFreeTypeLibrary(const TFreeTypeLibrary&) = delete;
    TFreeTypeLibrary& operator=(const TFreeTypeLibrary&) = delete;

    FT_Library Handle() const { return iLibrary; }
    const TFreeTypeMemoryPool& Pool() const { return iPool; }
    // Held for every use of the library and of its faces and glyphs; a glyph may be
    // released while its face is being used on the same thread.
    std::recursive_mutex mutex;

private:
    TFreeTypeMemoryPool iPool;
    FT_MemoryRec_ iMemory{};
    FT_Library iLibrary = nullptr;
};

using Lock = std::lock_guard<std::recursive_mutex>;

// ---- accessor ----

CFreeTypeAccessor::CFreeTypeAccessor() : iLibrary(std::make_shared<TFreeTypeLibrary>()) {}

CFreeTypeAccessor::~CFreeTypeAccessor() = default;

const TFreeTypeMemoryPool& CFreeTypeAccessor::MemoryPool() const { return iLibrary->Pool(); }

std::unique_ptr<CTypefaceResource> CFreeTypeAccessor::CreateResource(const TTypefaceSource& source) {
    auto resource = std::make_unique<CFreeTypeResource>();
    int32_t count = 0;
    auto first = std::make_unique<CFreeTypeFace>(iLibrary, source, 0, count);
    if (count <= 0) throw Result(ErrorCode::Corrupt);
    // The later faces share what the first one read.
    const TTypefaceSource shared = first->Source();
    resource->Add(std::move(first));
    for (int32_t i = 1; i < count; ++i) {
        int32_t ignored = 0;
        resource->Add(std::make_unique<CFreeTypeFace>(iLibrary, shared, i, ignored));
    }
    return resource;
}

// ---- face ----

namespace {

// The bytes of a font file: a small file read into memory, a larger one mapped (as
// FreeType itself would map it), so that the faces of a font share them and the file is
// opened only once, through the engine's descriptors (base/HeldFiles.h).
void ReadFontFile(TTypefaceSource& source) {
    const TFileDescriptor file(source.fileName.ToUtf8());
    if (file.Get() < 0) throw Result(ErrorCode::FontFileNotFound);
    const off_t size = ::lseek(file.Get(), 0, SEEK_END);
    if (size < 0) throw Result(ErrorCode::Io);
    if (size > kReadWholeFileLimit) {
        void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, file.Get(), 0);
        if (mapped != MAP_FAILED) {
            const size_t length = size_t(size);
            source.mappedFile = std::shared_ptr<const void>(mapped, [length](const void* p) {
                ::munmap(const_cast<void*>(p), length);
            });
            source.data = static_cast<const uint8_t*>(mapped);
            source.length = length;
            return;
        }
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(size));
    if (ReadFileAt(file.Get(), bytes->data(), bytes->size(), 0) != bytes->size()) throw Result(ErrorCode::Io);
    source.ownedCopy = bytes;
    source.data = bytes->data();
    source.length = bytes->size();
}

}  // namespace

CFreeTypeFace::CFreeTypeFace(std::shared_ptr<TFreeTypeLibrary> library, const TTypefaceSource& source,
                             int32_t faceIndex, int32_t& faceCount)
    : iLibrary(std::move(library)), iSource(source) {
    faceCount = 0;
    if (!iSource.data) ReadFontFile(iSource);
    Lock lock(iLibrary->mutex);
    FT_Face face = nullptr;
    // An empty file holds no font.
    if (!iSource.data) throw Result(ErrorCode::UnknownDataFormat);
    if (iSource.length > size_t(LONG_MAX)) throw Result(ErrorCode::InvalidArgument);
    CheckReadable(FT_New_Memory_Face(iLibrary->Handle(), iSource.data, FT_Long(iSource.length), faceIndex, &face));
    iFace = face;
    // From here the destructor does not run on a throw: close the face by hand.
    try {
        CheckReadable(FT_Select_Charmap(face, FT_ENCODING_UNICODE));
        // Outlines are measured in font units: a face without them (bitmap fonts) is not
        // one this accessor can draw.
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) throw Result(ErrorCode::UnknownDataFormat);
        faceCount = face->num_faces > INT32_MAX ? INT32_MAX : int32_t(face->num_faces);
        if (face->family_name) iFamilyName = String(face->family_name);
        if (face->style_flags & FT_STYLE_FLAG_BOLD) iStyleFlags |= FontStyle::Bold;
        if (face->style_flags & FT_STYLE_FLAG_ITALIC) iStyleFlags |= FontStyle::Italic;
        if (FT_IS_SFNT(face)) {
            // PANOSE family kind 2 is Latin text; serif styles 2 to 10 have serifs.
            const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            if (os2 && os2->panose[0] == 2 && os2->panose[1] >= 2 && os2->panose[1] <= 10)
                iStyleFlags |= FontStyle::Serif;
        }
        if (!iSource.fileName.IsEmpty()) ApplyFamilyRule();

        CheckReadable(FT_Set_Pixel_Sizes(face, 0, 16));
        const double unitsPerEm = face->units_per_EM;
        auto measure = [&](uint32_t code, bool bottom) {
            const FT_UInt index = FT_Get_Char_Index(face, code);
            if (!index) return 0.0;
            CheckReadable(FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP));
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            return double(bottom ? m.horiBearingY - m.height : m.horiBearingY) / unitsPerEm;
        };
        iCapRatio = measure('H', false);
        iXHeightRatio = measure('x', false);
        iDescentRatio = measure('p', true);
        if (iCapRatio == 0) iCapRatio = 0.75;
        if (iXHeightRatio == 0) iXHeightRatio = 0.25;
        if (iDescentRatio == 0) iDescentRatio = -0.25;
        ApplySize();
    } catch (...) {
        FT_Done_Face(face);
        iFace = nullptr;
        throw;
    }
}

CFreeTypeFace::~CFreeTypeFace() {
    Lock lock(iLibrary->mutex);
    for (Slot& slot : iSlots) FT_Done_Glyph(slot.outline);
    FT_Done_Face(iFace);
}

void CFreeTypeFace::ApplyFamilyRule() {
    if (!(iFamilyName == Text(u"Computer Modern"))) return;
    const std::string path = iSource.fileName.ToUtf8();
    const size_t cut = path.find_last_of("/:\\");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // File names carry the size after the family's name (cmr10.pfb): a prefix matches.
    auto starts = [&](const char* prefix) { return name.compare(0, std::strlen(prefix), prefix) == 0; };
    for (const char* prefix : {"cmtt", "cmsltt", "cmsvtt"})
        if (starts(prefix)) {
            iStyleFlags |= FontStyle::Serif | FontStyle::Monospace;
            return;
        }
    for (const char* prefix : {"cmr", "cmsl", "cmbx", "cmdunh", "cmbxsl", "cmfib", "cmti", "cmbxti", "cmtex"})
        if (starts(prefix)) {
            iStyleFlags |= FontStyle::Serif;
            return;
        }
}

void CFreeTypeFace::ApplySize() {
    Lock lock(iLibrary->mutex);
    // Sizes come from fonts' specs, clamped there to 1..10000; anything else is refused.
    if (!(iSize >= 0 && iSize <= 1e6)) throw Result(ErrorCode::InvalidArgument);
    // Rounded to the nearest half pixel.
    iCharSize = (Round64(iSize * 64) + 16) & ~int64_t(31);
    const FT_Error error = FT_Set_Char_Size(iFace, FT_F26Dot6(iCharSize), FT_F26Dot6(iCharSize), 0, 0);
    const FT_Size_Metrics& m = iFace->size->metrics;
    const int32_t pixels = m.y_ppem;
    iMetrics.pixelSize = pixels;
    iMetrics.capY = -Round(iCapRatio * pixels);
    iMetrics.descentY = -Round(iDescentRatio * pixels);
    iMetrics.xHeightY = -Round(iXHeightRatio * pixels);
    iMetrics.ascenderY = int32_t(-(m.ascender / 64));
    iMetrics.descenderY = int32_t(-(m.descender / 64));
    Check(error);
}

bool CFreeTypeFace::HasGlyph(uint32_t code) const {
    Lock lock(iLibrary->mutex);
    return FT_Get_Char_Index(iFace, code) != 0;
}

bool CFreeTypeFace::HasCachedOutline(uint32_t code) const {
    const Slot& slot = iSlots[code % 256];
    return slot.code == int64_t(code) && slot.outline;
}

std::unique_ptr<CGlyph> CFreeTypeFace::GetGlyph(uint32_t code) {
    Lock lock(iLibrary->mutex);
    Slot& slot = iSlots[code % 256];
    if (!(slot.code == int64_t(code) && slot.outline)) {
        const FT_UInt index = FT_Get_Char_Index(iFace, code);
        if (!index) return nullptr;
        FT_Done_Glyph(slot.outline);
        slot.outline = nullptr;
        slot.code = code;
        Check(FT_Load_Glyph(iFace, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP));
        FT_Glyph glyph = nullptr;
        Check(FT_Get_Glyph(iFace->glyph, &glyph));
        slot.outline = glyph;
    }
    FT_Glyph copy = nullptr;
    Check(FT_Glyph_Copy(slot.outline, &copy));
    return std::make_unique<CFreeTypeOutlineGlyph>(iLibrary, copy, iFace->units_per_EM);
}

void CFreeTypeFace::ClearGlyphCache() {
    Lock lock(iLibrary->mutex);
    for (Slot& slot : iSlots) {
        FT_Done_Glyph(slot.outline);
        slot.outline = nullptr;
    }
}

// ---- outline glyph ----

CFreeTypeOutlineGlyph::CFreeTypeOutlineGlyph(std::shared_ptr<TFreeTypeLibrary> library, FT_GlyphRec_* outline,
                                             int32_t unitsPerEm)
    : iLibrary(std::move(library)), iOutline(outline), iUnitsPerEm(unitsPerEm) {
    const double em = unitsPerEm;
    iAdvance = float(double(outline->advance.x / 1024) / em);
    FT_BBox box;
    FT_Glyph_Get_CBox(outline, FT_GLYPH_BBOX_UNSCALED, &box);
    iAscent = float(double(box.yMax) / em);
    iDescent = float(double(-box.yMin) / em);
}

CFreeTypeOutlineGlyph::~CFreeTypeOutlineGlyph() {
    Lock lock(iLibrary->mutex);
    FT_Done_Glyph(iOutline);
}

int32_t CFreeTypeOutlineGlyph::Draw(GraphicsContext* context, const FontSize& size, int32_t smoothing, double x,
                                    double y, Rect* bounds) {
    if (!iOutline) {
        if (bounds) *bounds = iImageBounds;
        return 0;
    }
    // The pen's whole pixel and its 64ths: the image is cached per sub-pixel position.
    if (!(std::fabs(x) < 2147483648.0 && std::fabs(y) < 2147483648.0)) throw Result(ErrorCode::InvalidArgument);
    // Rounded down, so that a pen left of or above pixel 0 is not moved a pixel right or
    // down (truncating -0.5 would give pixel 0 with the sub-pixel 32 of +0.5).
    const int64_t x64 = int64_t(std::floor(x * 64)), y64 = int64_t(std::floor(y * 64));
    const int64_t penX = x64 >> 6, penY = y64 >> 6;
    const int32_t subX = int32_t(x64 & 63), subY = int32_t(y64 & 63);
    if (!iRendered || smoothing != iRenderedSmoothing || !(size == iRenderedSize) || subX != iSubX || subY != iSubY)
        Render(size, smoothing, subX, subY);
    const int64_t left = penX + iImageBounds.minX, top = penY + iImageBounds.minY;
    const int64_t right = penX + iImageBounds.maxX, bottom = penY + iImageBounds.maxY;
    for (int64_t v : {left, top, right, bottom})
        if (v < INT32_MIN || v > INT32_MAX) throw Result(ErrorCode::Overflow);
    if (bounds) *bounds = Rect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
    if (context && iImage) return context->DrawBitmap(*iImage, Point(int32_t(left), int32_t(top)));
    return 0;
}

void CFreeTypeOutlineGlyph::Render(const FontSize& size, int32_t smoothing, int32_t subX, int32_t subY) {
    Lock lock(iLibrary->mutex);
    // Whatever happens below, the old image no longer belongs to the new parameters.
    iRendered = false;
    iImage.reset();
    iImageBounds = Rect();
    // The outline in font units scaled to 26.6 at the size, then the font's transform; y
    // turns from up (FreeType) to down.
    const double k = size.size * 64 / iUnitsPerEm;
    const TAffineTransform& t = size.transform;
    const double values[] = {t.a * k * 65536, t.c * k * -65536, t.b * k * -65536, t.d * k * 65536, t.tx * 64,
                             -t.ty * 64};
    for (double v : values)
        if (!(std::fabs(v) < 2147483647.0)) throw Result(ErrorCode::InvalidArgument);
    FT_Matrix matrix;
    matrix.xx = Round64(values[0]);
    matrix.xy = Round64(values[1]);
    matrix.yx = Round64(values[2]);
    matrix.yy = Round64(values[3]);
    FT_Vector delta;
    delta.x = Round64(values[4]) + subX;
    delta.y = Round64(values[5]) - subY;

    FT_Glyph copy = nullptr;
    Check(FT_Glyph_Copy(iOutline, &copy));
    struct Releaser {
        FT_Glyph& g;
        ~Releaser() { FT_Done_Glyph(g); }
    } releaser{copy};
    Check(FT_Glyph_Transform(copy, &matrix, delta.x || delta.y ? &delta : nullptr));
    // Huge sizes and transforms would make images of gigabytes: refuse them first.
    FT_BBox box;
    FT_Glyph_Get_CBox(copy, FT_GLYPH_BBOX_PIXELS, &box);
    if ((int64_t(box.xMax) - box.xMin) * (int64_t(box.yMax) - box.yMin) > kMaxImagePixels)
        throw Result(ErrorCode::InvalidArgument);
    Check(FT_Glyph_To_Bitmap(&copy, (smoothing & 1) ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, nullptr, 1));
    const auto* rendered = reinterpret_cast<const FT_BitmapGlyphRec*>(copy);
    const FT_Bitmap& b = rendered->bitmap;
    iImageBounds = Rect(rendered->left, -rendered->top, int32_t(rendered->left + int64_t(b.width)),
                        int32_t(int64_t(b.rows) - rendered->top));
    if (b.width) {
        const uint32_t pitch = uint32_t(std::abs(b.pitch));
        auto image = std::make_shared<Bitmap>((smoothing & 1) ? Bitmap::kAlpha8 : Bitmap::kMono, b.width, b.rows, pitch);
        for (uint32_t row = 0; row < b.rows; ++row) {
            // A negative pitch stores the rows from the bottom up.
            const uint32_t from = b.pitch >= 0 ? row : b.rows - 1 - row;
            std::memcpy(image->Data() + size_t(row) * image->RowBytes(), b.buffer + size_t(from) * pitch, pitch);
        }
        iImage = std::move(image);
    }
    iRenderedSize = size;
    iRenderedSmoothing = smoothing;
    iSubX = subX;
    iSubY = subY;
    iRendered = true;
    ++iRenderCount;
}

}  // namespace OrvalisCore
