#pragma once
// A map file in memory holding one TECH network (table 15, format 4 unless asked) under
// one built-in profile, opened with its router, for the TECH routing tests.

#include <memory>
#include <utility>
#include <vector>

#include "MapOverDataBases.h"
#include "OpenedMap.h"
#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "RouteProfileTestSupport.h"
#include "routing/routers/TECHRouter.h"

namespace RoutingTest {

struct TTechTestMap {
    TTechTestMap(OrvalisTest::Ovm1TechNetwork network, const OrvalisCore::RouteProfile& profile, uint32_t headerFlags = 0,
                 uint32_t format = 4, uint16_t hubLabelFlag = 1)
        : table(std::make_shared<OrvalisTest::Ovm1TechTable>()), opened(Build(std::move(network), profile, headerFlags,
                                                                              format, hubLabelFlag)) {
        router = std::make_unique<OrvalisCore::Router::CTECHRouter>(
            nullptr, std::vector<OrvalisCore::CMapDataBase*>{&opened.db}, 15);
    }
    // Makes the router afresh routing on a map over the database, so that the junctions of
    // its routes are analysed.
    void RouteOnMap() {
        router.reset();
        mapView = std::make_unique<TMapOverFile>(opened);
        router = std::make_unique<OrvalisCore::Router::CTECHRouter>(
            mapView->map.get(), std::vector<OrvalisCore::CMapDataBase*>{&opened.db}, 15);
    }
    OrvalisCore::Router::CTECHRouterForProfile& Data() { return router->ForProfile(); }
    // The reference of a node or road object of the network by index.
    int64_t Node(size_t i) const { return int64_t(table->placements->at(0).nodes.at(i)); }
    int64_t Road(size_t i) const { return int64_t(table->placements->at(0).roads.at(i)); }

    std::shared_ptr<OrvalisTest::Ovm1TechTable> table;
    TOpenedMap opened;
    std::unique_ptr<TMapOverFile> mapView;  // what the router routes on, if anything
    std::unique_ptr<OrvalisCore::Router::CTECHRouter> router;

private:
    OrvalisTest::Bytes Build(OrvalisTest::Ovm1TechNetwork network, const OrvalisCore::RouteProfile& profile,
                             uint32_t headerFlags, uint32_t format, uint16_t hubLabelFlag) {
        OrvalisTest::Ovm1TestMap map;
        map.header.flags = headerFlags;
        table->hubLabelFlag = hubLabelFlag;
        table->networks = {std::make_shared<const OrvalisTest::Ovm1TechNetwork>(std::move(network))};
        std::vector<OrvalisTest::Ovm1RouteSection> sections{{nullptr, ProfileXml(profile), 0, {}, {}}};
        map.extra = [&](OrvalisTest::Ovm1Builder& b) {
            b.AddTable(15, OrvalisTest::TurnExpandedTable(sections, format, false, *table));
        };
        return map.Build();
    }
};

}  // namespace RoutingTest
