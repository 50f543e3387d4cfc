// FreeType faces, their metrics, outline cache and glyph images, checked against FreeType
// itself, fontconfig's fc-query and fonttools' ttx on faces of Debian's font packages.
#include <ft2build.h>

#include "graphics/text/FreeTypeTypeface.h"
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "ExternalTool.h"
#include "FontTestSupport.h"
#include "ResultCode.h"
#include "base/Result.h"
#include "graphics/Bitmap.h"
#include "graphics/text/FreeTypeMemory.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

std::unique_ptr<CTypefaceResource> Open(CFreeTypeAccessor& accessor, const std::string& name) {
    return accessor.CreateResource(TTypefaceSource(String(name.c_str())));
}

CFreeTypeFace& Face(const std::unique_ptr<CTypefaceResource>& resource, size_t i = 0) {
    return static_cast<CFreeTypeFace&>(*resource->Typefaces().at(i));
}

// FreeType's own view of a face, opened with its default memory manager.
struct ReferenceFace {
    explicit ReferenceFace(const std::string& name, int index = 0) {
        FT_Init_FreeType(&library);
        EXPECT_EQ(FT_New_Face(library, name.c_str(), index, &face), 0);
    }
    ~ReferenceFace() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The value of one fc-query element of a font file's face, such as "family" or "weight".
std::string FcQuery(const std::string& file, int index, const std::string& element) {
    return RunTool({"fc-query", "--index=" + std::to_string(index), "--format=%{" + element + "}", file}, "");
}

}  // namespace

TEST(FreeTypeTypeface, FacesAgreeWithFontconfig) {
    CFreeTypeAccessor accessor;
    struct {
        std::string file;
        uint32_t style;  // bold and italic
    } cases[] = {{kDejaVuSans, 0},
                 {kDejaVuSansBold, FontStyle::Bold},
                 {kDejaVuSansOblique, FontStyle::Italic},
                 {kDejaVuSerif, 0},
                 {kUrwNimbusRoman, 0}};
    for (const auto& c : cases) {
        auto resource = Open(accessor, c.file);
        ASSERT_EQ(resource->Typefaces().size(), 1u) << c.file;
        const CFreeTypeFace& face = Face(resource);
        EXPECT_EQ(face.FamilyName().ToUtf8(), FcQuery(c.file, 0, "family[0]")) << c.file;
        EXPECT_EQ(face.StyleFlags() & (FontStyle::Bold | FontStyle::Italic), c.style) << c.file;
        // fontconfig's slant 0 is roman, its weight 80 regular and 200 bold.
        EXPECT_EQ(FcQuery(c.file, 0, "slant") != "0", bool(c.style & FontStyle::Italic)) << c.file;
        EXPECT_EQ(FcQuery(c.file, 0, "weight") == "200", bool(c.style & FontStyle::Bold)) << c.file;
        EXPECT_EQ(face.ScriptMask() & Script::Latin, Script::Latin);
    }

    // Two faces in one collection, in face order.
    auto collection = Open(accessor, kWqyMicroHei);
    const std::string indexes = RunTool({"fc-query", "--format=%{index};", kWqyMicroHei}, "");
    ASSERT_EQ(indexes, "0;1;");
    ASSERT_EQ(collection->Typefaces().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Face(collection, i).FamilyName().ToUtf8(), FcQuery(kWqyMicroHei, i, "family[0]"));
        EXPECT_TRUE(Face(collection, i).ScriptMask() & Script::Han);
    }
}

TEST(FreeTypeTypeface, SerifFlagFromPanoseAgreesWithTtx) {
    CFreeTypeAccessor accessor;
    for (const std::string& file : {kDejaVuSans, kDejaVuSerif}) {
        const std::string os2 = RunTool({"ttx", "-q", "-t", "OS/2", "-o", "-", file}, "");
        std::smatch family, serif;
        ASSERT_TRUE(std::regex_search(os2, family, std::regex("bFamilyType value=\"(\\d+)\"")));
        ASSERT_TRUE(std::regex_search(os2, serif, std::regex("bSerifStyle value=\"(\\d+)\"")));
        const int kind = std::stoi(family[1]), style = std::stoi(serif[1]);
        const bool expected = kind == 2 && style >= 2 && style <= 10;
        EXPECT_EQ(bool(Face(Open(accessor, file)).StyleFlags() & FontStyle::Serif), expected) << file;
    }
    EXPECT_TRUE(Face(Open(accessor, kDejaVuSerif)).StyleFlags() & FontStyle::Serif);
}

TEST(FreeTypeTypeface, FilesAndMemory) {
    CFreeTypeAccessor accessor;
    EXPECT_EQ(CodeOf([&] { Open(accessor, "/nonexistent/font.ttf"); }), ErrorCode::FontFileNotFound);
    // Bytes that are no font the accessor reads are Result 11, which lets the engine try on,
    // whatever FreeType's own error: an unknown format for long junk; stream, table or
    // file-format errors for junk too short to probe or headers of fonts cut short.
    const std::string junk[] = {std::string(512, 'x'),
                                std::string(64, 'x'),
                                "xxxx",
                                std::string("\0\1\0\0", 4),
                                std::string("ttcf\0\0\0\0\0\0\0\1", 12),
                                "%!PS-AdobeFont-1.0",
                                std::string()};
    for (const std::string& bytes : junk) {
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        for (bool copy : {false, true})
            EXPECT_EQ(CodeOf([&] { accessor.CreateResource(TTypefaceSource(data, bytes.size(), copy)); }),
                      ErrorCode::UnknownDataFormat)
                << bytes.size() << " bytes";
    }
    EXPECT_EQ(CodeOf([&] { accessor.CreateResource(TTypefaceSource(nullptr, 0, false)); }),
              ErrorCode::UnknownDataFormat);
    EXPECT_EQ(CodeOf([] { TTypefaceSource(nullptr, 100, true); }), ErrorCode::InvalidArgument);

    // Up to 32768 bytes a file is read into memory; beyond, it is mapped.
    SubsetFont small("AHpx", 20000), large("AHpx", 40000);
    auto fromSmall = Open(accessor, small.Name());
    EXPECT_NE(Face(fromSmall).Source().ownedCopy, nullptr);
    EXPECT_EQ(Face(fromSmall).Source().length, 20000u);
    auto fromLarge = Open(accessor, large.Name());
    EXPECT_EQ(Face(fromLarge).Source().ownedCopy, nullptr);
    EXPECT_NE(Face(fromLarge).Source().mappedFile, nullptr);
    EXPECT_EQ(Face(fromLarge).Source().length, 40000u);
    EXPECT_TRUE(Face(fromLarge).HasGlyph('p'));

    // A copy of bytes in memory outlives the caller's buffer.
    std::vector<uint8_t> bytes = small.Bytes();
    auto fromMemory = accessor.CreateResource(TTypefaceSource(bytes.data(), bytes.size(), true));
    bytes.assign(bytes.size(), 0);
    EXPECT_TRUE(Face(fromMemory).GetGlyph('A') != nullptr);
}

TEST(FreeTypeTypeface, MetricsAndSizes) {
    CFreeTypeAccessor accessor;
    auto resource = Open(accessor, kDejaVuSans);
    CFreeTypeFace& face = Face(resource);
    ReferenceFace reference(kDejaVuSans);
    const double em = reference.face->units_per_EM;
    auto top = [&](char c, bool bottom) {
        FT_Load_Char(reference.face, FT_ULong(c), FT_LOAD_NO_SCALE);
        const FT_Glyph_Metrics& m = reference.face->glyph->metrics;
        return double(bottom ? m.horiBearingY - m.height : m.horiBearingY) / em;
    };
    EXPECT_DOUBLE_EQ(face.CapHeightRatio(), top('H', false));
    EXPECT_DOUBLE_EQ(face.XHeightRatio(), top('x', false));
    EXPECT_DOUBLE_EQ(face.DescentRatio(), top('p', true));

    // Sizes go to the nearest half pixel.
    face.SetRequestedSize(FontSize{12.3, {}}, 1);
    face.ApplySize();
    EXPECT_EQ(face.CharSize(), 800);
    face.SetRequestedSize(FontSize{12.2, {}}, 1);
    face.ApplySize();
    EXPECT_EQ(face.CharSize(), 768);
    EXPECT_EQ(face.PixelSize(), 12);
    FT_Set_Char_Size(reference.face, 768, 768, 0, 0);
    const FT_Size_Metrics& m = reference.face->size->metrics;
    EXPECT_EQ(face.Metrics().ascenderY, -int32_t(m.ascender / 64));
    EXPECT_EQ(face.Metrics().descenderY, -int32_t(m.descender / 64));
    EXPECT_EQ(face.Metrics().capY, -int32_t(std::lround(top('H', false) * 12)));

    // A face without 'p' takes a descent of a quarter em: 5 pixels at 20.
    SubsetFont noP("AHx");
    auto withoutP = Open(accessor, noP.Name());
    CFreeTypeFace& f = Face(withoutP);
    EXPECT_EQ(f.DescentRatio(), -0.25);
    f.SetRequestedSize(FontSize{20, {}}, 1);
    f.ApplySize();
    EXPECT_EQ(f.Metrics().descentY, 5);
}

TEST(FreeTypeTypeface, GlyphsAndTheirOutlineCache) {
    CFreeTypeAccessor accessor;
    auto resource = Open(accessor, kDejaVuSans);
    CFreeTypeFace& face = Face(resource);
    ReferenceFace reference(kDejaVuSans);
    const double em = reference.face->units_per_EM;
    for (uint32_t code : {uint32_t('A'), uint32_t('g'), 0x0416u, 0x00E9u}) {
        std::unique_ptr<CGlyph> glyph = face.GetGlyph(code);
        ASSERT_TRUE(glyph) << code;
        FT_Load_Char(reference.face, code, FT_LOAD_NO_SCALE);
        FT_BBox box;
        FT_Outline_Get_CBox(&reference.face->glyph->outline, &box);
        EXPECT_FLOAT_EQ(glyph->Advance(), float(reference.face->glyph->advance.x / em)) << code;
        EXPECT_FLOAT_EQ(glyph->Ascent(), float(box.yMax / em)) << code;
        EXPECT_FLOAT_EQ(glyph->Descent(), float(-box.yMin / em)) << code;
    }
    EXPECT_EQ(face.GetGlyph(0xE000), nullptr);  // no glyph in the private-use area
    EXPECT_FALSE(face.HasGlyph(0xE000));

    // 65 and 321 share slot 65: each evicts the other.
    face.GetGlyph(65);
    EXPECT_TRUE(face.HasCachedOutline(65));
    face.GetGlyph(321);
    EXPECT_TRUE(face.HasCachedOutline(321));
    EXPECT_FALSE(face.HasCachedOutline(65));
    face.ClearGlyphCache();
    EXPECT_FALSE(face.HasCachedOutline(321));
    EXPECT_TRUE(face.GetGlyph(321) != nullptr);
}

TEST(FreeTypeTypeface, ImagesAgreeWithFreeTypeRendering) {
    CFreeTypeAccessor accessor;
    auto resource = Open(accessor, kDejaVuSans);
    CFreeTypeFace& face = Face(resource);
    ReferenceFace reference(kDejaVuSans);
    for (uint32_t code : {uint32_t('g'), uint32_t('W'), 0x0416u}) {
        for (double size : {12.0, 40.0}) {
            std::unique_ptr<CGlyph> glyph = face.GetGlyph(code);
            FontSize fontSize{size, {}};
            Rect bounds;
            ASSERT_EQ(glyph->Draw(nullptr, fontSize, 1, 0, 0, &bounds), 0);
            ASSERT_TRUE(glyph->Image());
            // FreeType scaling the unhinted outline itself and rendering it.
            FT_Set_Char_Size(reference.face, FT_F26Dot6(size * 64), 0, 72, 72);
            FT_Load_Char(reference.face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
            const FT_GlyphSlot slot = reference.face->glyph;
            EXPECT_NEAR(bounds.minX, slot->bitmap_left, 1) << code << " " << size;
            EXPECT_NEAR(bounds.minY, -slot->bitmap_top, 1);
            EXPECT_NEAR(bounds.maxX - bounds.minX, int(slot->bitmap.width), 1);
            EXPECT_NEAR(bounds.maxY - bounds.minY, int(slot->bitmap.rows), 1);
            double ours = 0, theirs = 0;
            const Bitmap& image = *glyph->Image();
            for (uint32_t y = 0; y < image.Height(); ++y)
                for (uint32_t x = 0; x < image.Width(); ++x) ours += image.Data()[y * image.RowBytes() + x];
            for (unsigned y = 0; y < slot->bitmap.rows; ++y)
                for (unsigned x = 0; x < slot->bitmap.width; ++x) theirs += slot->bitmap.buffer[y * slot->bitmap.pitch + x];
            // The ink of the two images agrees to within 1%.
            EXPECT_NEAR(ours, theirs, theirs * 0.01) << code << " " << size;
        }
    }
}

TEST(FreeTypeTypeface, ImageCacheBySizeAndSubPixel) {
    CFreeTypeAccessor accessor;
    auto resource = Open(accessor, kDejaVuSans);
    CFreeTypeFace& face = Face(resource);
    std::unique_ptr<CGlyph> glyph = face.GetGlyph('A');
    auto& outline = static_cast<CFreeTypeOutlineGlyph&>(*glyph);
    const FontSize size{20, {}};
    Rect bounds;
    glyph->Draw(nullptr, size, 1, 10.0, 30, &bounds);
    EXPECT_EQ(outline.RenderCount(), 1);
    glyph->Draw(nullptr, size, 1, 10.0, 30, nullptr);
    EXPECT_EQ(outline.RenderCount(), 1);  // the same image
    glyph->Draw(nullptr, size, 1, 10.5, 30, nullptr);
    EXPECT_EQ(outline.RenderCount(), 2);  // sub-pixel 32
    Rect moved;
    glyph->Draw(nullptr, size, 1, 11.0, 30, &moved);
    EXPECT_EQ(outline.RenderCount(), 3);  // sub-pixel 0 again
    EXPECT_EQ(moved.minX, bounds.minX + 1);
    // Left of and above pixel 0 the image lies where it does at whole pixels' distance.
    Rect right, left;
    glyph->Draw(nullptr, size, 1, 0.5, 30.25, &right);
    glyph->Draw(nullptr, size, 1, -0.5, -1.75, &left);
    EXPECT_EQ(left, Rect(right.minX - 1, right.minY - 32, right.maxX - 1, right.maxY - 32));
    glyph->Draw(nullptr, size, 0, 11.0, 30, nullptr);
    EXPECT_EQ(outline.RenderCount(), 5);  // mono; the image at -0.5 was the one at 0.5
    EXPECT_EQ(glyph->Image()->Type(), 1u);

    // A space has no image; its bounds are empty and move with the pen.
    std::unique_ptr<CGlyph> space = face.GetGlyph(' ');
    Rect at;
    EXPECT_EQ(space->Draw(nullptr, size, 1, 7.5, 9, &at), 0);
    EXPECT_FALSE(space->Image());
    EXPECT_EQ(at, Rect(7, 9, 7, 9));

    // Sizes and transforms that would make images of more than 2^26 pixels are refused.
    FontSize huge{10000, TAffineTransform(20, 0, 0, 20, 0, 0)};
    EXPECT_EQ(CodeOf([&] { glyph->Draw(nullptr, huge, 1, 0, 0, nullptr); }), ErrorCode::InvalidArgument);
    EXPECT_FALSE(glyph->Image());
    EXPECT_EQ(CodeOf([&] { glyph->Draw(nullptr, size, 1, NAN, 0, nullptr); }), ErrorCode::InvalidArgument);
}

TEST(FreeTypeTypeface, MemoryPool) {
    TFreeTypeMemoryPool pool;
    EXPECT_EQ(pool.FreeBlocks(), 250);
    std::vector<void*> blocks;
    for (int i = 0; i < 250; ++i) {
        blocks.push_back(pool.Allocate(100));
        EXPECT_TRUE(pool.Owns(blocks.back()));
    }
    void* heap = pool.Allocate(8);  // the 251st small request
    EXPECT_FALSE(pool.Owns(heap));
    pool.Free(heap);
    EXPECT_EQ(pool.FreeBlocks(), 0);
    pool.Free(blocks[7]);
    EXPECT_EQ(pool.FreeBlocks(), 1);
    EXPECT_EQ(pool.Allocate(128), blocks[7]);  // the freed block is the head again
    void* big = pool.Allocate(129);
    EXPECT_FALSE(pool.Owns(big));
    pool.Free(big);

    // Growing a block beyond 128 bytes moves it to the heap with its contents.
    std::memset(blocks[0], 0x5A, 128);
    EXPECT_EQ(pool.Reallocate(blocks[0], 64), blocks[0]);
    void* grown = pool.Reallocate(blocks[0], 1000);
    EXPECT_FALSE(pool.Owns(grown));
    EXPECT_EQ(static_cast<uint8_t*>(grown)[127], 0x5A);
    EXPECT_EQ(pool.FreeBlocks(), 1);
    std::free(grown);

    // FreeType works through the pool: opening and rendering leaves every block free.
    CFreeTypeAccessor accessor;
    const int32_t freeBefore = accessor.MemoryPool().FreeBlocks();
    {
        auto resource = Open(accessor, kDejaVuSans);
        std::unique_ptr<CGlyph> glyph = Face(resource).GetGlyph('Q');
        glyph->Draw(nullptr, FontSize{30, {}}, 1, 0, 0, nullptr);
        EXPECT_LT(accessor.MemoryPool().FreeBlocks(), freeBefore);
    }
    EXPECT_EQ(accessor.MemoryPool().FreeBlocks(), freeBefore);
}

TEST(FreeTypeTypeface, ErrorCodes) {
    EXPECT_EQ(FreeTypeResult(0), 0u);
    EXPECT_EQ(FreeTypeResult(FT_Err_Unknown_File_Format), ErrorCode::UnknownDataFormat);
    EXPECT_EQ(FreeTypeResult(FT_Err_Out_Of_Memory), ErrorCode::NoMemory);
    EXPECT_EQ(FreeTypeResult(FT_Err_Invalid_Argument), ErrorCode::General);
}
