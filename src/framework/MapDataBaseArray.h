#pragma once
// The list of map databases that a map shows, owned and kept in the order they were
// added, and the general find over such a list.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/CompareFlags.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"

namespace OrvalisCore {

class CMapDataBase;
class MapObject;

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
};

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
    // units; an empty rectangle means everywhere), until the deadline of the time-out. At
    // most max(maxCount, 1024) objects are collected before the list is cut to maxCount.
    // The location region is not used yet: objects come in the order found, unranked and
    // unmerged.
    static std::vector<std::unique_ptr<MapObject>> Find(std::span<CMapDataBase* const> dataBases,
                                                        const TFindParam& param, const TClipRegion& clip,
                                                        const TClipRegion& location);

private:
    std::vector<std::unique_ptr<CMapDataBase>> iDataBases;
};

// Find over every database of the array, in order.
std::vector<std::unique_ptr<MapObject>> FindInMapDataBase(const CMapDataBaseArray& array, const TFindParam& param,
                                                          const TClipRegion& clip, const TClipRegion& location);

}  // namespace OrvalisCore
