#include "base/Compare.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/CodePoint.h"
#include "base/Result.h"
#include "base/Tokenizer.h"

namespace OrvalisCore {

namespace {

constexpr int32_t kEnd = -1;  // what a source delivers once it has ended
constexpr uint16_t kIgnoreBoth = TCompareFlags::IgnorePunctuation | TCompareFlags::IgnoreWhiteSpace;
constexpr uint16_t kFolding = 0x3E;  // every flag but Prefix

// What the ignore flags look at: other characters (punctuation, symbols, marks ...), white
// space, letters and numbers.
enum CharClass : uint8_t { kOther, kWhite, kAlphanumeric };

CharClass ClassOf(int32_t c) {
    if (TCodePoint::IsAlphanumeric(c)) return kAlphanumeric;
    return TCodePoint::IsWhiteSpace(c) ? kWhite : kOther;
}

constexpr auto kAsciiClasses = [] {
    std::array<CharClass, 128> classes{};
    for (int c = 0; c < 128; ++c)
        classes[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? kAlphanumeric
                     : (c >= 9 && c <= 13) || c == ' '                                          ? kWhite
                                                                                                : kOther;
    return classes;
}();

// One bit per class that the flags skip: with both ignore flags all but letters and
// numbers, with IgnoreWhiteSpace white space, with IgnorePunctuation the other characters.
uint8_t IgnoredClasses(uint16_t flags) {
    switch (flags & kIgnoreBoth) {
        case 0:
            return 0;
        case kIgnoreBoth:
            return 1 << kOther | 1 << kWhite;
        case TCompareFlags::IgnoreWhiteSpace:
            return 1 << kWhite;
        default:
            return 1 << kOther;
    }
}

bool IsIgnored(uint8_t ignoredClasses, int32_t c) {
    if (ignoredClasses == 0) return false;
    CharClass k = uint32_t(c) < 128 ? kAsciiClasses[c] : ClassOf(c);
    return (ignoredClasses >> k) & 1;
}

bool Ignored(uint16_t flags, int32_t c) { return IsIgnored(IgnoredClasses(flags), c); }

// Sources of code points for the comparison templates: Next gives kEnd at the end (and
// again after that); Back steps over the code point (or the end) read last.

class Utf16Source {
public:
    Utf16Source(const uint16_t* text, const uint16_t* end) : iPos(text), iEnd(end), iLast(text) {}
    int32_t Next() {
        iLast = iPos;
        if (iPos == iEnd) return kEnd;
        uint32_t u = *iPos++;
        if (u >= 0xD800 && u <= 0xDBFF && iPos != iEnd && *iPos >= 0xDC00 && *iPos <= 0xDFFF)
            u = 0x10000 + ((u - 0xD800) << 10) + (*iPos++ - 0xDC00);
        return int32_t(u);
    }
    void Back() { iPos = iLast; }
    const uint16_t* Position() const { return iPos; }

private:
    const uint16_t* iPos;
    const uint16_t* iEnd;
    const uint16_t* iLast;
};

// UTF-8 as Utf8ToUtf32 decodes it; a sequence cut off by the end is dropped.
class Utf8Source {
public:
    Utf8Source(const uint8_t* text, const uint8_t* end) : iPos(text), iEnd(end), iLast(text) {}
    int32_t Next() {
        iLast = iPos;
        if (iPos == iEnd) return kEnd;
        int v;
        const uint8_t* next = DecodeUtf8(iPos, iEnd, v);
        if (!next) {
            iPos = iEnd;
            return kEnd;
        }
        iPos = next;
        return v;
    }
    void Back() { iPos = iLast; }

private:
    const uint8_t* iPos;
    const uint8_t* iEnd;
    const uint8_t* iLast;
};

class IterSource {
public:
    explicit IterSource(MIter<int>& iter) : iIter(iter) {}
    int32_t Next() {
        int v;
        return iIter.Next(v) == 0 ? v : kEnd;
    }
    void Back() { iIter.Back(); }

private:
    MIter<int>& iIter;
};

// A source read through the flags: ignored code points skipped, accents and case folded.
template <class S>
class Folded {
public:
    Folded(S& source, uint16_t flags)
        : iSource(source),
          iIgnored(IgnoredClasses(flags)),
          iFoldAccents(flags & TCompareFlags::FoldAccents),
          iFoldCase(flags & TCompareFlags::FoldCase) {}
    int32_t Next() {
        for (;;) {
            int32_t c = iSource.Next();
            if (c == kEnd) return kEnd;
            if (IsIgnored(iIgnored, c)) continue;
            if (uint32_t(c) < 128) return iFoldCase && c >= 'A' && c <= 'Z' ? c + 32 : c;
            if (iFoldAccents) c = TCodePoint::FoldAccent(c);
            if (iFoldCase) c = TCodePoint::ToLower(c);
            return c;
        }
    }

private:
    S& iSource;
    uint8_t iIgnored;
    bool iFoldAccents;
    bool iFoldCase;
};

// The result for the last values x and y read from a and b.
int32_t Outcome(int32_t x, int32_t y, uint16_t flags) {
    if (x == y) return 0;
    if (x < y) return x == kEnd ? -1 : -2;
    return y == kEnd ? ((flags & TCompareFlags::Prefix) ? 0 : 1) : 2;
}

template <class A, class B>
int32_t CompareExact(A& a, B& b) {
    int32_t x, y;
    do {
        x = a.Next();
        y = b.Next();
    } while (x == y && x != kEnd);
    return Outcome(x, y, 0);
}

// Banded optimal-string-alignment distance over windows of 9 code points that slide by 4.
// D[i][j] is the distance between the first i entries of window a and the first j of
// window b, saturating at 255; cells further than k from the diagonal are 255. After a
// slide the block D[4..8][4..8] becomes D[0..4][0..4] and is kept as it is: only the new
// cells are computed, so an alignment (a transposition included) that spans the slide is
// not lost.
// The answer of FuzzyT for more edits than its sliding window holds: both sequences are
// read whole and the optimal-string-alignment distance is computed row by row inside the
// band |i - j| <= k, keeping three rows (the third for transpositions), with values
// capped at k + 1.
template <class A, class B>
int32_t FuzzyBounded(A& a, B& b, int32_t k) {
    std::vector<int32_t> va, vb;
    for (int32_t c; (c = a.Next()) != kEnd;) va.push_back(c);
    for (int32_t c; (c = b.Next()) != kEnd;) vb.push_back(c);
    const size_t n = va.size(), m = vb.size();
    int s = 0;  // sign of the first raw difference, an ended sequence reading as kEnd
    for (size_t i = 0; i < std::max(n, m) && s == 0; ++i) {
        const int32_t x = i < n ? va[i] : kEnd, y = i < m ? vb[i] : kEnd;
        if (x != y) s = x < y ? -1 : 1;
    }
    // No distance exceeds the longer length, so a larger k answers as that length does.
    const size_t band = std::min(size_t(k), std::max(n, m));
    const int32_t over = int32_t(band) + 1;
    // Row i of the distances lives in rows[i % 3].
    std::vector<int32_t> rows[3];
    for (std::vector<int32_t>& row : rows) row.assign(m + 1, over);
    for (size_t j = 0; j <= std::min(m, band); ++j) rows[0][j] = int32_t(j);
    bool prefixOfA = m == 0 && n > 0;  // b matches the start of a: D[i][m] <= k for m <= i < n
    bool alive = true;                 // some entry of the last row is within k
    for (size_t i = 1; i <= n && alive; ++i) {
        std::vector<int32_t>& d = rows[i % 3];
        const std::vector<int32_t>& previous = rows[(i + 2) % 3];
        const std::vector<int32_t>& before = rows[(i + 1) % 3];
        std::fill(d.begin(), d.end(), over);
        const size_t first = i > band ? i - band : 0, last = std::min(m, i + band);
        alive = false;
        for (size_t j = first; j <= last; ++j) {
            int32_t v = int32_t(i);
            if (j > 0) {
                const int32_t cost = va[i - 1] != vb[j - 1];
                v = std::min({previous[j - 1] + cost, previous[j] + 1, d[j - 1] + 1});
                if (i >= 2 && j >= 2 && va[i - 1] == vb[j - 2] && va[i - 2] == vb[j - 1])
                    v = std::min(v, before[j - 2] + cost);
            }
            d[j] = std::min(v, over);
            alive |= d[j] < over;
        }
        if (i >= m && i < n && d[m] < over) prefixOfA = true;
    }
    if (alive) {
        const std::vector<int32_t>& d = rows[n % 3];
        if (d[m] < over) return 0;
        for (size_t j = n; j < m; ++j)
            if (d[j] < over) return -1;
    }
    if (prefixOfA) return 1;
    return s < 0 ? -2 : 2;
}

template <class A, class B>
int32_t FuzzyT(A& a, B& b, int32_t k) {
    if (k < 1) return CompareExact(a, b);
    // The band must stay inside the part of the window that is kept.
    if (k > 4) return FuzzyBounded(a, b, k);
    constexpr int kSize = 9, kStep = 4;
    int32_t wa[kSize], wb[kSize];
    uint8_t d[kSize][kSize];
    // Cells further than k from the diagonal stay 255 in every window.
    std::memset(d, 255, sizeof d);
    for (int i = 0; i <= k; ++i) d[i][0] = d[0][i] = uint8_t(i);
    int endA = -1, endB = -1;  // window index of each sequence's end, -1 while it goes on
    int s = 0;                 // sign of the first raw difference
    int filled = 0;
    bool firstWindow = true;
    for (;;) {
        for (int i = filled; i < kSize; ++i) {
            wa[i] = endA >= 0 ? kEnd : a.Next();
            if (wa[i] == kEnd && endA < 0) endA = i;
            wb[i] = endB >= 0 ? kEnd : b.Next();
            if (wb[i] == kEnd && endB < 0) endB = i;
            if (s == 0 && wa[i] != wb[i]) s = wa[i] < wb[i] ? -1 : 1;
        }
        const int rows = endA >= 0 ? endA : kSize - 1;
        const int cols = endB >= 0 ? endB : kSize - 1;
        for (int i = 1; i <= rows; ++i) {
            const int last = std::min(cols, i + k);
            for (int j = std::max(firstWindow || i > kStep ? 1 : kStep + 1, i - k); j <= last; ++j) {
                int cost = wa[i - 1] != wb[j - 1];
                int v = std::min({d[i - 1][j - 1] + cost, d[i - 1][j] + 1, d[i][j - 1] + 1});
                if (i >= 2 && j >= 2 && wa[i - 1] == wb[j - 2] && wa[i - 2] == wb[j - 1])
                    v = std::min(v, d[i - 2][j - 2] + cost);
                d[i][j] = uint8_t(std::min(v, 255));
            }
        }
        if (endA >= 0 && endB >= 0) {
            if (d[endA][endB] <= k) return 0;
            for (int j = endA; j < endB; ++j)
                if (d[endA][j] <= k) return -1;
            for (int i = endB; i < endA; ++i)
                if (d[i][endB] <= k) return 1;
            return s < 0 ? -2 : 2;
        }
        bool open = false;
        for (int i = 0; i <= rows && !open; ++i) open = d[i][cols] <= k;
        for (int j = 0; j <= cols && !open; ++j) open = d[rows][j] <= k;
        // A sequence that ended before the kept part of the window cannot reach the end of
        // the other (at least 9 entries) within k edits.
        if (!open || (endA >= 0 && endA < kStep) || (endB >= 0 && endB < kStep))
            return endA >= 0 ? -1 : endB >= 0 ? 1 : s < 0 ? -2 : 2;
        for (int i = 0; i <= kStep; ++i) {
            std::memcpy(d[i], d[i + kStep] + kStep, kStep + 1);
            wa[i] = wa[i + kStep];
            wb[i] = wb[i + kStep];
        }
        if (endA >= 0) endA -= kStep;
        if (endB >= 0) endB -= kStep;
        filled = kStep + 1;
        firstWindow = false;
    }
}

template <class A, class B>
int32_t CompareT(A& a, B& b, uint16_t flags) {
    int32_t x, y;
    for (;;) {
        x = a.Next();
        y = b.Next();
        if (x != y) break;
        if (x == kEnd) return 0;
    }
    if (flags & kFolding) {
        // Everything before the difference was equal and folds equally: fold from here.
        a.Back();
        b.Back();
        Folded<A> fa(a, flags);
        Folded<B> fb(b, flags);
        if (flags & TCompareFlags::FuzzyEdits) {
            int32_t r = FuzzyT(fa, fb, 2);
            return r == 1 && (flags & TCompareFlags::Prefix) ? 0 : r;
        }
        do {
            x = fa.Next();
            y = fb.Next();
        } while (x == y && x != kEnd);
    }
    return Outcome(x, y, flags);
}

size_t MeasureUtf8(const char* text, size_t length) {
    if (!text) return 0;
    return length == npos ? std::strlen(text) : length;
}

// The ASCII stage of the comparisons with UTF-8 text: walks while the unit is at most
// 0x7E and a byte remains. Returns true with the result when it decides.
template <bool kIgnoreCase>
bool AsciiStage(const uint16_t*& t, const uint16_t* te, const uint8_t*& u, const uint8_t* ue, int32_t& result) {
    for (; t != te && *t <= 0x7E && u != ue; ++t, ++u) {
        uint32_t x = *t, y = *u;
        if constexpr (kIgnoreCase) {
            if (x >= 'a' && x <= 'z') x -= 32;
            if (y >= 'a' && y <= 'z') y -= 32;
        }
        if (x != y) {
            result = x < y ? -2 : 2;
            return true;
        }
    }
    if (t == te || u == ue) {
        result = t == te ? (u == ue ? 0 : -1) : 1;
        return true;
    }
    return false;
}

// Two-way string matching (Crochemore and Perrin): the first occurrence of the needle in
// the haystack in linear time and constant space, or npos.
size_t CriticalFactorization(const uint16_t* needle, size_t n, size_t& period) {
    size_t suffix[2], periods[2];
    for (int pass = 0; pass < 2; ++pass) {
        size_t ms = size_t(-1), j = 0, k = 1, p = 1;
        while (j + k < n) {
            uint16_t a = needle[j + k], b = needle[ms + k];
            if (pass ? b < a : a < b) {
                j += k;
                k = 1;
                p = j - ms;
            } else if (a == b) {
                if (k != p) {
                    ++k;
                } else {
                    j += p;
                    k = 1;
                }
            } else {
                ms = j++;
                k = p = 1;
            }
        }
        suffix[pass] = ms;
        periods[pass] = p;
    }
    int better = suffix[1] + 1 < suffix[0] + 1 ? 0 : 1;
    period = periods[better];
    return suffix[better] + 1;
}

size_t TwoWaySearch(const uint16_t* hay, size_t h, const uint16_t* needle, size_t n) {
    if (n == 0) return 0;
    if (n > h) return npos;
    size_t period;
    size_t suffix = CriticalFactorization(needle, n, period);
    if (std::memcmp(needle, needle + period, suffix * sizeof(uint16_t)) == 0) {
        // Periodic needle: remember how much of the period already matched.
        size_t memory = 0;
        for (size_t j = 0; j <= h - n;) {
            size_t i = std::max(suffix, memory);
            while (i < n && needle[i] == hay[i + j]) ++i;
            if (i >= n) {
                i = suffix - 1;
                while (memory < i + 1 && needle[i] == hay[i + j]) --i;
                if (i + 1 < memory + 1) return j;
                j += period;
                memory = n - period;
            } else {
                j += i - suffix + 1;
                memory = 0;
            }
        }
    } else {
        period = std::max(suffix, n - suffix) + 1;
        for (size_t j = 0; j <= h - n;) {
            size_t i = suffix;
            while (i < n && needle[i] == hay[i + j]) ++i;
            if (i >= n) {
                i = suffix - 1;
                while (i != size_t(-1) && needle[i] == hay[i + j]) --i;
                if (i == size_t(-1)) return j;
                j += period;
            } else {
                j += i - suffix + 1;
            }
        }
    }
    return npos;
}

// Arithmetic modulo the Mersenne prime 2^61 - 1 for the rolling hash of Find.
constexpr uint64_t kPrime = (uint64_t(1) << 61) - 1;
constexpr uint64_t kBase = 0x1F3D5B79A3C1F5 % kPrime;

uint64_t MulMod(uint64_t a, uint64_t b) {
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    uint64_t r = uint64_t(product & kPrime) + uint64_t(product >> 61);
    return r >= kPrime ? r - kPrime : r;
}

uint64_t AddMod(uint64_t a, uint64_t b) {
    uint64_t r = a + b;
    return r >= kPrime ? r - kPrime : r;
}

bool MatchesAt(const uint16_t* text, const uint16_t* segment, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (segment[i] != '?' && segment[i] != text[i]) return false;
    return true;
}

// The leftmost position where a segment of a wildcard pattern matches, or npos.
size_t FindSegment(const uint16_t* text, size_t n, const uint16_t* segment, size_t length) {
    if (std::find(segment, segment + length, uint16_t('?')) == segment + length)
        return TwoWaySearch(text, n, segment, length);
    for (size_t j = 0; j + length <= n; ++j)
        if (MatchesAt(text + j, segment, length)) return j;
    return npos;
}

// The pattern is cut at its asterisks into segments, each matched at its leftmost place;
// the first is anchored at the start and the last at the end unless an asterisk frees
// them. With appendStar the pattern counts as followed by one more asterisk.
bool WildMatchUnits(const uint16_t* t, size_t n, const uint16_t* p, size_t m, bool appendStar) {
    if (m == 0) return appendStar || n == 0;
    size_t i = std::find(p, p + m, uint16_t('*')) - p;
    size_t pos = i;
    if (i == m && !appendStar) return n == m && MatchesAt(t, p, m);
    if (i > n || !MatchesAt(t, p, i)) return false;
    for (;;) {
        while (i < m && p[i] == '*') ++i;
        if (i == m) return true;
        size_t segEnd = std::find(p + i, p + m, uint16_t('*')) - p;
        size_t length = segEnd - i;
        if (segEnd == m && !appendStar) return n - pos >= length && MatchesAt(t + n - length, p + i, length);
        size_t found = FindSegment(t + pos, n - pos, p + i, length);
        if (found == npos) return false;
        pos += found + length;
        i = segEnd;
    }
}

bool WildMatchPathUnits(const MString& name, const uint16_t* p, size_t m) {
    if (m == 0 || p[m - 1] != '/') return WildMatchUnits(name.Data(), name.Length(), p, m, false);
    return WildMatchUnits(name.Data(), name.Length(), p, m - 1, false) ||
           WildMatchUnits(name.Data(), name.Length(), p, m, true);
}

bool IsAsciiDigit(uint32_t u) { return u >= '0' && u <= '9'; }

bool IsWordBoundary(const MString& text, size_t p) {
    if (p == 0 || p >= text.Length()) return true;
    uint16_t before = text[p - 1], at = text[p];
    bool digitBefore = IsAsciiDigit(before), digitAt = IsAsciiDigit(at);
    if (digitBefore != digitAt) return true;
    return !digitBefore && (!IsWordCharacter(before) || !IsWordCharacter(at));
}

// Reads a run of ASCII digits at p as a number (saturating), advancing p.
uint64_t ReadDigits(const uint16_t*& p, const uint16_t* end) {
    uint64_t value = 0;
    for (; p != end && IsAsciiDigit(*p); ++p) value = std::min<uint64_t>(value * 10 + (*p - '0'), 1ull << 53);
    return value;
}

// True when the token is a house-number range low-high with 0 < low <= value <= high.
bool RangeHolds(const MString& token, uint64_t value) {
    const uint16_t* p = token.Data();
    const uint16_t* end = p + token.Length();
    const uint16_t* start = p;
    uint64_t low = ReadDigits(p, end);
    if (p == start || p == end || *p != '-') return false;
    start = ++p;
    uint64_t high = ReadDigits(p, end);
    return p != start && p == end && low > 0 && high > 0 && low <= value && value <= high;
}

}  // namespace

// ---- Flags and character classes

bool IsIgnoredCharacter(TCompareFlags flags, int32_t c) { return Ignored(flags.Value(), c); }

bool IsWordCharacter(int32_t c) {
    if (c < 0x80) return c == '\'' || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c <= 0x17F) return c >= 0xC0;
    return c == 0x2019 || (TCodePoint::Category(c) & (CharCategory::Letter | CharCategory::Mark)) != 0;
}

// ---- FoldingIterator

FoldingIterator::FoldingIterator(MIter<int>& source, TCompareFlags flags)
    : iSource(&source),
      iFlags(flags),
      iFoldAccents(flags.HasAny(TCompareFlags::FoldAccents)),
      iFoldCase(flags.HasAny(TCompareFlags::FoldCase)) {}

uint32_t FoldingIterator::Next(int& value) {
    if (iIndex < iCount) {
        value = iBuffer[iIndex++];
        return 0;
    }
    int c;
    for (;;) {
        uint32_t code = iSource->Next(c);
        if (code != 0) {
            value = -1;
            return code;
        }
        if (!Ignored(iFlags.Value(), c)) break;
    }
    if (iFoldAccents) c = TCodePoint::FoldAccent(c);
    if (iFoldCase) {
        TCodePoint::LowerCase(c, iBuffer, iCount);
        iIndex = 0;
        c = iBuffer[iIndex++];
    }
    value = c;
    return 0;
}

void FoldingIterator::Back() { throw Result(ErrorCode::Unimplemented); }

// ---- Comparisons

int32_t CompareCodePoints(MIter<int>& a, MIter<int>& b, TCompareFlags flags) {
    IterSource sa(a), sb(b);
    return CompareT(sa, sb, flags.Value());
}

int32_t FuzzyCompare(MIter<int>& a, MIter<int>& b, int32_t maxEdits) {
    IterSource sa(a), sb(b);
    return FuzzyT(sa, sb, maxEdits);
}

bool FuzzyMatch(MIter<int>& a, MIter<int>& b, int32_t maxEdits) { return FuzzyCompare(a, b, maxEdits) == 0; }

bool FuzzyMatch(const char* a, const char* b, int32_t maxEdits) {
    auto sa = reinterpret_cast<const uint8_t*>(a), sb = reinterpret_cast<const uint8_t*>(b);
    Utf8Source ua(sa, sa + MeasureUtf8(a, npos)), ub(sb, sb + MeasureUtf8(b, npos));
    return FuzzyT(ua, ub, maxEdits) == 0;
}

int32_t MString::Compare(const MString& other, TCompareFlags flags) const {
    Utf16Source a(Data(), Data() + Length()), b(other.Data(), other.Data() + other.Length());
    return CompareT(a, b, flags.Value());
}

int32_t MString::Compare(const uint16_t* text, size_t length, TCompareFlags flags) const {
    Text other(text, text ? length : 0);
    return Compare(other, flags);
}

int32_t MString::Compare(MIter<int>& other, TCompareFlags flags) const {
    Utf16Source a(Data(), Data() + Length());
    IterSource b(other);
    return CompareT(a, b, flags.Value());
}

int32_t MString::Compare(const char* utf8, size_t length, TCompareFlags flags) const {
    if (flags.Value() == TCompareFlags::Exact) return Compare(utf8, length);
    if (flags.Value() == TCompareFlags::FoldCase) return CompareIgnoringCase(utf8, length);
    auto u = reinterpret_cast<const uint8_t*>(utf8);
    Utf16Source a(Data(), Data() + Length());
    Utf8Source b(u, u + MeasureUtf8(utf8, length));
    return CompareT(a, b, flags.Value());
}

int32_t MString::Compare(const char* utf8, size_t length) const {
    const uint16_t* t = Data();
    const uint16_t* te = t + Length();
    auto u = reinterpret_cast<const uint8_t*>(utf8);
    const uint8_t* ue = u + MeasureUtf8(utf8, length);
    int32_t result;
    if (AsciiStage<false>(t, te, u, ue, result)) return result;
    Utf16Source a(t, te);
    Utf8Source b(u, ue);
    return CompareT(a, b, 0);
}

int32_t MString::CompareIgnoringCase(const char* utf8, size_t length) const {
    const uint16_t* t = Data();
    const uint16_t* te = t + Length();
    auto u = reinterpret_cast<const uint8_t*>(utf8);
    const uint8_t* ue = u + MeasureUtf8(utf8, length);
    int32_t result;
    if (AsciiStage<true>(t, te, u, ue, result)) return result;
    Utf16Source a(t, te);
    Utf8Source b(u, ue);
    return CompareT(a, b, TCompareFlags::FoldCase);
}

// ---- Searching

size_t MString::Find(const MString& sought, TCompareFlags flags, size_t* end) const {
    if (end) *end = npos;
    const size_t n = Length(), m = sought.Length();
    if (m == 0) return npos;
    const uint16_t f = flags.Value() & kFolding;
    const uint16_t* base = Data();
    if (f == 0) {
        size_t pos = TwoWaySearch(base, n, sought.Data(), m);
        if (pos != npos && end) *end = pos + m;
        return pos;
    }
    // Rabin-Karp over the folded code points: a rolling hash of the last count code points
    // of the text, whose first one the trailing reader is about to read, against the hash
    // of sought; a window whose hash agrees is compared. Both readers pass the text once.
    Utf16Source soughtSource(sought.Data(), sought.Data() + m);
    Folded<Utf16Source> soughtFolded(soughtSource, f);
    uint64_t soughtHash = 0, power = 1;  // power: kBase to the count less one
    size_t count = 0;
    for (int32_t c; (c = soughtFolded.Next()) != kEnd; ++count) {
        soughtHash = AddMod(MulMod(soughtHash, kBase), uint64_t(c) + 1);
        if (count) power = MulMod(power, kBase);
    }
    if (count == 0) return npos;
    Utf16Source lead(base, base + n), trail(base, base + n);
    Folded<Utf16Source> leadFolded(lead, f), trailFolded(trail, f);
    uint64_t hash = 0;
    size_t inWindow = 0;
    for (int32_t c; (c = leadFolded.Next()) != kEnd;) {
        if (inWindow == count) {
            hash = AddMod(hash, kPrime - MulMod(uint64_t(trailFolded.Next()) + 1, power));
            --inWindow;
        }
        hash = AddMod(MulMod(hash, kBase), uint64_t(c) + 1);
        if (++inWindow < count || hash != soughtHash) continue;
        Utf16Source textCopy = trail, soughtCopy(sought.Data(), sought.Data() + m);
        Folded<Utf16Source> t(textCopy, f), s(soughtCopy, f);
        size_t i = 0;
        while (i < count && t.Next() == s.Next()) ++i;
        if (i < count) continue;
        // Ignored characters before the match belong to it: it starts where the reading of
        // its first code point began. Those after it belong to it as well: it ends before
        // the next code point that is not ignored.
        if (end) {
            Utf16Source after = lead;
            Folded<Utf16Source>(after, f).Next();
            after.Back();
            *end = size_t(after.Position() - base);
        }
        return size_t(trail.Position() - base);
    }
    return npos;
}

bool MString::WildMatch(const MString& pattern) const {
    return WildMatchUnits(Data(), Length(), pattern.Data(), pattern.Length(), false);
}

bool MString::WildMatch(const char* utf8Pattern) const {
    size_t length = MeasureUtf8(utf8Pattern, npos);
    Utf8ToUtf16Buffer pattern(utf8Pattern ? utf8Pattern : "", length);
    return WildMatchUnits(Data(), Length(), pattern.Data(), pattern.Count(), false);
}

bool MString::WildMatchPath(const MString& pattern) const {
    return WildMatchPathUnits(*this, pattern.Data(), pattern.Length());
}

bool MString::WildMatchPath(const char* utf8Pattern) const {
    size_t length = MeasureUtf8(utf8Pattern, npos);
    Utf8ToUtf16Buffer pattern(utf8Pattern ? utf8Pattern : "", length);
    return WildMatchPathUnits(*this, pattern.Data(), pattern.Count());
}

// ---- Grading found names

int32_t MatchQuality(const MString& found, const MString& sought) {
    if (sought.IsEmpty()) return 0;
    const uint16_t* p = sought.Data();
    const uint16_t* end = p + sought.Length();
    while (p != end && !IsAsciiDigit(*p)) ++p;
    const uint64_t value = ReadDigits(p, end);

    size_t matchEnd;
    const size_t start = found.Find(sought, TCompareFlags::Loose, &matchEnd);
    if (start == 0 && matchEnd == found.Length()) return 4;
    int32_t grade = 0;
    if (start != npos) {
        if (IsWordBoundary(found, start) && IsWordBoundary(found, matchEnd))
            grade = 3;
        else if (start > 0 && IsAsciiDigit(found[start - 1]) && IsAsciiDigit(found[start]))
            grade = 0;  // the match begins inside a number
        else if (matchEnd < found.Length() && IsAsciiDigit(found[matchEnd - 1]) && IsAsciiDigit(found[matchEnd]))
            grade = 0;  // it ends inside a number
        else
            grade = 1;
    }
    if (value != 0 && grade < 3) {
        static constexpr char16_t kDelimiters[] = u" ':;/";
        TTokenizer tokens(found, kDelimiters);
        for (Text token = tokens.Next(); !token.IsEmpty(); token = tokens.Next()) {
            if (RangeHolds(token, value)) return 3;
        }
    }
    if (value == 0 && grade < 2) {
        Utf16Source soughtCodes(sought.Data(), end), foundCodes(found.Data(), found.Data() + found.Length());
        Folded<Utf16Source> a(soughtCodes, TCompareFlags::Loose), b(foundCodes, TCompareFlags::Loose);
        if (FuzzyT(a, b, sought.Length() < 7 ? 1 : 2) == 0) grade = 2;
    }
    return grade;
}

}  // namespace OrvalisCore
