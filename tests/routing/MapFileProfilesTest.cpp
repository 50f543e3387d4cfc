// Route profiles stored in the route sections of map files, read through the installed
// profile reader.

#include <gtest/gtest.h>

#include <memory>

#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "ResultCode.h"
#include "RouteProfileTestSupport.h"
#include "base/FileInputStream.h"
#include "formats/ovm1/Database.h"
#include "routing/route/RouteProfileXml.h"

using namespace OrvalisCore;
using OrvalisTest::Ovm1Object;
using OrvalisTest::Ovm1RouteSection;
using OrvalisTest::Ovm1TestMap;

namespace {

// Builds one route section for each profile text, in the order given. A section needs some road
// data, so each gets one leaf with a single two-point road, and the index goes into the road's end
// point so that the records differ: three profiles give roads ending at (10, 0), (10, 1) and (10,
// 2).
std::vector<Ovm1RouteSection> Sections(const std::vector<std::string>& profiles) {
    std::vector<Ovm1RouteSection> sections;
    for (size_t i = 0; i < profiles.size(); i++) {
        const auto road = Ovm1Object::Line({{0, 0}, {10, int32_t(i)}}).WithLabel(u"road");
        sections.push_back({OrvalisTest::Ovm1Leaf({OrvalisTest::Ovm1ObjectRecord(road)}), profiles[i], 2, {}, {}});
    }
    return sections;
}

// Members are initialised in the order they are declared, whatever the initialiser list says: the
// stream needs the file's path, and the database reads through the stream. Destruction runs in
// reverse, so the database goes before its stream and the stream before its file. Keep this order
// when adding a member.
struct TOpened {
    explicit TOpened(const OrvalisTest::Bytes& bytes)
        : file(bytes), stream(file.Path(), 65536, 32), db(std::make_unique<CType1MapDataBase>(stream, 1)) {}
    OrvalisTest::TempFile file;
    FileInputStream stream;
    std::unique_ptr<CType1MapDataBase> db;
};

}  // namespace

TEST(MapFileProfiles, RouteSectionsListTheirProfiles) {
    // Must come before the database is opened, because the profile texts are parsed during the
    // open.
    InstallRouteProfileReader();
    RouteProfile custom(RouteProfileType::Hike);
    // The apostrophe would end a single-quoted XML attribute, so the name comes back intact only
    // if it is escaped or quoted suitably.
    custom.name = "mountain's way";
    custom.vehicle.height = 1.9;
    custom.vehicle.Normalize();
    const std::vector<RouteProfile> written = {RouteProfile(RouteProfileType::Car), RouteProfile(RouteProfileType::Ski),
                                               custom};
    std::vector<std::string> texts;
    for (const RouteProfile& p : written) texts.push_back(RoutingTest::ProfileXml(p));
    // Both kinds of table carry the same profile texts, so one set of expectations serves for
    // tables 11 and 15.
    for (uint16_t table : {uint16_t(11), uint16_t(15)}) {
        SCOPED_TRACE(table);
        Ovm1TestMap map;
        map.extra = [&](OrvalisTest::Ovm1Builder& b) {
            b.AddTable(table, table == 11 ? OrvalisTest::ContractionHierarchyTable(Sections(texts))
                                          : OrvalisTest::TurnExpandedTable(Sections(texts)));
        };
        TOpened opened(map.Build());
        const auto& profiles = opened.db->RouteProfiles();
        // Stops the test on a wrong count, since the loop below indexes by the written profiles
        // and would run past a shorter list.
        ASSERT_EQ(profiles.size(), written.size());
        for (size_t i = 0; i < written.size(); i++) EXPECT_EQ(*profiles[i], written[i]);
    }
}

TEST(MapFileProfiles, AProfileThatDoesNotParseFailsTheOpen) {
    InstallRouteProfileReader();
    // An element left open, a different root element, an empty text, and a penalty too large for a
    // double.
    for (const std::string bad : {"<OrvalisRouteProfile>", "<vehicle/>", "",
                                  "<OrvalisRouteProfile toll_penalty='1e999'/>"}) {
        SCOPED_TRACE(bad);
        Ovm1TestMap map;
        map.extra = [&](OrvalisTest::Ovm1Builder& b) {
            // The bad text follows a good one, so a single unreadable profile has to fail the
            // whole open even after another was read.
            b.AddTable(11, OrvalisTest::ContractionHierarchyTable(Sections({RoutingTest::ProfileXml(RouteProfile()), bad})));
        };
        const OrvalisTest::Bytes bytes = map.Build();
        // The bytes are built outside the lambda, so an error from the map builder cannot pass for
        // the failed open.
        EXPECT_NE(OrvalisTest::CodeOf([&] { TOpened opened(bytes); }), 0u);
    }
}
