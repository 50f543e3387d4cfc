// SVG path data and point lists: commands, repetitions, relative forms, smooth curves,
// arcs and the faults that end in Result 10.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/String.h"
#include "geometry/Path.h"
#include "style/svg/PathData.h"
#include "ResultCode.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// "x,y[t] ..." of every contour, contours ending in "|" or "Z|" when closed; t is q or c
// for control points.
std::string Describe(const Outline& outline) {
    std::string s;
    for (const Contour& c : outline.Contours()) {
        for (size_t i = 0; i < c.PointCount(); ++i) {
            const OutlinePoint p = c.Point(i);
            s += std::to_string(p.x) + "," + std::to_string(p.y);
            if (p.type == PointType::Quadratic) s += "q";
            if (p.type == PointType::Cubic) s += "c";
            s += " ";
        }
        s += c.Closed() ? "Z|" : "|";
    }
    return s;
}

std::string Parse(const char* data, double scale = 64) {
    Outline outline;
    Svg::ParsePathData(outline, String(data), scale);
    return Describe(outline);
}

}  // namespace

TEST(SvgPathData, Commands) {
    struct Case {
        const char* data;
        const char* expected;
    } cases[] = {
        {"M 10 20 L 30 40", "640,1280 1920,2560 |"},
        {"M 10 20 30 40", "640,1280 1920,2560 |"},          // a repeated move-to draws lines
        {"m 10 20 30 40", "640,1280 2560,3840 |"},          // ... relative after m
        {"M 5 5", ""},                                       // a lone move-to is dropped
        {"M 5 5 M 6 6 L 7 7", "384,384 448,448 |"},
        {"L 10 10", "0,0 640,640 |"},                        // no move-to: starts at (0, 0)
        {"M0,0L10-5", "0,0 640,-320 |"},                     // "10-5" holds two numbers
        {"M 10 20", ""},
        {"10 20", nullptr},                                  // no command
        {"M 0 0 L 10 0 L 10 10 Z", "0,0 640,0 640,640 0,0 Z|"},
        {"M 0 0 L 10 0 L 0 0 Z", "0,0 640,0 0,0 Z|"},      // the start is not repeated
        {"M 1 1 L 3 1 z l 10 0", "64,64 192,64 64,64 Z|64,64 704,64 |"},
        {"M 1 1 z l 10 0", "64,64 704,64 |"},            // a lone start still moves the point
        {"M 2 3 Z z L 4 4", "128,192 256,256 |"},
        {"M 1 1 L 1 1 L 1 1 L 2 2", "64,64 128,128 |"},    // a repeated point adds nothing
        {"M 0 0 C 0 0 0 0 0 0 C 0 0 0 0 0 0", "0,0 0,0c 0,0c 0,0 0,0c 0,0c 0,0 |"},
        {"M 0 0 H 10 V 5 h -2 v -1", "0,0 640,0 640,320 512,320 512,256 |"},
        {"M 0 0 C 1 2 3 4 5 6 S 9 9 10 10", "0,0 64,128c 192,256c 320,384 448,512c 576,576c 640,640 |"},
        {"M 0 0 L 5 6 S 9 9 10 10", "0,0 320,384 320,384c 576,576c 640,640 |"},
        {"M 0 0 c 1 2 3 4 5 6 s 4 3 5 4", "0,0 64,128c 192,256c 320,384 448,512c 576,576c 640,640 |"},
        {"M 0 0 Q 1 2 3 4 T 5 5", "0,0 64,128q 192,256 320,384q 320,320 |"},
        {"M 0 0 L 3 4 T 5 5", "0,0 192,256 192,256q 320,320 |"},
        {"M 0 0 q 1 2 3 4 t 2 1", "0,0 64,128q 192,256 320,384q 320,320 |"},
        {"M 0 0 A 0 3 0 0 1 10 0", "0,0 640,0 |"},          // a zero radius: a line
        {"M10 20L30 40", "640,1280 1920,2560 |"},
        {"M 10,20 L 30 , 40", "640,1280 1920,2560 |"},
        {"M .5.5 L 1e1 -1E1", "32,32 640,-640 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        if (!c.expected) {
            EXPECT_EQ(CodeOf([&] { Parse(c.data); }), ErrorCode::Corrupt);
        } else {
            EXPECT_EQ(Parse(c.data), c.expected);
        }
    }
    // Radii keep their fractions, lose their signs, and are scaled up until they reach the
    // end point: all of these are the half circle of radius 5.
    for (const char* arc : {"M 0 0 A 0.4 0.4 0 0 1 10 0", "M 0 0 A 2.5 2.5 0 0 1 10 0", "M 0 0 A -5 5 0 1 1 10 0"})
        EXPECT_EQ(Parse(arc), Parse("M 0 0 A 5 5 0 0 1 10 0")) << arc;
    EXPECT_NE(Parse("M 0 0 A 5.4 5.4 0 0 1 10 0"), Parse("M 0 0 A 5 5 0 0 1 10 0"));
    // S and T mirror only a control point of their own kind of curve drawn just before:
    // after an arc, a line or the other kind of curve they start at the current point.
    EXPECT_EQ(Parse("M 0 0 A 5 5 0 0 1 10 0 S 15 5 20 0").substr(Parse("M 0 0 A 5 5 0 0 1 10 0").size() - 2),
              " 640,0c 960,320c 1280,0 |");
    EXPECT_EQ(Parse("M 0 0 Q 5 5 10 0 S 15 5 20 0"), "0,0 320,320q 640,0 640,0c 960,320c 1280,0 |");
    EXPECT_EQ(Parse("M 0 0 C 1 1 5 5 10 0 T 20 0"), "0,0 64,64c 320,320c 640,0 640,0q 1280,0 |");
    // The scale multiplies every coordinate; a scale of 0 adds nothing.
    EXPECT_EQ(Parse("M 1 2 L 3 4", 0.5), "1,1 2,2 |");  // half away from zero
    EXPECT_EQ(Parse("M 1 2 L 3 4", 0), "");
}

TEST(SvgPathData, Faults) {
    const char* faults[] = {
        "M 10",            // too few numbers
        "M 10 20 L 5",     // too few at the end
        "M 0 0 X 1 2",     // no such command
        "M 0 0 L 1 1 Z 5 5",  // a number after Z
        "M 0 0 ,L 1 1",    // a comma before a command letter
        "M 0 0 L 1x 2",    // a number with trailing letters reads x as the next number
        "M 0 0 L 1e999 0", // not finite
        "M 0 0 L 4e7 0",   // beyond int32 at scale 64
        "M 0 0 A 1e12 1 0 0 1 1 1",  // radius beyond the coordinate range
    };
    for (const char* data : faults) {
        SCOPED_TRACE(data);
        EXPECT_EQ(CodeOf([&] { Parse(data); }), ErrorCode::Corrupt);
    }
    // Contours finished before the fault stay.
    Outline outline;
    EXPECT_EQ(CodeOf([&] { Svg::ParsePathData(outline, String("M 0 0 L 1 1 M 2 2 L 3 3 L"), 64); }),
              ErrorCode::Corrupt);
    EXPECT_EQ(Describe(outline), "0,0 64,64 |");
}

TEST(SvgPathData, ArcsFollowTheCircle) {
    // Half circles of radius 5 about (5, 0): the sweep flag picks the side; every on-curve
    // point lies on the circle, and the arc ends exactly at the end point.
    for (int sweep = 0; sweep < 2; ++sweep) {
        Outline outline;
        Svg::ParsePathData(outline, String(sweep ? "M 0 0 A 5 5 0 0 1 10 0" : "M 0 0 a 5 5 0 0 0 10 0"), 64);
        ASSERT_EQ(outline.Contours().size(), 1u);
        const Contour& c = outline.Contours()[0];
        ASSERT_GT(c.PointCount(), 3u);
        EXPECT_EQ(c.Point(c.PointCount() - 1), OutlinePoint(640, 0));
        EXPECT_TRUE(c.HasCurves());
        int onCurveBeside = 0;
        for (size_t i = 0; i < c.PointCount(); ++i) {
            const OutlinePoint p = c.Point(i);
            if (p.type != PointType::OnCurve) continue;
            EXPECT_NEAR(std::hypot(p.x - 320.0, p.y), 320.0, 1.5);
            // SVG's y runs down: a positive sweep passes above the chord (y < 0).
            if (p.y != 0) {
                EXPECT_EQ(p.y < 0, sweep == 1);
                ++onCurveBeside;
            }
        }
        EXPECT_GT(onCurveBeside, 0);
    }
    // Radii too small to reach the end point still end at the end point.
    Outline small;
    Svg::ParsePathData(small, String("M 0 0 A 1 1 0 0 1 10 0"), 64);
    ASSERT_EQ(small.Contours().size(), 1u);
    EXPECT_EQ(small.Contours()[0].Point(small.Contours()[0].PointCount() - 1), OutlinePoint(640, 0));
}

TEST(SvgPoints, Lists) {
    struct Case {
        const char* text;
        std::vector<OutlinePoint> points;  // empty: Result 10
    } cases[] = {
        {"10 20", {{640, 1280}}},
        {"10,20", {{640, 1280}}},
        {" 1,2 3 , 4\t5\n6 ", {{64, 128}, {192, 256}, {320, 384}}},
        {"1 1 1 1 2 2", {{64, 64}, {128, 128}}},  // a repeated point is skipped
        {"10 20 30", {}},
        {"10 20x", {}},
        {"1,,2", {}},
        {"1 2 1e40 0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Contour contour;
        const uint32_t code = CodeOf([&] { Svg::ParsePoints(contour, String(c.text)); });
        if (c.points.empty()) {
            EXPECT_EQ(code, ErrorCode::Corrupt);
        } else {
            ASSERT_EQ(code, 0u);
            EXPECT_EQ(std::vector<OutlinePoint>(contour.OutlinePointData(), contour.OutlinePointData() + contour.PointCount()),
                      c.points);
        }
    }
}
