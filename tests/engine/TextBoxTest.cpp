// Text boxes laid out with DejaVu Sans through an engine: line breaking in the three modes
// against FreeType's own advances, line gaps, nested boxes and their styles, baselines,
// alignment of right-to-left lines, nesting limits and what drawing fills and draws.
#include "graphics/text/TextBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../graphics/text/FontTestSupport.h"
#include "FreeTypeAdvance.h"
#include "FreeTypeEngine.h"
#include "geometry/FlatPath.h"
#include "geometry/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/GraphicsContext.h"

using namespace OrvalisCore;

namespace {

FontSpec Sans(double size) {
    FontSpec spec;
    spec.size.Set(size);
    spec.familyName = String("DejaVu Sans");
    return spec;
}

// The expected width comes straight from FreeType and not from the text box code, so the two can
// disagree. It is fractional; tests round it up where a box stores whole pixels.
double Advance(const std::u16string& text, double size) {
    return OrvalisTest::FreeTypeAdvance(OrvalisTest::kDejaVuSans, text, size);
}

// GoogleTest makes a new fixture object for each test, so changes to param do not reach the next
// test. Within one test they do persist from one Make call to the next.
class TextBoxTest : public ::testing::Test {
protected:
    std::unique_ptr<CVerticalTextBox> Make(const std::u16string& text, double size = 12, int32_t mode = 0,
                                           int32_t limit = INT32_MAX) {
        // Written on each call, so a limit from an earlier call does not linger, while the line
        // gap, alignment or box styles that a test has put in param stay in force. The default
        // INT32_MAX leaves newlines as the reason for a break.
        param.maximumAdvance = limit;
        return CreateTextBox(engine, Sans(size), param, TBoxStyle(), Text(text), mode);
    }
    // The texts of a line's plain runs, joined.
    static std::u16string LineText(const CTextLine& line) {
        std::u16string s;
        // Boxes are joined in their stored order, which is display order: a right-to-left line
        // comes out reversed. A nested box adds nothing to the text, so it has to be examined
        // through its own lines.
        for (const auto& box : line.boxes)
            if (auto* plain = dynamic_cast<const CPlainTextBox*>(box.get())) s += plain->text.View();
        return s;
    }
    static std::vector<std::u16string> Lines(const CVerticalTextBox& box) {
        std::vector<std::u16string> lines;
        for (const auto& line : box.lines) lines.push_back(LineText(*line));
        return lines;
    }

    std::shared_ptr<CEngine> engine = OrvalisTest::FreeTypeEngine({OrvalisTest::kDejaVuSans});
    TextBoxParam param;
};

// A line's height is its gap, its baseline and the depth below the baseline added together. The
// last line has no gap, so the two lines are checked with different sums.
TEST_F(TextBoxTest, NewlineMakesTwoLinesAndOnlyTheFirstHasTheGap) {
    auto box = Make(u"AB\nCD");
    ASSERT_EQ(box->LineCount(), 2);
    EXPECT_EQ(Lines(*box), (std::vector<std::u16string>{u"AB", u"CD"}));
    const CTextLine& first = *box->lines[0];
    const CTextLine& second = *box->lines[1];
    EXPECT_EQ(first.width, int32_t(std::ceil(Advance(u"AB", 12))));
    EXPECT_EQ(second.width, int32_t(std::ceil(Advance(u"CD", 12))));
    EXPECT_EQ(box->width, std::max(first.width, second.width));
    // What lies below the baseline in the run's box. Both lines hold a single run, so the first
    // box speaks for the whole line.
    const int32_t depth0 = first.boxes[0]->height - first.boxes[0]->baseline;
    const int32_t depth1 = second.boxes[0]->height - second.boxes[0]->baseline;
    EXPECT_EQ(first.height, 2 + first.baseline + depth0);  // max(2, 12 / 12)
    EXPECT_EQ(second.height, second.baseline + depth1);
    // The plain sum holds because the default style used by Make adds no frame around the lines.
    EXPECT_EQ(box->height, first.height + second.height);
    // The run's box: the pixel size high, its baseline the cap height below the top.
    EXPECT_EQ(first.boxes[0]->height, 12);
    EXPECT_GT(first.baseline, 6);
    EXPECT_LT(first.baseline, 12);
}

// Mode 0 takes the last break that fits, mode 1 the first break at or after the fitting point, and
// mode 2 the nearer of the two, counted in visible characters. Modes 1 and 2 may therefore give a
// line wider than the limit. The space at a break belongs to neither line.
TEST_F(TextBoxTest, BreakModesChooseBetweenTheBreaksAroundTheFittingPoint) {
    const double size = 12;
    struct Case {
        const char16_t* room;  // what the width limit has room for
        int32_t mode;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"Hello", 0, {u"Hello", u"world"}},         // the break before the space fits
        {u"Hello", 1, {u"Hello", u"world"}},
        {u"Hel", 1, {u"Hello", u"world"}},            // inside the first word: the break after it
        {u"Hello wo", 0, {u"Hello", u"world"}},      // the last break that fits
        {u"Hello wo", 1, {u"Hello world"}},           // the first break after: the end of the text
        {u"Hello wo", 2, {u"Hello", u"world"}},      // 2 visible units back, 3 ahead
        {u"Hello worl", 2, {u"Hello world"}},         // 4 back, 1 ahead
        {u"Hello world", 0, {u"Hello world"}},
    };
    for (const Case& c : cases) {
        // The extra half pixel keeps rounding from pushing out the last glyph that should fit: an
        // advance of 30.2 gives a limit of 31, and one of 30.8 gives 32.
        auto box = Make(u"Hello world", size, c.mode, int32_t(std::ceil(Advance(c.room, size) + 0.5)));
        EXPECT_EQ(Lines(*box), c.lines) << std::string(String(c.room).ToUtf8()) << " mode " << c.mode;
    }
    // A word that does not fit at all stays whole on its line.
    auto box = Make(u"Extraordinary", size, 0, 20);
    // Even mode 0, which otherwise keeps to the limit, has no break to use here, so the line runs
    // past the 20 pixels.
    EXPECT_EQ(Lines(*box), std::vector<std::u16string>{u"Extraordinary"});
}

// The default gap is a twelfth of the pixel size but at least 2: size 36 gives 3, size 60 gives 5,
// and size 12 would give 1 and is raised to 2.
TEST_F(TextBoxTest, DefaultLineGapGrowsWithThePixelSize) {
    const struct {
        double size;
        int32_t gap;
    } cases[] = {{36, 3}, {12, 2}, {60, 5}};
    for (const auto& c : cases) {
        auto box = Make(u"A\nB", c.size);
        ASSERT_EQ(box->LineCount(), 2);
        const CTextLine& first = *box->lines[0];
        const int32_t depth = first.boxes[0]->height - first.boxes[0]->baseline;
        // Taking the baseline and the depth away from the first line's height leaves just the gap.
        EXPECT_EQ(first.height - first.baseline - depth, c.gap) << c.size;
    }
    // A gap set by the caller replaces the default: 7 pixels here, where size 12 would have given
    // 2.
    param.lineGap = 7;
    auto box = Make(u"A\nB");
    const CTextLine& first = *box->lines[0];
    EXPECT_EQ(first.height - first.baseline - (first.boxes[0]->height - first.boxes[0]->baseline), 7);
}

// U+F100 opens a nested box with style 0, U+F101 one with style 1, and U+F1FF closes it. As
// boxStyleCount is 1, index 1 is out of range, and that box is still made but with a default
// style.
TEST_F(TextBoxTest, NestedBoxesTakeTheirStyleByIndex) {
    TBoxStyle style;
    style.padding = 2;
    style.borderWidth = 1.5;
    style.margin = 1;
    style.backgroundColor = 0xFF00FF00;
    // param holds a pointer to this local, so the style has to outlive the Make calls below.
    param.boxStyles = &style;
    param.boxStyleCount = 1;
    const struct {
        std::u16string text;
        bool styled;
    } cases[] = {{u"a\uF100x\uF1FFb", true}, {u"a\uF101x\uF1FFb", false}};
    for (const auto& c : cases) {
        auto box = Make(c.text);
        ASSERT_EQ(box->LineCount(), 1);
        const CTextLine& line = *box->lines[0];
        // The run before the nested box, the nested box and the run after it.
        ASSERT_EQ(line.boxes.size(), 3u);
        auto* nested = dynamic_cast<const CVerticalTextBox*>(line.boxes[1].get());
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(Lines(*nested), std::vector<std::u16string>{u"x"});
        const int32_t x = int32_t(std::ceil(Advance(u"x", 12)));
        if (c.styled) {
            EXPECT_EQ(nested->Frame(), 5);  // ceil(1.5 + 1 + 2)
            // The frame is added on both sides, 2 x 5 = 10 pixels. It is rounded up once from the
            // sum 4.5, not part by part, which would give 2 + 1 + 2 on other values as well but
            // differs when several parts are fractional.
            EXPECT_EQ(nested->width, x + 10);
            EXPECT_EQ(nested->style.backgroundColor, TColor(0xFF00FF00));
        } else {
            const TBoxStyle zero;
            EXPECT_EQ(nested->Frame(), 0);
            EXPECT_EQ(nested->width, x);
            EXPECT_EQ(std::memcmp(&nested->style, &zero, sizeof zero), 0);
        }
        EXPECT_EQ(line.width, line.boxes[0]->width + nested->width + line.boxes[2]->width);
        EXPECT_EQ(line.baseline, nested->baseline);  // the framed box reaches highest
    }
    // An empty box makes nothing; a box never closed runs to the end of the text.
    EXPECT_EQ(Make(u"a\uF100\uF1FFb")->lines[0]->boxes.size(), 2u);
    // Both b and c fall inside the unclosed box, so the line holds the run "a" and that one nested
    // box.
    EXPECT_EQ(Make(u"a\uF100bc")->lines[0]->boxes.size(), 2u);
}

// A single line gives the box its own baseline, moved down by the frame. Several lines without an
// anchor put the baseline at half the box height. U+F200 in a line marks that line as the anchor,
// and the box then takes its baseline from there.
TEST_F(TextBoxTest, BaselineFollowsTheAnchorLines) {
    TBoxStyle style;
    style.padding = 3;
    auto one = CreateTextBox(engine, Sans(12), param, style, Text(u"Ab"), 0);
    EXPECT_EQ(one->baseline, 3 + one->lines[0]->baseline);
    auto two = CreateTextBox(engine, Sans(12), param, style, Text(u"Ab\nCd"), 0);
    EXPECT_EQ(two->baseline, two->height / 2);
    auto anchored = CreateTextBox(engine, Sans(12), param, style, Text(u"Ab\nC\uF200d\nEf"), 0);
    ASSERT_EQ(anchored->LineCount(), 3);
    EXPECT_FALSE(anchored->lines[0]->anchor);
    EXPECT_TRUE(anchored->lines[1]->anchor);
    // The padding of 3, the full height of the line above (its gap included) and then the marked
    // line's own baseline.
    EXPECT_EQ(anchored->baseline, 3 + anchored->lines[0]->height + anchored->lines[1]->baseline);
    // An anchor at the start of a line is skipped like a newline and marks nothing.
    auto leading = CreateTextBox(engine, Sans(12), param, style, Text(u"Ab\uF200Cd"), 0);
    EXPECT_EQ(leading->LineCount(), 1);
    EXPECT_TRUE(leading->lines[0]->anchor);
    // With this set, a lone line without an anchor no longer supplies the baseline, and the box
    // uses half its height. It is set last because param would carry it into the calls above.
    param.anchorFromLines = 1;
    auto flagged = CreateTextBox(engine, Sans(12), param, style, Text(u"Ab"), 0);
    EXPECT_EQ(flagged->baseline, flagged->height / 2);
}

// Standard starts a line at the side its direction begins from, so right-to-left text goes to the
// right edge, and Reverse swaps the sides. Left and Right ignore the direction.
TEST_F(TextBoxTest, AlignmentOfLeftToRightAndRightToLeftLines) {
    const std::u16string text = u"Hello world\n\u05E9\u05DC\u05D5\u05DD";  // Hebrew "shalom"
    struct Case {
        uint32_t alignment;
        bool rtlAtRight;   // the right-to-left line at the right edge
        bool ltrAtRight;
    };
    const Case cases[] = {{TextAlignment::Standard, true, false},
                          {TextAlignment::Reverse, false, true},
                          {TextAlignment::Left, false, false},
                          {TextAlignment::Right, true, true}};
    for (const Case& c : cases) {
        param.alignment = c.alignment;
        auto box = Make(text);
        ASSERT_EQ(box->LineCount(), 2);
        const CTextLine& ltr = *box->lines[0];
        const CTextLine& rtl = *box->lines[1];
        EXPECT_FALSE(ltr.rightToLeft);
        EXPECT_TRUE(rtl.rightToLeft);
        // At the right edge the offset is the room the line leaves in the box; at the left edge it
        // is 0.
        EXPECT_EQ(rtl.xOffset, c.rtlAtRight ? box->width - rtl.width : 0) << c.alignment;
        EXPECT_EQ(ltr.xOffset, c.ltrAtRight ? box->width - ltr.width : 0) << c.alignment;
        EXPECT_EQ(LineText(rtl), u"\u05DD\u05D5\u05DC\u05E9");  // display order
    }
    param.alignment = TextAlignment::Center;
    auto box = Make(text);
    EXPECT_EQ(box->lines[1]->xOffset, (box->width - box->lines[1]->width) / 2);
}

// Forty boxes are opened but the depth stops at kMaxNesting. The surplus openers add no level, and
// the text inside them is kept in the innermost box that was made.
TEST_F(TextBoxTest, BoxesNestAtMostThirtyTwoDeep) {
    std::u16string text;
    for (int i = 0; i < 40; ++i) text += u'\uF100';
    text += u"deep";
    for (int i = 0; i < 40; ++i) text += u'\uF1FF';
    text += u"!";
    auto box = Make(text);
    int32_t depth = 0;
    const CVerticalTextBox* at = box.get();
    std::u16string innermost;
    // Follows the first box of the first line downwards. The emptiness checks come first because
    // the body indexes both lists, and the walk ends at the first box that is not a nested one.
    while (at && !at->lines.empty() && !at->lines[0]->boxes.empty()) {
        auto* nested = dynamic_cast<const CVerticalTextBox*>(at->lines[0]->boxes[0].get());
        if (!nested) {
            innermost = LineText(*at->lines[0]);
            break;
        }
        ++depth;
        at = nested;
    }
    EXPECT_EQ(depth, TextBoxParam::kMaxNesting);
    EXPECT_EQ(innermost, u"deep");
}

// Counts fills and glyph images, keeping the bounds of what was filled.
class TCountingContext : public GraphicsContext {
public:
    TCountingContext() : GraphicsContext(nullptr, Rect(0, 0, 1000, 1000), nullptr) {}
    // The comma operator counts the image and then returns 0, the success result.
    int32_t DrawBitmap(const OrvalisCore::Bitmap&, const Point&) override { return ++glyphs, 0; }
    int32_t FillPath(const MPath& path) override {
        ++fills;
        // Recorded at the moment of the fill, because the box puts the caller's colour back before
        // Draw returns.
        colors.push_back(Color());
        filled.Combine(path.Bounds());
        return 0;
    }
    // Nonzero, unlike the other drawing calls here, so a texture draw does not report success.
    int32_t DrawTexture(const Texture&, const Point2<double>&, const TAffineTransform&) override { return 7; }
    int32_t Clear() override { return 0; }
    int32_t fills = 0, glyphs = 0;
    std::vector<TColor> colors;
    Rect filled;
};

// The background is filled once whether or not the text is drawn. A fresh context in each pass
// keeps counts and bounds apart.
TEST_F(TextBoxTest, DrawingFillsTheBoxAndDrawsTheLines) {
    TBoxStyle style;
    style.padding = 4;
    style.backgroundColor = 0xFFFF0000;
    auto box = CreateTextBox(engine, Sans(12), param, style, Text(u"Ab\nCd"), 0);
    for (bool textOff : {false, true}) {
        TCountingContext context;
        // Differs from the background colour, so the check after Draw can tell whether the earlier
        // paint was restored.
        context.SetColor(0xFF123456);
        Rect bounds;
        EXPECT_EQ(box->Draw(&context, param, PointFP(100, 100), PointFP(0, 0), textOff, &bounds), 0);
        EXPECT_EQ(context.fills, 1);
        EXPECT_EQ(context.colors[0], TColor(0xFFFF0000));
        EXPECT_EQ(context.Color(), TColor(0xFF123456));  // the paint comes back
        // The fill spans the box around the baseline point (100, 100), in 64ths.
        EXPECT_NEAR(context.filled.minX / 64.0, 100, 1);
        EXPECT_NEAR(context.filled.maxX / 64.0, 100 + box->width, 1);
        EXPECT_NEAR(context.filled.minY / 64.0, 100 - box->baseline, 1);
        EXPECT_NEAR(context.filled.maxY / 64.0, 100 - box->baseline + box->height, 1);
        if (textOff) {
            // Text drawing queues glyphs; nothing is queued without text.
            EXPECT_EQ(bounds.minX, 100);
        } else {
            // The 4 is the top padding: the reported bounds start no lower than the top of the
            // first line.
            EXPECT_LE(bounds.minY, 100 - box->baseline + 4);
        }
    }
}

// The box starts 10 pixels along the path and keeps its baseline on it. Downward, the top of the
// box faces right, giving x from 100 + b - h to 100 + b. From the far end it starts at 100 + 300 -
// 10 = 390 and runs left to 390 - w, with its top facing down.
TEST_F(TextBoxTest, BoxesAlongPathsStandOnTheChordUnderThem) {
    TBoxStyle style;
    style.padding = 2;
    style.backgroundColor = 0xFF00FF00;
    auto box = CreateTextBox(engine, Sans(12), param, style, Text(u"Ab"), 0);
    const double w = box->width, h = box->height, b = box->baseline;
    // Straight paths through whole pixels, relative to the position (100, 100); the box
    // starts 10 pixels along.
    struct Case {
        Point end;
        bool fromEnd;
        RectFP fill;  // pixels
    } cases[] = {
        {{300, 0}, false, {110, 100 - b, 110 + w, 100 - b + h}},
        {{0, 300}, false, {100 + b - h, 110, 100 + b, 110 + w}},   // turned a quarter clockwise
        {{300, 0}, true, {390 - w, 100 + b - h, 390, 100 + b}},    // from the far end, upside down
    };
    for (const Case& c : cases) {
        Outline outline;
        Contour& contour = outline.AppendContour();
        contour.AppendPoint(OutlinePoint(Point(0, 0)));
        // Path points are in 64ths of a pixel, so 300 pixels become 19200.
        contour.AppendPoint(OutlinePoint(Point(c.end.x * 64, c.end.y * 64)));
        TFlatPath path(outline, 6, 0.1, nullptr);
        // Drawing settings go into a copy, so the pointer to this pass's path does not stay behind
        // in param after the path is gone.
        TextDrawParam draw = param;
        draw.baselinePath = &path;
        draw.startDistance = 10;
        draw.flags = c.fromEnd ? TextDrawParam::FromPathEnd : 0;
        TCountingContext context;
        EXPECT_EQ(box->Draw(&context, draw, PointFP(100, 100), PointFP(0, 0), false, nullptr), 0);
        EXPECT_EQ(context.fills, 1);
        EXPECT_GT(context.glyphs, 0);
        EXPECT_NEAR(context.filled.minX / 64.0, c.fill.minX, 1) << c.end.x << " " << c.fromEnd;
        EXPECT_NEAR(context.filled.maxX / 64.0, c.fill.maxX, 1) << c.end.x << " " << c.fromEnd;
        EXPECT_NEAR(context.filled.minY / 64.0, c.fill.minY, 1) << c.end.x << " " << c.fromEnd;
        EXPECT_NEAR(context.filled.maxY / 64.0, c.fill.maxY, 1) << c.end.x << " " << c.fromEnd;
    }
}

}  // namespace
