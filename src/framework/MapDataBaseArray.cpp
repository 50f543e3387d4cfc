/*
 * Runs finds over a list of map databases and returns one ranked list of objects, merged on
 * request and cut to the count asked for. Find sets a deadline and a collecting callback, then
 * searches the clip once or, given a location, in passes around it. FindInClip chooses between a
 * text search and an object search, which go to whole databases or layer by layer through
 * ForEachMatchingLayer. Objects come back through the callback, whose false answer asks the search
 * to stop. The static functions work on borrowed pointers; the member versions take a snapshot of
 * the array's own and forward to them.
 */
#include "framework/MapDataBaseArray.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>

#include "base/Rounding.h"
#include "base/SteadyClock.h"
#include "base/Tokenizer.h"
#include "framework/FoundObjects.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

CMapDataBaseArray::~CMapDataBaseArray() = default;

// The array owns the database; the reference returned stays good when later additions make the
// vector grow, since the object itself does not move.
CMapDataBase& CMapDataBaseArray::Add(std::unique_ptr<CMapDataBase> dataBase) {
    iDataBases.push_back(std::move(dataBase));
    return *iDataBases.back();
}

// The pointers are borrowed and must not outlive the array's databases. A database added later is
// not in a list taken earlier.
std::vector<CMapDataBase*> CMapDataBaseArray::Pointers() const {
    std::vector<CMapDataBase*> pointers;
    pointers.reserve(iDataBases.size());
    for (const std::unique_ptr<CMapDataBase>& dataBase : iDataBases) pointers.push_back(dataBase.get());
    return pointers;
}

namespace {

using DataBaseList = std::span<CMapDataBase* const>;
using ObjectList = std::vector<std::unique_ptr<MapObject>>;

// Now plus the time-out, at least 0.01 s, taken in whole microseconds; saturated.
int64_t FindDeadline(double seconds) {
    // Written as a negation so that NaN also becomes 0.01.
    if (!(seconds >= 0.01)) seconds = 0.01;
    const double microseconds = std::trunc(seconds * 1e6);
    const int64_t now = SteadyNanoseconds();
    // Compared as doubles before any conversion, since a huge time-out would overflow the cast or
    // the product. INT64_MAX then acts as no deadline, because the clock never passes it. An
    // ordinary 0.0123456 s becomes 12345 microseconds, that is 12345000 ns.
    if (microseconds >= double(INT64_MAX - now) / 1000.0) return INT64_MAX;
    return now + int64_t(microseconds) * 1000;
}

// The centre that the passes near a location search around: the centroid of the location
// region, rounded. A single point makes no region of its own (its bounds are empty), so
// then the point itself is taken from the parameters when they hold map units (see
// WithLocationInMapUnits).
Point LocationCentre(const TFindParam& param, const TClipRegion& location) {
    PointFP centre = location.outline.Centroid();
    if (location.bounds.IsEmpty() && param.location.coordinateType == CoordinateType::MapUnits)
        centre = param.location.ToOutline().Centroid();
    return {RoundClamped(centre.x), RoundClamped(centre.y)};
}

bool RegionContains(const TClipRegion& clip, const Point& p) {
    // Empty bounds mean no restriction, not an empty region.
    if (clip.bounds.IsEmpty()) return true;
    // An exact region is its rectangle, with the minimum edges inside and the maximum edges
    // outside: for x from 0 to 100, 0 is in and 100 is not.
    if (clip.exact)
        return clip.bounds.minX <= p.x && p.x < clip.bounds.maxX && clip.bounds.minY <= p.y && p.y < clip.bounds.maxY;
    return clip.outline.Contains(p.x, p.y);
}

// The square of half side w around the centre, formed in 64 bits and saturated at the
// int32 range, so that a square at the edge of the range searches what exists of it.
Rect SquareAround(const Point& centre, int64_t w) {
    return {SaturateInt32(int64_t(centre.x) - w), SaturateInt32(int64_t(centre.y) - w),
            SaturateInt32(int64_t(centre.x) + w), SaturateInt32(int64_t(centre.y) + w)};
}

}  // namespace

// The caller's parameters stay as they are; the copy keeps the closed flag and takes its contours
// from the given path. LocationCentre relies on the map units set here when the location is a
// single point.
TFindParam WithLocationInMapUnits(const TFindParam& param, const MPath& location) {
    TFindParam inMapUnits = param;
    inMapUnits.location = TContourSet(location, CoordinateType::MapUnits, param.location.closed);
    return inMapUnits;
}

// Just these two forms count; a list that merely contains "*" among other tokens is matched layer
// by layer.
bool CMapDataBaseArray::IsAllLayers(const MString& pattern) { return pattern.IsEmpty() || pattern == "*"; }

// Tokens are the outer loop, so layers are offered in the order of the pattern: "b,a" offers the b
// layers of all databases before any a layer. A false answer from the callback ends the whole
// walk, not just the current database.
void CMapDataBaseArray::ForEachMatchingLayer(DataBaseList dataBases, const MString& pattern, TLayerCallback callback) {
    // One mark per layer: a layer matched by an earlier token is not offered again.
    std::vector<std::vector<bool>> marks;
    marks.reserve(dataBases.size());
    for (CMapDataBase* dataBase : dataBases) {
        // The update has to precede LayerCount, which fixes the number of marks for the walk.
        if (MWritableMapDataBase* writable = dataBase->Writable()) writable->UpdateLayers();
        marks.emplace_back(dataBase->LayerCount());
    }
    TTokenizer tokenizer(pattern, u" ,", nullptr, true);
    for (Text token = tokenizer.Next(); !token.IsEmpty(); token = tokenizer.Next()) {
        const String tokenText(token);  // a quoted token lives in the tokenizer's buffer
        for (size_t d = 0; d < dataBases.size(); ++d) {
            CMapDataBase& dataBase = *dataBases[d];
            std::vector<bool>& marked = marks[d];
            // Both bounds are needed, as the callback may change the layer list: a shrunken list
            // must not be read past its end, and layers beyond the first count have no mark and
            // are not offered.
            for (size_t i = 0; i < marked.size() && i < dataBase.LayerCount(); ++i) {
                if (marked[i]) continue;
                // The name is held while its layer is offered: the list may be replaced.
                const std::shared_ptr<String> layer = dataBase.Layer(i);
                if (!layer->WildMatchPath(tokenText)) continue;
                if (!callback(dataBase, *layer)) return;
                marked[i] = true;
            }
        }
    }
}

void CMapDataBaseArray::FindObjectsInLayers(DataBaseList dataBases, const MString& pattern, const TClipRegion& clip,
                                            TObjectCallback callback, const MString* condition) {
    // The databases get copies of a wrapper around the one callback, which remembers
    // whether the callback's last answer was false.
    bool stop = false;
    const TObjectCallback caller = std::move(callback);
    const TObjectCallback wrapper = [&stop, &caller](std::unique_ptr<MapObject> object) {
        const bool goOn = caller(std::move(object));
        // The flag carries the answer out to the loops below, which would otherwise go on to the
        // next layer or database after the callback had refused an object.
        stop = !goOn;
        return goOn;
    };
    if (!IsAllLayers(pattern)) {
        ForEachMatchingLayer(dataBases, pattern, [&](CMapDataBase& dataBase, const MString& layer) {
            dataBase.FindObjects(layer, clip, wrapper, condition);
            return !stop;
        });
        return;
    }
    for (CMapDataBase* dataBase : dataBases) {
        dataBase->FindObjectsInAllLayers(clip, wrapper, condition);
        if (stop) break;
    }
}

// Unlike FindObjectsInLayers, this keeps no record of a false answer: between databases or layers
// just the deadline ends the loop. A callback that wants no more must therefore go on answering
// false when it is called again for the next one. The first database or matching layer is searched
// even if the deadline has already passed.
void CMapDataBaseArray::FindTextInLayers(DataBaseList dataBases, const MString& text, TObjectCallback callback,
                                         TCompareFlags flags, const MString& pattern,
                                         const std::vector<String>& attributeNames, const TClipRegion& clip,
                                         int64_t deadline) {
    // The databases get forwarders to the one callback, which so keeps any state it has.
    const TObjectCallback forward = [&callback](std::unique_ptr<MapObject> object) {
        return callback(std::move(object));
    };
    if (IsAllLayers(pattern)) {
        for (CMapDataBase* dataBase : dataBases) {
            dataBase->FindTextInAllLayers(text, forward, flags, attributeNames, clip, deadline);
            if (deadline < SteadyNanoseconds()) break;
        }
        return;
    }
    ForEachMatchingLayer(dataBases, pattern, [&](CMapDataBase& dataBase, const MString& layer) {
        dataBase.FindText(text, forward, flags, layer, attributeNames, clip, deadline);
        return SteadyNanoseconds() < deadline;
    });
}

void CMapDataBaseArray::ForEachMatchingLayer(const MString& pattern, TLayerCallback callback) const {
    // A named vector, because the list passed on is a span that merely views it and must stay
    // valid for the whole call.
    const std::vector<CMapDataBase*> dataBases = Pointers();
    ForEachMatchingLayer(dataBases, pattern, std::move(callback));
}

void CMapDataBaseArray::FindObjectsInLayers(const MString& pattern, const TClipRegion& clip, TObjectCallback callback,
                                            const MString* condition) const {
    const std::vector<CMapDataBase*> dataBases = Pointers();
    FindObjectsInLayers(dataBases, pattern, clip, std::move(callback), condition);
}

void CMapDataBaseArray::FindTextInLayers(const MString& text, TObjectCallback callback, TCompareFlags flags,
                                         const MString& pattern, const std::vector<String>& attributeNames,
                                         const TClipRegion& clip, int64_t deadline) const {
    const std::vector<CMapDataBase*> dataBases = Pointers();
    FindTextInLayers(dataBases, text, std::move(callback), flags, pattern, attributeNames, clip, deadline);
}

// A non-empty text selects the text search, with the keys and the deadline. Otherwise the keys go
// unused and the object searches get no deadline, so there it is the callback's own clock check
// that ends them in time.
void CMapDataBaseArray::FindInClip(DataBaseList dataBases, TObjectCallback callback, const TFindParam& param,
                                   const TClipRegion& clip, int64_t deadline) {
    if (dataBases.empty()) return;
    std::vector<String> keys = TTokenizer(param.attributes, u" ,").All();
    for (String& key : keys) {
        // "$" stands for the empty attribute name, which a list split at spaces and commas could
        // not spell.
        if (key == "$") key.Clear();
    }
    if (!param.text.IsEmpty()) {
        // The databases' text search takes no condition: it filters what they find.
        std::optional<CMapAttributeTest> test;
        TObjectCallback filtered = std::move(callback);
        if (!param.condition.IsEmpty()) {
            test.emplace();
            test->SetCondition(param.condition);
            // An object that fails the condition is dropped with the answer true, so the search
            // goes on; false would end it at the first mismatch. Null objects pass through
            // untested.
            filtered = [&test, next = std::move(filtered)](std::unique_ptr<MapObject> object) {
                if (object && !test->Matches(*object)) return true;
                return next(std::move(object));
            };
        }
        FindTextInLayers(dataBases, param.text, std::move(filtered), param.flags, param.layers, keys, clip, deadline);
        return;
    }
    const MString* condition = param.condition.IsEmpty() ? nullptr : &param.condition;
    if (!param.layers.IsEmpty()) {
        FindObjectsInLayers(dataBases, param.layers, clip, std::move(callback), condition);
        return;
    }
    // No answer is checked between databases, and each may copy the callback, so its state must be
    // shared by the copies. Find's collector does this by holding a reference to the result list,
    // and once full it refuses whatever a later database offers.
    for (CMapDataBase* dataBase : dataBases) dataBase->FindObjectsInAllLayers(clip, callback, condition);
}

void CMapDataBaseArray::FindNearLocation(DataBaseList dataBases, TObjectCallback callback, ObjectList& found,
                                         const TFindParam& param, const TClipRegion& clip, const TClipRegion& location,
                                         int64_t deadline) {
    if (dataBases.empty()) return;
    const Point centre = LocationCentre(param, location);
    // With the centre outside the clip, squares around it would be of little use, so one search of
    // the clip replaces the passes.
    if (!RegionContains(clip, centre)) {
        FindInClip(dataBases, callback, param, clip, deadline);
        return;
    }
    // Exact names anywhere, then squares of 2, 8 and 32 km around the centre, then the
    // whole clip: the first pass that yields enough objects ends the search.
    static constexpr int32_t kPasses[] = {-1, 2, 8, 32, 0};
    const uint64_t maxCount = uint64_t(param.maxCount);
    for (const int32_t pass : kPasses) {
        // Tested before the list is cleared, so when time runs out the results of the last pass
        // are kept, even if they are fewer than asked for.
        if (deadline < SteadyNanoseconds() || found.size() >= maxCount) return;
        // A wider pass finds the same objects again; without this they would be in the list twice.
        found.clear();
        if (pass == -1) {
            if (param.text.IsEmpty()) continue;
            TFindParam exact = param;
            // Takes away the prefix flag alone; a fold or fuzzy comparison stays in force.
            exact.flags = TCompareFlags(uint16_t(param.flags.Value() & ~TCompareFlags::Prefix));
            FindInClip(dataBases, callback, exact, clip, deadline);
        } else if (pass > 0) {
            // The pass number is the half side in kilometres, at 32 units to the metre: pass 2
            // reaches 64000 units each way, a square 4 km across.
            Rect square = SquareAround(centre, int64_t(pass * 1000.0 * 32.0));
            if (!clip.bounds.IsEmpty()) square.Intersection(clip.bounds);
            FindInClip(dataBases, callback, param, TClipRegion(square), deadline);
        } else {
            FindInClip(dataBases, callback, param, clip, deadline);
        }
    }
}

std::vector<std::unique_ptr<MapObject>> CMapDataBaseArray::Find(DataBaseList dataBases, const TFindParam& param,
                                                                const TClipRegion& clip, const TClipRegion& location) {
    ObjectList found;
    if (dataBases.empty()) return found;
    const int64_t deadline = FindDeadline(param.timeOut);
    const uint64_t maxCount = uint64_t(param.maxCount);
    // Gathers up to 1024 candidates even when fewer are wanted, so that the ranking has a choice:
    // for a count of 10, the best 10 of those found are kept, not the first 10.
    const uint64_t limit = std::max<uint64_t>(maxCount, 1024);
    const TObjectCallback collect = [&found, limit, deadline](std::unique_ptr<MapObject> object) {
        // Both conditions persist once true, so every later call is refused too, as the searches
        // that do not stop at once require.
        if (found.size() >= limit || deadline < SteadyNanoseconds()) return false;
        if (object) found.push_back(std::move(object));
        return true;
    };
    // A location counts from its first point on, so a single point, whose region has empty bounds,
    // still gets the passes around it although it adds no distance to the scores.
    const bool hasLocation = !param.location.contours.empty() && !param.location.contours.front().empty();
    if (hasLocation)
        FindNearLocation(dataBases, collect, found, param, clip, location, deadline);
    else
        FindInClip(dataBases, collect, param, clip, deadline);
    // Ranking and merging dereference each entry, so no null may remain.
    std::erase(found, nullptr);

    // The distance term needs a location region of some extent.
    SortObjectsByRelevance(found, &param.text, 0, location.bounds.IsEmpty() ? nullptr : &location.outline, nullptr);
    // Merging replaces the scores in the user data with links, so the list cannot be ranked by
    // them afterwards.
    if (param.merge) MergeLineObjects(found, 0);
    // Cut after merging, so that a joined line counts as one result however many members it has.
    if (found.size() > maxCount) {
        found.resize(size_t(maxCount));
        found.shrink_to_fit();
    }
    return found;
}

std::vector<std::unique_ptr<MapObject>> FindInMapDataBase(const CMapDataBaseArray& array, const TFindParam& param,
                                                          const TClipRegion& clip, const TClipRegion& location) {
    const std::vector<CMapDataBase*> dataBases = array.Pointers();
    return CMapDataBaseArray::Find(dataBases, param, clip, location);
}

}  // namespace OrvalisCore
