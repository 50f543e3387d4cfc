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
//
// A query can also be split, so that other threads decode its records: NextRun walks the
// tiles as Next does but only passes over the records, handing them out in runs, and a
// context of the same query on a copy of the database decodes a run (StartRun, then Next).
// The runs decoded in order yield the objects of Next, and fail where Next fails.

#include <cstdint>
#include <exception>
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

// Consecutive records of one tile: the file position of the first, their number and the
// bytes they take.
struct TType1RecordRun {
    int64_t position = 0;
    uint32_t count = 0;
    uint64_t bytes = 0;
};

class CType1MapDataContext final : public CMapDataContext {
public:
    CType1MapDataContext(CType1MapDataBase& dataBase, TType1Reader& reader);
    ~CType1MapDataContext() override;

    // The next object of the query or, after StartRun, of the run; null at the end.
    std::unique_ptr<MapObject> Next() override;

    // The next run of records of a tile, each checked and charged as Next checks and
    // charges it but not decoded: at most maxRecords of them (at least one), ending with
    // the one that reaches maxBytes; false at the end of the query. Where
    // Next would fail at a record, the run ends with that record and the next call
    // throws the failure, so that the records before it, that record included, are
    // decoded before the failure is reported; a node that cannot be read fails the call.
    bool NextRun(TType1RecordRun& run, uint32_t maxRecords, uint64_t maxBytes);
    // Makes Next decode the records of the run (from NextRun on a context of the same
    // query and file) instead of walking the tiles. The context must be started.
    void StartRun(const TType1RecordRun& run);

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
    bool iInRun = false;            // Next decodes a run
    std::exception_ptr iRunFailure;  // where NextRun stopped, for its next call
};

}  // namespace OrvalisCore
