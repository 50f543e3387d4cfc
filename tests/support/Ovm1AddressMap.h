#pragma once
// Test maps for the address searches: places, country boundaries, postcode points and
// areas, streets and numbered buildings in an OVM1 file, with or without the text index
// (table 8) over labels, postcodes and house numbers, and the street index (table 19)
// putting each street in its town and postcode area. Map units are 32 to the metre and y
// grows northwards.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Ovm1TestMap.h"

namespace OrvalisTest {

// Feature words as the file stores them: a route of a road type, and a three-letter
// non-route type ("tow", "bui", "pco", "bou") with a sub-type.
uint32_t Ovm1RoadWord(uint32_t roadType);
uint32_t Ovm1FeatureWord(const char* letters, uint32_t subType = 0);
// A route's feature word for travel against its points: a one-way route's permitted
// direction turns (the wrong-way bit 26 flips when the one-way bit 11 is set).
uint32_t Ovm1Reversed(uint32_t routeWord);

class Ovm1AddressMap {
public:
    enum Layer : size_t { kPlaces, kBoundaries, kPostcodes, kRoads, kBuildings, kLayerCount };
    static constexpr uint32_t kResidential = 10;  // the road type of the streets

    // The five layers named "place/town", "boundary", "postcode", "road/residential" and
    // "building", or as given in the order of Layer.
    Ovm1AddressMap();
    explicit Ovm1AddressMap(const std::array<std::string, kLayerCount>& layerNames);

    // The header, global information and projection of the file.
    Ovm1TestMap& File() { return iMap; }
    // A further layer after the five (land, water): its number, to Add objects to.
    Layer AddLayer(const std::string& name);
    // Ground metres in a map unit, for the arc lengths of the routing tables: 1/32 by
    // default; a Web Mercator map away from the equator gives 1/32 of the cosine of its
    // latitude.
    void SetMetresPerMapUnit(double metres) { iMetresPerMapUnit = metres; }

    // An object of the layer, its label and attributes written "label\0key=value\0...";
    // returns its number in the layer. The label, "pco", "addr:postcode",
    // "addr:housenumber" and "addr:housename" go into the text index in lower case.
    size_t Add(Layer layer, Ovm1Object object);
    size_t Town(int32_t x, int32_t y, const std::u16string& name);
    // A street of the residential road type from (x, y) eastwards, in the town and, unless
    // postcodeArea is -1, the postcode area (a postcode polygon's number) of the street index.
    size_t Street(int32_t x, int32_t y, int32_t length, const std::u16string& name, size_t town,
                  int64_t postcodeArea = -1);
    // A road line of any shape and type (its label the street name) in the street index.
    size_t Street(Ovm1Object road, size_t town, int64_t postcodeArea = -1);
    // Forbids turning from one road into another where they meet (their first shared
    // point): a turn-restriction list on each of the two arcs at that point.
    void ForbidTurn(size_t fromRoad, size_t toRoad);
    // A postcode point (with "_c" when a country is given) and a polygon around it of
    // half side `half`; returns the polygon's number.
    size_t PostcodeArea(int32_t x, int32_t y, int32_t half, const std::u16string& postcode,
                        const std::u16string& country = u"");
    // A numbered building point naming its street, with further attributes ("\0k=v"...).
    size_t Building(int32_t x, int32_t y, int32_t number, const std::u16string& street,
                    const std::u16string& more = u"");

    // The file with both indexes, or with neither; with routing also the A* tables (10 and
    // 12) of the roads, which meet where they share a point. An arc is listed under its
    // second point's node with the road's feature word turned round (Ovm1Reversed).
    Bytes Build(bool indexes, bool routing = false);
    const std::vector<Ovm1Object>& Objects(Layer layer) const { return iMap.layers[layer].objects; }
    // The file position (object id) of an object of the last built file.
    uint64_t Position(Layer layer, size_t object) const { return iMap.Position(layer, object); }

private:
    struct InArea {
        uint16_t key;  // 1 place, 2 postcode
        size_t street;
        Layer areaLayer;
        size_t area;
    };
    Ovm1TestMap iMap;
    std::vector<InArea> iInAreas;
    std::vector<std::pair<size_t, size_t>> iForbiddenTurns;  // from road, to road
    double iMetresPerMapUnit = 1.0 / 32;
};

// Springfield and Shelbyville, 31 km apart, under a country boundary "Iceland" that covers
// the map:
// - Springfield (town 0) at (1000000, 1000000), postcode 12345 (country "is") around it,
//   with streets
//   "Main Street" (road 0, 1 km east from (990000, 1000000)) and "Oak Road" (road 1,
//   600 m from (990000, 1012000));
// - Main Street's buildings 2, 4, 8, 10, 14 lie 10 m north of it, 100, 200, 400, 500 and
//   700 m along; 1 and 3 lie 10 m south, 100 and 200 m along; every Springfield
//   building carries addr:postcode=12345; Oak Road has buildings 1 to 12 on its north side,
//   20 m apart from 50 m along;
// - Shelbyville (town 1) at (2000000, 2000000), postcode 54321 (country "no"), with its own
//   "Main Street"
//   (road 2) and a building 12 on it;
// - postcode 77777 (country "is") lies in an empty corner, and a building "Town Hall" (addr:housename)
//   stands 30 m north of Springfield's Main Street, 300 m along.
Ovm1AddressMap SpringfieldMap();

// A generated map for timing: `towns` towns on a grid, `streets` streets of 500 m spread
// over them (named "Street n" with n counting per town, so that every town has its own
// "Street 0"), and `buildings` numbered buildings spread over the streets, 12 m apart,
// even numbers on the north side. At most about 100 streets a town fit the map.
Ovm1AddressMap GeneratedAddressMap(size_t towns, size_t streets, size_t buildings);

}  // namespace OrvalisTest
