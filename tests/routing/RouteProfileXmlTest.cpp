/*
 * Runs profiles through the XML writer and reader and checks the text in between. Writer output is
 * also queried with xmllint, an independent parser, so a mistake that the project's writer and
 * reader share can still show. Reader tests wrap fragments with Document and look at the fields
 * that ProfileFromXml yields; failure tests use ReadCode, which also checks that the profile
 * stayed as it was. The flag values used throughout are 0x04000000 for one-way, 0x08000000
 * pedestrian, 0x10000000 bicycle, 0x20000000 motor vehicle, 0x40000000 emergency and 0x80000000
 * other.
 */
#include "routing/route/RouteProfileXml.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ExternalTool.h"
#include "RouteProfileTestSupport.h"
#include "base/Result.h"
#include "routing/route/RouteProfile.h"

using namespace OrvalisCore;
using RoutingTest::ProfileFromXml;
using RoutingTest::ProfileXml;
using RoutingTest::ReadCode;

namespace {

// xmllint's answer to an XPath expression over the document.
std::string XPath(const std::string& xml, const std::string& expression) {
    // The document goes in on standard input, which xmllint reads for the file name "-".
    std::string answer = OrvalisTest::RunTool({"xmllint", "--xpath", expression, "-"}, xml);
    // Drops the one newline that ends xmllint's answer; a further one would belong to the value.
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

RouteProfile RoundTrip(const RouteProfile& p) { return ProfileFromXml(ProfileXml(p)); }

// The fixed name keeps the naming by vehicle out of these tests. rootAttributes must not contain a
// name, since a repeated attribute is not well-formed XML.
std::string Document(const std::string& rootAttributes, const std::string& children) {
    return "<OrvalisRouteProfile name='t' " + rootAttributes + ">" + children + "</OrvalisRouteProfile>";
}

}  // namespace

TEST(RouteProfileXml, TheCarProfileWritesWellFormedXmlAndReadsBackEqual) {
    const std::string xml = ProfileXml(RouteProfile());
    OrvalisTest::RunTool({"xmllint", "--noout", "-"}, xml);
    EXPECT_EQ(XPath(xml, "count(//road)"), "32");
    // XPath counts from 1: the mask 0x3FF gives ten elements, the tenth being bit 9, and road[32]
    // is road type 31.
    EXPECT_EQ(XPath(xml, "count(/OrvalisRouteProfile/gradients_apply_to)"), "10");
    EXPECT_EQ(XPath(xml, "string(//gradients_apply_to[10]/@type)"), "unclassified road");
    EXPECT_EQ(XPath(xml, "count(//gradient)"), "3");
    EXPECT_EQ(XPath(xml, "string(//gradient[3]/@type)"), "up3");
    EXPECT_EQ(XPath(xml, "string(//road[1]/@type)"), "motorway");
    EXPECT_EQ(XPath(xml, "string(//road[1]/@bonus)"), "30");
    EXPECT_EQ(XPath(xml, "string(//road[32]/@type)"), "unknown route");
    EXPECT_EQ(XPath(xml, "string(/OrvalisRouteProfile/@obey_one_way)"), "true");
    EXPECT_EQ(XPath(xml, "count(//vehicle)"), "1");
    EXPECT_EQ(XPath(xml, "string(//vehicle/@type)"), "motor_vehicle");
    // Compares the exact text, because attribute order, quote style and line breaks are invisible
    // to XPath. The one-way bit of the vehicle flags appears on the root, not as a vehicle
    // element.
    const std::string head =
        "<OrvalisRouteProfile name='car' turn_time='4' u_turn_time='300' cross_traffic_turn_time='12' "
        "traffic_light_time='10' shortest='false' shortest_by_time='false' obey_one_way='true' "
        "toll_penalty='0'>\n<vehicle type='motor_vehicle'/>\n<road type='motorway' speed='100' bonus='30'/>\n";
    EXPECT_EQ(xml.substr(0, head.size()), head);
    EXPECT_EQ(RoundTrip(RouteProfile()), RouteProfile());
}

TEST(RouteProfileXml, EveryBuiltInAndUnusualProfilesRoundTrip) {
    std::vector<RouteProfile> profiles;
    for (int32_t t = 0; t < 5; t++) profiles.emplace_back(RouteProfileType(t));
    RouteProfile odd(RouteProfileType::Cycle);
    // An XML parser turns a raw tab or line break in an attribute into a space, so these
    // characters survive only as character references.
    odd.name = "it's <\"odd\"> & grand,\ttabbed\non two\rlines";
    odd.vehicle.flags = 0x44000000;
    odd.vehicle.weight = 7.5;
    odd.vehicle.height = 0.1 + 0.2;  // needs every digit to come back
    odd.vehicle.hazmat = true;
    odd.vehicle.Normalize();  // profiles read back normalised
    odd.speed[31] = 1e-300;
    odd.bonus[30] = -1.7976931348623157e308;
    odd.restrictionOverride[4] = 0x04000000;
    odd.restrictionOverride[5] = 0x38000000;
    odd.restrictionOverride[6] = 0x7C000000;
    // The lowest int32, written as a subtraction because 2147483648 does not fit a 32-bit int.
    odd.turnTime = -2147483647 - 1;
    odd.uTurnTime = 2147483647;
    odd.shortest = odd.shortestByTime = true;
    odd.tollPenalty = 1.0 / 3;
    odd.gradientBonus[6] = -0.25;
    odd.gradientsApplyTo = 0xFFFFFFFF;
    profiles.push_back(odd);
    RouteProfile none(RouteProfileType::Ski);
    // The first and last road types, the two ends of the mask. The profile before this one has the
    // full mask, which is written as a single 'all' element.
    none.gradientsApplyTo = 0x80000001;
    profiles.push_back(none);
    // Flat gradients: the reader starts from the car's, so flat classes are written too.
    RouteProfile flat;
    for (double& s : flat.gradientSpeed) s = 0;
    flat.gradientBonus[7] = 2;
    profiles.push_back(flat);
    for (const RouteProfile& p : profiles) {
        SCOPED_TRACE(p.name);
        const std::string xml = ProfileXml(p);
        OrvalisTest::RunTool({"xmllint", "--noout", "-"}, xml);
        EXPECT_EQ(RoundTrip(p), p) << xml;
    }
    // The name's markup characters and its tab, line feed and carriage return are escaped,
    // and xmllint reads the same name.
    EXPECT_EQ(XPath(ProfileXml(odd), "string(/OrvalisRouteProfile/@name)"), odd.name);
    // The limits element follows the "other" type.
    EXPECT_NE(ProfileXml(flat).find("<gradient type='up1' speed='0' bonus='0'/>\n<gradient type='up2' speed='0' "
                                    "bonus='0'/>\n<gradient type='up3' speed='0' bonus='0'/>\n<gradient type='down3' "
                                    "speed='0' bonus='2'/>\n</OrvalisRouteProfile>"),
              std::string::npos);
    // Normalize added the "other" bit to 0x44000000 because of the limits, hence two type elements
    // before the limits.
    EXPECT_NE(ProfileXml(odd).find("<vehicle type='emergency'/>\n<vehicle type='other'/>\n<vehicle weight='7.5' "),
              std::string::npos);
}

TEST(RouteProfileXml, RoadElements) {
    // Without a type: road type 31, whose overrides are ignored.
    RouteProfile p = ProfileFromXml(
        Document("", "<road speed='7' bonus='-1' obey_one_way='no'><override type='all'/></road>"));
    EXPECT_EQ(p.speed[31], 7);
    EXPECT_EQ(p.bonus[31], -1);
    // In an override the one-way bit has the opposite sense to the vehicle's: obey_one_way='no'
    // sets it. The 'all' child adds no vehicle bits for type 31.
    EXPECT_EQ(p.restrictionOverride[31], 0x04000000u);
    // Only a speed: the car's bonus does not survive, and one-way rules apply again.
    p = ProfileFromXml(Document("", "<road type='motorway' speed='90'/>"));
    EXPECT_EQ(p.speed[0], 90);
    EXPECT_EQ(p.bonus[0], 0);
    EXPECT_EQ(p.speed[1], 80);  // the car's, untouched
    EXPECT_EQ(p.restrictionOverride[0], 0u);
    p = ProfileFromXml(Document("", "<road type='track' obey_one_way='false'><override type='bicycle'/>"
                                    "<override type='other'/><override type='nonsense'/></road>"
));
    // 0x80000000 for other, 0x10000000 for bicycle and 0x04000000 for the ignored one-way rule;
    // the unknown type adds nothing.
    EXPECT_EQ(p.restrictionOverride[11], 0x94000000u);
    // An override of only "other" is not written, so it does not come back.
    RouteProfile other;
    // A non-zero override makes the writer open the element, yet the "other" bit produces no child
    // in it.
    other.restrictionOverride[3] = 0x80000000;
    const std::string xml = ProfileXml(other);
    EXPECT_NE(xml.find("<road type='trunk road link' speed='70' bonus='0' obey_one_way='true'>\n</road>\n"),
              std::string::npos);
    EXPECT_EQ(RoundTrip(other).restrictionOverride[3], 0u);
}

TEST(RouteProfileXml, RootVehicleAndGradientElements) {
    RouteProfile p = ProfileFromXml(Document("", ""));
    EXPECT_EQ(p.vehicle.flags, 0u);  // no obey_one_way: obeys none
    EXPECT_EQ(p.gradientsApplyTo, 0u);
    EXPECT_EQ(p.speed[0], 100);  // the car's tables
    // Only "true" and "yes" are true.
    for (const char* value : {"True", "1", "YES", ""}) {
        p = ProfileFromXml(Document(std::string("shortest='") + value + "' obey_one_way='" + value + "'",
                                    std::string("<vehicle hazmat='") + value + "'/>"));
        EXPECT_FALSE(p.shortest) << value;
        EXPECT_EQ(p.vehicle.flags, 0u) << value;
        EXPECT_FALSE(p.vehicle.hazmat) << value;
    }
    p = ProfileFromXml(Document("shortest='yes' obey_one_way='true' turn_time='7x' toll_penalty='0.25'",
                                "<vehicle type='all'/><vehicle weight='7.5' height='-3'/>"));
    EXPECT_TRUE(p.shortest);
    // Reading the number stops at the x, so '7x' is 7 and not an error.
    EXPECT_EQ(p.turnTime, 7);
    EXPECT_EQ(p.tollPenalty, 0.25);
    // 'all' does not include emergency: 0xBC000000 is one-way, pedestrian, bicycle, motor vehicle
    // and other, without 0x40000000.
    EXPECT_EQ(p.vehicle.flags, 0xBC000000u);
    EXPECT_EQ(p.vehicle.height, 0);
    // Gradient classes ignore case; unknown ones change nothing.
    p = ProfileFromXml(Document("", "<gradient type='UP2' speed='-5' bonus='2'/><gradient type='up9' speed='9'/>"
                                    "<gradient type='Down1' bonus='1'/>"));
    EXPECT_EQ(p.gradientSpeed[2], -5);
    EXPECT_EQ(p.gradientBonus[2], 2);
    EXPECT_EQ(p.gradientSpeed[5], 0);
    EXPECT_EQ(p.gradientBonus[5], 1);
    EXPECT_EQ(p.gradientSpeed[1], -4);  // the car's
    p = ProfileFromXml(Document("", "<gradients_apply_to type='motorway'/><gradients_apply_to type='all'/>"));
    EXPECT_EQ(p.gradientsApplyTo, 0xFFFFFFFFu);
    p = ProfileFromXml(Document("", "<gradients_apply_to type='steps'/><gradients_apply_to type='cafe'/>"));
    EXPECT_EQ(p.gradientsApplyTo, 1u << 21);
}

TEST(RouteProfileXml, BadDocumentsLeaveTheProfileUnchanged) {
    // Misplaced elements: the reader's code of kind 0 (corrupt) at the place.
    for (const char* xml : {"<vehicle/>", "<x><road type='motorway'/></x>",
                            "<OrvalisRouteProfile><OrvalisRouteProfile/></OrvalisRouteProfile>",
                            "<OrvalisRouteProfile><override/></OrvalisRouteProfile>",
                            "<OrvalisRouteProfile><road><road/></road></OrvalisRouteProfile>",
                            "<OrvalisRouteProfile><vehicle><gradient/></vehicle></OrvalisRouteProfile>",
                            "<OrvalisRouteProfile><road><override><override/></override></road></OrvalisRouteProfile>"}) {
        // ReadCode gives -1 when a failed read changed the profile; the top byte of that is 0xFF,
        // so the check for 0x10 catches it as well.
        const int32_t code = ReadCode(xml);
        EXPECT_EQ(uint32_t(code) >> 24, 0x10u) << xml;
    }
    // Numbers that are not finite, and turn times beyond int32.
    for (const std::string& xml :
         {Document("toll_penalty='1e400'", ""), Document("", "<road type='motorway' speed='-1e999'/>"),
          Document("", "<vehicle weight='1e309'/>"), Document("", "<gradient type='up1' bonus='9e999'/>"),
          Document("turn_time='2147483648'", ""), Document("u_turn_time='-2147483649'", ""),
          Document("traffic_light_time='4294967297'", "")}) {
        // The turn times are one past the range, as 2147483648 is, or would look valid if cut to
        // 32 bits: 4294967297 would become 1.
        const int32_t code = ReadCode(xml);
        EXPECT_EQ(uint32_t(code) >> 24, 0x10u) << xml;
    }
    // Malformed XML.
    EXPECT_GE(uint32_t(ReadCode("<OrvalisRouteProfile>")), 0x10000000u);
    EXPECT_NE(ReadCode(""), 0);
    // The lowest int32 itself is accepted, so the range check must include its ends.
    EXPECT_EQ(ReadCode(Document("turn_time='-2147483648'", "")), 0);
    // A second root after the first has ended starts over from the car.
    const RouteProfile p = ProfileFromXml("<a><OrvalisRouteProfile name='x' obey_one_way='yes'/>"
                                          "<OrvalisRouteProfile turn_time='9'/></a>");
    // Neither the name nor the one-way setting of the first root is carried over: with no name and
    // no vehicle, the second ends as "other".
    EXPECT_EQ(p.name, "other");
    EXPECT_EQ(p.turnTime, 9);
    EXPECT_EQ(p.vehicle.flags, 0u);
}

TEST(RouteProfileXml, VehicleAndRoadTypeSetWriters) {
    MemoryOutputStream out;
    TVehicle v;
    v.flags = 0xFC000000;  // "other" without limits is dropped
    WriteVehicle(out, v, "override");
    // An empty set writes nothing and a full one a single 'all'; 0x80000005 is bits 0, 2 and 31,
    // written in that order.
    WriteRoadTypeSet(out, 0, "g");
    WriteRoadTypeSet(out, 0xFFFFFFFF, "g");
    WriteRoadTypeSet(out, 0x80000005, "g");
    EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()),
              "<override type='pedestrian'/>\n<override type='bicycle'/>\n<override type='motor_vehicle'/>\n"
              "<override type='emergency'/>\n<g type='all'/>\n<g type='motorway'/>\n<g type='trunk road'/>\n"
              "<g type='unknown route'/>\n");
}
