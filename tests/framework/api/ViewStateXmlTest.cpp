// View-state and perspective XML: the written form, reading back bit for bit, the lenient
// and the strict parts of reading, bad documents, and xmllint on what is written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ExternalTool.h"
#include "base/Result.h"
#include "framework/api/ViewState.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// Bits are compared because == treats 0.0 and -0.0 as equal and would not notice a lost sign of
// zero.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string StateWith(const std::string& attributes, const std::string& content = "") {
    return "<OrvalisViewState " + attributes + ">" + content + "</OrvalisViewState>";
}

// One field of the state and one of its nested parameters differ from the defaults (256 and 22.5),
// so a failed read that resets or overwrites either part shows up in a comparison.
ViewState Marked() {
    ViewState state;
    state.width = 77;
    state.perspectiveParam.fieldOfView = 33;
    return state;
}

}  // namespace

// The text is compared whole, so attribute order, quoting, the lack of whitespace and the short
// number form are all fixed here.
TEST(ViewStateXml, DefaultsAreWrittenExactly) {
    EXPECT_EQ(ViewState().ToXml(),
              "<OrvalisViewState width_in_pixels='256' height_in_pixels='256' view_center_degrees='0,0' "
              "scale_denominator='0' rotation_degrees='0' perspective='false'><OrvalisPerspectiveParam "
              "position_degrees='0,0' auto_position='true' height_in_meters='0' azimuth_degrees='0' "
              "auto_azimuth='true' declination_degrees='30' rotation_degrees='0' field_of_view_degrees='22.5'/>"
              "</OrvalisViewState>");
}

TEST(ViewStateXml, WrittenStatesReadBackBitForBitAndAreWellFormed) {
    ViewState state;
    state.width = 1234;
    state.height = -5;
    // The sum is 0.30000000000000004, which comes back as another double if fewer than 17 digits
    // are written.
    state.centerLongitude = 0.1 + 0.2;
    state.centerLatitude = -1.0 / 3;
    // This is the smallest double above zero; it survives only if neither writing nor reading
    // flushes subnormals to zero.
    state.scaleDenominator = 5e-324;
    state.rotation = -0.0;
    state.perspectiveOn = true;
    PerspectiveParam& p = state.perspectiveParam;
    p.positionLongitude = 179.99999999999997;
    p.positionLatitude = -89.123456789012345;
    p.autoPosition = false;
    p.height = 1e300;
    p.azimuth = std::nextafter(90.0, 100.0);
    p.autoAzimuth = false;
    p.declination = 2.2250738585072014e-308;
    p.rotation = 123456789.125;
    p.fieldOfView = std::numeric_limits<double>::max();
    const std::string xml = state.ToXml();
    ViewState read;
    ASSERT_EQ(read.ReadFromXml(xml.c_str()), 0u);
    EXPECT_EQ(read, state);
    EXPECT_TRUE(SameBits(read.rotation, -0.0));
    EXPECT_TRUE(SameBits(read.scaleDenominator, 5e-324));

    PerspectiveParam alone;
    ASSERT_EQ(alone.ReadFromXml(p.ToXml().c_str()), 0u);
    EXPECT_EQ(alone, p);
    EXPECT_EQ(PerspectiveParam(p.ToXml().c_str()), p);

    // With --noout xmllint prints nothing but its complaints, so empty output means the text is
    // well formed.
    for (const std::string& text : {xml, ViewState().ToXml(), p.ToXml()})
        EXPECT_EQ(RunTool({"xmllint", "--noout", "-"}, text), "");
}

TEST(ViewStateXml, LenientValues) {
    ViewState state;
    // Numbers are read as far as they go: '300px' gives 300, ' +12' gives 12, '7x' gives 7 and
    // 'abc' gives 0. The words 'True' and '1' do not count as true. Of two perspective elements
    // the first one counts, hence 45 and not 50.
    ASSERT_EQ(state.ReadFromXml(StateWith("width_in_pixels='300px' height_in_pixels=' +12' perspective='True' "
                                          "view_center_degrees='1.5, 2' scale_denominator='abc' rotation_degrees='7x' "
                                          "unknown='1'",
                                          "<Other/><OrvalisPerspectiveParam auto_position='1' declination_degrees='45'/>"
                                          "<OrvalisPerspectiveParam declination_degrees='50'/>")
                                     .c_str()),
              0u);
    EXPECT_EQ(state.width, 300);
    EXPECT_EQ(state.height, 12);
    EXPECT_FALSE(state.perspectiveOn);
    EXPECT_EQ(state.centerLongitude, 1.5);
    EXPECT_EQ(state.centerLatitude, 2);
    EXPECT_EQ(state.scaleDenominator, 0);
    EXPECT_EQ(state.rotation, 7);
    EXPECT_FALSE(state.perspectiveParam.autoPosition);
    EXPECT_EQ(state.perspectiveParam.declination, 45);
    EXPECT_EQ(state.perspectiveParam.fieldOfView, 22.5);

    // Numbers beyond the double range read as the C library reads them: infinite or zero.
    ASSERT_EQ(state.ReadFromXml(StateWith("scale_denominator='1e999' rotation_degrees='-1000e-400x' "
                                          "view_center_degrees='-0.00000000001e-320,  -12345678901234567890e300'",
                                          "<OrvalisPerspectiveParam height_in_meters='1e99999999999999999999999'/>")
                                     .c_str()),
              0u);
    EXPECT_EQ(state.scaleDenominator, std::numeric_limits<double>::infinity());
    // -1000e-400 is -1e-397, too small for a double, so it becomes zero but keeps its sign; the
    // trailing x is ignored.
    EXPECT_TRUE(SameBits(state.rotation, -0.0));
    EXPECT_TRUE(SameBits(state.centerLongitude, -0.0));
    EXPECT_EQ(state.centerLatitude, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(state.perspectiveParam.height, std::numeric_limits<double>::infinity());

    // Of a repeated attribute the last one wins, unlike a repeated element. With no perspective
    // element its parameters go back to the defaults, so the infinite height of the previous read
    // is gone.
    ASSERT_EQ(state.ReadFromXml(StateWith("perspective='1' width_in_pixels='1' width_in_pixels='9'").c_str()), 0u);
    EXPECT_FALSE(state.perspectiveOn);
    EXPECT_EQ(state.width, 9);
    EXPECT_EQ(state.perspectiveParam, PerspectiveParam());
}

// Reading is all or nothing: a refused document leaves the target as it was, even when the fault
// sits in the nested element.
TEST(ViewStateXml, BadDocumentsGive10AndChangeNothing) {
    std::string deep = "<OrvalisViewState>";
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    deep += "</OrvalisViewState>";
    // Nesting behind a declaration that is no document type, deep enough to overflow the
    // stack of a parse it did not stop.
    std::string hidden = "<!x[>";
    for (int i = 0; i < 80000; ++i) hidden += "<a>";
    for (const std::string& text : {
             // The comma must follow the first number directly, though a space after it is fine.
             // 2147483648 is one more than int32 holds, and 8193 x 8193 is 67,125,249 pixels,
             // above the limit of 2^26 = 67,108,864. Element names are case-sensitive, and the
             // root has to be the view state itself.
             StateWith("view_center_degrees='1.5 2'"),
             StateWith("view_center_degrees='1.5'"),
             StateWith("view_center_degrees='1.5 ,2'"),
             StateWith("width_in_pixels='2147483648'"),
             StateWith("width_in_pixels='8193' height_in_pixels='8193'"),
             StateWith("", "<OrvalisPerspectiveParam position_degrees='x,1'/>"),
             std::string("<orvalisViewState/>"),
             std::string("<OrvalisViewState width_in_pixels='1'"),
             std::string("<OrvalisPerspectiveParam/>"),
             std::string(""),
             std::string("just text"),
             deep,
             hidden,
         }) {
        ViewState state = Marked();
        EXPECT_EQ(state.ReadFromXml(text.c_str()), 10u) << text.substr(0, 80);
        EXPECT_EQ(state, Marked());
    }
    ViewState state = Marked();
    EXPECT_EQ(state.ReadFromXml(nullptr), 15u);
    EXPECT_EQ(state, Marked());
    // A constructor has no return value for the code, so it throws instead.
    EXPECT_THROW(ViewState("<x/>"), Result);
    // 8192 x 8192 is exactly 2^26 pixels.
    EXPECT_EQ(state.ReadFromXml(StateWith("width_in_pixels='8192' height_in_pixels='8192'").c_str()), 0u);

    PerspectiveParam param;
    param.height = 5;
    const PerspectiveParam before = param;
    for (const char* text :
         {"<OrvalisViewState><OrvalisPerspectiveParam/></OrvalisViewState>",
          "<OrvalisPerspectiveParam position_degrees='1;2'/>", "<OrvalisPerspectiveParam", hidden.c_str()}) {
        EXPECT_EQ(param.ReadFromXml(text), 10u) << std::string(text).substr(0, 80);
        EXPECT_EQ(param, before);
    }
    EXPECT_THROW(PerspectiveParam("<a/>"), Result);
    // A declaration and a comment may come before the root. The height drops from 5 to 0, because
    // attributes left out take their defaults and not the old values.
    ASSERT_EQ(param.ReadFromXml("<?xml version='1.0'?><!-- c --><OrvalisPerspectiveParam rotation_degrees='3'/>"), 0u);
    EXPECT_EQ(param.rotation, 3);
    EXPECT_EQ(param.height, 0);
}
