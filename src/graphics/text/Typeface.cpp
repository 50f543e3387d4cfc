/*
 * Sorts characters into scripts, normalises font sizes, describes font data held in memory, and
 * manages the typefaces of one font resource. Two tables share one set of script bits: the range
 * table gives the bit of a character, and the sample table gives a typeface its coverage mask when
 * it joins a resource. Numbering, cache clearing and memory totals then run over the stored
 * typefaces in the order they were added.
 */
#include "graphics/text/Typeface.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

// Both ends are inclusive and script is a single bit. A script may own several ranges, but entries
// must stay ordered by first and must not overlap, because the lookup tests only one of them.
struct ScriptRange {
    uint32_t first, last, script;
};

// Every range that is not Latin (everything below U+0370 not listed here) or "other".
constexpr ScriptRange kScriptRanges[] = {
    {0x0370, 0x03FF, 0x2},        {0x0400, 0x04FF, 0x4},        {0x0530, 0x058F, 0x8},
    {0x0590, 0x05FF, 0x10},       {0x0600, 0x06FF, 0x20},       {0x0900, 0x097F, 0x40},
    {0x0980, 0x09FF, 0x80},       {0x0A00, 0x0A7F, 0x100},      {0x0A80, 0x0AFF, 0x200},
    {0x0B00, 0x0B7F, 0x400},      {0x0B80, 0x0BFF, 0x800},      {0x0C00, 0x0C7F, 0x1000},
    {0x0C80, 0x0CFF, 0x2000},     {0x0D00, 0x0D7F, 0x4000},     {0x0D80, 0x0DFF, 0x8000},
    {0x0E00, 0x0E7F, 0x10000},    {0x0E80, 0x0EFF, 0x20000},    {0x0F00, 0x0FFF, 0x40000},
    {0x1000, 0x109F, 0x80000},    {0x10A0, 0x10FF, 0x100000},   {0x1100, 0x11FF, 0x200000},
    {0x1200, 0x139F, 0x400000},   {0x1780, 0x17FF, 0x800000},   {0x1800, 0x18AF, 0x1000000},
    {0x1E00, 0x1EFF, 0x1},        {0x1F00, 0x1FFF, 0x2},        {0x2E80, 0x303F, 0x10000000},
    {0x3040, 0x309F, 0x2000000},  {0x30A0, 0x30FF, 0x4000000},  {0x3100, 0x312F, 0x8000000},
    {0x3130, 0x318F, 0x200000},   {0x3190, 0x319F, 0x10000000}, {0x31A0, 0x31BF, 0x8000000},
    {0x31C0, 0x9FFF, 0x10000000}, {0xAC00, 0xD7AF, 0x200000},   {0xF900, 0xFAFF, 0x10000000},
    {0xFB00, 0xFB06, 0x1},        {0xFB07, 0xFB17, 0x8},        {0xFB18, 0xFB4F, 0x10},
    {0xFB50, 0xFDFF, 0x20},       {0xFE30, 0xFE4F, 0x10000000}, {0xFE70, 0xFEFC, 0x20},
    {0xFF00, 0xFF65, 0x10000000}, {0xFF66, 0xFF9F, 0x4000000},  {0xFFA0, 0xFFDC, 0x200000},
    {0xFFDD, 0xFFEE, 0x10000000}, {0x20000, 0x2FFFF, 0x10000000},
};

// One character of each script, by which a typeface's coverage is measured.
constexpr struct {
    // The bits must match those in kScriptRanges, so that a bit from ScriptOf can be tested
    // against a typeface's script mask. Script::Other has no sample, so Add never sets it.
    uint32_t script, sample;
} kScriptSamples[] = {
    {0x1, 0x0043},       {0x2, 0x039A},       {0x4, 0x041A},       {0x8, 0x053F},       {0x10, 0x05DB},
    {0x20, 0x0643},      {0x40, 0x0915},      {0x80, 0x0995},      {0x100, 0x0A15},     {0x200, 0x0A95},
    {0x400, 0x0B15},     {0x800, 0x0B95},     {0x1000, 0x0C15},    {0x2000, 0x0C95},    {0x4000, 0x0D15},
    {0x8000, 0x0D9A},    {0x10000, 0x0E01},   {0x20000, 0x0E81},   {0x40000, 0x0F40},   {0x80000, 0x1000},
    {0x100000, 0x10D9},  {0x200000, 0x1100},  {0x400000, 0x12A8},  {0x800000, 0x1780},  {0x1000000, 0x183A},
    {0x2000000, 0x304B}, {0x4000000, 0x30AB}, {0x8000000, 0x310E}, {0x10000000, 0x4E01},
};

}  // namespace

uint32_t ScriptOf(uint32_t code) {
    if (code < 0x0370) return Script::Latin;
    // The ranges are sorted: find the last one starting at or before the code.
    const ScriptRange* end = std::end(kScriptRanges);
    const ScriptRange* r = std::upper_bound(std::begin(kScriptRanges), end, code,
                                            [](uint32_t c, const ScriptRange& range) { return c < range.first; });
    if (r == std::begin(kScriptRanges)) return Script::Other;
    --r;
    // Gaps between ranges end here: U+0500 lands on the range 0x0400 to 0x04FF, lies past its end
    // and so counts as Other.
    return code <= r->last ? r->script : Script::Other;
}

// Any earlier transform is dropped, so one that is wanted has to be assigned after this call.
void FontSize::Set(double newSize) {
    if (!(newSize >= 1)) newSize = 1;  // NaN too
    if (newSize > 10000) newSize = 10000;
    // Rounding through float makes sizes that differ only beyond float precision compare equal.
    size = double(float(newSize));
    transform = TAffineTransform();
}

TTypefaceSource::TTypefaceSource(const uint8_t* bytes, size_t count, bool copyData) : data(bytes), length(count) {
    if (!bytes && count > 0) throw Result(ErrorCode::InvalidArgument);
    // Copies of this source share the buffer through ownedCopy, so data stays valid in each.
    // Without copyData the caller's bytes must outlive every use of data.
    if (copyData) {
        ownedCopy = std::make_shared<std::vector<uint8_t>>(count, 0);
        if (count) std::memcpy(ownedCopy->data(), bytes, count);
        data = ownedCopy->data();
    }
    // An empty buffer is still bytes in memory (which no accessor reads), not a file
    // without a name.
    static constexpr uint8_t kNoBytes = 0;
    if (!data) data = &kNoBytes;
}

// The typeface must not be null. One sample glyph is enough to claim a script: having only U+0043
// and U+041A gives the mask 0x1 | 0x4 = 0x5.
void CTypefaceResource::Add(std::unique_ptr<CTypeface> typeface) {
    uint32_t mask = 0;
    for (const auto& s : kScriptSamples)
        if (typeface->HasGlyph(s.sample)) mask |= s.script;
    typeface->SetScriptMask(mask);
    iTypefaces.push_back(std::move(typeface));
}

// Passing one counter through several resources keeps numbers distinct: from 0, resources of two
// and three typefaces get 0 to 1 and 2 to 4, leaving 5.
void CTypefaceResource::NumberTypefaces(int32_t& counter) {
    for (const auto& typeface : iTypefaces) typeface->SetIndexNumber(counter++);
}

void CTypefaceResource::ClearGlyphCaches() {
    for (const auto& typeface : iTypefaces) typeface->ClearGlyphCache();
}

int32_t CTypefaceResource::MemoryUsed() const {
    // Summing in 64 bits lets the total pass the int32_t range before it is capped: two typefaces
    // of 1500000000 report 2147483647 rather than overflowing.
    int64_t sum = 0;
    for (const auto& typeface : iTypefaces) sum += typeface->MemoryUsed();
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

}  // namespace OrvalisCore
