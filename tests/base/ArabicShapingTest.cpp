// Arabic shaping: the table of forms against the presentation-form decompositions of
// UnicodeData.txt, joining against the joining types of ArabicShaping.txt (package
// unicode-data), and the lam-alef ligatures.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/ArabicShaping.h"

using namespace OrvalisCore;

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line.substr(0, line.find('#')));
    std::string field;
    while (std::getline(in, field, ';')) {
        size_t a = field.find_first_not_of(' '), b = field.find_last_not_of(' ');
        fields.push_back(a == std::string::npos ? std::string() : field.substr(a, b - a + 1));
    }
    return fields;
}

std::ifstream Open(const std::string& path) {
    std::ifstream in(path);
    if (!in) ADD_FAILURE() << "cannot read " << path << " (install the unicode-data package)";
    return in;
}

// Unicode 5.1 or earlier, from DerivedAge.txt.
std::map<uint32_t, bool> AgeAtMost51() {
    std::map<uint32_t, bool> old;
    std::ifstream in = Open("/usr/share/unicode/DerivedAge.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Fields(line);
        if (f.size() < 2) continue;
        size_t dots = f[0].find("..");
        uint32_t first = uint32_t(std::stoul(f[0], nullptr, 16));
        uint32_t last = dots == std::string::npos ? first : uint32_t(std::stoul(f[0].substr(dots + 2), nullptr, 16));
        int major = std::stoi(f[1]), minor = std::stoi(f[1].substr(f[1].find('.') + 1));
        if (first > 0xFFFF) continue;
        for (uint32_t c = first; c <= last; ++c) old[c] = major < 5 || (major == 5 && minor <= 1);
    }
    return old;
}

TEST(ArabicShaping, FormsAreThePresentationFormsOfUnicodeData) {
    // (decomposition, kind) -> presentation form, for the forms of Unicode 5.1.
    std::map<std::pair<std::string, std::string>, uint32_t> forms;
    std::map<uint32_t, bool> old = AgeAtMost51();
    std::ifstream in = Open("/usr/share/unicode/UnicodeData.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(";<") == std::string::npos) continue;
        std::vector<std::string> f = Fields(line);
        if (f.size() < 6 || f[5].empty() || f[5][0] != '<') continue;
        uint32_t c = uint32_t(std::stoul(f[0], nullptr, 16));
        if (!old[c]) continue;
        size_t close = f[5].find('>');
        forms[{f[5].substr(close + 2), f[5].substr(1, close - 1)}] = c;
    }
    auto form = [&](const std::string& decomposition, const char* kind) -> uint32_t {
        auto found = forms.find({decomposition, kind});
        return found == forms.end() ? 0 : found->second;
    };
    char hex[16];
    for (int32_t c = 0x0622; c <= 0x06D3; ++c) {
        snprintf(hex, sizeof hex, "%04X", unsigned(c));
        const TArabicForms* f = ArabicForms(c);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->initial, form(hex, "initial")) << hex;
        EXPECT_EQ(f->medial, form(hex, "medial")) << hex;
        EXPECT_EQ(f->final, form(hex, "final")) << hex;
    }
    // The ligatures of lam with each alef.
    for (int32_t alef : {0x0622, 0x0623, 0x0625, 0x0627}) {
        snprintf(hex, sizeof hex, "0644 %04X", unsigned(alef));
        uint32_t isolated = form(hex, "isolated");
        const TArabicForms* f = ArabicForms(int32_t(isolated));
        ASSERT_NE(f, nullptr) << hex;
        EXPECT_EQ(f->final, form(hex, "final")) << hex;
        EXPECT_EQ(f->initial | f->medial, 0) << hex;
    }
    EXPECT_EQ(ArabicForms(0x0621), nullptr);
    EXPECT_EQ(ArabicForms(0x06D4), nullptr);
    EXPECT_EQ(ArabicForms(0xFEF6), nullptr);
}

// Every letter with forms joins as its joining type says: a dual-joining letter between
// two behs takes its medial form, a right-joining one its final form, and the beh on its
// left stays in its final form only when the letter can join forwards.
TEST(ArabicShaping, JoiningFollowsArabicShapingTxt) {
    std::ifstream in = Open("/usr/share/unicode/ArabicShaping.txt");
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Fields(line);
        if (f.size() < 3) continue;
        int32_t c = int32_t(std::stoul(f[0], nullptr, 16));
        const TArabicForms* forms = ArabicForms(c);
        if (!forms || !(forms->initial | forms->medial | forms->final)) continue;
        const std::string& type = f[2];
        ASSERT_TRUE(type == "D" || type == "R") << f[0] << " " << type;
        // On screen: beh (logically last), the letter, beh (logically first).
        uint16_t text[] = {0x0628, uint16_t(c), 0x0628};
        EXPECT_EQ(ShapeArabic(text, 3), 0);
        bool dual = type == "D" && forms->initial;
        EXPECT_EQ(text[1], dual ? (forms->medial ? forms->medial : forms->final) : forms->final) << f[0];
        EXPECT_EQ(text[0], dual ? 0xFE90 : 0x0628) << f[0];
        EXPECT_EQ(text[2], 0xFE91) << f[0];
        ++checked;
    }
    EXPECT_GE(checked, 70);
}

TEST(ArabicShaping, LamAlefLigaturesAndMarks) {
    struct Case {
        std::u16string text;  // in display order
        std::u16string expected;
        int32_t ligatures;
    } cases[] = {
        {u"\u0622\u0644", u"\uFFFF\uFEF5", 1},
        {u"\u0623\u0644", u"\uFFFF\uFEF7", 1},
        {u"\u0625\u0644", u"\uFFFF\uFEF9", 1},
        {u"\u0627\u0644", u"\uFFFF\uFEFB", 1},
        // Joined to the letter before it (on its right): the final form of the ligature.
        {u"\u0627\u0644\u0628", u"\uFFFF\uFEFC\uFE91", 1},
        // Marks between alef and lam, and between joining letters, are passed over.
        {u"\u0627\u064E\u0644", u"\uFFFF\u064E\uFEFB", 1},
        {u"\u0628\u0651\u0628", u"\uFE90\u0651\uFE91", 0},
        // Hamza and letters beyond U+06D3 do not join; a space breaks joining.
        {u"\u0628\u0621\u0628", u"\u0628\u0621\u0628", 0},
        {u"\u0628 \u0628", u"\u0628 \u0628", 0},
        // Alef joins only backwards: the beh on its left stays unjoined.
        {u"\u0628\u0627\u0628", u"\u0628\uFE8E\uFE91", 0},
        {u"\u0627\u0627", u"\u0627\u0627", 0},
        {u"", u"", 0},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(ShapeArabic(reinterpret_cast<uint16_t*>(text.data()), text.size()), c.ligatures);
        EXPECT_EQ(text, c.expected) << "case " << (&c - cases);
    }
}

}  // namespace
