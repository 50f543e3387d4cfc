// Location descriptions: the address of an object or a point in the framework's locale,
// the address an object carries itself, one-line address texts, and the names under which
// grouped finds hand back what they found.

#include <algorithm>
#include <utility>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "graphics/PerspectiveGraphicsContext.h"
#include "mapdata/MapObject.h"
#include "search/AddressOfPoint.h"

namespace OrvalisCore {

namespace {

// Code unit by code unit, a prefix first.
int CompareNames(const MString& a, const MString& b) {
    const size_t n = std::min(a.Length(), b.Length());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // Reached when the first n units agree, so length decides: "ab" against "abc" has n = 2 and
    // gives -1, and two empty names give 0.
    return a.Length() < b.Length() ? -1 : a.Length() > b.Length() ? 1 : 0;
}

// Reads the first object alone, so it stands for the whole group only while the lowest value is
// kept in front; a lower score sorts earlier.
int64_t Score(const TMapObjectGroup& group) { return group.objects.empty() ? 0 : group.objects[0]->UserData(); }

}  // namespace

uint32_t Framework::GetAddress(Address& address, const MapObject& object) {
    address.Clear();
    // The address is assigned only once the lookup returns, so a failure leaves it cleared.
    return Guarded([&] { address = GetAddressOfObject(*iMap, object, iLocale.c_str()); });
}

uint32_t Framework::GetAddress(Address& address, double x, double y, int32_t coordinateType, bool complete) {
    address.Clear();
    return Guarded([&] {
        address = GetAddressOfPoint(*iMap, x, y, coordinateType, ActivePerspectiveContext(), iLocale.c_str(), complete);
    });
}

uint32_t Framework::GetAddressFromAttributes(Address& address, const MapObject& object) {
    address.Clear();
    return Guarded([&] {
        bool specific = false;
        // The qualifier is needed because the member of the same name hides the namespace's
        // function. The assignment comes before the test below, so callers must go by the code and
        // not by whether the address is empty.
        address = OrvalisCore::GetAddressFromAttributes(*iMap, object, iLocale.c_str(), specific);
        if (!specific) throw Result(ErrorCode::NotFound);
    });
}

uint32_t Framework::GetAddressText(String& text, const MapObject& object) {
    text = String();
    return Guarded([&] {
        Address address;
        // The inner call has its own boundary and returns a code; throwing it again ends the work
        // here and hands the same code to the caller.
        if (const uint32_t code = GetAddress(address, object)) throw Result(code);
        text = address.ToString(true, nullptr);
    });
}

uint32_t Framework::GetAddressText(String& text, double x, double y, int32_t coordinateType) {
    text = String();
    return Guarded([&] {
        Address address;
        if (const uint32_t code = GetAddress(address, x, y, coordinateType, true)) throw Result(code);
        Point2<double> degrees(x, y);
        // The throwing form is used because this already runs inside the boundary; if it fails,
        // the text stays empty.
        ConvertCoordsOrThrow(degrees.x, degrees.y, coordinateType, CoordinateType::Degrees);
        text = address.ToString(true, &degrees);
    });
}

// Takes over the objects, none of which may be null, and gives each a group of its own before
// equal names are joined. It has no boundary, so what it throws reaches the caller.
void Framework::GroupFoundObjects(std::vector<TMapObjectGroup>& groups, std::vector<std::unique_ptr<MapObject>> objects,
                                  const TFindParam& param) {
    groups.clear();
    groups.reserve(objects.size());
    for (std::unique_ptr<MapObject>& object : objects) {
        TMapObjectGroup group;
        Address address;
        if (GetAddressFromAttributes(address, *object) == ErrorCode::None) group.name = address.ToString(false, nullptr);
        if (!group.name.Length() && param.text.Length()) {
            const TAttributeMatch match =
                object->FindMatchingAttribute(param.text, param.flags,
                                              param.attributes.Length() ? &param.attributes : nullptr, true);
            if (match.found) {
                // A match with key "ref" and value "A1" is named "[ref=A1]"; without a key the
                // value stands alone.
                if (match.key.Length()) {
                    group.name = String(u"[");
                    group.name.Append(match.key);
                    group.name.Append(Text(u"="));
                    group.name.Append(match.value);
                    group.name.Append(Text(u"]"));
                } else {
                    group.name = match.value;
                }
            }
        }
        if (!group.name.Length()) group.name = String(object->Label());
        if (!group.name.Length()) {
            group.name = String(u"{");
            group.name.Append(object->FeatureTypeName());
            group.name.Append(Text(u"}"));
        }
        // The naming above reads the object, so it has to be finished before this move empties the
        // pointer.
        group.objects.push_back(std::move(object));
        groups.push_back(std::move(group));
    }
    // By name, then by score; runs of equal names joined into their first group; then by
    // the score of each group's first object.
    std::sort(groups.begin(), groups.end(), [](const TMapObjectGroup& a, const TMapObjectGroup& b) {
        // The score breaks ties so that each run of equal names starts with its lowest, which then
        // speaks for the joined group.
        const int order = CompareNames(a.name, b.name);
        return order != 0 ? order < 0 : Score(a) < Score(b);
    });
    std::vector<TMapObjectGroup> joined;
    for (TMapObjectGroup& group : groups) {
        // Looking at the last joined group is enough, since sorting has put equal names side by
        // side.
        if (!joined.empty() && CompareNames(joined.back().name, group.name) == 0) {
            for (std::unique_ptr<MapObject>& object : group.objects) joined.back().objects.push_back(std::move(object));
        } else {
            joined.push_back(std::move(group));
        }
    }
    // For example, A with 7, B with 3 and A with 5 sort to A5, A7, B3, join to A{5, 7} and B{3},
    // and end as B, then A.
    std::sort(joined.begin(), joined.end(),
              [](const TMapObjectGroup& a, const TMapObjectGroup& b) { return Score(a) < Score(b); });
    groups = std::move(joined);
}

}  // namespace OrvalisCore
