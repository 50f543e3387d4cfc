// The simplified bidirectional algorithm against Unicode's conformance files (package
// unicode-data): BidiTest.txt (sequences of classes) and BidiCharacterTest.txt (lines of
// characters). Cases with isolates (LRI, RLI, FSI, PDI) or with characters whose class is
// not that of the Unicode 5.1 tables are left out; among the rest, every line whose
// display order differs must show a feature the simplified algorithm is known to treat
// differently from the full one:
//   embedding  explicit embeddings and overrides: a run of identical codes counts once,
//              embedding codes decide the paragraph level like strong characters, and a
//              line made only of codes keeps them;
//   paragraph  a paragraph separator inside the line is resolved as a neutral;
//   segment    segment separators (tab) are resolved as neutrals, not reset to the
//              paragraph level;
//   trailing   white space at the end of the line is resolved as a neutral;
//   arabic     European digits and their separators after an Arabic letter: the
//              separators and terminators are resolved before the digits become Arabic;
//   order      the weak types are resolved run by run in one pass, so a terminator next to
//              a separator or a mark is resolved before its neighbour;
//   brackets   paired brackets are resolved as plain neutrals.
// The share of lines that match is pinned from below.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Bidi.h"
#include "base/CodePoint.h"

using namespace OrvalisCore;

namespace {

const char* const kClassNames[] = {"L",  "LRE", "LRO", "R",   "AL", "RLE", "RLO", "PDF", "EN", "ES",
                                   "ET", "AN",  "CS",  "NSM", "BN", "B",   "S",   "WS",  "ON"};

uint32_t ClassBit(std::string_view name) {
    for (size_t i = 0; i < std::size(kClassNames); ++i)
        if (name == kClassNames[i]) return 1u << i;
    return 0;  // LRI, RLI, FSI, PDI: not covered
}

void Split(std::string_view text, char separator, std::vector<std::string_view>& fields) {
    fields.clear();
    for (size_t start = 0;;) {
        size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return;
        start = end + 1;
    }
}

// The lines of a whole file, read at once.
std::vector<std::string_view> Lines(const std::string& path, std::string& storage) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path << " (install the unicode-data package)";
    storage.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::vector<std::string_view> lines;
    Split(storage, '\n', lines);
    return lines;
}

// The numbers of a text, separated by spaces or tabs.
void Numbers(std::string_view text, std::vector<int32_t>& numbers, int base = 10) {
    numbers.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        int32_t n = 0;
        auto [next, error] = std::from_chars(p, end, n, base);
        if (error != std::errc()) break;
        numbers.push_back(n);
        p = next;
    }
}

int32_t Number(std::string_view text, int base = 10) {
    int32_t n = 0;
    while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    std::from_chars(text.data(), text.data() + text.size(), n, base);
    return n;
}

// Reorders a copy of text; the buffers are kept from call to call.
class Reorderer {
public:
    // The logical indices in display order.
    const std::vector<int32_t>& Order(const std::u16string& text, int32_t paragraphType) {
        iText = text;
        iOrder.resize(text.size());
        std::iota(iOrder.begin(), iOrder.end(), 0);
        size_t count = 0;
        iState.Clear();
        BidiReorder(iState, reinterpret_cast<uint16_t*>(iText.data()), iText.size(), count, paragraphType, true,
                    iOrder.data());
        iOrder.resize(count);
        return iOrder;
    }
    int32_t ParagraphLevel() const { return iState.ParagraphLevel(); }

private:
    TBidiState iState;
    std::u16string iText;
    std::vector<int32_t> iOrder;
};

// The file's paragraph direction: 0 left to right, 1 right to left, 2 automatic.
int32_t ParagraphType(int direction) {
    return direction == 0   ? BidiParagraph::LeftToRight
           : direction == 1 ? BidiParagraph::RightToLeft
                            : BidiParagraph::Auto;
}

using namespace BidiClass;

// The known deviations a line of classes shows (see the head of the file).
std::set<std::string> Features(const std::vector<uint32_t>& classes) {
    std::set<std::string> features;
    uint32_t all = 0;
    for (uint32_t c : classes) all |= c;
    if (all & (LRE | LRO | RLE | RLO | PDF)) features.insert("embedding");
    if (all & B) features.insert("paragraph");
    if (all & S) features.insert("segment");
    if ((all & AL) && (all & (EN | ES | CS | ET))) features.insert("arabic");
    size_t last = classes.size();
    while (last > 0 && (classes[last - 1] & BN)) --last;
    if (last > 0 && (classes[last - 1] & WS)) features.insert("trailing");
    // A terminator next to a separator or a mark, boundary neutrals between them ignored.
    uint32_t previous = 0;
    for (uint32_t c : classes) {
        if (c == BN) continue;
        if ((previous == ET && (c & (ES | CS | NSM))) || ((previous & (ES | CS)) && c == ET)) features.insert("order");
        previous = c;
    }
    return features;
}

struct Tally {
    size_t cases = 0;
    size_t matched = 0;
    std::map<std::string, size_t> deviations;  // by feature
    std::vector<std::string> unexplained;

    // features (called only for a line that does not match) gives the line's features.
    template <class F>
    void Add(bool match, F features, std::string_view description) {
        ++cases;
        if (match) {
            ++matched;
            return;
        }
        Explain(features(), description);
    }
    void Explain(const std::set<std::string>& features, std::string_view description) {
        for (const std::string& f : features) ++deviations[f];
        if (features.empty() && unexplained.size() < 20) unexplained.emplace_back(description);
    }
    void Report(const char* name) const {
        std::string text;
        for (const auto& [feature, count] : deviations) text += " " + feature + " " + std::to_string(count);
        std::cout << name << ": " << matched << " of " << cases << " cases match; lines showing each feature among"
                  << " the others:" << text << "\n";
        for (const std::string& line : unexplained) ADD_FAILURE() << "unexplained deviation: " << line;
    }
};

TEST(BidiConformance, ClassSequencesOfBidiTest) {
    // One character of each class.
    // One character of each class, in the order of the class bits.
    const char16_t sample[] = {u'a', 0x202A, 0x202D, 0x05D0, 0x0627, 0x202B, 0x202E, 0x202C, u'1', u'+',
                               u'$', 0x0661, u',',   0x0300, 0x00AD, 0x2029, 0x0009, u' ',   u'!'};
    for (size_t i = 0; i < std::size(sample); ++i) ASSERT_EQ(TCodePoint::BidiType(sample[i]), 1u << i) << i;

    std::string storage;
    Tally tally;
    Reorderer reorderer;
    std::vector<int32_t> expected;
    std::vector<uint32_t> classes;
    std::u16string text;
    for (std::string_view line : Lines("/usr/share/unicode/BidiTest.txt", storage)) {
        if (line.substr(0, 9) == "@Reorder:") Numbers(line.substr(9), expected);
        if (line.empty() || line[0] == '#' || line[0] == '@') continue;
        size_t semicolon = line.find(';');
        classes.clear();
        text.clear();
        bool covered = true;
        for (size_t p = 0; p < semicolon && covered;) {
            size_t end = std::min(line.find(' ', p), semicolon);
            uint32_t type = ClassBit(line.substr(p, end - p));
            covered = type != 0;
            classes.push_back(type);
            if (covered) text += sample[std::countr_zero(type)];
            p = end + 1;
        }
        if (!covered) continue;
        int bits = 0;
        std::from_chars(line.data() + semicolon + 2, line.data() + line.size(), bits);
        for (int direction : {2, 0, 1}) {
            // Bit 1: automatic, bit 2: left to right, bit 4: right to left.
            if (!(bits & (direction == 2 ? 1 : direction == 0 ? 2 : 4))) continue;
            bool match = reorderer.Order(text, ParagraphType(direction)) == expected;
            tally.Add(
                match, [&] { return Features(classes); }, line);
        }
    }
    tally.Report("BidiTest.txt");
    EXPECT_GT(tally.cases, 300000u);
    EXPECT_GE(tally.matched, 325000u);
}

TEST(BidiConformance, CharacterLinesOfBidiCharacterTest) {
    // The classes of Unicode's current data, to find the characters whose class is not
    // that of the tables (added or changed since 5.1).
    std::string storage;
    std::unordered_map<uint32_t, uint32_t> current;
    std::vector<std::string_view> f;
    for (std::string_view line : Lines("/usr/share/unicode/UnicodeData.txt", storage)) {
        Split(line, ';', f);
        if (f.size() > 4) current[uint32_t(Number(f[0], 16))] = ClassBit(f[4]);
    }
    // Opening brackets and their closing partners, canonical equivalents folded.
    std::map<uint32_t, uint32_t> closingOf;
    std::set<uint32_t> closing;
    auto fold = [](uint32_t c) { return c == 0x2329 ? 0x3008u : c == 0x232A ? 0x3009u : c; };
    for (std::string_view line : Lines("/usr/share/unicode/BidiBrackets.txt", storage)) {
        if (line.empty() || line[0] == '#') continue;
        Split(line.substr(0, line.find('#')), ';', f);
        uint32_t c = fold(uint32_t(Number(f[0], 16)));
        if (f[2].find('o') != std::string_view::npos) {
            closingOf[c] = fold(uint32_t(Number(f[1], 16)));
        } else {
            closing.insert(c);
        }
    }

    Tally tally;
    Reorderer reorderer;
    std::u16string text;
    std::vector<uint32_t> classes;
    std::vector<uint32_t> open;  // closing partners of the open brackets
    std::vector<int32_t> values, expected;
    for (std::string_view line : Lines("/usr/share/unicode/BidiCharacterTest.txt", storage)) {
        if (line.empty() || line[0] == '#') continue;
        Split(line, ';', f);
        ASSERT_EQ(f.size(), 5u) << line;
        text.clear();
        classes.clear();
        open.clear();
        bool covered = true, paired = false;
        Numbers(f[0], values, 16);
        for (int32_t value : values) {
            uint32_t c = uint32_t(value);
            auto known = current.find(c);
            covered = covered && c <= 0xFFFF && known != current.end() && known->second &&
                      known->second == TCodePoint::BidiType(int32_t(c));
            text += char16_t(c);
            classes.push_back(TCodePoint::BidiType(int32_t(c)));
            uint32_t folded = fold(c);
            if (closingOf.count(folded)) {
                open.push_back(closingOf[folded]);
            } else if (closing.count(folded)) {
                for (size_t k = open.size(); k-- > 0;) {
                    if (open[k] == folded) {
                        paired = true;
                        open.resize(k);
                        break;
                    }
                }
            }
        }
        // Lam followed by alef forms a ligature, which the file does not expect.
        if (!covered || text.find(u"\u0644\u0627") != std::u16string::npos) continue;
        const std::vector<int32_t>& order = reorderer.Order(text, ParagraphType(Number(f[1])));
        Numbers(f[4], expected);
        auto features = [&] {
            std::set<std::string> features = Features(classes);
            if (paired) features.insert("brackets");
            return features;
        };
        tally.Add(order == expected && reorderer.ParagraphLevel() == Number(f[2]), features, line);
    }
    tally.Report("BidiCharacterTest.txt");
    EXPECT_GT(tally.cases, 90000u);
    EXPECT_GE(tally.matched, 77000u);
}

}  // namespace
