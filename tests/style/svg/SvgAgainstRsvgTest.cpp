// Documents rendered by the interpreter and by rsvg-convert at the same size. Edges are
// anti-aliased differently, so a pixel counts as different only when it lies more than
// 32 from the reference in some premultiplied channel and also outside the range of the
// reference's 3 x 3 neighbourhood widened by 32; none may differ, and the mean absolute
// difference of all channels must stay below 2 (gradients too: both take a pixel's
// colour at its centre).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RsvgReference.h"
#include "base/InputStream.h"
#include "graphics/Bitmap.h"
#include "style/svg/SvgInterpreter.h"

using namespace OrvalisCore;

namespace {

using OrvalisTest::Rgba;

// Renders with a new handler each time, so no state carries over between documents. The stream is
// built on the memory of svg, which the caller keeps alive through the call. When no bitmap comes
// back the result is empty, and Compare reports that as a failure.
std::vector<Rgba> RenderOurs(const std::string& svg, int width, int height) {
    CSvgXmlHandler handler(nullptr, width, height);
    MemoryInputStream stream(svg.data(), svg.size());
    const auto bitmap = handler.RenderToBitmap(stream, nullptr);
    if (!bitmap) return {};
    return OrvalisTest::PixelsOf(*bitmap, width, height);
}

// Has to return void because it uses fatal assertions, which return from the function they stand
// in. A failure therefore ends only this comparison, and the loop over the documents goes on with
// its next case.
void Compare(const std::string& svg, int width, int height, double meanTolerance) {
    const std::vector<Rgba> reference = OrvalisTest::RenderWithRsvg(svg, width, height);
    // A missing reference tool makes the test fail and not skip; the message names the programs
    // needed.
    ASSERT_FALSE(reference.empty()) << "rsvg-convert and convert (scripts/install-deps.sh installs them)";
    const std::vector<Rgba> ours = RenderOurs(svg, width, height);
    // Checked before the comparison, so that a document we could not render is reported as such
    // and not as differing pixels.
    ASSERT_FALSE(ours.empty());
    OrvalisTest::ComparePixels(ours, reference, width, height, meanTolerance);
}

// Builds a document whose size attributes are in pixels, with extra placed inside the start tag.
// Doc(64, 48, "", "") gives width='64' height='48'. Nothing is escaped, so extra and content must
// already be well-formed XML; single quotes around attribute values spare escapes in the C++
// strings.
std::string Doc(int width, int height, const std::string& extra, const std::string& content) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
           std::to_string(height) + "' " + extra + ">" + content + "</svg>";
}

}  // namespace

TEST(SvgAgainstRsvg, Documents) {
    // The viewbox case stretches 20 x 20 units to 80 x 40 pixels, by 4 across and 2 down, so its
    // circle must come out as an ellipse 40 wide and 20 high. Gradients b and c are 16 units long
    // on rectangles 64 wide, so four periods are visible: with reflect every second one runs
    // backwards, with repeat each starts again at the first colour.
    struct Case {
        const char* name;
        int width, height;
        const char* extra;
        const char* content;
        // Applies to every case that does not give a sixth value; a document that needs another
        // limit can state its own at the end of its entry.
        double meanTolerance = 2;
    } cases[] = {
        {"shapes", 64, 48, "",
         "<rect x='4' y='4' width='24' height='16' fill='#c03' stroke='#036' stroke-width='2'/>"
         "<rect x='34' y='4' width='24' height='16' rx='6' fill='#0a0'/>"
         "<circle cx='16' cy='34' r='10' fill='none' stroke='blue' stroke-width='3'/>"
         "<ellipse cx='46' cy='34' rx='14' ry='6' fill='orange'/>"
         "<line x1='2' y1='46' x2='62' y2='40' stroke='black' stroke-width='2'/>"},
        {"polygons", 48, 48, "",
         "<polygon points='24,2 46,40 2,40' fill='teal' stroke='navy' stroke-width='2' stroke-linejoin='round'/>"
         "<polyline points='4,46 14,30 24,46 34,30 44,46' fill='none' stroke='crimson' stroke-width='2'/>"},
        {"viewbox", 80, 40, "viewBox='0 0 20 20' preserveAspectRatio='none'",
         "<rect x='2' y='2' width='16' height='16' fill='purple'/><circle cx='10' cy='10' r='5' fill='yellow'/>"},
        {"transforms", 64, 64, "",
         "<g transform='translate(32 32)'><rect x='-10' y='-10' width='20' height='20' fill='red' "
         "transform='rotate(30 0 0)'/></g>"
         "<g transform='scale(0.5)'><rect x='8' y='8' width='30' height='20' fill='blue'/></g>"
         "<rect x='40' y='4' width='12' height='12' fill='green' transform='skewX(20)'/>"},
        {"paths", 64, 64, "",
         "<path d='M 8 56 C 8 20 56 20 56 56 Z' fill='#48c'/>"
         "<path d='M 4 8 Q 16 -4 28 8 T 52 8' fill='none' stroke='black' stroke-width='2'/>"
         "<path d='M 10 30 A 18 14 30 0 1 40 36' fill='none' stroke='#c60' stroke-width='3'/>"
         "<path d='m 44 20 h 12 v 12 h -12 z' fill='green'/>"},
        {"dashes", 64, 32, "",
         "<line x1='4' y1='8' x2='60' y2='8' stroke='black' stroke-width='4' stroke-dasharray='8 4'/>"
         "<rect x='4' y='16' width='56' height='12' fill='none' stroke='red' stroke-width='2' "
         "stroke-dasharray='6,3'/>"},
        {"linear gradients", 64, 32, "",
         "<linearGradient id='a'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
         "</linearGradient>"
         "<linearGradient id='b' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='16' y2='0' "
         "spreadMethod='reflect'><stop offset='0' stop-color='#ff0'/><stop offset='1' stop-color='#080'/>"
         "</linearGradient>"
         "<linearGradient id='c' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='16' y2='0' "
         "spreadMethod='repeat'><stop offset='0' stop-color='#fff'/><stop offset='1' stop-color='#000'/>"
         "</linearGradient>"
         "<rect x='0' y='0' width='64' height='10' fill='url(#a)'/>"
         "<rect x='0' y='11' width='64' height='10' fill='url(#b)'/>"
         "<rect x='0' y='22' width='64' height='10' fill='url(#c)'/>"},
        {"radial gradient", 48, 48, "",
         "<radialGradient id='r' gradientUnits='userSpaceOnUse' cx='24' cy='24' r='20'>"
         "<stop offset='0' stop-color='white'/><stop offset='0.5' stop-color='orange' stop-opacity='0.5'/>"
         "<stop offset='1' stop-color='black'/></radialGradient>"
         "<rect width='48' height='48' fill='url(#r)'/>"},
        {"opacities", 48, 24, "",
         "<rect x='2' y='2' width='20' height='20' fill='red' fill-opacity='0.5'/>"
         "<rect x='26' y='2' width='20' height='20' fill='none' stroke='blue' stroke-opacity='0.25' "
         "stroke-width='4'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same size goes into the document and to both renderers, so without a viewBox one
        // user unit is one pixel.
        Compare(Doc(c.width, c.height, c.extra, c.content), c.width, c.height, c.meanTolerance);
    }
}

// Opacity layers: groups and svg elements composite their content once, as a whole.
TEST(SvgAgainstRsvg, OpacityLayers) {
    // The rectangle and the circle overlap. Drawn as one layer, the circle hides the red beneath
    // it before the whole is halved; opacity applied to each shape would let the red show through.
    // The nested groups multiply to 0.6 * 0.5 = 0.3.
    Compare(Doc(48, 32, "",
                "<g opacity='0.5'><rect x='2' y='2' width='24' height='20' fill='red'/>"
                "<circle cx='26' cy='16' r='12' fill='blue'/></g>"
                "<g opacity='0.6'><g opacity='0.5'><rect x='30' y='20' width='16' height='10' fill='#080'/></g></g>"),
            48, 32, 2);
    // The same check with the opacity on the root element: where the squares overlap, from 10 to
    // 22 in both directions, only half-strength blue may appear.
    Compare(Doc(32, 32, "opacity='0.5'",
                "<rect x='2' y='2' width='20' height='20' fill='red'/><rect x='10' y='10' width='20' height='20' "
                "fill='blue'/>"),
            32, 32, 2);
}
