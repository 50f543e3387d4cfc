#pragma once
// The list of map databases that a map shows, owned and kept in the order they were
// added, and the general find over such a list.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/CompareFlags.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"

namespace OrvalisCore {

class CMapDataBase;
class MapObject;

// Gets each object found, taking it over; true to go on.
using TObjectCallback = std::function<bool(std::unique_ptr<MapObject>)>;

// What a find looks for.
struct TFindParam {
    // The most objects returned, compared unsigned: -1 is no limit, 0 returns nothing.
    int64_t maxCount = -1;
    // The area searched; no points means the whole map.
    TContourSet clip;
    // The place near which to search; no points means none.
    TContourSet location;
    // Layer names separated by spaces or commas, with wildcards ('*', '?') and a final '/'
    // for a layer and its sub-layers; empty or "*" means every layer.
    String layers;
    // The keys of the attributes a text search compares, separated by spaces or commas;
    // "$" is the label. Empty: every item.
    String attributes;
    // The search text; empty for no text search.
    String text;
    TCompareFlags flags;
    // A condition the objects must satisfy; empty for none.
    String condition;
    // Join found lines that share a vertex.
    bool merge = false;
    // Seconds the search may take; less than 0.01 counts as 0.01.
    double timeOut = 0.5;

    // The match flags from the text's last unit, as users mark a field: a final '*' asks
    // for a prefix match (case and accents folded), a final '~' for a fuzzy one (white
    // space and punctuation ignored as well), and the marker is removed; otherwise case and
    // accents are folded and the text is kept.
    void TakeMatchMarker();
};

// The parameters with the location replaced by the outline, in map units, that the caller
// converted it to. The passes around a location take a location of a single point, which
// makes no region, from the parameters, so they must hold it in map units.
TFindParam WithLocationInMapUnits(const TFindParam& param, const MPath& location);

class CMapDataBaseArray {
public:
    CMapDataBaseArray() = default;
    virtual ~CMapDataBaseArray();
    CMapDataBaseArray(const CMapDataBaseArray&) = delete;
    CMapDataBaseArray& operator=(const CMapDataBaseArray&) = delete;

    // Appends the database, which the array then owns.
    CMapDataBase& Add(std::unique_ptr<CMapDataBase> dataBase);
    size_t Count() const { return iDataBases.size(); }
    CMapDataBase& operator[](size_t i) const { return *iDataBases[i]; }
    std::vector<std::unique_ptr<CMapDataBase>>& DataBases() { return iDataBases; }
    // The databases in order, not owned: the list that the finds take.
    std::vector<CMapDataBase*> Pointers() const;

    // The objects of the databases that the parameters select, in the clip region (map
    // units; an empty rectangle means everywhere), near the location region (map units)
    // when the parameters give a location, until the deadline of the time-out. At most
    // max(maxCount, 1024) objects are collected; they are ranked (SortObjectsByRelevance,
    // the distance term only with a location region of some extent), merged when asked
    // and then cut to maxCount. A Result from a database, the condition or the ranking
    // passes out; running out of time is no error.
    static std::vector<std::unique_ptr<MapObject>> Find(std::span<CMapDataBase* const> dataBases,
                                                        const TFindParam& param, const TClipRegion& clip,
                                                        const TClipRegion& location);
    // One search in the clip: the text search over the layers and attributes (the
    // condition then filters what it finds), else the objects of the layers that satisfy
    // the condition. The callback refuses objects by itself once it has enough.
    static void FindInClip(std::span<CMapDataBase* const> dataBases, TObjectCallback callback, const TFindParam& param,
                           const TClipRegion& clip, int64_t deadline);
    // Searches near the centre of the location: when the centre lies in the clip, up to
    // five passes (exact names in the whole clip when there is a text; squares of half side
    // 2, 8 and 32 km cut to the clip; the whole clip), each starting afresh, until one
    // leaves maxCount objects in found or the deadline passes. A centre outside the clip
    // searches the clip once.
    static void FindNearLocation(std::span<CMapDataBase* const> dataBases, TObjectCallback callback,
                                 std::vector<std::unique_ptr<MapObject>>& found, const TFindParam& param,
                                 const TClipRegion& clip, const TClipRegion& location, int64_t deadline);

    // Layer patterns: empty or exactly "*" means every layer; otherwise tokens separated by
    // spaces and commas (quoted with ' or " to hold either; an empty quoted token ends the
    // list), each matched against the layer names with wildcards ('*' any run, '?' any one
    // unit; a token ending in '/' is a layer and its sub-layers). Layers are visited token
    // by token, then database by database, then in layer order, each at most once.

    // Gets a database and the name of one of its layers; false ends the walk.
    using TLayerCallback = std::function<bool(CMapDataBase& dataBase, const MString& layer)>;
    // Calls the callback for every layer matching the pattern (the all-layers pattern is the
    // caller's to handle) until it answers false. Writable databases bring their layer
    // lists up to date first.
    static void ForEachMatchingLayer(std::span<CMapDataBase* const> dataBases, const MString& pattern,
                                     TLayerCallback callback);
    // Passes each object of the matching layers that lies in the clip and satisfies the
    // condition (null or empty: none) to the callback. A false answer ends the walk after
    // the current layer; with the all-layers pattern, each database searches all its
    // layers and the walk ends after a database whose last object was answered false.
    static void FindObjectsInLayers(std::span<CMapDataBase* const> dataBases, const MString& pattern,
                                    const TClipRegion& clip, TObjectCallback callback,
                                    const MString* condition = nullptr);
    // The databases' text search over the matching layers (the label and the named
    // attributes; an empty name stands for the label). The walk ends when the deadline
    // (steady-clock nanoseconds) has passed after a database (all layers) or a layer.
    static void FindTextInLayers(std::span<CMapDataBase* const> dataBases, const MString& text,
                                 TObjectCallback callback, TCompareFlags flags, const MString& pattern,
                                 const std::vector<String>& attributeNames, const TClipRegion& clip, int64_t deadline);
    // True for the patterns that mean every layer: empty, or exactly "*".
    static bool IsAllLayers(const MString& pattern);

    // The same on the array's own databases.
    void ForEachMatchingLayer(const MString& pattern, TLayerCallback callback) const;
    void FindObjectsInLayers(const MString& pattern, const TClipRegion& clip, TObjectCallback callback,
                             const MString* condition = nullptr) const;
    void FindTextInLayers(const MString& text, TObjectCallback callback, TCompareFlags flags, const MString& pattern,
                          const std::vector<String>& attributeNames, const TClipRegion& clip, int64_t deadline) const;

private:
    std::vector<std::unique_ptr<CMapDataBase>> iDataBases;
};

// Find over every database of the array, in order.
std::vector<std::unique_ptr<MapObject>> FindInMapDataBase(const CMapDataBaseArray& array, const TFindParam& param,
                                                          const TClipRegion& clip, const TClipRegion& location);

}  // namespace OrvalisCore
