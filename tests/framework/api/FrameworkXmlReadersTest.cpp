// Every XML document the framework reads, from text or from a file, nested 80,000 elements
// deep: plainly, and behind a declaration that a nesting check not following the parser's
// grammar took for an unclosed bracket. Each reader answers with a code; none overflows
// the stack, whether it parses into a tree (view states, perspective, GPX) or by events
// (style sheets, configuration, KML, SVG, route documents).

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SpringfieldFixture.h"
#include "base/InputStream.h"
#include "framework/api/PerspectiveParam.h"
#include "framework/api/ViewState.h"
#include "graphics/Bitmap.h"
#include "routing/route/Route.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

constexpr int32_t kDepth = 80000;

std::string Repeated(const std::string& text, int32_t count) {
    std::string repeated;
    repeated.reserve(text.size() * size_t(count));
    for (int32_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// The document under the root element: deeply nested and closed, or unclosed behind a
// declaration that holds a '['.
std::string Deep(const std::string& root) {
    return "<" + root + ">" + Repeated("<a>", kDepth) + Repeated("</a>", kDepth) + "</" + root + ">";
}
std::string Hidden(const std::string& root) { return "<!x[><" + root + ">" + Repeated("<a>", kDepth); }

// An XML error of the reader (kinds packed from 0x10000000), or corrupt data.
bool Refused(uint32_t code) { return code == ErrorCode::Corrupt || (code >= 0x10000000 && code < 0x2B000000); }

}  // namespace

TEST_F(SpringfieldTest, EveryXmlReaderAnswersDeepNestingWithACode) {
    const std::string folder = ::testing::TempDir();
    const auto fromFile = [&](const std::string& name, const std::string& text) {
        const std::string path = folder + "framework-xml-" + name;
        std::ofstream(path, std::ios::binary) << text;
        return String(path.c_str());
    };
    struct Reader {
        const char* name;
        const char* root;
        std::function<uint32_t(const std::string&)> read;
    };
    const std::vector<Reader> readers = {
        {"view state", "OrvalisViewState",
         [](const std::string& text) { return ViewState().ReadFromXml(text.c_str()); }},
        {"perspective", "OrvalisPerspectiveParam",
         [](const std::string& text) { return PerspectiveParam().ReadFromXml(text.c_str()); }},
        {"GPX", "gpx", [&](const std::string& text) { return framework->LoadGpx(0, fromFile("deep.gpx", text)); }},
        {"KML", "kml",
         [&](const std::string& text) { return framework->LoadMapObjects(0, fromFile("deep.kml", text), 5); }},
        {"style sheet", "OrvalisStyleSheet",
         [&](const std::string& text) { return framework->SetStyleSheet(text.data(), text.size(), 0); }},
        {"overlay style sheet", "OrvalisStyleSheet",
         [&](const std::string& text) { return framework->AppendStyleSheet(text.data(), text.size()); }},
        {"configuration", "OrvalisConfig",
         [&](const std::string& text) { return framework->LoadConfigFile(fromFile("deep-config.xml", text)); }},
        {"SVG", "svg",
         [&](const std::string& text) {
             MemoryInputStream stream(text.data(), text.size());
             XmlErrorPosition position;
             return framework->CreateBitmapFromSvg(stream, &position, 16) ? 0u : ErrorCode::Corrupt;
         }},
        {"route", "OrvalisRoute",
         [&](const std::string& text) {
             uint32_t code = 0;
             framework->ReadRoute(code, RouteProfile(), String(text.c_str()));
             return code;
         }},
        {"installed route", "OrvalisRoute",
         [&](const std::string& text) { return framework->LoadRoute(String(text.c_str()), true); }},
    };
    for (const Reader& reader : readers) {
        EXPECT_PRED1(Refused, reader.read(Hidden(reader.root))) << reader.name;
        // Well-formed deep nesting: the tree readers refuse it; the event readers may pass
        // over the unknown elements or refuse them, and must answer either way.
        const uint32_t code = reader.read(Deep(reader.root));
        EXPECT_TRUE(code == ErrorCode::None || code == ErrorCode::NoRouteAvailable || Refused(code))
            << reader.name << ": " << code;
    }
    // The map still draws with the style the failed changes left.
    uint32_t code = 1;
    EXPECT_NE(framework->MapBitmap(code), nullptr);
    EXPECT_EQ(code, 0u);
}
