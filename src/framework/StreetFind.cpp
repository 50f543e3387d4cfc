#include "framework/StreetFind.h"

#include <algorithm>
#include <climits>

#include "base/Result.h"
#include "base/Rounding.h"
#include "base/String.h"
#include "framework/MapDataBaseArray.h"
#include "framework/NameMatch.h"
#include "geometry/ClipRegion.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

namespace {

// For a route its road type, else its feature type.
FeatureType ObjectType(const MapObject& object) { return object.GetFeatureInfo().Type(); }

// A name matches unless there is no match at all, or only a fuzzy one that the flags do not
// allow; an empty text asks for no name.
bool NameAccepted(const MapObject& object, const MString& text, TCompareFlags flags) {
    if (text.IsEmpty()) return true;
    const int32_t quality = MatchObjectName(object, text, nullptr);
    return quality != 0 && (quality != 2 || flags.HasAny(TCompareFlags::FuzzyEdits));
}

// Queries the chosen layers of every database over the clip, without a condition, and
// keeps the objects that take accepts.
template <class Choose, class Take>
void QueryLayers(TDataBaseList dataBases, const TClipRegion& clip, Choose choose, Take take, TFoundObjects& found) {
    for (CMapDataBase* dataBase : dataBases) {
        if (MWritableMapDataBase* writable = dataBase->Writable()) writable->UpdateLayers();
        for (size_t i = 0; i < dataBase->LayerCount(); ++i) {
            const std::shared_ptr<String> layer = dataBase->Layer(i);
            if (!choose(*dataBase, i, *layer)) continue;
            std::unique_ptr<CMapDataContext> context = dataBase->CreateContext();
            TMapDataQuery query;
            query.layer = layer.get();
            query.clip = clip;
            if (!context->StartQuery(query)) continue;
            while (std::unique_ptr<MapObject> object = context->Next()) {
                if (take(*object)) found.push_back(std::move(object));
            }
        }
    }
}

// The boundary polygon of a settlement point: of the "boundary/minor" polygons named like
// it under the point, the one of the smallest sub-type from 6 to 99.
std::unique_ptr<MapObject> FindBoundary(TDataBaseList dataBases, const MapObject& place) {
    TFindParam param;
    param.layers = String("boundary/minor");
    param.attributes = String("$,name:*,int_name,alt_name");
    param.condition = String("@=2");
    param.text = place.Label();
    const Rect bounds = place.Bounds();
    const Rect square(bounds.minX, bounds.minY, SaturateInt32(int64_t(bounds.maxX) + 1),
                      SaturateInt32(int64_t(bounds.maxY) + 1));
    TFoundObjects found = CMapDataBaseArray::Find(dataBases, param, TClipRegion(square), TClipRegion());
    std::unique_ptr<MapObject>* best = nullptr;
    for (std::unique_ptr<MapObject>& object : found) {
        const uint32_t subType = object->GetFeatureInfo().SubType();
        if (subType < 6 || subType >= 100) continue;
        if (!best || subType < (*best)->GetFeatureInfo().SubType()) best = &object;
    }
    return best ? std::move(*best) : nullptr;
}

// The search radius in map units around an area that is no polygon, by its geocode kind.
int32_t SearchRadius(int32_t geoCodeKind) {
    if (geoCodeKind == 27) return 1600;  // postcode: 50 m
    if (geoCodeKind == 35) return 160000;
    if (geoCodeKind > 35) return 320000;
    return 32000;
}

// Whether the road lies inside the area: near the centre of the rectangle for a radius,
// else with a point inside the outline.
bool InsideArea(const MapObject& road, const Outline& outline, const Rect& rect, double radiusSquared) {
    if (radiusSquared != 0) {
        const Rect b = road.Bounds();
        // Centres as 64-bit sums halved toward zero, the distance squared in double.
        const double dx = double((int64_t(b.minX) + b.maxX) / 2 - (int64_t(rect.minX) + rect.maxX) / 2);
        const double dy = double((int64_t(b.minY) + b.maxY) / 2 - (int64_t(rect.minY) + rect.maxY) / 2);
        return radiusSquared > dx * dx + dy * dy;
    }
    for (size_t i = 0; i < road.ContourCount(); ++i) {
        const ContourView contour = road.Contour(i);
        for (size_t j = 0; j < contour.PointCount(); ++j) {
            const OutlinePoint p = contour.Point(j);
            if (outline.Contains(p.x, p.y)) return true;
        }
    }
    return false;
}

// By identifier (unsigned), then by user data.
bool ByIdThenUserData(const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
    if (a->Id() != b->Id()) return a->Id() < b->Id();
    return a->UserData() < b->UserData();
}

// The area object of that identifier; null when the database has none (Result 6).
std::unique_ptr<MapObject> LoadArea(CMapDataBase& dataBase, uint64_t id) {
    try {
        return dataBase.LoadObject(id);
    } catch (const Result& error) {
        if (error.Code() != ErrorCode::NotFound) throw;
        return nullptr;
    }
}

// Scores the streets of one database: (v x v + 2 x u) x 256 + t, where v is how well the
// area object the street was found in matches the place, u how well the street matches
// the street text, t the area's geocode kind. An area that cannot be loaded counts as
// not matching (v = 0, t = 0).
void ScoreStreets(CMapDataBase& dataBase, TFoundObjects& streets, const MString& street, const MString& place,
                  const TAbbreviationDictionary* dictionary) {
    for (std::unique_ptr<MapObject>& s : streets) {
        if (s->UserData() == 0) continue;
        int64_t v = 0;
        int64_t t = 0;
        if (const std::unique_ptr<MapObject> area = LoadArea(dataBase, uint64_t(s->UserData()))) {
            v = MatchObjectName(*area, place, dictionary);
            t = area->GeoCodeKind();
        }
        const int64_t u = MatchObjectName(*s, street, dictionary);
        s->SetUserData((v * v + 2 * u) * 256 + t);
    }
}

class CStreetAreaFinder final : public MStreetAreaFinder {
public:
    TFoundObjects FindPlaceObjects(TDataBaseList dataBases, TCompareFlags flags, const MString& text,
                                   const TClipRegion& clip) override {
        return OrvalisCore::FindPlaceObjects(dataBases, flags, text, clip);
    }
    TFoundObjects FindPostcodeObjects(TDataBaseList dataBases, const MString& postcode,
                                      const TClipRegion& clip) override {
        return OrvalisCore::FindPostcodeObjects(dataBases, postcode, clip);
    }
    TFoundObjects FindStreetObjectsInArea(TDataBaseList dataBases, const MapObject& area, TCompareFlags flags,
                                          const MString& street, const TClipRegion& clip) override {
        return OrvalisCore::FindStreetObjectsInArea(dataBases, area, flags, street, clip);
    }
};

}  // namespace

TFoundObjects FindPlaceObjects(TDataBaseList dataBases, TCompareFlags flags, const MString& text,
                               const TClipRegion& clip) {
    TFoundObjects found;
    QueryLayers(
        dataBases, clip, [](CMapDataBase&, size_t, const MString& layer) { return layer.WildMatchPath("place/"); },
        [&](const MapObject& o) { return FeatureTypeIsPlace(ObjectType(o)) && NameAccepted(o, text, flags); }, found);
    return found;
}

TFoundObjects FindPostcodeObjects(TDataBaseList dataBases, const MString& postcode, const TClipRegion& clip) {
    TFoundObjects found;
    QueryLayers(
        dataBases, clip, [](CMapDataBase&, size_t, const MString& layer) { return layer.WildMatchPath("postcode/"); },
        [&](const MapObject& o) {
            return postcode.IsEmpty() || o.StringAttributes().Attribute(Text(u"pco")).View() == postcode.View();
        },
        found);
    return found;
}

void StreetSearchArea(const TDataBaseList* dataBases, const MapObject& area, Outline& outline, Rect& rect,
                      double& radiusSquared) {
    std::unique_ptr<MapObject> boundary;
    if (dataBases && area.Type() == MapObjectType::Point && FeatureTypeIsPlace(ObjectType(area)))
        boundary = FindBoundary(*dataBases, area);
    const MapObject& shape = boundary ? *boundary : area;
    if (shape.Type() == MapObjectType::Polygon) {
        rect = shape.Bounds();
        if (shape.PointCount() > 64)
            outline = shape.RemoveConcavities(0.125 * double(std::max(rect.Width(), rect.Height())), 0);
        else
            outline = Outline(shape);
        radiusSquared = 0;
        return;
    }
    const int32_t radius = SearchRadius(area.GeoCodeKind());
    const Rect bounds = shape.Bounds();
    rect = Rect(SaturateInt32(int64_t(bounds.minX) - radius), SaturateInt32(int64_t(bounds.minY) - radius),
                SaturateInt32(int64_t(bounds.maxX) + radius), SaturateInt32(int64_t(bounds.maxY) + radius));
    outline.SetRect(rect);
    radiusSquared = double(radius) * radius;
}

TFoundObjects FindStreetObjectsInArea(TDataBaseList dataBases, const MapObject& area, TCompareFlags flags,
                                      const MString& street, const TClipRegion& clip) {
    TFoundObjects found;
    Outline outline;
    Rect rect;
    double radiusSquared = 0;
    StreetSearchArea(&dataBases, area, outline, rect, radiusSquared);
    if (!clip.bounds.IsEmpty()) rect.Intersection(clip.bounds);
    if (rect.IsEmpty()) return found;
    QueryLayers(
        dataBases, TClipRegion(rect),
        [](CMapDataBase& dataBase, size_t i, const MString&) { return dataBase.LayerAccepted(i); },
        [&](const MapObject& o) {
            const FeatureType type = ObjectType(o);
            // Cheap tests first: motorways and their links (types 0 and 1) are no streets.
            return type >= 2 && FeatureTypeIsRoad(type) && !o.Label().IsEmpty() && o.Bounds().Intersects(rect) &&
                   InsideArea(o, outline, rect, radiusSquared) && NameAccepted(o, street, flags);
        },
        found);
    return found;
}

TFoundObjects FindStreetObjects(TDataBaseList dataBases, const MString& street, const MString& place,
                                const MString& postcode, TCompareFlags flags, const TClipRegion& clip,
                                const TAbbreviationDictionary* dictionary) {
    TFoundObjects result;
    for (CMapDataBase* dataBase : dataBases) {
        TFoundObjects streets = dataBase->FindStreetsInPlaceOrPostcode(street, place, postcode, flags, clip);
        std::erase(streets, nullptr);
        // The same street found twice in the same area counts once.
        std::sort(streets.begin(), streets.end(), ByIdThenUserData);
        streets.erase(std::unique(streets.begin(), streets.end(),
                                  [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
                                      return a->Id() == b->Id() && a->UserData() == b->UserData();
                                  }),
                      streets.end());
        ScoreStreets(*dataBase, streets, street, place, dictionary);
        // Of one street found in several areas, the best score stays.
        std::sort(streets.begin(), streets.end(),
                  [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
                      if (a->Id() != b->Id()) return a->Id() < b->Id();
                      return a->UserData() > b->UserData();
                  });
        streets.erase(std::unique(streets.begin(), streets.end(),
                                  [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
                                      return a->Id() == b->Id();
                                  }),
                      streets.end());
        for (std::unique_ptr<MapObject>& s : streets) result.push_back(std::move(s));
    }
    std::sort(result.begin(), result.end(),
              [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
                  return a->UserData() > b->UserData();
              });
    return result;
}

void InstallStreetAreaFinder() {
    static CStreetAreaFinder finder;
    SetStreetAreaFinder(&finder);
}

}  // namespace OrvalisCore
