/*
 * Builds seven small map files in memory and returns each with its file name. Six fill an
 * Ovm1TestMap with header fields, an extent and layers of objects and then call Build; the low
 * resolution map drives an Ovm1Builder itself. Route, palette and index tables go in through the
 * test map's extra callback, which receives the builder. Objects have to stay inside the extent
 * their map sets, because Ovm1BuildTileTree throws for one that reaches past it.
 */
#include "Ovm1DumpSeeds.h"

#include <zlib.h>

#include <stdexcept>

#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "Ovm1AddressMap.h"
#include "Ovm1TextIndexWriter.h"

namespace OrvalisTest {

namespace {

using namespace std::literals;

Ovm1Point P(int32_t x, int32_t y) { return {x, y}; }

// Multiplies every coordinate by scale so the same shapes suit extents of different size: the
// largest value, 2100, becomes 21000 at scale 10. Delta objects limit the scale, since their
// longest step is 103 units and from scale 319 on it no longer fits 16 bits, so Ovm1ObjectRecord
// throws.
std::vector<Ovm1Object> EveryKind(int32_t scale) {
    auto s = [scale](int32_t v) { return v * scale; };
    std::vector<Ovm1Object> o;
    o.push_back(Ovm1Object::Point(s(100), s(200)).WithLabel(u"Harbour"));
    // The s suffix keeps the zero units inside the text; a plain literal would end at the first
    // one and leave just "Mill".
    o.push_back(Ovm1Object::Point(s(150), s(250)).WithFeature(0x00012345).WithAttributes(u"Mill\0ref=2\0="s + u"\x01\x02"));
    // At scale 1 the points are stored as 10,10 and then the steps 2,-1 and 18,31.
    o.push_back(Ovm1Object::Multi(0, {{P(s(10), s(10)), P(s(12), s(9)), P(s(30), s(40))}}).Delta());
    o.push_back(Ovm1Object::Line({P(s(1000), s(2000)), P(s(1005), s(1997)), P(s(1100), s(2100))}).Delta().WithLabel(u"Quay"));
    o.push_back(Ovm1Object::Polygon({P(s(300), s(300)), P(s(300), s(400)), P(s(420), s(400)), P(s(400), s(300))}));
    o.push_back(Ovm1Object::Multi(1, {{P(s(0), s(0)), P(s(10), s(10))}, {P(s(20), s(20)), P(s(30), s(30)), P(s(40), s(45))}}));
    // Steps run on across contours: at scale 1 the second ring's first point is stored as -80,10,
    // counted from 590,500, the last point of the first ring.
    o.push_back(Ovm1Object::Multi(2, {{P(s(500), s(500)), P(s(500), s(590)), P(s(590), s(500))},
                                      {P(s(510), s(510)), P(s(510), s(520)), P(s(520), s(510))}})
                    .Delta()
                    .WithFeature(7));
    // Two points would get a one-byte count, so the width is set by hand to cover the four-byte
    // form and its flag.
    Ovm1Object wide = Ovm1Object::Line({P(s(700), s(700)), P(s(800), s(750))});
    wide.countWidth = 4;
    o.push_back(wide);
    return o;
}

// compressBound gives the largest size the output can need; compress then overwrites length with
// the size really used, and the buffer is cut down to it.
Bytes Compressed(const Bytes& data) {
    uLongf length = compressBound(uLong(data.size()));
    Bytes out(length);
    if (compress(out.data(), &length, data.data(), uLong(data.size())) != Z_OK) throw std::runtime_error("compress");
    out.resize(length);
    return out;
}

Bytes RecordsMap() {
    Ovm1TestMap map;
    map.info.extent = {0, 0, 4000, 4000};
    // EveryKind gives eight objects, so a capacity of two makes the tile tree split instead of
    // ending as one leaf.
    map.tree.leafCapacity = 2;
    map.strings = Ovm1StringTable{{u"name=Pier", u"kind=stone", u"ref=A"}};
    map.layers.push_back({"things", EveryKind(1)});
    map.layers.push_back({"road/main", {Ovm1Object::Line({P(5, 5), P(3000, 3000)}).WithFeature(0x31)}});
    return map.Build();
}

Bytes RoutesMap() {
    Ovm1TestMap map;
    map.header.major = 7;
    map.header.minor = 2;
    map.header.positionWidth = 5;
    map.header.flags = 3;
    map.info.stringFormat = 0;
    map.info.extent = {0, 0, 4000, 4000};
    map.layers.push_back({"road/minor", {Ovm1Object::Line({P(5, 5), P(300, 30)}).WithFeature(0x31).WithAttributes(u"Lane\0_s=30"s)}});
    // This leaf is encoded here, outside the reach of map.info.stringFormat, so utf8 has to be
    // passed as false by hand to agree with the map's strings.
    auto road = [](int32_t y) {
        return Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Line({P(0, y), P(100, y + 5)}).WithLabel(u"r"), false)});
    };
    map.extra = [&](Ovm1Builder& b) {
        // Formats 2 and 3 both have a next field, so the first section gets linked to the second.
        b.AddTable(11, ContractionHierarchyTable({{road(1), "<p/>", 2, {}, {}}, {road(2), "<q/>", 3, {}, {}}}));
        // The table takes its format from the last argument, 3; the 0 inside the section is not
        // read by TurnExpandedTable.
        b.AddTable(15, TurnExpandedTable({{road(3), "<t/>", 0, {}, {}}}, 3));
        b.AddTable(18, CompactTurnExpandedTable(road(4)));
    };
    return map.Build();
}

Bytes OldMetreMap() {
    Ovm1TestMap map;
    map.header.major = 4;
    map.header.minor = 0;
    map.info.pointFormat = 2;
    map.info.extentInDegrees.reset();
    map.info.extent = {0, 0, 40000, 40000};
    map.tree.children = 3;
    map.tree.leafCapacity = 1;
    // Scale 10 goes with the tenfold extent of 40000, and a capacity of one pushes the three-child
    // splitting as deep as the shapes allow.
    map.layers.push_back({"metres", EveryKind(10)});
    return map.Build();
}

Bytes LowResolutionMap() {
    Ovm1Builder b;
    Ovm1GlobalInfo info;
    info.extent = {0, 0, 1000, 1000};
    info.extentInDegrees = std::array<int32_t, 4>{0, 0, 1, 1};
    b.AddGlobalInfo(info);
    // Each leaf holds the same point, so the label alone ("full", "w" or "r100") tells which tree
    // was read.
    auto leaf = [](const char16_t* label) { return Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(10, 10).WithLabel(label))}); };
    b.AddLayerTable({{{"roads", leaf(u"full"), std::nullopt, {}}, {"water", leaf(u"w"), std::nullopt, {}}}});
    Ovm1LowResolutionTable low;
    low.fullResolution = {{25, 2}, {0, 1}};
    // The second entry has a null root, so at this resolution it comes without a tile tree.
    low.resolutions.push_back({100, {{2, leaf(u"r100"), std::nullopt}, {0, nullptr, std::nullopt}}});
    b.AddLowResolutionTable(low);
    b.AddProjection(Ovm1Projection::Type(6));
    return b.Build();
}

Bytes ArrayMap() {
    Ovm1TestMap map;
    map.info.extent = {0, 0, 4000, 4000};
    // An array object has no contours to take bounds from, so its box is set explicitly. The boxes
    // are 100 wide and start 200 apart, which keeps them from overlapping.
    auto array = [](Bytes body, int32_t x) {
        Ovm1Object o;
        o.kind = 3;
        o.box = Ovm1Box{x, 0, x + 100, 100};
        o.arrayBody = std::move(body);
        return o;
    };
    const Bytes pixels = {1, 1, 1, 253};
    map.extra = [](Ovm1Builder& b) { b.AddPaletteTable({{{0xFF0000FF, 0xFF00FF00}}}); };
    // Data sizes follow from bytes per pixel, width and height: type 3 has 2 * 2 * 1 = 4 bytes
    // before compression. A palette argument of 0 is still a present value, so it is written and
    // counted in the length.
    map.layers.push_back({"rasters",
                          {array(Ovm1ArrayBody(0, 1, 2, 2, {1, 2, 3, 4}), 0), array(Ovm1ArrayBody(1, 1, 2, 2, Compressed(pixels)), 200),
                           array(Ovm1ArrayBody(2, 1, 2, 2, {0, 1, 1, 0}, 0), 400),
                           array(Ovm1ArrayBody(3, 2, 2, 1, Compressed({0, 1, 0, 2}), 0), 600),
                           array(Ovm1ArrayBody(0, 3, 1, 1, {9, 9, 9}), 800)}});
    return map.Build();
}

// Towns, a postcode area and roads, with the text index and the street index.
Bytes IndexMap() {
    Ovm1TestMap map;
    map.info.extent = {0, 0, 4000, 4000};
    map.layers.push_back({"place/town", {Ovm1Object::Point(100, 100).WithLabel(u"Anley"),
                                         Ovm1Object::Point(900, 900).WithLabel(u"Anmouth")}});
    const Ovm1Object area = Ovm1Object::Polygon({P(0, 0), P(0, 500), P(500, 500), P(500, 0)}).WithLabel(u"A1 2B");
    map.layers.push_back({"postcode/1", {area}});
    map.layers.push_back({"road", {Ovm1Object::Line({P(50, 50), P(200, 150)}).WithLabel(u"Anstreet"),
                                   Ovm1Object::Line({P(800, 800), P(950, 990)}).WithLabel(u"Anstreet")}});
    // Both table writers refer to the local map and ask it for positions only when they run,
    // because an object's position depends on where its tile was written. They must therefore run
    // inside the Build call below, while map is alive and its layers are placed.
    map.extra = [&map](Ovm1Builder& b) {
        b.AddTable(8, [&map](ByteWriter& out, const Ovm1Layout& layout) {
            Ovm1TextIndexTable table;
            table.keys = {"ref"};
            // The first number of an entry matches the layer passed to Position. Both roads are
            // called "Anstreet", so that text occurs twice with different positions.
            table.entries = {{0, 0, u"anley", map.Position(0, 0)},    {0, 0, u"anmouth", map.Position(0, 1)},
                             {1, 0, u"a12b", map.Position(1, 0)},     {2, 0, u"anstreet", map.Position(2, 0)},
                             {2, 0, u"anstreet", map.Position(2, 1)}, {2, 1, u"a", map.Position(2, 0)}};
            WriteTextIndexTable(out, table, layout.tableStart);
        });
        b.AddTable(19, [&map](ByteWriter& out, const Ovm1Layout& layout) {
            Ovm1TextIndexTable table;
            table.keys = {"sc", "sp"};
            // Entries with 1 pair a road with a town and the entry with 2 pairs a road with the
            // postcode area; the first road has both.
            table.entries = {StreetIndexEntry(1, map.Position(2, 0), map.Position(0, 0)),
                             StreetIndexEntry(2, map.Position(2, 0), map.Position(1, 0)),
                             StreetIndexEntry(1, map.Position(2, 1), map.Position(0, 1))};
            WriteTextIndexTable(out, table, layout.tableStart);
        });
    };
    return map.Build();
}

// A neighbourhood around the centre of the extent for the description of a place: a numbered
// building with an address point, a named and an unnamed road, a park, a postcode point with
// regional attributes, a village and a county around it all.
Bytes NeighbourhoodMap() {
    const uint32_t residential = Ovm1RoadWord(Ovm1AddressMap::kResidential);
    const auto box = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return Ovm1Object::Polygon({P(x0, y0), P(x0, y1), P(x1, y1), P(x1, y0)});
    };
    Ovm1TestMap map;
    // The centre is 2000,2000: the building's box encloses it, and the two roads pass 100 units
    // below and above.
    map.info.extent = {0, 0, 4000, 4000};
    map.layers.push_back({"boundary", {box(0, 0, 4000, 4000).WithFeature(Ovm1FeatureWord("bou", 6)).WithLabel(u"Kent")}});
    // The leading zero unit leaves the label empty. Without the s suffix the whole text would be
    // empty, as its first unit is already zero.
    map.layers.push_back({"building", {box(1950, 1950, 2050, 2050)
                                           .WithFeature(Ovm1FeatureWord("bui"))
                                           .WithAttributes(u"\0addr:housenumber=12\0addr:street=Elm Road"s)}});
    map.layers.push_back({"address", {Ovm1Object::Point(2010, 2005).WithAttributes(
                                         u"\0addr:housenumber=12a\0addr:postcode=AB1 2CD"s)}});
    map.layers.push_back({"road", {Ovm1Object::Line({P(1800, 1900), P(2200, 1900)}).WithFeature(residential).WithLabel(u"High Street"),
                                   Ovm1Object::Line({P(1800, 2100), P(2200, 2100)}).WithFeature(residential)}});
    map.layers.push_back({"land", {box(1900, 1700, 2100, 1800).WithFeature(Ovm1FeatureWord("par")).WithLabel(u"Green")}});
    map.layers.push_back({"postcode", {Ovm1Object::Point(2100, 2000).WithAttributes(
                                          u"\0pco=AB1 2CD\0_c=DE\0_p=Neustadt\0_a2=Kreis County"s)}});
    map.layers.push_back({"place", {Ovm1Object::Point(2300, 2300).WithFeature(Ovm1FeatureWord("vil")).WithLabel(u"Altdorf")}});
    return map.Build();
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> Ovm1DumpSeedFiles() {
    return {{"records.ovm1", RecordsMap()},
            {"routes.ovm1", RoutesMap()},
            {"old-metres.ovm1", OldMetreMap()},
            {"low-resolution.ovm1", LowResolutionMap()},
            {"arrays.ovm1", ArrayMap()},
            {"indexes.ovm1", IndexMap()},
            {"neighbourhood.ovm1", NeighbourhoodMap()}};
}

}  // namespace OrvalisTest
