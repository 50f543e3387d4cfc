// Documents that exercise how SVG itself draws gradients in bounding-box units and their
// transforms, nested viewports, arcs, smooth curves after other commands, stop offsets
// and the document colour forms, each rendered by the interpreter and by rsvg-convert
// (one run for all of them) at the same size. Tolerance: the mean absolute difference of
// all premultiplied channels under 2, and fewer than 1% of the pixels with a channel more
// than 32 apart (anti-aliasing along edges differs between the two).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RsvgReference.h"
#include "base/InputStream.h"
#include "graphics/Bitmap.h"
#include "style/svg/SvgInterpreter.h"

using namespace OrvalisCore;

namespace {

using OrvalisTest::Rgba;
using OrvalisTest::RsvgDocument;

constexpr double kMeanTolerance = 2;
constexpr double kFarShare = 0.01;

// Asks the interpreter for exactly the size the reference is compared at, so the two pixel lists
// match one to one. A null bitmap becomes an empty vector, which both tests treat as a failure
// before they compare anything. The stream points at the bytes of d.svg, so d has to live through
// the rendering.
std::vector<Rgba> RenderOurs(const RsvgDocument& d) {
    CSvgXmlHandler handler(nullptr, d.width, d.height);
    MemoryInputStream stream(d.svg.data(), d.svg.size());
    const auto bitmap = handler.RenderToBitmap(stream, nullptr);
    if (!bitmap) return {};
    return OrvalisTest::PixelsOf(*bitmap, d.width, d.height);
}

// Sets only width and height on the root, with no viewBox, so one user unit is one pixel and the
// coordinates in the cases can be read as pixels. The content goes in unescaped and must already
// be well-formed XML.
std::string Doc(int width, int height, const std::string& content) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
           std::to_string(height) + "'>" + content + "</svg>";
}

// The stops shared by most ramps, so that those cases differ in the gradient's vector, spread or
// transform and not in its colours.
const char* const kRedBlue = "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";

// The content is a std::string because most cases are joined at run time from literals and the
// shared stops; the name is a plain literal used only in failure messages.
struct Case {
    const char* name;
    int width, height;
    std::string content;
};

// Each case becomes a document of its own, so ids such as g can repeat from case to case. Inside a
// case every gradient stands before the shapes that use it, because the interpreter paints black
// for a reference to a gradient defined later. Keep that order in new cases, or they will compare
// a black shape with a ramp.
std::vector<Case> Cases() {
    // A std::string, so that + joins it to the literals on either side. Adjacent literals merge
    // before + applies, which is why the lines after the last + need no operator.
    const std::string rb = kRedBlue;
    return {
        // Bounding-box units: plain numbers are fractions of the element's box.
        {"box units ramp over the box", 120, 24,
         "<linearGradient id='g' x1='0' x2='1'>" + rb + "</linearGradient>"
         "<rect x='10' y='2' width='100' height='20' fill='url(#g)'/>"},
        {"box units default vector and percentages", 64, 40,
         "<linearGradient id='g'>" + rb + "</linearGradient>"
         "<linearGradient id='h' x1='25%' x2='75%'>" + rb + "</linearGradient>"
         "<rect x='4' y='2' width='56' height='16' fill='url(#g)'/>"
         "<rect x='4' y='22' width='56' height='16' fill='url(#h)'/>"},
        {"box units diagonal on a wide box", 96, 40,
         "<linearGradient id='g' x2='1' y2='1'>" + rb + "</linearGradient>"
         "<rect x='4' y='4' width='88' height='32' fill='url(#g)'/>"},
        {"box units spreads", 96, 60,
         "<linearGradient id='p' x1='0.25' x2='0.5'>" + rb + "</linearGradient>"
         "<linearGradient id='f' x1='0.25' x2='0.5' spreadMethod='reflect'>" + rb + "</linearGradient>"
         "<linearGradient id='r' x1='0.25' x2='0.5' spreadMethod='repeat'>" + rb + "</linearGradient>"
         "<rect x='0' y='0' width='96' height='18' fill='url(#p)'/>"
         "<rect x='0' y='20' width='96' height='18' fill='url(#f)'/>"
         "<rect x='0' y='40' width='96' height='18' fill='url(#r)'/>"},
        {"box units radial on a wide box (an ellipse)", 96, 48,
         "<radialGradient id='g' cx='0.5' cy='0.5' r='0.5' fx='0.5' fy='0.5'><stop offset='0' stop-color='white'/>"
         "<stop offset='1' stop-color='#036'/></radialGradient>"
         "<rect x='4' y='4' width='88' height='40' fill='url(#g)'/>"},
        {"box units radial centre, radius and spread", 64, 64,
         "<radialGradient id='g' cx='30%' cy='0.6' r='0.25' spreadMethod='reflect'>" + rb + "</radialGradient>"
         "<circle cx='32' cy='32' r='30' fill='url(#g)'/>"},
        {"box units on a path measure its curves", 64, 64,
         "<linearGradient id='g' x2='0' y2='1'>" + rb + "</linearGradient>"
         "<path d='M 4 60 C 4 10 60 10 60 60 Z' fill='url(#g)'/>"},
        {"box units stroke and transformed element", 64, 64,
         "<linearGradient id='g'>" + rb + "</linearGradient>"
         "<rect x='8' y='8' width='24' height='12' fill='none' stroke='url(#g)' stroke-width='4' "
         "transform='translate(20 30) rotate(20 0 0)'/>"},
        {"a group's gradient reaches each shape with its own box", 64, 40,
         "<linearGradient id='g'>" + rb + "</linearGradient>"
         "<g fill='url(#g)' fill-opacity='0.8'><rect x='2' y='2' width='20' height='36'/>"
         "<rect x='30' y='10' width='32' height='20'/></g>"},
        {"user space unchanged", 64, 24,
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='8' x2='56'>" + rb + "</linearGradient>"
         "<rect x='0' y='2' width='64' height='20' fill='url(#g)'/>"},
        // The gradient transform acts in the gradient's own space.
        {"gradient transform under a scaled element", 96, 24,
         "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='10' gradientTransform='translate(10,0)'>" +
             rb + "</linearGradient><rect x='0' y='0' width='48' height='12' fill='url(#g)' transform='scale(2)'/>"},
        {"gradient transform in box units", 64, 64,
         "<linearGradient id='g' gradientTransform='rotate(90 0.5 0.5)'>" + rb + "</linearGradient>"
         "<radialGradient id='r' gradientTransform='translate(0.2 0) scale(0.5 1)'>" + rb + "</radialGradient>"
         "<rect x='2' y='2' width='60' height='28' fill='url(#g)'/>"
         "<rect x='2' y='34' width='60' height='28' fill='url(#r)'/>"},
        // Nested viewports.
        {"nested svg placed and clipped", 24, 24,
         "<svg x='2' y='2' width='10' height='10'><rect x='4' y='4' width='3' height='3' fill='red'/>"
         "<rect x='6' y='-5' width='20' height='6' fill='blue'/></svg>"},
        {"nested svg with a viewBox", 64, 64,
         "<svg x='8' y='16' width='32' height='32' viewBox='0 0 8 8'><circle cx='4' cy='4' r='5' fill='green'/>"
         "</svg>"},
        {"nested svg with preserveAspectRatio none", 64, 64,
         "<svg x='4' y='4' width='48' height='24' viewBox='0 0 10 10' preserveAspectRatio='none'>"
         "<rect x='-2' y='2' width='20' height='5' fill='purple'/></svg>"},
        {"nested svg under a transformed group, in percentages", 64, 64,
         "<g transform='translate(10 6)'><svg x='10%' y='4' width='50%' height='40'>"
         "<circle cx='0' cy='20' r='20' fill='orange'/></svg></g>"},
        {"nested svg inside a nested svg", 64, 64,
         "<svg x='4' y='4' width='40' height='40'><svg x='8' y='8' width='40' height='16'>"
         "<rect width='60' height='60' fill='teal'/></svg><rect x='30' y='30' width='20' height='20' "
         "fill='navy'/></svg><rect x='48' y='48' width='10' height='10' fill='black'/>"},
        // Arcs keep fractional radii and reach their end point.
        {"half disc from exactly reaching radii", 64, 48, "<path d='M 9.6 30 A 20.4 20.4 0 0 1 50.4 30 Z' fill='#c30'/>"},
        {"arcs with radii too small", 64, 64,
         "<path d='M 8 20 A 2 1 0 0 1 56 20 Z' fill='#06c'/>"
         "<path d='M 8 40 a 3 5 30 1 0 40 16 z' fill='#690'/>"},
        {"arc flags and rotation", 64, 64,
         "<path d='M 20 32 A 14 8 40 1 1 44 32 Z' fill='none' stroke='black' stroke-width='2'/>"
         "<path d='M 10 56 a 6.5 4.25 -20 0 0 20 -4 l 10 0 a 5.5 5.5 0 1 1 10 0' fill='#fa0'/>"},
        // S and T after other commands start at the current point.
        {"S after an arc", 64, 64, "<path d='M10,32 A20 20 0 0 1 50 32 S 40 60 10 50 Z' fill='#48c'/>"},
        {"S and T after lines and quadratics", 64, 64,
         "<path d='M 4 60 L 20 40 S 40 10 50 40 Q 60 60 40 62 T 10 50 Z' fill='#396'/>"
         "<path d='M 4 4 C 10 20 20 0 30 10 T 50 4 L 60 20 T 40 28 Z' fill='#c39'/>"},
        // Stop offsets never decrease; a missing offset is 0.
        {"equal, decreasing, missing and out-of-range offsets", 96, 64,
         "<linearGradient id='a'><stop offset='0.5' stop-color='red'/><stop offset='0.5' stop-color='blue'/>"
         "</linearGradient>"
         "<linearGradient id='b'><stop offset='0.6' stop-color='red'/><stop offset='0.2' stop-color='lime'/>"
         "<stop offset='1' stop-color='blue'/></linearGradient>"
         "<linearGradient id='c'><stop stop-color='red'/><stop offset='0.3' stop-color='yellow'/>"
         "<stop stop-color='blue'/></linearGradient>"
         "<linearGradient id='d'><stop offset='-0.5' stop-color='red'/><stop offset='40%' stop-color='lime'/>"
         "<stop offset='1.5' stop-color='blue'/></linearGradient>"
         "<rect x='0' y='0' width='96' height='14' fill='url(#a)'/>"
         "<rect x='0' y='16' width='96' height='14' fill='url(#b)'/>"
         "<rect x='0' y='32' width='96' height='14' fill='url(#c)'/>"
         "<rect x='0' y='48' width='96' height='14' fill='url(#d)'/>"},
        // SVG colour forms.
        {"rgb() and keywords in any case", 64, 48,
         "<rect x='0' y='0' width='16' height='16' fill='rgb(200,30,60)'/>"
         "<rect x='16' y='0' width='16' height='16' fill='rgb(100%, 50%, 0%)'/>"
         "<rect x='32' y='0' width='16' height='16' fill=' rgb( 300 , -20 , 128 ) '/>"
         "<rect x='48' y='0' width='16' height='16' fill='GREEN'/>"
         "<rect x='0' y='16' width='16' height='16' style='fill:RGB(10,200,10);stroke:Navy' stroke-width='2'/>"
         "<rect x='16' y='16' width='16' height='16' fill='DarkOrange' fill-opacity='0.5'/>"
         "<rect x='32' y='16' width='16' height='16' fill='rgb(0,0,0)' stroke='rgb(120%,0%,-5%)'/>"
         "<linearGradient id='g'><stop offset='0' stop-color='Red'/><stop offset='0.5' stop-color='rgb(0,255,0)'/>"
         "<stop offset='1' stop-color='rgb(0%,0%,100%)' stop-opacity='0.5'/></linearGradient>"
         "<rect x='0' y='34' width='64' height='14' fill='url(#g)'/>"},
    };
}

}  // namespace

// Works in two passes: first all the documents are built and handed to the reference renderer
// together, then each is rendered by the interpreter and compared. Cases, documents and references
// share one index, so nothing may be skipped or reordered between the passes.
TEST(SvgFidelity, DocumentsAgainstRsvg) {
    const std::vector<Case> cases = Cases();
    std::vector<RsvgDocument> documents;
    for (const Case& c : cases) documents.push_back({Doc(c.width, c.height, c.content), c.width, c.height});
    const auto references = OrvalisTest::RenderManyWithRsvg(documents);
    // Must be fatal, since the loop below indexes references by the position of the document. The
    // message names the tools to look for when the reference run gives too few pictures.
    ASSERT_EQ(references.size(), documents.size()) << "rsvg-convert and convert (scripts/install-deps.sh)";
    for (size_t i = 0; i < cases.size(); ++i) {
        // Adds the case's name to a failure inside the loop, which otherwise would show only the
        // difference.
        SCOPED_TRACE(cases[i].name);
        const std::vector<Rgba> ours = RenderOurs(documents[i]);
        // Fatal for the whole test: after a document that gives no bitmap, the later cases are not
        // compared.
        ASSERT_FALSE(ours.empty());
        // An empty string means the pictures agree within both limits; otherwise the text
        // describes the difference and is printed by the failure. EXPECT lets the remaining cases
        // run.
        EXPECT_EQ(OrvalisTest::DifferenceBeyond(ours, references[i], kMeanTolerance, kFarShare), "");
    }
}

namespace {

// A random path of every command, absolute and relative, with arcs whose radii may or may
// not reach their end points.
std::string RandomPathData(std::mt19937& random) {
    // Both bounds are inclusive: 0 to 19 covers the 20 letters of commands below, so adding a
    // letter means raising the upper bound. A path gets 2 to 7 commands after its opening M.
    std::uniform_int_distribution<int> commandOf(0, 19), count(2, 7);
    // Absolute positions stay 2 units inside the 64 x 64 picture, while offsets of up to 24 can
    // carry a path out of it. An ellipse spans at most twice its larger radius, so radii from 0.5
    // to 40 give both arcs that reach their end point and arcs that must be scaled up.
    std::uniform_real_distribution<double> absolute(2, 62), relative(-24, 24), radius(0.5, 40), angle(-180, 180);
    std::bernoulli_distribution flag(0.5);
    // Capitals and small letters alternate, so absolute and relative forms are equally likely.
    const char* const commands = "MmLlHhVvCcSsQqTtAaZz";
    // Two decimals keep the failure messages short. The longest text is an angle such as -180.00,
    // well within the 32 characters.
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", v);
        return std::string(text);
    };
    // The two initialisers run in order, so x always takes the first draw and y the second.
    double x = absolute(random), y = absolute(random);
    // Path data has to open with a moveto, so this M is fixed and not drawn; without it a path
    // starting with L or C would be a fault.
    std::string d = "M " + number(x) + " " + number(y);
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        const char command = commands[commandOf(random)];
        // In ASCII the small letters follow the capitals, so this is true for exactly the relative
        // commands.
        const bool isRelative = command >= 'a';
        // Draws one number and returns it as text with a leading space. The text holds the drawn
        // number itself, an offset for a small letter and a position for a capital, not the
        // running sum.
        auto coordinate = [&](double& at) {
            const double v = isRelative ? relative(random) : absolute(random);
            at = isRelative ? at + v : v;
            return " " + number(v);
        };
        double cx = x, cy = y;
        // One number drawn per statement, so that a path is the same whatever order the
        // compiler evaluates the operands of + in.
        std::string arguments;
        // Use add for coordinates, whose range depends on the letter's case, and addNumber for
        // radii and angles, which mean the same in both forms.
        auto add = [&](double& at) { arguments += coordinate(at); };
        auto addNumber = [&](double v) { arguments += " " + number(v); };
        // Setting bit 0x20 turns an ASCII capital into its small letter, 'C' (0x43) into 'c'
        // (0x63), so one label serves both forms.
        switch (command | 0x20) {
        case 'm': case 'l': case 't': add(x); add(y); break;
        case 'h': add(x); break;
        case 'v': add(y); break;
        // Six numbers: the first control point, the second one, then the end point.
        case 'c':
            add(cx); add(cy);
            cx = x, cy = y;
            add(cx); add(cy); add(x); add(y);
            break;
        // Both take four numbers, a control point and then the end point, though the point means
        // the second control of a cubic for S and the only control of a quadratic for Q.
        case 's': case 'q': add(cx); add(cy); add(x); add(y); break;
        // Seven values in the order the syntax fixes: two radii, the rotation, the large-arc flag,
        // the sweep flag and the end point. Flags may only be 0 or 1, hence the separate coin
        // tosses.
        case 'a':
            addNumber(radius(random));
            addNumber(radius(random));
            addNumber(angle(random));
            arguments += flag(random) ? " 1" : " 0";
            arguments += flag(random) ? " 1" : " 0";
            add(x); add(y);
            break;
        default: break;  // z: the current point goes back to the start, which the rest does not track
        }
        // The std::string is needed: adding a char to a bare literal would move a pointer instead
        // of joining text. The arguments bring their own leading spaces, and Z adds none.
        d += std::string(" ") + command + arguments;
    }
    return d;
}

}  // namespace

// Random path data filled at 64 x 64, a few hundred documents in one run of rsvg-convert.
TEST(SvgFidelity, RandomPathDataAgainstRsvg) {
    // A fixed seed makes a failing path come back on the next run. The engine's sequence is set by
    // the C++ standard but the distributions are left to the library, so another standard library
    // may give other paths.
    std::mt19937 random(20261215);
    std::vector<RsvgDocument> documents;
    // Kept beside documents under the same index, so that a failure can print the bare path data.
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(RandomPathData(random));
        // The data holds only letters, digits, spaces, points and minus signs, so it needs no
        // escaping inside the quotes.
        documents.push_back({Doc(64, 64, "<path fill='#248' d='" + paths.back() + "'/>"), 64, 64});
    }
    const auto references = OrvalisTest::RenderManyWithRsvg(documents);
    ASSERT_EQ(references.size(), documents.size()) << "rsvg-convert and convert (scripts/install-deps.sh)";
    int failures = 0;
    // Stops after ten differing paths, since a fault in one command would otherwise report a large
    // part of the 300.
    for (size_t i = 0; i < documents.size() && failures < 10; ++i) {
        const std::vector<Rgba> ours = RenderOurs(documents[i]);
        // Every generated path is valid data, so no bitmap at all is a fault of another kind than
        // a difference and ends the test with the path that caused it.
        ASSERT_FALSE(ours.empty()) << paths[i];
        const std::string difference = OrvalisTest::DifferenceBeyond(ours, references[i], kMeanTolerance, kFarShare);
        if (!difference.empty()) {
            ++failures;
            // Does not end the test, so the loop goes on to collect further examples up to the
            // limit.
            ADD_FAILURE() << paths[i] << ": " << difference;
        }
    }
}
