/*
 * Ranks found objects and joins lines that meet, both in place on the caller's list and both by
 * way of each object's user data. Ranking writes a score there and sorts by it, lowest first;
 * merging overwrites it with links between list positions. Ranking therefore has to come first,
 * and a merged line then stands where the best ranked of its members stood. Merging sorts the
 * points of the candidate lines to find shared ones, records the joins in TGroups, and builds one
 * new object per ring of links.
 */
#include "framework/FoundObjects.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/Point.h"
#include "base/String.h"
#include "framework/NameMatch.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

int32_t NameTerm(int32_t quality) {
    switch (quality) {
        case 4:
            return 0;
        case 3:
            return 256;
        case 2:
            return 512;
        case 1:
            return 2048;
        case 0:
            return 4096;
        default:
            return 0;
    }
}

// The sort is stable, so objects of equal score stay in the order they were found.
void SortByUserData(std::vector<std::unique_ptr<MapObject>>::iterator first,
                    std::vector<std::unique_ptr<MapObject>>::iterator last) {
    std::stable_sort(first, last, [](const std::unique_ptr<MapObject>& a, const std::unique_ptr<MapObject>& b) {
        return a->UserData() < b->UserData();
    });
}

// Groups of joined objects: each a ring of links (link[i] is the next member after i),
// with a union-find beside it so that "already joined" is near constant time however long
// the group grows.
class TGroups {
public:
    explicit TGroups(size_t n) : iLink(n), iRoot(n) {
        std::iota(iLink.begin(), iLink.end(), size_t(0));
        std::iota(iRoot.begin(), iRoot.end(), size_t(0));
    }
    size_t Link(size_t i) const { return iLink[i]; }
    // Splices the rings of a and b into one unless they are one already.
    void Join(size_t a, size_t b) {
        const size_t ra = Root(a), rb = Root(b);
        if (ra == rb) return;
        iRoot[rb] = ra;
        // Exchanging the links of members of two rings makes one ring: with 0 to 1 to 0 and 2
        // alone, Join(0, 2) gives 0 to 2 to 1 to 0. Within one ring the same exchange would cut it
        // in two, hence the root test above.
        std::swap(iLink[a], iLink[b]);
    }

private:
    size_t Root(size_t i) {
        while (iRoot[i] != i) {
            // Halves the path on the way up, which keeps later climbs short.
            iRoot[i] = iRoot[iRoot[i]];
            i = iRoot[i];
        }
        return i;
    }
    std::vector<size_t> iLink;
    std::vector<size_t> iRoot;
};

struct TMergeEntry {
    Point point;
    size_t index;
};

// Adds the member's contour and attributes to the merged object.
void AddMember(CBasicMapObject& merged, const MapObject& member) {
    const ContourView first = member.Contour(0);
    OrvalisCore::Contour& contour = merged.AppendContour();
    contour.SetClosed(first.Closed());
    contour.AppendContour(first);

    const Text attributes = member.StringAttributes();
    size_t position = 0;
    Text key;
    Text value;
    while (!attributes.IsEmpty() && attributes.NextAttribute(position, key, value)) {
        const String keyCopy(key);  // the merged object's text changes below
        // A missing key and an emptied one look alike here, so members holding A, B and C in turn
        // leave C.
        const Text held = merged.StringAttributes().Attribute(keyCopy);
        if (held.IsEmpty()) {
            merged.SetStringAttribute(keyCopy, value);
        } else if (held.View() != value.View()) {
            merged.SetStringAttribute(keyCopy, Text());
        }
    }
}

}  // namespace

// The name does not outrank the kind outright: quality 3 with kind 255 scores 256 and comes before
// quality 4 with kind 0, which scores 510.
int32_t RelevanceScore(const MapObject& object, const MString* text, const TAbbreviationDictionary* dictionary) {
    const int32_t nameTerm = text && !text->IsEmpty() ? NameTerm(MatchObjectName(object, *text, dictionary)) : 0;
    return nameTerm + 2 * (255 - object.GeoCodeKind());
}

void SortObjectsByRelevance(std::vector<std::unique_ptr<MapObject>>& objects, const MString* text, size_t start,
                            const MPath* location, const TAbbreviationDictionary* dictionary) {
    // A list of a single object is still scored, so its user data holds a score as well.
    if (start >= objects.size() || (objects.size() >= 2 && objects.size() - start < 2)) return;
    PointFP centre;
    if (location) centre = location->Centroid();
    for (size_t i = start; i < objects.size(); ++i) {
        MapObject& object = *objects[i];
        int32_t score = RelevanceScore(object, text, dictionary);
        if (location) {
            const PointFP c = object.Centroid();
            // Centroids are in units of 1/32 m, so 320000 units are 10000 m and add 100. The cap
            // is reached at 65025 m and keeps distance below the smallest step between name
            // qualities, 256.
            const double distance = std::hypot(c.x - centre.x, c.y - centre.y);
            score += int32_t(std::min(255.0, std::sqrt(distance * 0.03125)));
        }
        object.SetUserData(score);
    }
    SortByUserData(objects.begin() + std::ptrdiff_t(start), objects.end());
}

void MergeLineObjects(std::vector<std::unique_ptr<MapObject>>& objects, size_t start) {
    if (start >= objects.size() || objects.size() - start < 2) return;
    const size_t count = objects.size();
    TGroups groups(count);
    std::vector<TMergeEntry> entries;
    for (size_t i = start; i < count; ++i) {
        const MapObject& object = *objects[i];
        if (object.Type() != MapObjectType::Line || object.ContourCount() != 1) continue;
        const ContourView contour = object.Contour(0);
        // Inner points count as well as the ends, so lines may join where they touch midway.
        for (size_t j = 0; j < contour.PointCount(); ++j) entries.push_back({contour.Point(j).ToPoint(), i});
    }
    const auto writeLinks = [&] {
        for (size_t i = start; i < count; ++i)
            if (objects[i]) objects[i]->SetUserData(int64_t(groups.Link(i)));
    };
    if (entries.size() < 2) {
        writeLinks();
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const TMergeEntry& a, const TMergeEntry& b) {
        return a.point.x != b.point.x ? a.point.x < b.point.x : a.point.y < b.point.y;
    });
    // A run is compared with its first entry; the entry that ends it, by another point or a
    // refused merge, starts the next run.
    for (size_t a = 0; a < entries.size();) {
        const TMergeEntry& first = entries[a];
        size_t b = a + 1;
        for (; b < entries.size() && entries[b].point == first.point &&
               objects[first.index]->CanMergeWith(*objects[entries[b].index]);
             ++b)
            groups.Join(first.index, entries[b].index);
        a = b;
    }
    writeLinks();

    for (size_t c = start; c < count; ++c) {
        if (!objects[c] || groups.Link(c) == c) continue;
        // The head may be read only until the loop below, whose first round takes it out of the
        // list and destroys it.
        const MapObject& head = *objects[c];
        auto merged = std::make_unique<CBasicMapObject>(head.LayerName(), head.Type(), head.Projection(), head.Id(),
                                                        head.UserData());
        merged->SetFeatureInfo(FeatureInfo(head.GetFeatureInfo().Type()));
        size_t members = 0;
        size_t i = c;
        do {
            std::unique_ptr<MapObject> member = std::move(objects[i]);
            AddMember(*merged, *member);
            ++members;
            i = groups.Link(i);
        } while (i != c);
        merged->SetStringAttribute(Text(u"_merged"), String(std::to_string(members)));
        objects[c] = std::move(merged);
    }
    // Closing the gaps shifts positions, so the links left in the user data refer to the list as
    // it was before this.
    objects.erase(std::remove(objects.begin() + std::ptrdiff_t(start), objects.end(), nullptr), objects.end());
}

}  // namespace OrvalisCore
