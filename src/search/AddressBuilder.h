#pragma once
// The working record that assembles the description of a place: each map object near or
// around the place offers its name to the Address field its geocode kind selects, and the
// builder keeps, per field, the nearest or highest-ranked candidate. Distances are in map
// units throughout.

#include <cfloat>
#include <cstdint>

#include "base/Point.h"
#include "base/String.h"
#include "mapdata/MapObject.h"
#include "search/Address.h"

namespace OrvalisCore {

class CMap;

// The map units in one metre: 2 to the map-unit shift of the first database's
// projection, 1 when it has none.
double MapUnitsPerMeter(const CMap& map);

// The address attributes of an object: the house name (the localized name, else
// "addr:housename"), "addr:housenumber", the street ("addr:street", else "is_in:street"),
// the city ("addr:city", else "is_in:city") and the postcode (the first of "addr:postcode",
// "pco", "pcol", "pcor"). With overwrite every value found replaces the output; without
// it only empty outputs are filled.
void GetAddressAttributes(const MapObject& object, String& houseName, String& houseNumber, String& street,
                          String& city, String& postcode, const char* locale, bool overwrite);

class TAddressBuilder {
public:
    // Clears the address and makes the object (may be null) current. The map and the
    // address must outlive the builder; locale is a language code or null.
    TAddressBuilder(const CMap& map, const MapObject* object, Address& address, const char* locale);
    TAddressBuilder(const TAddressBuilder&) = delete;
    TAddressBuilder& operator=(const TAddressBuilder&) = delete;

    // Makes the object current and takes its geocode item; adds nothing.
    void SetObject(const MapObject* object);
    const MapObject* CurrentObject() const { return iObject; }
    const TGeoCodeItem& CurrentItem() const { return iItem; }
    Address& Output() { return iAddress; }
    // Back to the start values of every ranking, the address left as it is.
    void ResetBestValues();

    // Offers the item's name to the field its kind selects, then its postcode. With
    // remember the field written is protected from later candidates of the same field.
    void AddItem(const TGeoCodeItem& item, double distance, bool remember);
    // The object's geocode item; a postcode-layer object adds its place name too.
    void AddObject(const MapObject& object, double distance);
    // The road's geocode item; an unnamed road (other than other) is named
    // "[unnamed <type>]", with " near <other's name>" when other is given. Nothing for null.
    void AddRoad(const MapObject* road, const MapObject* other, double distance);
    // The object's address attributes as an item of the kind, its street and its city.
    void AddAddressAttributes(const MapObject& object, int32_t kind, double distance);
    // The regional attributes "_c", "_p", "_a1" and "_a2" of the object.
    void AddRegionAttributes(const MapObject& object, int32_t localityRank);
    // The house name and number of the current object, from the address points and
    // buildings inside it when it is a polygon (the nearest to point, else to its centre).
    void AddBuildingAddress(const PointFP* point, double distance);
    // The postcode object nearest to the point (else to the object) and its regional
    // attributes.
    void AddPostcode(const MapObject& object, const PointFP* point);
    // The containing areas, with object mode the nearby roads and address points, the
    // places around, the postcode and the final clean-up of the fields.
    void Complete(const PointFP* point, bool pointMode);
    // The address attributes and regional attributes of the current object; true when the
    // result is specific enough to be useful.
    bool AddOwnAttributes();

    int32_t BestLocalityRank() const { return iBestLocalityRank; }

private:
    // The kind counted for an object's own address: 25, 26 and 31 count as 32.
    static int32_t OwnKind(int32_t kind);
    // Whether the fields that the kind needs are filled.
    bool SpecificEnough(int32_t kind) const;
    void AddNearbyRoadsAndAddresses(const PointFP& q, const MapObject* building);
    void AddPlaces(const PointFP& q, const MapObject* boundary);

    const CMap& iMap;
    const MapObject* iObject = nullptr;
    TGeoCodeItem iItem;
    bool iStreetAllowed = false;
    Address& iAddress;
    const char* iLocale;
    double iUnitsPerMeter;

    int32_t iBestFeatureKind = 0;
    int32_t iBestStreetKind = 0;
    double iBestStreetDistance = DBL_MAX;
    int32_t iBestLocalityRank = INT32_MAX;
    int32_t iBestSubLocalityKind = 0;
    int32_t iBestPostcodeKind = 37;
    double iBestBuildingDistance = DBL_MAX;
    double iBestPostcodeDistance = DBL_MAX;
    double iBestLocalityDistance = DBL_MAX;
    String* iLastField = nullptr;
};

}  // namespace OrvalisCore
