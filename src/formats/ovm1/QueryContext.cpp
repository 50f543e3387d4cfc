/*
 * Turns a query on one layer into a walk over a tree of tiles. Start chooses the layer part, sets
 * up the reader and pushes the root. Next and NextRun then pop tiles, let ReadNode queue the
 * children and return an object count, and consume that many records directly behind the node.
 * iObjectsLeft carries the place within a tile from call to call, and iBudget shrinks with the
 * nodes and records walked. StartRun replaces the walk by a given stretch of records.
 */
#include "formats/ovm1/QueryContext.h"

#include "base/Result.h"
#include "formats/ovm1/Database.h"
#include "formats/ovm1/Reader.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// Map units of a metre file to its stored metres: the minimum rounded down and the
// maximum rounded up, so that nothing near the edges is lost.
int32_t FloorDiv32(int32_t v) { return int32_t(int64_t(v) >> 5); }
// Negating, shifting and negating again rounds up: 33 gives -33 >> 5 = -2 and so 2, where
// FloorDiv32 gives 1. The negation is done in 64 bits because the lowest int32_t has no positive
// counterpart.
int32_t CeilDiv32(int32_t v) { return int32_t(-((-int64_t(v)) >> 5)); }

Rect ToFileUnits(const Rect& r) {
    return Rect(FloorDiv32(r.minX), FloorDiv32(r.minY), CeilDiv32(r.maxX), CeilDiv32(r.maxY));
}

}  // namespace

CType1MapDataContext::CType1MapDataContext(CType1MapDataBase& dataBase, TType1Reader& reader)
    : iDataBase(dataBase), iReader(reader) {}

CType1MapDataContext::~CType1MapDataContext() = default;

bool CType1MapDataContext::Start() {
    iObjectsLeft = 0;
    iQueue = {};
    iInRun = false;
    iRunFailure = nullptr;
    const TMapDataQuery& query = Query();
    if (!query.layer) return false;
    const MString& layerName = *query.layer;
    TClipRegion clip = query.clip;
    int32_t clipMode = query.clipMode;
    const Rect reference = layerName == "map-border" ? iDataBase.ExtendedBounds() : iDataBase.Extent();
    // A query without a clip takes the whole reference area, and mode 0 then leaves its objects
    // uncut.
    if (clip.bounds.IsEmpty()) {
        clip = TClipRegion(reference);
        clipMode = 0;
    } else if (!reference.Intersects(clip.bounds)) {
        return false;
    }
    const int32_t index = iDataBase.LayerIndex(layerName);
    if (index < 0) return false;
    const TType1LayerPart part =
        iDataBase.LayerPartForResolution(size_t(index), query.detailSelector, query.nearestDetailAccepted);
    iReader.SetLineEdges(query.lineEdges);
    iReader.SetLayer(ConditionTree(), iDataBase.Type1Layers()[size_t(index)], clip, clipMode,
                     iDataBase.MajorVersion(), uint64_t(part.base + part.rootOffset + part.size));
    if (part.IsEmpty()) return false;

    iBase = part.base;
    iRangeStart = part.rootOffset;
    iRangeEnd = part.rootOffset + part.size;
    iBudget = uint64_t(part.size);
    iAspectSplit = iDataBase.MajorVersion() > 5 || (iDataBase.MajorVersion() == 5 && iDataBase.MinorVersion() >= 1);
    Rect extent = iDataBase.Extent();
    iClipRect = clip.bounds;
    // Node bounds are in the file's own units, so the clip for the walk is converted once here.
    // The reader keeps the unconverted clip, since it scales the record boxes itself.
    if (iDataBase.CoordinatesScaledBy32()) {
        iClipRect = ToFileUnits(iClipRect);
        extent = ToFileUnits(extent);
    }
    PushTile(extent, true, part.rootOffset);
    return true;
}

void CType1MapDataContext::PushTile(const Rect& rect, bool splitInY, int64_t position) {
    // Start does not reset iPushed, as only the relative order of the numbers counts.
    iQueue.push({{rect, splitInY, position}, iPushed++});
}

bool CType1MapDataContext::PopTile(TType1TileRef& tile) {
    if (iQueue.empty()) return false;
    tile = iQueue.top().tile;
    iQueue.pop();
    return true;
}

void CType1MapDataContext::Charge(uint64_t bytes) {
    if (bytes > iBudget) throw Result(ErrorCode::Corrupt);
    iBudget -= bytes;
}

uint32_t CType1MapDataContext::ReadNode(const TType1TileRef& tile) {
    const bool inY = iAspectSplit ? tile.rect.Height() >= tile.rect.Width() : tile.splitInY;
    iReader.SeekFresh(iBase + tile.position);
    const uint32_t splits = iReader.ReadUint16();
    const uint64_t width = uint64_t(iReader.FilePositionSize());
    const uint64_t children = splits ? uint64_t(splits) + 1 : 0;
    // Two splits with 5-byte positions mean 3 children of 9 bytes, so 2 + 27 + 4 = 33 bytes. They
    // are charged before the loop, so a node larger than the remaining budget fails before its
    // children are read.
    Charge(2 + children * (4 + width) + 4);
    const int64_t low = inY ? tile.rect.minY : tile.rect.minX;
    int64_t previous = low;
    int32_t firstBound = 0;
    for (uint64_t i = 0; i < children; ++i) {
        const int32_t bound = int32_t(iReader.ReadUint32());
        const uint64_t position = iReader.ReadFilePosition();
        if (i == 0) firstBound = bound;
        // Siblings share borders: a child begins at the bound of the one before it, the first at
        // the tile's low edge.
        int64_t from = previous;
        // Older files give the third of three children the range from the middle of the
        // first one.
        if (!iAspectSplit && children == 3 && i == 2) from = (low + firstBound) / 2;
        // Moved on before the test for position 0 (no child there), so that the next sibling still
        // starts at the right edge.
        previous = bound;
        if (position == 0) continue;
        Rect rect = tile.rect;
        if (inY) {
            rect.minY = int32_t(from);
            rect.maxY = bound;
        } else {
            rect.minX = int32_t(from);
            rect.maxX = bound;
        }
        if (!rect.Intersects(iClipRect)) continue;
        // A position too large for int64_t turns negative and fails the first comparison. Children
        // that miss the clip were dropped above without this check.
        if (int64_t(position) < iRangeStart || int64_t(position) >= iRangeEnd) throw Result(ErrorCode::Corrupt);
        PushTile(rect, !inY, int64_t(position));
    }
    // The reader now stands at the tile's first record, where ReadObject or SkipRecord goes on.
    return iReader.ReadUint32();
}

std::unique_ptr<MapObject> CType1MapDataContext::Next() {
    if (iInRun) {
        // The run's records were checked and charged by the context that handed it out.
        while (iObjectsLeft) {
            std::unique_ptr<MapObject> object = iReader.ReadObject();
            --iObjectsLeft;
            if (object) return object;
        }
        return nullptr;
    }
    for (;;) {
        while (iObjectsLeft == 0) {
            TType1TileRef tile;
            if (!PopTile(tile)) return nullptr;
            iObjectsLeft = ReadNode(tile);
        }
        std::unique_ptr<MapObject> object = iReader.ReadObject();
        --iObjectsLeft;
        // Rejected records are charged too, since they were read from the range as well.
        Charge(iReader.LastRecordLength());
        if (object) return object;
    }
}

bool CType1MapDataContext::NextRun(TType1RecordRun& run, uint32_t maxRecords, uint64_t maxBytes) {
    // The failure stays stored until Start clears it, so further calls throw it again.
    if (iRunFailure) std::rethrow_exception(iRunFailure);
    while (iObjectsLeft == 0) {
        TType1TileRef tile;
        if (!PopTile(tile)) return false;
        iObjectsLeft = ReadNode(tile);
    }
    run.position = iReader.Position();
    run.count = 0;
    run.bytes = 0;
    try {
        // The limits are tested before a record is added: with maxBytes 100 and records of 60
        // bytes, the run takes two and ends at 120.
        while (iObjectsLeft && (run.count == 0 || (run.count < maxRecords && run.bytes < maxBytes))) {
            --iObjectsLeft;
            ++run.count;  // a record that fails its checks ends the run
            const uint64_t length = iReader.SkipRecord();
            Charge(length);
            run.bytes += length;
        }
    } catch (...) {
        iRunFailure = std::current_exception();
    }
    return true;
}

void CType1MapDataContext::StartRun(const TType1RecordRun& run) {
    iReader.SeekFresh(run.position);
    iObjectsLeft = run.count;
    iInRun = true;
}

}  // namespace OrvalisCore
