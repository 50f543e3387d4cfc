// The text services on arbitrary input: number and length parsing, the tokenizer,
// label-and-attribute text, comparison under flags, searching and wildcard matching.
// Nothing may overrun, hang or break the invariants checked here.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Attributes.h"
#include "base/Compare.h"
#include "base/Numbers.h"
#include "base/Result.h"
#include "base/Tokenizer.h"

using namespace OrvalisCore;

// A macro, so that the message can show the line and the wording of the failed condition. The
// do-while makes it one statement, as the loop without braces around NextAttribute needs.
#define Check(condition)                                                            \
    do {                                                                            \
        if (!(condition)) {                                                         \
            fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
            abort();                                                                \
        }                                                                           \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const TCompareFlags flags(data[0] & 0x3F);
    // size - 1 is at least 1 here, so the remainder is defined. It runs from 0 to length
    // inclusive, so either part can be empty: size 5 gives length 3 and a split of 0 to 3.
    const size_t split = data[1] % (size - 1);
    const char* text = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;
    String a(text, split), b(text + split, length - split), all(text, length);

    const char* end8;
    ParseDoubleUtf8(text, length, &end8);
    Check(end8 >= text && end8 <= text + length);
    size_t used;
    all.ToDouble(&used);
    Check(used <= all.Length());
    all.ToInt64(&used, data[0] % 20);
    Check(used <= all.Length());
    ParseLength(all, &used);
    Check(used <= all.Length());

    // The two sets can share characters: "abcd" gives "abc" and "cd".
    Text delimiters = a.First(3), singles = a.Last(2);
    TTokenizer tokenizer(b, &delimiters, &singles, data[0] & 1);
    // Count() is asked before the first Next(), so it must foretell how many tokens the loop will
    // get.
    size_t count = tokenizer.Count();
    size_t seen = 0;
    for (Text t = tokenizer.Next(); !t.IsEmpty(); t = tokenizer.Next()) ++seen;
    // The loop stops at the first empty token; text may remain after it only if that token was
    // quoted.
    Check(seen == count && (!tokenizer.More() || tokenizer.LastWasQuoted()));

    size_t position = 0;
    Text key, value;
    while (all.NextAttribute(position, key, value)) Check(position <= all.Length());
    String changed = all;
    try {
        changed.SetAttribute(a, b);
        // The value read back must be b without its zero units: "x", zero, "y" comes back as "xy".
        String cleaned;
        for (size_t i = 0; i < b.Length(); ++i)
            if (b[i]) cleaned.Append(b[i]);
        Check(changed.Attribute(a) == cleaned);
    } catch (const Result& r) {
        Check(r.Code() == ErrorCode::InvalidArgument);
    }

    // Without the prefix flag the comparison is antisymmetric, and a text equals itself.
    const TCompareFlags symmetric(flags.Value() & ~TCompareFlags::Prefix);
    // The values themselves must mirror each other, not just their signs.
    Check(a.Compare(b, symmetric) == -b.Compare(a, symmetric));
    Check(a.Compare(a, flags) == 0);
    // Comparing with UTF-8 must agree on equality with comparing Strings. Exempt are parts with a
    // zero byte, where the C string ends early, and bytes that do not survive decoding and
    // encoding unchanged.
    Check((a.Compare(b.ToUtf8().c_str(), npos, flags) == 0) == (a.Compare(b, flags) == 0) ||
          std::memchr(text + split, 0, length - split) || b.ToUtf8() != std::string(text + split, length - split));
    size_t matchEnd;
    size_t start = a.Find(b, flags, &matchEnd);
    // A failed search must set both ends to npos. An empty match, with start equal to matchEnd, is
    // allowed.
    Check(start == npos ? matchEnd == npos : start <= matchEnd && matchEnd <= a.Length());
    int32_t grade = MatchQuality(a, b);
    Check(grade >= 0 && grade <= 4);
    a.WildMatch(b);
    a.WildMatchPath(b);
    Check(a.WildMatch(String("*")));
    return 0;
}
