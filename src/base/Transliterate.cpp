#include <iterator>

#include "base/CodePoint.h"
#include "base/Compare.h"
#include "base/String.h"
#include "base/TextCase.h"

namespace OrvalisCore {

namespace {

// Greek U+0386 to U+03CE; null for what is not a letter or has a rule of its own.
constexpr const char16_t* kGreek[] = {
    u"Á",  nullptr, u"É", u"Ī",  u"Í",  nullptr, u"Ó",  nullptr, u"Ý",    u"Ō",  // U+0386
    u"ï",  u"A",    u"V", u"G",  u"D",  u"E",    u"Z",  u"Ī",    u"TH",   u"I",  // U+0390
    u"K",  u"L",    u"M", u"N",  u"X",  u"O",    u"P",  u"R",    nullptr, u"S",  // U+039A
    u"T",  u"Y",    u"F", u"CH", u"PS", u"Ō",    u"Ï",  u"Ÿ",    u"á",    u"é",  // U+03A4
    u"ī",  u"í",    u"ÿ", u"a",  u"v",  u"g",    u"d",  u"e",    u"z",    u"ī",  // U+03AE
    u"th", u"i",    u"k", u"l",  u"m",  u"n",    u"x",  u"o",    u"p",    u"r",  // U+03B8
    u"s",  u"s",    u"t", u"y",  u"f",  u"ch",   u"ps", u"ō",    u"ï",    u"ÿ",  // U+03C2
    u"ó",  u"ý",    u"ō",                                                        // U+03CC
};
static_assert(std::size(kGreek) == 0x03CE - 0x0386 + 1);

// Russian U+0430 to U+044F; the capitals give the same text in upper case. The hard sign
// is written as a stand-in letter until the word's case is restored: as a quotation mark
// it would split the word, and Объект would become Ob"Ekt.
constexpr uint16_t kHardSign = 0x02BA;
constexpr const char* kCyrillic[] = {
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "'", "e", "yu", "ya",
};
static_assert(std::size(kCyrillic) == 32);

bool IsGreekVowel(uint16_t u) {
    return u == 0x0391 || u == 0x0395 || u == 0x039F || u == 0x03B1 || u == 0x03B5 || u == 0x03BF;
}
bool IsCapital(uint16_t u) { return TCodePoint::Category(u) == CharCategory::Lu; }
// The small letter of a Greek capital, for comparing letters in either case.
uint16_t Small(uint16_t u) { return u >= 0x0391 && u <= 0x03A9 ? uint16_t(u + 0x20) : u; }

void AppendAscii(String& out, const char* text, bool upper) {
    for (; *text; ++text) out.Append(uint16_t(upper && *text >= 'a' && *text <= 'z' ? *text - 0x20 : *text));
}

// Units that stay as they are: Latin and its extensions, combining marks, full-width ASCII
// and whatever is neither a letter nor a mark.
bool IsKept(uint16_t u) {
    return u < 0x0250 || (u >= 0x0300 && u <= 0x036F) || (u >= 0x1E00 && u <= 0x1EFF) || (u >= 0x2C60 && u <= 0x2C7F) ||
           (u >= 0xA720 && u <= 0xA7FF) || (u >= 0xFF00 && u <= 0xFF5E) ||
           !(TCodePoint::Category(u) & (CharCategory::Letter | CharCategory::Mark));
}

// The Greek letter at word[i]; returns how many units it used (2 when it consumed the next).
size_t TransliterateGreek(const uint16_t* word, size_t length, size_t i, String& out) {
    const uint16_t u = word[i];
    const uint16_t small = Small(u);
    const bool capital = u != small;
    const bool afterVowel = i > 0 && IsGreekVowel(word[i - 1]);
    const uint16_t next = i + 1 < length ? Small(word[i + 1]) : 0;
    const bool nextCapital = i + 1 < length && IsCapital(word[i + 1]);
    if (small == 0x03C5) {  // upsilon: au, eu, ou
        out.Append(uint16_t(afterVowel ? (capital ? 'U' : 'u') : (capital ? 'Y' : 'y')));
        return 1;
    }
    if (u == 0x038E || u == 0x03CD) {  // upsilon with tonos
        out.Append(uint16_t(afterVowel ? (u == 0x038E ? 0x00DA : 0x00FA) : (u == 0x038E ? 0x00DD : 0x00FD)));
        return 1;
    }
    if ((small == 0x03BC && next == 0x03C0) || (small == 0x03BD && next == 0x03C4)) {  // mp, nt
        if (i == 0) {
            out.Append(uint16_t(small == 0x03BC ? (capital ? 'B' : 'b') : (capital ? 'D' : 'd')));
        } else {
            out.Append(kGreek[u - 0x0386]);
            out.Append(kGreek[word[i + 1] - 0x0386]);
        }
        return 2;
    }
    if (small == 0x03B3) {  // gamma before gamma, kappa, xi or chi
        const char* nasal = next == 0x03B3   ? "g"
                            : next == 0x03BA ? "k"
                            : next == 0x03BE ? "x"
                            : next == 0x03C7 ? "ch"
                                             : nullptr;
        if (nasal) {
            out.Append(uint16_t(capital ? 'N' : 'n'));
            AppendAscii(out, nasal, nextCapital);
            return 2;
        }
    }
    if (const char16_t* latin = kGreek[u - 0x0386]) out.Append(latin);
    return 1;
}

// Transliterates one word into out; false when it holds a letter of a script that is not
// handled (with Cyrillic disabled, anything beyond Latin and Greek).
bool TransliterateWord(const uint16_t* word, size_t length, bool cyrillic, String& out) {
    for (size_t i = 0; i < length;) {
        const uint16_t u = word[i];
        if (IsKept(u)) {
            out.Append(u);
            ++i;
        } else if (u >= 0x0386 && u <= 0x03CE) {
            i += TransliterateGreek(word, length, i, out);
        } else if (!cyrillic) {
            return false;
        } else {
            if (u == 0x042A || u == 0x044A) {
                out.Append(kHardSign);
            } else if (u >= 0x0410 && u <= 0x044F) {
                if (i == 0 && (u == 0x0415 || u == 0x0435)) out.Append(uint16_t('y'));
                AppendAscii(out, kCyrillic[(u - 0x0410) & 31], u < 0x0430);
            } else if (u == 0x0401 || u == 0x0451) {
                AppendAscii(out, "yo", u == 0x0401);
            }
            ++i;
        }
    }
    return true;
}

// The case pattern of a word from its first unit and its next letter.
TextCase CasePattern(const uint16_t* word, size_t length) {
    const uint32_t first = TCodePoint::Category(word[0]);
    uint32_t second = first;
    if (length > 1) {
        second = TCodePoint::Category(word[length - 1]);
        for (size_t i = 1; i < length; ++i) {
            uint32_t category = TCodePoint::Category(word[i]);
            if (category & CharCategory::Letter) {
                second = category;
                break;
            }
        }
    }
    if (first == CharCategory::Lu) {
        if (second == CharCategory::Lu) return TextCase::Upper;
        if (second == CharCategory::Ll) return TextCase::Title;
        return TextCase::None;
    }
    if (first == CharCategory::Ll) return TextCase::Lower;
    if (first == CharCategory::Lt) return TextCase::Title;
    return TextCase::None;
}

}  // namespace

void MString::Transliterate(const TTitleCaseWords* words, const char* language) {
    if (!IsWritable()) return;
    const bool cyrillic = !language || (language[0] == 'r' && language[1] == 'u');
    const uint16_t* text = Data();
    String result;
    String word;
    for (size_t i = 0; i < iLength;) {
        if (!IsWordCharacter(text[i])) {
            result.Append(text[i++]);
            continue;
        }
        size_t end = i;
        while (end < iLength && IsWordCharacter(text[end])) ++end;
        word.Clear();
        if (!TransliterateWord(text + i, end - i, cyrillic, word)) return;
        // Restore the word's case, so that ZHuk becomes Zhuk and yElena Yelena.
        word.SetCase(CasePattern(text + i, end - i), words);
        for (size_t k = 0; k < word.Length(); ++k)
            if (word[k] == kHardSign) word.WritableData()[k] = '"';
        result.Append(word);
        i = end;
    }
    Set(result);
}

}  // namespace OrvalisCore
