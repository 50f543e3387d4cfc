/*
 * Builds address maps for tests: towns, streets, postcode areas and buildings are collected as
 * objects in layers, with side lists of which street lies in which area and which turns are
 * forbidden. Objects are referred to by their index within their layer until Build, when the
 * layers are laid out and the indexes become file positions. Build then adds the text index, the
 * street index and the routing tables, the last from a network derived from the road lines.
 * SpringfieldMap and GeneratedAddressMap fill such a map, one with fixed content and one by size.
 */
#include "Ovm1AddressMap.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "Ovm1AStarTables.h"
#include "Ovm1TextIndexWriter.h"

namespace OrvalisTest {

namespace {

// The keys of the text index besides the label (key k is kIndexKeys[k - 1]).
const std::vector<std::string> kIndexKeys = {"pco", "addr:postcode", "addr:housenumber", "addr:housename"};

// Changes only A to Z; other letters, accented ones included, stay as they are.
std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return text;
}

// Widens byte by byte, so the text must be plain ASCII.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string Number(int64_t n) { return Ascii(std::to_string(n)); }

// The text-index entries of an object: its label and the indexed attributes, by the
// items of its stored attribute text.
void IndexEntries(const Ovm1Object& object, uint16_t layer, uint64_t position, std::vector<Ovm1IndexEntry>& out) {
    // Items are separated by zero units: the first is the label, the rest are key=value. For an
    // empty label followed by "addr:housenumber=12" the label gives no entry and the second item
    // gives key 3 with the text "12".
    if (!object.attributes) return;
    const std::u16string& units = *object.attributes;
    size_t start = 0;
    // The bound includes the size, so a text ending in a separator yields one last empty item;
    // start then passes the size and the loop ends.
    for (bool label = true; start <= units.size(); label = false) {
        size_t end = units.find(u'\0', start);
        if (end == std::u16string::npos) end = units.size();
        const std::u16string item = units.substr(start, end - start);
        if (label) {
            if (!item.empty()) out.push_back({layer, 0, Lower(item), position});
        } else {
            // Splits at the first equals sign, so a value may contain more of them; an item
            // without one is skipped.
            const size_t equals = item.find(u'=');
            for (size_t k = 0; equals != std::u16string::npos && k < kIndexKeys.size(); ++k)
                if (item.substr(0, equals) == Ascii(kIndexKeys[k]))
                    out.push_back({layer, uint16_t(k + 1), Lower(item.substr(equals + 1)), position});
        }
        start = end + 1;
    }
}

// The A* network of the road layer: a node at every point (roads sharing a point meet
// there) and an arc between consecutive points of each road, both ways with the road's
// feature word, its length in whole metres. Each forbidden
// turn t (counted from 1) puts code 8t ("from") on the arcs of its first road that end at
// the shared point and 8t + 2 ("to") on those of its second road.
AStarNetwork RoadNetwork(const std::vector<Ovm1Object>& roads, const std::vector<uint64_t>& roadIds,
                         const std::vector<std::pair<size_t, size_t>>& forbiddenTurns, double metresPerUnit) {
    // Segment i of a road runs from point i to point i + 1, and its codes are gathered here before
    // the arcs are made.
    std::map<std::pair<size_t, size_t>, std::vector<uint32_t>> codes;  // by road and first point
    for (size_t t = 0; t < forbiddenTurns.size(); ++t) {
        const auto& from = roads.at(forbiddenTurns[t].first).contours.at(0);
        const auto& to = roads.at(forbiddenTurns[t].second).contours.at(0);
        // Returns the line's size when the point is not on it, which the callers below use as "not
        // found".
        const auto at = [](const std::vector<Ovm1Point>& line, const Ovm1Point& p) {
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i].x == p.x && line[i].y == p.y) return i;
            return line.size();
        };
        // Finds the first point of the from road that the to road also has; if they meet again
        // further on, that is not looked at.
        size_t shared = 0;
        while (shared < from.size() && at(to, from[shared]) == to.size()) ++shared;
        if (shared == from.size()) throw std::invalid_argument("the roads of a forbidden turn do not meet");
        // An inner point ends segment point - 1 and starts segment point, so both get the code; at
        // either end of the road only one segment exists.
        const auto mark = [&](size_t road, const std::vector<Ovm1Point>& line, size_t point, uint32_t code) {
            if (point > 0) codes[{road, point - 1}].push_back(code);
            if (point + 1 < line.size()) codes[{road, point}].push_back(code);
        };
        // The first turn has number 1 and so gives the codes 8 and 10.
        const uint32_t id = uint32_t(t + 1);
        mark(forbiddenTurns[t].first, from, shared, id * 8);
        mark(forbiddenTurns[t].second, to, at(to, from[shared]), id * 8 + 2);
    }

    AStarNetwork network;
    std::map<std::pair<int32_t, int32_t>, uint32_t> nodes;
    const auto node = [&](const Ovm1Point& p) {
        // Nodes are shared only when both coordinates match exactly, and they are numbered in the
        // order they are first met.
        const auto [it, added] = nodes.emplace(std::make_pair(p.x, p.y), uint32_t(network.nodes.size()));
        if (added) network.nodes.push_back({p.x, p.y, {}});
        return it->second;
    };
    for (size_t r = 0; r < roads.size(); ++r) {
        const std::vector<Ovm1Point>& points = roads[r].contours.at(0);
        const uint32_t word = roads[r].featureWord.value_or(0);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
            // Measured from the positive x axis towards positive y. A segment is straight, so this
            // serves as both start and end heading, and AddArc turns it round for the way back.
            const float heading = float(std::atan2(dy, dx));
            uint32_t list = 0;
            if (const auto found = codes.find({r, i}); found != codes.end()) {
                // The list's number is the size after adding it, which makes it count from 1 and
                // leaves 0 for segments without codes.
                network.restrictionLists.push_back(found->second);
                list = uint32_t(network.restrictionLists.size());
            }
            // Both node() calls run before AddArc does, so the indexes it checks exist by then.
            // pointCount keeps its default of 2, as each arc covers one segment.
            AddArc(network, {.first = node(points[i]),
                             .second = node(points[i + 1]),
                             .length = uint32_t(std::lround(std::hypot(dx, dy) * metresPerUnit)),
                             .forwardType = word,
                             .backwardType = Ovm1Reversed(word),
                             .roadId = roadIds[r],
                             .firstPoint = uint32_t(i),
                             .startHeading = heading,
                             .endHeading = heading,
                             .restrictionList = list});
        }
    }
    return network;
}

}  // namespace

// Road type 3 gives 3 * 64 + 3 = 0xC3.
uint32_t Ovm1RoadWord(uint32_t roadType) { return (roadType << 6) | 3; }

// A word without bit 11 reads the same both ways. With it, bit 26 is toggled, so 0x8C3 becomes
// 0x40008C3 and a second call restores it.
uint32_t Ovm1Reversed(uint32_t routeWord) {
    constexpr uint32_t kOneWay = 1u << 11, kWrongWay = 1u << 26;
    return routeWord & kOneWay ? routeWord ^ kWrongWay : routeWord;
}

// Needs three lower-case letters, as 96 is one below 'a'. For "tow" the code is 20 * 1024 + 15 *
// 32 + 23 = 20983; the subtype goes above it, from bit 21.
uint32_t Ovm1FeatureWord(const char* letters, uint32_t subType) {
    const uint32_t code = (uint32_t(letters[0] - 96) << 10) | (uint32_t(letters[1] - 96) << 5) | uint32_t(letters[2] - 96);
    return (code << 6) | (subType << 21);
}

// The order of the names matters: a Layer value is used directly as an index into iMap.layers.
Ovm1AddressMap::Ovm1AddressMap() : Ovm1AddressMap({"place/town", "boundary", "postcode", "road/residential", "building"}) {}

Ovm1AddressMap::Ovm1AddressMap(const std::array<std::string, kLayerCount>& layerNames) {
    for (const std::string& name : layerNames) iMap.layers.push_back({name, {}});
}

// The new layer's index serves as its Layer value, so Add accepts it like the fixed ones.
Ovm1AddressMap::Layer Ovm1AddressMap::AddLayer(const std::string& name) {
    iMap.layers.push_back({name, {}});
    return Layer(iMap.layers.size() - 1);
}

// The result counts within this layer only, so it means nothing without the layer it came from.
size_t Ovm1AddressMap::Add(Layer layer, Ovm1Object object) {
    iMap.layers[layer].objects.push_back(std::move(object));
    return iMap.layers[layer].objects.size() - 1;
}

size_t Ovm1AddressMap::Town(int32_t x, int32_t y, const std::u16string& name) {
    return Add(kPlaces, Ovm1Object::Point(x, y).WithLabel(name).WithFeature(Ovm1FeatureWord("tow")));
}

// A straight street of two points along the x axis. The numbers 1 and 2 in iInAreas are the keys
// "sc" and "sp" of table 19, counted from 1; a negative postcodeArea leaves out the second entry.
size_t Ovm1AddressMap::Street(int32_t x, int32_t y, int32_t length, const std::u16string& name, size_t town,
                              int64_t postcodeArea) {
    const size_t n =
        Add(kRoads, Ovm1Object::Line({{x, y}, {x + length, y}}).WithLabel(name).WithFeature(Ovm1RoadWord(kResidential)));
    iInAreas.push_back({1, n, kPlaces, town});
    if (postcodeArea >= 0) iInAreas.push_back({2, n, kPostcodes, size_t(postcodeArea)});
    return n;
}

// Takes a finished road, for streets with more points or another feature word; the area entries
// are the same as above.
size_t Ovm1AddressMap::Street(Ovm1Object road, size_t town, int64_t postcodeArea) {
    const size_t n = Add(kRoads, std::move(road));
    iInAreas.push_back({1, n, kPlaces, town});
    if (postcodeArea >= 0) iInAreas.push_back({2, n, kPostcodes, size_t(postcodeArea)});
    return n;
}

// The pair is not checked here: Build with routing throws if the two roads share no point.
void Ovm1AddressMap::ForbidTurn(size_t fromRoad, size_t toRoad) { iForbiddenTurns.emplace_back(fromRoad, toRoad); }

// Adds two objects, a point and then a square of side 2 * half around it, and returns the square's
// index, which is what Street expects as postcodeArea. Only the point carries the country.
size_t Ovm1AddressMap::PostcodeArea(int32_t x, int32_t y, int32_t half, const std::u16string& postcode,
                                    const std::u16string& country) {
    const std::u16string attributes = postcode + u'\0' + u"pco=" + postcode;
    const std::u16string point = country.empty() ? attributes : attributes + u'\0' + u"_c=" + country;
    const uint32_t word = Ovm1FeatureWord("pco");
    Add(kPostcodes, Ovm1Object::Point(x, y).WithAttributes(point).WithFeature(word));
    return Add(kPostcodes,
               Ovm1Object::Polygon({{x - half, y - half}, {x - half, y + half}, {x + half, y + half}, {x + half, y - half}})
                   .WithAttributes(attributes)
                   .WithFeature(word));
}

size_t Ovm1AddressMap::Building(int32_t x, int32_t y, int32_t number, const std::u16string& street,
                                const std::u16string& more) {
    // Starts with a zero unit, which makes the label empty. The brackets make a string of the
    // literal first; without them the zero would be added to a pointer and be lost. The extra text
    // must bring its own leading zero unit.
    std::u16string attributes = u'\0' + (u"addr:housenumber=" + Number(number)) + u'\0' + u"addr:street=" + street;
    return Add(kBuildings,
               Ovm1Object::Point(x, y).WithAttributes(attributes + more).WithFeature(Ovm1FeatureWord("bui")));
}

// The callback captures this, so it is set anew on each call; a map that was copied or moved since
// its last Build therefore does not use the old object.
Bytes Ovm1AddressMap::Build(bool indexes, bool routing) {
    iMap.extra = [this, indexes, routing](Ovm1Builder& builder) {
        Ovm1LowResolutionTable low;
        for (size_t i = 0; i < iMap.layers.size(); ++i) low.fullResolution.push_back({0, i == kRoads ? 2u : 0u});
        builder.AddLowResolutionTable(low);
        if (routing) {
            // The roads' file positions are known once the layers are laid out.
            const auto network = [this] {
                // Runs inside the table callbacks and not when the tables are added, because the
                // positions do not exist earlier.
                std::vector<uint64_t> ids;
                for (size_t i = 0; i < iMap.layers[kRoads].objects.size(); ++i) ids.push_back(iMap.Position(kRoads, i));
                return RoadNetwork(iMap.layers[kRoads].objects, ids, iForbiddenTurns, iMetresPerMapUnit);
            };
            builder.AddTable(10, [network](ByteWriter& out, const Ovm1Layout&) { out.Raw(AStarNetworkTable(network())); });
            // Makes the network a second time from the same input, so the arc count matches table
            // 10. The default extra information has no signal nodes and no road types.
            builder.AddTable(12, [network](ByteWriter& out, const Ovm1Layout&) {
                out.Raw(AStarExtraTable(network(), AStarExtraInfo{}));
            });
        }
        // Leaves out tables 8 and 19 together; the low-resolution and routing tables are already
        // added by now.
        if (!indexes) return;
        builder.AddTable(8, [this](ByteWriter& out, const Ovm1Layout& layout) {
            Ovm1TextIndexTable table;
            table.keys = kIndexKeys;
            for (size_t layer = 0; layer < iMap.layers.size(); ++layer) {
                const auto& objects = iMap.layers[layer].objects;
                for (size_t i = 0; i < objects.size(); ++i)
                    IndexEntries(objects[i], uint16_t(layer), iMap.Position(layer, i), table.entries);
            }
            WriteTextIndexTable(out, table, layout.tableStart);
        });
        // Joins each street to its town or postcode area, turning the layer indexes kept in
        // iInAreas into file positions.
        builder.AddTable(19, [this](ByteWriter& out, const Ovm1Layout& layout) {
            Ovm1TextIndexTable table;
            table.keys = {"sc", "sp"};
            for (const InArea& s : iInAreas)
                table.entries.push_back(
                    StreetIndexEntry(s.key, iMap.Position(kRoads, s.street), iMap.Position(s.areaLayer, s.area)));
            WriteTextIndexTable(out, table, layout.tableStart);
        });
    };
    return iMap.Build();
}

// Two towns that both have a Main Street, so the name alone does not decide between them; the
// town, the postcode or the house number has to.
Ovm1AddressMap SpringfieldMap() {
    Ovm1AddressMap m;
    constexpr int32_t S = 1000000, T = 2000000;  // the towns' corners
    m.Add(Ovm1AddressMap::kBoundaries,
          Ovm1Object::Polygon({{10000, 10000}, {10000, 3190000}, {3190000, 3190000}, {3190000, 10000}})
              .WithLabel(u"Iceland")
              .WithFeature(Ovm1FeatureWord("bou", 2)));
    const size_t springfield = m.Town(S, S, u"Springfield");
    const size_t shelbyville = m.Town(T, T, u"Shelbyville");
    // The square reaches from S - 30000 to S + 50000 in x and 40000 to either side of S in y, so
    // it holds both streets added to Springfield below.
    const size_t springfieldCode = m.PostcodeArea(S + 10000, S, 40000, u"12345", u"is");
    const size_t shelbyvilleCode = m.PostcodeArea(T + 10000, T, 40000, u"54321", u"no");
    // No street is assigned to this area.
    m.PostcodeArea(3000000, 200000, 10000, u"77777", u"is");

    const int32_t x0 = S - 10000, m1 = 32;  // Main Street's start; a metre
    m.Street(x0, S, 1000 * m1, u"Main Street", springfield, int64_t(springfieldCode));
    m.Street(x0, S + 12000, 600 * m1, u"Oak Road", springfield, int64_t(springfieldCode));
    m.Street(T - 10000, T, 1000 * m1, u"Main Street", shelbyville, int64_t(shelbyvilleCode));

    // Built from a count and a unit, because a literal that starts with zero would convert to an
    // empty string.
    const std::u16string inSpringfield = std::u16string(1, u'\0') + u"addr:postcode=12345";
    // Even numbers stand 10 m on the positive y side and odd ones on the other. Numbers 6 and 12
    // are absent from the even row. House 8 is 400 m along, at x = 990000 + 12800 = 1002800.
    const struct {
        int32_t number, along, side;
    } houses[] = {{2, 100, 10}, {4, 200, 10}, {8, 400, 10}, {10, 500, 10}, {14, 700, 10}, {1, 100, -10}, {3, 200, -10}};
    for (const auto& h : houses)
        m.Building(x0 + h.along * m1, S + h.side * m1, h.number, u"Main Street", inSpringfield);
    // Numbers 1 to 12 without gaps, 50 m to 270 m along the road and all on the same side.
    for (int32_t n = 1; n <= 12; ++n)
        m.Building(x0 + (30 + 20 * n) * m1, S + 12000 + 10 * m1, n, u"Oak Road", inSpringfield);
    // Number 12 exists on this Main Street but not on Springfield's, and it carries no postcode.
    m.Building(T - 10000 + 300 * m1, T + 10 * m1, 12, u"Main Street");
    // Added directly because Building always leaves the label empty; it has a house name but no
    // number and no street.
    m.Add(Ovm1AddressMap::kBuildings,
          Ovm1Object::Point(x0 + 300 * m1, S + 30 * m1)
              .WithAttributes(u"Town Hall" + std::u16string(1, u'\0') + u"addr:housename=Town Hall" + inSpringfield)
              .WithFeature(Ovm1FeatureWord("bui")));
    return m;
}

// Needs at least one town, as streets are dealt out by dividing by their number. The same
// arguments give the same map.
Ovm1AddressMap GeneratedAddressMap(size_t towns, size_t streets, size_t buildings) {
    Ovm1AddressMap m;
    // Towns on a square grid inside the map's 100 km square; each town's streets 60 m apart
    // northwards, centred on the town.
    size_t side = 1;
    while (side * side < towns) ++side;
    // Five towns need a grid of side 3 and so a spacing of 933333 units.
    const int32_t first = 120000, spacing = int32_t(2800000 / side), m1 = 32;
    for (size_t t = 0; t < towns; ++t)
        m.Town(int32_t(first + (t % side) * spacing), int32_t(first + (t / side) * spacing), u"Town " + Number(int64_t(t)));
    // Rounded up, so it is the street count of the fullest town.
    const size_t perTown = (streets + towns - 1) / towns;
    std::vector<std::pair<int32_t, int32_t>> starts;
    for (size_t s = 0; s < streets; ++s) {
        // Streets go round the towns in turn: with 3 towns, street 7 is number 2 of town 1.
        const size_t town = s % towns, n = s / towns;
        const int32_t x = int32_t(first + (town % side) * spacing), y = int32_t(first + (town / side) * spacing);
        // With four streets to a town they lie at -120, -60, 0 and 60 m from it.
        const int32_t sy = y + int32_t(n) * 60 * m1 - int32_t(perTown) * 30 * m1;
        m.Street(x - 250 * m1, sy, 500 * m1, u"Street " + Number(int64_t(n)), town);
        starts.emplace_back(x - 250 * m1, sy);
    }
    // Without streets there is nothing to place buildings on, and the remainder by streets below
    // would divide by zero.
    for (size_t b = 0; b < buildings && !starts.empty(); ++b) {
        const size_t s = b % streets, n = b / streets;
        const int32_t number = int32_t(n + 1);
        const int32_t side10 = (number % 2 == 0) ? 10 : -10;
        // House n stands 10 + 12 * n metres along, wrapped to the street's 500 m: n = 41 gives 502
        // and so lands at 2 m. The name uses s / towns, the same number the street was given
        // above.
        m.Building(starts[s].first + int32_t(10 + 12 * n) * m1 % (500 * m1), starts[s].second + side10 * m1, number,
                   u"Street " + Number(int64_t(s / towns)));
    }
    return m;
}

}  // namespace OrvalisTest
