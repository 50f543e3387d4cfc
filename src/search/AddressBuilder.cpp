// Assembling an address from the objects around a place.

#include "search/AddressBuilder.h"

#include <cmath>
#include <memory>
#include <vector>

#include "base/CompareFlags.h"
#include "base/TextCase.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "search/CountryNames.h"
#include "search/SearchRect.h"

namespace OrvalisCore {

namespace {

using TObjects = std::vector<std::unique_ptr<MapObject>>;

constexpr double kSphereRadius = 6378137;

// The localized value of a key (empty key: the name).
Text Localized(const MapObject& object, const char16_t* key, const char* locale) {
    return object.LocalizedStringAttribute(Text(key), locale);
}

// An empty value never erases what is already there, even with overwrite.
void Take(String& out, const MString& value, bool overwrite) {
    if (!value.IsEmpty() && (overwrite || out.IsEmpty())) out.Set(value);
}

// "name, number", or whichever of the two is given.
String HouseText(const MString& name, const MString& number) {
    String s(name);
    if (!s.IsEmpty() && !number.IsEmpty()) s.Append(u", ");
    s.Append(number);
    return s;
}

// The locality ranks of the locality kinds 31 and 34 to 37; -1 for other kinds.
int32_t LocalityRank(int32_t kind) {
    // A lower rank wins in AddItem whatever the distance, so kind 35 beats kind 31; the distance
    // decides only between equal ranks.
    switch (kind) {
    case 35: return 0;
    case 31: return 1;
    case 37: return 2;
    case 34: return 4;
    case 36: return 5;
    default: return -1;
    }
}

// Great-circle distance on the sphere of the given radius, in metres.
double SphereDistance(double lon1, double lat1, double lon2, double lat2) {
    constexpr double kRad = 3.14159265358979323846 / 180;
    const double s1 = std::sin((lat2 - lat1) * kRad / 2);
    const double s2 = std::sin((lon2 - lon1) * kRad / 2);
    const double h = s1 * s1 + std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * s2 * s2;
    // Haversine formula. Rounding can lift the root slightly above 1 for opposite points, where
    // asin would give NaN, hence the min.
    return 2 * kSphereRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// A one-point path for distance measures.
struct OnePoint {
    Outline path;
    explicit OnePoint(const PointFP& p) {
        path.AppendContour().AppendPoint(OutlinePoint(SaturateToInt32(std::round(p.x)), SaturateToInt32(std::round(p.y))));
    }
};

bool IsRoadKind(int32_t kind) { return kind >= 11 && kind <= 20; }

bool HasNameOrRef(const MapObject& object) {
    return !object.Label().IsEmpty() || !object.StringAttributes().Attribute(Text(u"ref")).IsEmpty();
}

}  // namespace

double MapUnitsPerMeter(const CMap& map) {
    const CMapDataBaseArray& set = map.DataSet();
    // The count is tested first because set[0] must not be read from an empty set.
    if (set.Count() == 0 || !set[0].Projection()) return 1;
    return std::ldexp(1.0, set[0].Projection()->Units().mapUnitShift);
}

void GetAddressAttributes(const MapObject& object, String& houseName, String& houseNumber, String& street,
                          String& city, String& postcode, const char* locale, bool overwrite) {
    Text name = Localized(object, u"", locale);
    if (name.IsEmpty()) name = Localized(object, u"addr:housename", locale);
    Take(houseName, name, overwrite);
    Take(houseNumber, Localized(object, u"addr:housenumber", locale), overwrite);
    Text s = Localized(object, u"addr:street", locale);
    if (s.IsEmpty()) s = Localized(object, u"is_in:street", locale);
    Take(street, s, overwrite);
    Text c = Localized(object, u"addr:city", locale);
    if (c.IsEmpty()) c = Localized(object, u"is_in:city", locale);
    Take(city, c, overwrite);
    // Skips the lookup when Take would drop its result anyway.
    if (overwrite || postcode.IsEmpty()) {
        static const String kKeys("addr:postcode;pco;pcol;pcor");
        Take(postcode, object.FirstStringAttribute(kKeys, Text(), nullptr), overwrite);
    }
}

TAddressBuilder::TAddressBuilder(const CMap& map, const MapObject* object, Address& address, const char* locale)
    : iMap(map), iAddress(address), iLocale(locale), iUnitsPerMeter(MapUnitsPerMeter(map)) {
    iAddress.Clear();
    SetObject(object);
}

void TAddressBuilder::SetObject(const MapObject* object) {
    iObject = object;
    iItem = object ? object->GetGeoCodeItem(iLocale) : TGeoCodeItem();
    // Read by AddItem only: for a current object of kind 27 or more, no road or other street item
    // fills the street. Streets from address attributes are written directly and do not depend on
    // it.
    iStreetAllowed = iItem.kind < 27;
}

// With the rankings reset, the next candidate of a ranked kind can replace a field that is still
// filled, and no field is protected any more.
void TAddressBuilder::ResetBestValues() {
    iBestFeatureKind = 0;
    iBestStreetKind = 0;
    iBestStreetDistance = DBL_MAX;
    iBestLocalityRank = INT32_MAX;
    iBestSubLocalityKind = 0;
    // The start value is also a limit: items of kind 38 and above can never supply the postcode.
    iBestPostcodeKind = 37;
    iBestBuildingDistance = DBL_MAX;
    iBestPostcodeDistance = DBL_MAX;
    iBestLocalityDistance = DBL_MAX;
    iLastField = nullptr;
}

// Works in two independent steps: the kind selects a target field if the item beats the best value
// kept for it, then the postcode is judged by its own ranking. An item can therefore lose its name
// contest and still supply the postcode, or the reverse.
void TAddressBuilder::AddItem(const TGeoCodeItem& item, double d, bool remember) {
    if (item.name.IsEmpty() && item.postcode.IsEmpty()) return;
    const int32_t k = item.kind;
    String* target = nullptr;
    if (k == 2 || k == 3) {
        if (d < iBestBuildingDistance) {
            iBestBuildingDistance = d;
            target = &iAddress.Building;
        }
    } else if (k == 4) {
        // Kind 4 is a fallback: it fills an empty building and leaves the best distance alone, so
        // any later item of kind 2 or 3 still replaces it.
        if (iAddress.Building.IsEmpty()) target = &iAddress.Building;
    } else if (k == 9 || k == 10 || k == 23 || k == 24) {
        // The higher kind wins regardless of distance, and among equal kinds the first one offered
        // stays.
        if (k > iBestFeatureKind) {
            iBestFeatureKind = k;
            target = &iAddress.Feature;
        }
    } else if (k == 5 || k == 6 || IsRoadKind(k)) {
        // A best street distance of 0 means that address attributes have settled the street, so no
        // road may replace it. This branch never changes that distance, which leaves a street
        // taken from a road open to replacement by an address.
        if (iStreetAllowed && k > iBestStreetKind && iBestStreetDistance > 0) {
            iBestStreetKind = k;
            target = &iAddress.Street;
        }
    } else if (k == 25 || k == 26 || k == 30 || k == 32) {
        if (k > iBestSubLocalityKind) {
            iBestSubLocalityKind = k;
            target = &iAddress.SubLocality;
        }
    } else if (const int32_t rank = LocalityRank(k); rank >= 0) {
        // For example, kind 31 (rank 1) at distance 900 gives way to another kind 31 at 400, but a
        // kind 37 (rank 2) at distance 0 changes nothing.
        if (rank < iBestLocalityRank || (rank == iBestLocalityRank && d < iBestLocalityDistance)) {
            iBestLocalityRank = rank;
            iBestLocalityDistance = d;
            target = &iAddress.Locality;
        }
    } else if (k == 33) {
        target = &iAddress.Island;
    } else if (k == 38 || (k == 39 && iAddress.SubAdminArea.IsEmpty())) {
        // Kind 38 overwrites, while 39 only fills a gap, so 38 prevails in whichever order the two
        // arrive. Kinds 40 and 41 behave the same for the admin area.
        target = &iAddress.SubAdminArea;
    } else if (k == 40 || (k == 41 && iAddress.AdminArea.IsEmpty())) {
        target = &iAddress.AdminArea;
    } else if (k == 42 || k == 43) {
        target = &iAddress.Country;
    }
    // A field written by a remembered item is rewritten only if it has become empty; this keeps
    // the object's own name from being replaced by its surroundings.
    if (target && (target->IsEmpty() || target != iLastField)) target->Set(item.name);
    // If the remembered item selected no field, target is null and the earlier protection ends.
    if (remember) iLastField = target;

    // A text holding ',' or ';' lists several postcodes and names none.
    if (!item.postcode.IsEmpty() &&
        (k < iBestPostcodeKind || (k == iBestPostcodeKind && d < iBestPostcodeDistance))) {
        // A list is dropped before the best postcode values change, so a single postcode of the
        // same kind can still win later.
        const std::u16string_view p = item.postcode.View();
        if (p.find(u',') != p.npos || p.find(u';') != p.npos) return;
        iAddress.PostCode.Set(item.postcode);
        iBestPostcodeDistance = d;
        iBestPostcodeKind = k;
    }
}

void TAddressBuilder::AddObject(const MapObject& object, double d) {
    AddItem(object.GetGeoCodeItem(iLocale), d, false);
    if (object.LayerNameText().View() != u"postcode") return;
    TGeoCodeItem place;
    // Kind 36 has the last locality rank, so the place name of a postcode object yields to a
    // locality of any other ranked kind.
    place.kind = 36;
    place.name.Set(object.Label());
    if (place.name.IsEmpty()) place.name.Set(object.StringAttributes().Attribute(Text(u"_p")));
    AddItem(place, d, false);
}

void TAddressBuilder::AddRoad(const MapObject* road, const MapObject* other, double d) {
    if (!road) return;
    TGeoCodeItem item = road->GetGeoCodeItem(iLocale);
    // A road passed as its own other was chosen for having a label or a ref, so it is not called
    // unnamed even if its item has no name.
    if (road != other && item.name.IsEmpty() && IsRoadKind(item.kind)) {
        item.name.Set("[unnamed ");
        item.name.Append(road->FeatureTypeName());
        item.name.Append(u"]");
        if (other) {
            item.name.Append(u" near ");
            item.name.Append(other->GetGeoCodeItem(iLocale).name);
        }
    }
    AddItem(item, d, false);
}

// The house text and postcode go through AddItem and its rankings, while street and city are
// compared here by distance alone. With distance 0, as for the current object, they become final
// for later calls, since nothing can be strictly nearer.
void TAddressBuilder::AddAddressAttributes(const MapObject& object, int32_t kind, double d) {
    String name, number, street, city, postcode;
    GetAddressAttributes(object, name, number, street, city, postcode, iLocale, true);
    // Kept to learn whether AddItem accepted this postcode; the comparison below sees only a
    // change of the text.
    const String before(iAddress.PostCode);
    TGeoCodeItem item;
    item.kind = kind;
    item.name = HouseText(name, number);
    item.postcode = postcode;
    AddItem(item, d, false);
    // An address that gave the postcode is as near as can be.
    if (!(iAddress.PostCode == before)) d = 0;
    if (!street.IsEmpty() && d < iBestStreetDistance) {
        iAddress.Street = street;
        iBestStreetDistance = d;
        // At a distance above 0, a road of kind 15 to 20 can still replace this street through
        // AddItem, but one of kind 11 to 14 cannot.
        iBestStreetKind = 14;
    }
    if (!city.IsEmpty() && d < iBestLocalityDistance) {
        iAddress.Locality = city;
        iBestLocalityDistance = d;
        // With the best rank set, AddItem replaces this city only by a kind 35 item that is
        // strictly nearer.
        iBestLocalityRank = 0;
    }
}

// Fills the country and both admin areas only where they are empty, so values found earlier stay.
// The locality is the exception: outside GB the place name replaces it.
void TAddressBuilder::AddRegionAttributes(const MapObject& object, int32_t localityRank) {
    const Text attributes = object.StringAttributes();
    const Text country = attributes.Attribute(Text(u"_c"));
    const bool gb = country.View() == u"GB";
    if (!country.IsEmpty() && iAddress.Country.IsEmpty()) {
        iAddress.Country = CountryNameFromCode(country);
        iAddress.Country.SetCase(TextCase::Title, &iMap.Engine()->TitleCaseWords());
    }
    // British postcode places name post towns, not the locality people use.
    const Text place = attributes.Attribute(Text(u"_p"));
    if (!place.IsEmpty() && !gb) {
        // Rank 2 means the locality came from a kind 37 item, which is simply overwritten.
        // Otherwise the old locality moves down if there is room: "Northgate" with the place
        // "Harwick" becomes sub-locality "Northgate" in locality "Harwick".
        if (localityRank == 2) {
            iAddress.Locality.Set(place);
        } else if (!(iAddress.Locality == place)) {
            if (iAddress.SubLocality.IsEmpty()) iAddress.SubLocality = iAddress.Locality;
            iAddress.Locality.Set(place);
        }
    }
    Take(iAddress.AdminArea, attributes.Attribute(Text(u"_a1")), false);
    if (iAddress.SubAdminArea.IsEmpty()) {
        Text county = attributes.Attribute(Text(u"_a2"));
        // " County" has 7 characters, so "Kent County" (11) is cut to its first 4, "Kent".
        if (gb && county.View().ends_with(u" County")) county = county.First(county.Length() - 7);
        iAddress.SubAdminArea.Set(county);
    }
}

// Gathers attributes in order of preference into local strings: first the nearest object inside
// the polygon and its partner, then the object's own attributes for whatever is still empty. Only
// then is the result offered as a kind 3 item. An object that is not a polygon uses its own
// attributes alone.
void TAddressBuilder::AddBuildingAddress(const PointFP* point, double d) {
    if (!iObject) return;
    String name, number, street, city, postcode;
    if (iObject->Type() == MapObjectType::Polygon) {
        const PointFP ref = point ? *point : iObject->Center();
        TFindParam param;
        param.layers = String("building address");
        TObjects found = iMap.FindPointsInPath(TContourSet(*iObject), nullptr, &param);
        // The address points (kind 2) and point buildings (kind 3) inside, each with its
        // partner: the nearest of the other kind within 20 m.
        std::vector<size_t> candidates;
        for (size_t i = 0; i < found.size(); ++i) {
            const int32_t k = found[i]->GeoCodeKind();
            if (k == 2 || k == 3) candidates.push_back(i);
        }
        const auto partnerOf = [&](size_t i) {
            const int32_t k = found[i]->GeoCodeKind();
            size_t best = SIZE_MAX;
            double bestDistance = 20 * iUnitsPerMeter;
            for (size_t j : candidates) {
                // Passing over the same kind also keeps an object from becoming its own partner.
                if (found[j]->GeoCodeKind() == k) continue;
                const double dj = found[i]->DistanceTo(*found[j]);
                if (dj <= bestDistance) {
                    bestDistance = dj;
                    best = j;
                }
            }
            return best;
        };
        size_t nearest = SIZE_MAX;
        double nearestDistance = DBL_MAX;
        for (size_t i : candidates) {
            const double di = found[i]->DistanceFromPoint(ref);
            if (di < nearestDistance) {
                nearestDistance = di;
                nearest = i;
            }
        }
        if (nearest != SIZE_MAX) {
            const bool isBuilding = found[nearest]->GeoCodeKind() == 3;
            // The building's values win whichever of the two is nearest: a building read first
            // fills the empty strings and the address point only adds to them, while a building
            // read second overwrites. With "12" on the building and "12A" on the point, the number
            // is "12".
            GetAddressAttributes(*found[nearest], name, number, street, city, postcode, iLocale, isBuilding);
            const size_t partner = partnerOf(nearest);
            // The partnership must be mutual. If the partner has a still nearer object of the
            // first one's kind, it belongs to that one and its address is not borrowed.
            if (partner != SIZE_MAX && partnerOf(partner) == nearest)
                GetAddressAttributes(*found[partner], name, number, street, city, postcode, iLocale, !isBuilding);
        }
    }
    GetAddressAttributes(*iObject, name, number, street, city, postcode, iLocale, false);
    TGeoCodeItem item;
    item.kind = 3;
    item.name = HouseText(name, number);
    item.postcode = postcode;
    AddItem(item, d, false);
    // Street and city are taken over only if the address now carries the same postcode, so that
    // they do not get mixed with a postcode from elsewhere. Two empty postcodes also count as
    // equal.
    if (iAddress.PostCode == postcode) {
        if (!street.IsEmpty()) iAddress.Street = street;
        if (!city.IsEmpty()) {
            iAddress.Locality = city;
            iBestLocalityDistance = 0;
            iBestLocalityRank = 0;
        }
    }
}

void TAddressBuilder::AddPostcode(const MapObject& object, const PointFP* point) {
    const PointFP ref = point ? *point : object.Center();
    const Point center(SaturateToInt32(std::round(ref.x)), SaturateToInt32(std::round(ref.y)));
    TFindParam param;
    param.layers = String("postcode/");
    TObjects found;
    // Squares doubling from 16000 to 512000 map units until one holds a postcode object;
    // then a square 1.4143 times as wide, which holds every object nearer than the one found.
    for (int32_t half = 16000; half <= 512000; half *= 2) {
        param.clip = SearchSquare(center, half);
        found = iMap.Find(param);
        if (found.empty()) continue;
        // An object found in a corner of the first square may be farther away than one just
        // outside its side. For half = 16000 the corner is 22627.4 units away, and 1.4143 * 16000
        // gives 22628, just enough to cover that distance.
        param.clip = SearchSquare(center, int32_t(1.4143 * half));
        found = iMap.Find(param);
        break;
    }
    if (found.empty()) return;

    const OnePoint p(ref);
    // Both arms are cast to the same reference type so that the conditional binds to the existing
    // path instead of copying. With a point, the reference leads into p, which must therefore
    // outlive the loop.
    const MPath& from = point ? static_cast<const MPath&>(p.path) : static_cast<const MPath&>(object);
    size_t nearest = 0;
    double nearestDistance = DBL_MAX;
    for (size_t i = 0; i < found.size(); ++i) {
        const double di = from.DistanceTo(*found[i]);
        if (di < nearestDistance) {
            nearestDistance = di;
            nearest = i;
        }
    }
    const MapObject& postcodeObject = *found[nearest];
    // Must come before the regional attributes, which are given the locality rank as this call
    // leaves it.
    AddObject(postcodeObject, nearestDistance);

    if (postcodeObject.Type() == MapObjectType::Point) {
        AddRegionAttributes(postcodeObject, iBestLocalityRank);
        return;
    }
    // Beyond this point only an area that contains or touches the place counts; a merely nearby
    // one has given its postcode and nothing more.
    if (postcodeObject.Type() != MapObjectType::Polygon || nearestDistance != 0) return;
    // The regional attributes of a postcode area sit on the postcode points of its code.
    const Text code = postcodeObject.StringAttributes().Attribute(Text(u"pco"));
    if (code.IsEmpty()) return;
    TFindParam points;
    points.layers = String("postcode/");
    points.condition = String("@=0");
    points.attributes = String("pco");
    points.text = String(code);
    points.clip = GrownSearchRect(postcodeObject.Bounds(), 0);
    for (const auto& candidate : iMap.Find(points)) {
        // The clip covers only the bounding rectangle of the area, so the exact distance is tested
        // too. The first point that touches the area is enough.
        if (candidate->DistanceTo(postcodeObject) == 0) {
            AddRegionAttributes(*candidate, iBestLocalityRank);
            break;
        }
    }
}

// AddItem would send kind 31 to the locality; as 32 it goes to the sub-locality, where it also
// outranks 25, 26 and 30.
int32_t TAddressBuilder::OwnKind(int32_t kind) { return kind == 25 || kind == 26 || kind == 31 ? 32 : kind; }

// The order of steps matters: the object's own data come first and are protected, then containing
// areas, nearby roads and addresses, and places. The postcode comes after the locality is settled,
// and the clean-up last, since it depends on which fields were filled. Without a current object
// nothing happens.
void TAddressBuilder::Complete(const PointFP* point, bool pointMode) {
    if (!iObject) return;
    const MapObject& object = *iObject;
    const int32_t k = iItem.kind;
    bool localityFilled = false;
    if (pointMode) {
        if (k == 23) AddItem(iItem, 0, true);
        // A locality present at this point, for instance from an earlier call on the same address,
        // makes the search for places unnecessary.
        localityFilled = !iAddress.Locality.IsEmpty();
    } else {
        // Kinds up to 3 are left to the next call, which forms their text from house name and
        // number.
        if (k > 3) AddItem(iItem, 0, true);
        AddAddressAttributes(object, OwnKind(k), 0);
    }
    const PointFP q = point ? *point : object.Center();

    // The areas containing the place, from the smallest kind upwards in the find's order.
    const MapObject* building = nullptr;
    const MapObject* boundary = nullptr;
    const PointFP inner = point ? *point : object.Centroid();
    TContourSet at;
    at.contours.front().push_back(OutlinePointFP(inner.x, inner.y));
    TFindParam areaParam;
    areaParam.layers = String("outline boundary/ place/major land/");
    // This vector owns the objects that building and boundary may point to, so it must live until
    // the last use of both.
    const TObjects areas = iMap.FindPolygonsInPath(at, nullptr, &areaParam);
    if (!pointMode && k == 3) {
        if (object.Type() == MapObjectType::Polygon) {
            building = &object;
        } else if (object.Type() == MapObjectType::Point) {
            for (const auto& area : areas)
                if (area->GeoCodeKind() == 3) {
                    building = area.get();
                    break;
                }
        }
    }
    int32_t boundaryKind = INT32_MAX;
    for (const auto& area : areas) {
        TGeoCodeItem item = area->GetGeoCodeItem(iLocale);
        // Only areas of a higher kind than the object can contain it in the address: for an object
        // of kind 31, an area of kind 30 is skipped.
        if (item.kind <= k || item.name.IsEmpty()) continue;
        item.postcode.Clear();
        AddItem(item, 0, false);
        // Keeps the lowest kind above 37, so of areas with kinds 40 and 38 the latter becomes the
        // boundary in which AddPlaces accepts places.
        if (item.kind > 37 && item.kind < boundaryKind) {
            boundaryKind = item.kind;
            boundary = area.get();
        }
    }

    if (!pointMode && ((k >= 1 && k <= 10) || k == 23 || k == 24 || (k >= 11 && k <= 16 && iItem.name.IsEmpty())))
        AddNearbyRoadsAndAddresses(q, building);

    if (!localityFilled && k < 37 && k != 33) AddPlaces(q, boundary);

    if (iAddress.Locality.IsEmpty() && !iAddress.SubLocality.IsEmpty()) {
        // Done before AddPostcode, whose kind 36 place name would otherwise fill the empty
        // locality. Rank 1 then holds against its rank 5. The explicit Clear is needed because a
        // moved-from string need not be empty.
        iAddress.Locality = std::move(iAddress.SubLocality);
        iAddress.SubLocality.Clear();
        iBestLocalityRank = 1;
    }

    AddPostcode(object, &q);

    // Borrows the number of the containing building when the object has none: "Corner Cafe" in a
    // building numbered 14 becomes "Corner Cafe, 14". If the object is that building itself, the
    // number is empty and nothing is added.
    if (building && k <= 3 && object.StringAttributes().Attribute(Text(u"addr:housenumber")).IsEmpty()) {
        const Text number = building->StringAttributes().Attribute(Text(u"addr:housenumber"));
        if (!number.IsEmpty()) {
            if (!iAddress.Building.IsEmpty()) iAddress.Building.Append(u", ");
            iAddress.Building.Append(number);
        }
    }

    // Only kinds up to 3 keep a building text. For them, and for kinds 5 to 20 below, a known
    // street makes the feature redundant.
    if (k > 3)
        iAddress.Building.Clear();
    else if (!iAddress.Street.IsEmpty())
        iAddress.Feature.Clear();
    if (k >= 5 && k <= 20 && !iAddress.Street.IsEmpty()) iAddress.Feature.Clear();
}

void TAddressBuilder::AddNearbyRoadsAndAddresses(const PointFP& q, const MapObject* building) {
    const MapObject& object = *iObject;
    if (object.Type() != MapObjectType::Point) {
        int32_t error = 0;
        // The size is the diagonal of the bounds in degrees, measured in metres.
        const RectFP b = object.BoundsInDegrees(error);
        // Too large an object has no one street; without a projection it cannot be told.
        if (error != 0 || SphereDistance(b.minX, b.minY, b.maxX, b.maxY) > 1000) return;
    }
    TFindParam param;
    param.layers = String("road/ address");
    param.clip = GrownSearchRect(object.Bounds(), 100 * iUnitsPerMeter);
    const TObjects found = iMap.Find(param);

    const MapObject* address = nullptr;
    double addressValue = DBL_MAX, addressDistance = 0;
    const MapObject* road = nullptr;
    const MapObject* named = nullptr;
    double roadDistance = DBL_MAX, namedDistance = DBL_MAX;
    for (const auto& candidate : found) {
        if (candidate->LayerNameText().View() == u"address") {
            // Address points touching the containing building come first.
            const double fromQ = candidate->DistanceFromPoint(q);
            // The offset makes two classes. With a building, an address touching it at 300 units
            // from q scores 300, while one 5 units off the building scores 1000005 and loses.
            // Without a building all get the same offset, so the nearest to q wins.
            double value = fromQ + 1000000;
            if (building) {
                const double toBuilding = candidate->DistanceTo(*building);
                value = toBuilding == 0 ? fromQ : toBuilding + 1000000;
            }
            if (value < addressValue) {
                addressValue = value;
                // The true distance is kept apart from the score, because AddAddressAttributes
                // compares it with other distances.
                addressDistance = fromQ;
                address = candidate.get();
            }
            continue;
        }
        if (candidate->GetFeatureInfo().IsTunnel()) continue;
        const double d = candidate->DistanceTo(object);
        if (d < roadDistance) {
            roadDistance = d;
            road = candidate.get();
        }
        if (d < namedDistance && HasNameOrRef(*candidate)) {
            namedDistance = d;
            named = candidate.get();
        }
    }
    // With an unnamed track at 10 m, a named road at 40 m is used in its place. At 80 m the track
    // is kept and described as "[unnamed track] near" that road.
    if (road) AddRoad(named && namedDistance <= 50 * iUnitsPerMeter ? named : road, named, roadDistance);
    // Comes after the road so that a street in the address replaces the road's name, unless the
    // object's own attributes already set the street at distance 0.
    if (address) AddAddressAttributes(*address, iItem.kind, addressDistance);
}

void TAddressBuilder::AddPlaces(const PointFP& q, const MapObject* boundary) {
    const MapObject& object = *iObject;
    const int32_t k = iItem.kind;
    const double m = iUnitsPerMeter;
    TFindParam param;
    param.layers = String("place/");
    param.condition = String("@feature_type in { 'cit', 'tow', 'vil', 'ham', 'sub', 'nei' }");
    param.clip = GrownSearchRect(object.Bounds(), 15000 * m);
    const TObjects found = iMap.Find(param);

    struct Best {
        const MapObject* object = nullptr;
        double distance;
        void Offer(const MapObject& o, double d) {
            if (d < distance) {
                distance = d;
                object = &o;
            }
        }
    };
    // The starting distances are the reach of each class: Offer accepts only what is strictly
    // nearer, so a suburb at 1500 m is not taken.
    Best city{nullptr, 15000 * m}, village{nullptr, 3000 * m}, suburb{nullptr, 1500 * m};
    const auto inBoundary = [boundary](const MapObject& place) {
        if (!boundary) return true;
        if (place.ContourCount() == 0 || place.Contour(0).PointCount() == 0) return false;
        // A place counts as inside if the first point of its first contour is, even when the rest
        // of its outline crosses the boundary.
        const OutlinePoint first = place.Contour(0).Point(0);
        for (size_t i = 0; i < boundary->ContourCount(); ++i)
            if (boundary->Contour(i).Contains(first.x, first.y)) return true;
        return false;
    };
    // Points mark the centres of places; a point counts nearer the larger its place.
    const auto pointBonus = [&](const MapObject& place, double d, double metres) {
        // A city point 5000 m away counts as 2000 m. The floor of 1 unit keeps a point behind an
        // area that contains q, whose distance is 0.
        return place.Type() == MapObjectType::Point ? std::max(d - metres * m, 1.0) : d;
    };
    for (const auto& place : found) {
        if (Localized(*place, u"", iLocale).IsEmpty() || !inBoundary(*place)) continue;
        const double d = place->DistanceFromPoint(q);
        const FeatureType t = place->GetFeatureInfo().Type();
        if (t == FeatureTypeFromLetters('c', 'i', 't')) {
            city.Offer(*place, pointBonus(*place, d, 3000));
        } else if (t == FeatureTypeFromLetters('t', 'o', 'w')) {
            // The limits on k in these branches keep an object from being placed in a locality of
            // a lower class than itself; a kind of 35 or more is offered cities only.
            if (k < 35) city.Offer(*place, pointBonus(*place, d, 1500));
        } else if (t == FeatureTypeFromLetters('v', 'i', 'l')) {
            if (k < 31) village.Offer(*place, pointBonus(*place, d, 250));
        } else if (t == FeatureTypeFromLetters('h', 'a', 'm')) {
            if (k < 31) village.Offer(*place, d);
        } else if (t == FeatureTypeFromLetters('s', 'u', 'b') || t == FeatureTypeFromLetters('n', 'e', 'i')) {
            if (k < 30) suburb.Offer(*place, d);
        }
    }
    if (suburb.object && suburb.distance < village.distance) AddObject(*suburb.object, suburb.distance);
    // The two conditions exclude each other, so at most one of village and city is added, and a
    // tie goes to the village.
    if (village.object && village.distance <= city.distance) AddObject(*village.object, village.distance);
    if (city.object && city.distance < village.distance) AddObject(*city.object, city.distance);
}

// Kinds up to 20 need a street and a locality, 21 to 37 a locality, and higher kinds neither. All
// of them also need an island, an admin area of either level or a country.
bool TAddressBuilder::SpecificEnough(int32_t k) const {
    const Address& a = iAddress;
    if (k <= 20 && (a.Street.IsEmpty() || a.Locality.IsEmpty())) return false;
    if (k > 20 && k <= 37 && a.Locality.IsEmpty()) return false;
    return !a.Island.IsEmpty() || !a.SubAdminArea.IsEmpty() || !a.AdminArea.IsEmpty() || !a.Country.IsEmpty();
}

bool TAddressBuilder::AddOwnAttributes() {
    if (!iObject) return false;
    const int32_t k = OwnKind(iItem.kind);
    // Runs first because a city found here sets the locality rank to 0, and a differing place name
    // in the regional attributes then moves that city to the sub-locality instead of discarding
    // it.
    AddAddressAttributes(*iObject, k, 0);
    AddRegionAttributes(*iObject, iBestLocalityRank);
    return SpecificEnough(k);
}

}  // namespace OrvalisCore
