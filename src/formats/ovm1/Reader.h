#pragma once
// TType1Reader: the one reader of an OVM1 map file that its database, query contexts,
// object loads and searches share. Besides the stream state it carries the decoding state
// of the records being read: the current layer and condition, the clip, the box of the
// record, the counts' width and the point coding, and the tables every record may refer
// to (strings, palettes, decoded arrays).
//
// Records are checked as they are read: every count, end index and point run is compared
// with the bytes left in the record, and a record that lies about them is Result 10. Runs
// that passed the check and lie in the reader's current block are decoded in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/DataInputStream.h"
#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "geometry/ClipRegion.h"
#include "graphics/Bitmap.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

class CType1Layer;
class CType1MapObjectBase;
class CType1StringTable;
class Projection;
class TArena;
class TAttributeTestTree;
class TType1ArrayCache;

class TType1Reader : public DataInputStream {
public:
    explicit TType1Reader(MInputStream& stream);
    ~TType1Reader() override;

    // Drops the reader's window on the stream's block cache, so that the next read fetches
    // its block afresh: another reader of the same stream may have moved or evicted it.
    // The position is kept.
    void Resync();
    // Moves to a position with a fresh window.
    void SeekFresh(int64_t position) {
        Seek(position);
        Resync();
    }

    // Sets the layer whose records are read next. condition: the tests every record must
    // pass (null: none). An empty clip Rect stands for everything; clipMode 0 returns
    // objects whole, 1 clips them, 2 clips them keeping split lines whole. Records read
    // before the next SetLayer must end at or before recordLimit.
    void SetLayer(const TAttributeTestTree* condition, std::shared_ptr<CType1Layer> layer, const TClipRegion& clip,
                  int32_t clipMode, uint16_t majorVersion, uint64_t recordLimit);
    // What clipping does with the segments of lines that cross the clip's edge
    // (TMapDataQuery::lineEdges); SetLayer leaves it as it is.
    void SetLineEdges(CurvesAtEdges edges) { iLineEdges = edges; }

    // Reads the record at the reader's position; null when it is rejected (outside the
    // clip, or failing the condition). The reader stands after the record either way.
    std::unique_ptr<MapObject> ReadObject();
    // Passes over the record at the reader's position without decoding it, after the
    // checks of its length that ReadObject makes (Result 10 when they fail), and returns
    // the bytes it takes.
    uint64_t SkipRecord();
    // The bytes the last record took, for the callers' budgets.
    uint64_t LastRecordLength() const { return iRecordLength; }

    // For the kinds' LoadGeometry: the record's box (already scaled in metre files), a
    // count of the record's width, and runs of points checked against the record. The
    // contours of one object continue one run of delta-coded points.
    const Rect& RecordBox() const { return iBox; }
    Point RecordPoint() const { return iRecordPoint; }
    uint32_t ReadCount();
    // Takes bytes from what is left of the record, Result 10 when fewer are left.
    void UseRecordBytes(uint64_t bytes);
    // Result 10 unless count further counts fit into what is left of the record.
    void CheckCounts(uint64_t count) const;
    // Result 10 unless count points fit into what is left of the record.
    void CheckPointRun(uint64_t count) const;
    // Reads count points that passed CheckPointRun.
    void ReadPoints(Point* out, size_t count);

    // Reads an object's label-and-attributes text and expands its string-table
    // references (at most 128; more are dropped); Result 10 for a reference to a missing
    // string. The text must end within the record.
    String ReadAttributeString();

    // The settings of the map file.
    uint64_t fileLength = 0;
    bool coordinatesInMetres = false;
    std::shared_ptr<OrvalisCore::Projection> projection;
    std::unique_ptr<CType1StringTable> stringTable;
    std::vector<std::shared_ptr<const Palette>> palettes;
    // Objects are made here while set (not owned); on the heap otherwise.
    TArena* arena = nullptr;

    const std::shared_ptr<CType1Layer>& Layer() const { return iLayer; }
    const TClipRegion& Clip() const { return iClip; }
    int32_t ClipMode() const { return iClipMode; }
    // 0: the feature word is the FeatureInfo; 1: it is translated (files before version 8).
    int32_t FeatureInfoMode() const { return iFeatureInfoMode; }
    TType1ArrayCache& ArrayCache() { return *iArrayCache; }

private:
    // A new object of the kind, on the heap or in the arena.
    std::unique_ptr<CType1MapObjectBase> NewObject(int32_t kind, bool severalContours);
    // Bytes a run of count points takes, given whether the run has begun.
    uint64_t PointRunBytes(uint64_t count) const;
    void Expect(uint64_t bytes) const;
    void SkipRest();
    // Moves the window to the stream's position when another reader of the stream has
    // moved it since this one's last read: the block of the window may be gone.
    void ResyncIfMoved();
    // Checks the length field of a record at the position against the end of the records.
    uint64_t CheckedRecordLength(uint64_t position, uint32_t field) const;
    std::unique_ptr<MapObject> Clipped(std::unique_ptr<MapObject> object);

    std::shared_ptr<CType1Layer> iLayer;
    std::shared_ptr<String> iLayerName;
    const TAttributeTestTree* iCondition = nullptr;
    TClipRegion iClip;
    Rect iClipBounds = Rect::Everything();
    int32_t iClipMode = 0;
    CurvesAtEdges iLineEdges = CurvesAtEdges::KeptWhole;
    int32_t iFeatureInfoMode = 0;
    uint32_t iLayerTypeCode = 0;
    uint64_t iRecordLimit = 0;

    // The record being read.
    uint64_t iRecordLength = 0;
    uint64_t iLeftInRecord = 0;
    Rect iBox;
    Point iRecordPoint;
    int32_t iCountWidth = 1;
    bool iDelta = false;
    bool iRunStarted = false;
    Point iLastPoint;

    std::vector<uint16_t> iUnits;  // scratch for decoding texts
    std::unique_ptr<TType1ArrayCache> iArrayCache;
};

// For files that declare 5-byte positions (7 bytes in the extended form).
class TType1Reader5ByteFilePos final : public TType1Reader {
public:
    using TType1Reader::TType1Reader;
    uint64_t ReadFilePosition() override { return ReadUint40(); }
    uint64_t ReadExtendedFilePosition() override { return ReadUint56(); }
    int32_t FilePositionSize() const override { return 5; }
};

}  // namespace OrvalisCore
