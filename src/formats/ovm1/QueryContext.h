#pragma once
// CType1MapDataContext: a query over one layer of an OVM1 map database. It picks the
// stored range of the layer that suits the query's resolution and walks that range's tile
// tree from the root, leaving out every subtree whose rectangle misses the clip. Pending
// tiles are visited in ascending file position, so the walk reads the file forwards as
// far as the tree allows; the records of each tile are read and filtered by the reader.
//
// The walk is bounded by the bytes of the range: every node and record visited is charged
// against them, and child positions must lie inside the range, so shared or cyclic nodes
// end in Result 10 instead of a walk without end.

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "base/Rect.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

class CType1MapDataBase;
class TType1Reader;

// A pending tile: its rectangle in file coordinates, whether it splits in y (files before
// version 5.1 alternate), and its node position relative to the range's base.
struct TType1TileRef {
    Rect rect;
    bool splitInY = true;
    int64_t position = 0;
};

class CType1MapDataContext final : public CMapDataContext {
public:
    CType1MapDataContext(CType1MapDataBase& dataBase, TType1Reader& reader);
    ~CType1MapDataContext() override;

    std::unique_ptr<MapObject> Next() override;

    void PushTile(const Rect& rect, bool splitInY, int64_t position);
    // The pending tile of the lowest position (the first pushed among equals); false when
    // none is left.
    bool PopTile(TType1TileRef& tile);

protected:
    bool Start() override;

private:
    // Reads the node of a tile, queues its children that meet the clip and returns its
    // object count.
    uint32_t ReadNode(const TType1TileRef& tile);
    void Charge(uint64_t bytes);

    struct TQueued {
        TType1TileRef tile;
        uint64_t sequence;
    };
    struct TLater {
        bool operator()(const TQueued& a, const TQueued& b) const {
            return a.tile.position != b.tile.position ? a.tile.position > b.tile.position : a.sequence > b.sequence;
        }
    };

    CType1MapDataBase& iDataBase;
    TType1Reader& iReader;
    std::priority_queue<TQueued, std::vector<TQueued>, TLater> iQueue;
    uint64_t iPushed = 0;
    uint32_t iObjectsLeft = 0;
    int64_t iBase = 0;
    int64_t iRangeStart = 0;  // the part's data, relative to the base
    int64_t iRangeEnd = 0;
    uint64_t iBudget = 0;
    Rect iClipRect;
    bool iAspectSplit = false;
};

}  // namespace OrvalisCore
