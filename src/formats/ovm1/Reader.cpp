/*
 * Decodes the records of a map file into objects, rejecting each as early as its data allow: first
 * by box, then by a test on the feature word, then by a test that includes the attributes.
 * SetLayer must come first, as it fixes the clip, the condition and the limit that record lengths
 * are checked against. ReadObject then parses a record and hands over to the object's
 * LoadGeometry, which calls back for counts and points. iLeftInRecord holds the bytes of the
 * record not yet claimed, and every claim is checked against it before it is deducted.
 */
#include "formats/ovm1/Reader.h"

#include <algorithm>
#include <cstring>

#include "base/Result.h"
#include "base/Rounding.h"
#include "base/Utf.h"
#include "formats/ovm1/Arrays.h"
#include "formats/ovm1/Layer.h"
#include "formats/ovm1/MapObjects.h"
#include "formats/ovm1/StringTable.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {

namespace {

// The fixed part of every record: length, flags and the first corner.
constexpr uint64_t kRecordHeader = 13;
// References after the marker that are expanded; further ones are dropped.
constexpr size_t kMaxReferences = 128;

int32_t Scaled(int64_t v, bool metres) { return SaturateInt32(metres ? v * 32 : v); }

inline int32_t Int32At(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

// The cast to int16_t restores the sign before widening: the bytes FF FE give -2, not 65534.
inline int32_t Int16At(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// Adds a delta in 32-bit two's complement, as the file's coder subtracted it.
inline int32_t AddWrapping(int32_t a, int32_t d) { return int32_t(uint32_t(a) + uint32_t(d)); }

}  // namespace

TType1Reader::TType1Reader(MInputStream& stream)
    : DataInputStream(stream), iClip(Rect()), iArrayCache(std::make_unique<TType1ArrayCache>()) {
    fileLength = uint64_t(std::max<int64_t>(stream.Length(), 0));
}

TType1Reader::~TType1Reader() = default;

void TType1Reader::Resync() {
    const int64_t position = Position();
    iStream->Seek(position);
    iWindowPosition = position;
    iWindowStart = iCurrent = nullptr;
    iLeft = 0;
}

void TType1Reader::SetLayer(const TAttributeTestTree* condition, std::shared_ptr<CType1Layer> layer,
                            const TClipRegion& clip, int32_t clipMode, uint16_t majorVersion, uint64_t recordLimit) {
    // A condition without tests is stored as null, so that ReadObject needs one check to leave out
    // all matching.
    iCondition = condition && condition->HasTests() ? condition : nullptr;
    iLayer = std::move(layer);
    iLayerName = iLayer ? iLayer->Name() : nullptr;
    if (!clip.bounds.IsEmpty()) {
        iClip = clip;
    } else {
        iClip = TClipRegion(Rect::Everything());
    }
    iClipBounds = iClip.bounds;
    iClipMode = clipMode;
    iFeatureInfoMode = 0;
    iLayerTypeCode = 0;
    const Text name = iLayerName ? Text(*iLayerName) : Text();
    // Before version 8 the feature word is translated with the layer's type code, except in layers
    // whose name begins with "_route", which keep mode 0.
    if (majorVersion < 8 && !(name.Length() >= 6 && name.First(6) == Text(u"_route"))) {
        iFeatureInfoMode = 1;
        iLayerTypeCode = LayerTypeCode(name);
    }
    // The limit is capped at the file's length, so a part that claims to reach beyond the file
    // cannot admit a record that does.
    iRecordLimit = std::min(recordLimit, fileLength);
}

// Only compares; the caller deducts the bytes from iLeftInRecord itself.
void TType1Reader::Expect(uint64_t bytes) const {
    if (bytes > iLeftInRecord) throw Result(ErrorCode::Corrupt);
}

void TType1Reader::SkipRest() {
    if (iLeftInRecord) Skip(int64_t(iLeftInRecord));
    iLeftInRecord = 0;
}

// Kind 0 with several contours still gets the single-contour class; the multi-contour class is for
// the other kinds.
std::unique_ptr<CType1MapObjectBase> TType1Reader::NewObject(int32_t kind, bool severalContours) {
    const auto type = MapObjectType(kind);
    if (arena) {
        if (kind == 0 && !severalContours)
            return CType1StackMapObject::New<CType1StackSinglePoint>(*arena, iLayerName);
        if (kind == 0 || !severalContours)
            return CType1StackMapObject::New<CType1StackSingleContourObject>(*arena, iLayerName, type);
        return CType1StackMapObject::New<CType1StackMultiContourObject>(*arena, iLayerName, type);
    }
    if (kind == 0 && !severalContours) return std::make_unique<CType1SinglePoint>(iLayerName, projection);
    if (kind == 0 || !severalContours)
        return std::make_unique<CType1SingleContourObject>(iLayerName, type, projection);
    return std::make_unique<CType1MultiContourObject>(iLayerName, type, projection);
}

// The stream is expected to stand at the end of this reader's window. With a window starting at
// 1000, 40 bytes consumed and 60 left, any stream position but 1100 means that it was moved.
void TType1Reader::ResyncIfMoved() {
    // Another reader of the stream may have moved it since this one's last read, and with
    // it the block this reader's window lies in.
    if (iWindowStart && iStream->Position() != iWindowPosition + (iCurrent - iWindowStart) + int64_t(iLeft)) Resync();
}

// The length field counts the whole record, itself included. At position 900 with a limit of 1000,
// the values 13 to 100 pass.
uint64_t TType1Reader::CheckedRecordLength(uint64_t position, uint32_t field) const {
    if (field < kRecordHeader || field > BytesBetween(position, iRecordLimit)) throw Result(ErrorCode::Corrupt);
    return field;
}

uint64_t TType1Reader::SkipRecord() {
    ResyncIfMoved();
    const uint64_t position = uint64_t(Position());
    if (BytesBetween(position, iRecordLimit) < kRecordHeader) throw Result(ErrorCode::Corrupt);
    iRecordLength = CheckedRecordLength(position, ReadUint32());
    // The length field itself has been read already, hence the 4 bytes less.
    Skip(int64_t(iRecordLength - 4));
    return iRecordLength;
}

// The order of the steps follows the record's layout: header, second corner, feature word,
// attributes, geometry. Each return leaves the reader at the record's end, so that the next call
// starts on a header.
std::unique_ptr<MapObject> TType1Reader::ReadObject() {
    ResyncIfMoved();
    const uint64_t position = uint64_t(Position());
    if (BytesBetween(position, iRecordLimit) < kRecordHeader) throw Result(ErrorCode::Corrupt);
    uint8_t joined[kRecordHeader];
    const uint8_t* header = iCurrent;
    // A header that lies whole in the window is parsed where it is; one that crosses a block's end
    // is gathered in joined first.
    if (iLeft >= kRecordHeader) {
        iCurrent += kRecordHeader;
        iLeft -= kRecordHeader;
    } else {
        Read(joined, kRecordHeader);
        header = joined;
    }
    iRecordLength = CheckedRecordLength(position, uint32_t(Int32At(header)));
    // The flags: bits 0 and 1 are the kind, 4 delta-coded points, 8 a feature word, 0x10
    // attributes, 0x20 several contours, 0x40 and 0x80 the width of counts.
    const uint8_t flags = header[4];
    const int32_t x1 = Int32At(header + 5), y1 = Int32At(header + 9);
    iLeftInRecord = iRecordLength - kRecordHeader;
    const int32_t kind = flags & 3;

    // Held in 64 bits, so that adding one to a corner at 2147483647 does not overflow before
    // Scaled brings it back into range.
    int64_t x2, y2;
    // The second corner is stored unless the record is a single point (kind 0 without 0x20), whose
    // box is made one unit wide and high.
    if (flags & 0x23) {
        Expect(8);
        x2 = int32_t(ReadUint32());
        y2 = int32_t(ReadUint32());
        iLeftInRecord -= 8;
        if (x1 == x2)
            ++x2;
        else if (y1 == y2)
            ++y2;
    } else {
        x2 = int64_t(x1) + 1;
        y2 = int64_t(y1) + 1;
    }
    iBox = Rect(Scaled(x1, coordinatesInMetres), Scaled(y1, coordinatesInMetres), Scaled(x2, coordinatesInMetres),
                Scaled(y2, coordinatesInMetres));
    iRecordPoint = Point(iBox.minX, iBox.minY);
    if (!iBox.Intersects(iClipBounds)) {
        SkipRest();
        return nullptr;
    }

    uint32_t word = 0;
    FeatureInfo info;
    if (flags & 8) {
        Expect(4);
        word = ReadUint32();
        iLeftInRecord -= 4;
        info = iFeatureInfoMode == 0 ? FeatureInfo::FromValue(word)
                                     : FeatureInfo::FromTypeCode(iLayerTypeCode, Text(), word);
    }

    // The quick test decides on what is known before the strings are read. A FeatureInfo
    // that the attributes may still change is no ground for a decision.
    const bool hasAttributes = flags & 0x10;
    const CMapAttributeTest* match = nullptr;
    bool matched = false;
    // In mode 1 the attributes, once read, lead to a new translation of the word, so records with
    // attributes wait for the full test below.
    if (iCondition && (!hasAttributes || (!iCondition->AnyTestReadsAttributes() && iFeatureInfoMode == 0))) {
        match = iCondition->FindMatch(position, kind, iLayerName ? Text(*iLayerName) : Text(), info.Value(), Text());
        if (!match) {
            SkipRest();
            return nullptr;
        }
        matched = true;
    }

    std::unique_ptr<CType1ArrayData> arrayData;
    std::unique_ptr<CType1MapObjectBase> object;
    std::unique_ptr<MapObject> cachedArray;
    if (kind == 3) {
        // Decoded arrays are found again by their record's position, so a repeated visit skips the
        // record's bytes and only tests the decoded box against the clip.
        if (auto data = iArrayCache->Find(position)) {
            SkipRest();
            if (!data->Box().Intersects(iClipBounds)) return nullptr;
            cachedArray = std::make_unique<CType1Array>(std::move(data));
        } else {
            arrayData = std::make_unique<CType1ArrayData>(iLayerName, projection);
        }
    } else {
        object = NewObject(kind, flags & 0x20);
    }

    MapObject& target = cachedArray ? *cachedArray : arrayData ? static_cast<MapObject&>(*arrayData) : *object;
    // For a cached array the attribute bytes have been skipped already, so nothing may be read for
    // it here.
    if (!cachedArray) {
        target.SetId(position);
        if (hasAttributes) {
            const String attributes = ReadAttributeString();
            (arrayData ? static_cast<CType1MapObjectBase&>(*arrayData) : *object)
                .SetStringAttributes(attributes.Data(), attributes.Length());
            if (iFeatureInfoMode == 1) info = FeatureInfo::FromTypeCode(iLayerTypeCode, attributes, word);
        }
        target.SetFeatureInfo(info);
    }

    // An array that fails here is dropped before its geometry is loaded and never reaches the
    // cache.
    if (iCondition && !matched) {
        match = iCondition->FindMatch(target);
        if (!match) {
            SkipRest();
            return nullptr;
        }
    }
    target.SetUserData(match ? match->UserValue() : -1);

    std::unique_ptr<MapObject> result;
    if (cachedArray) {
        result = std::move(cachedArray);
    } else if (arrayData) {
        arrayData->LoadGeometry(*this);
        result = iArrayCache->Add(std::move(arrayData));
    } else {
        // ReadCount and ReadPoints depend on these three, so they are set before LoadGeometry.
        // 0x80 takes precedence over 0x40, and the cleared iRunStarted makes the first delta-coded
        // point an absolute one.
        iCountWidth = flags & 0x80 ? 4 : flags & 0x40 ? 2 : 1;
        iDelta = flags & 4;
        iRunStarted = false;
        object->LoadGeometry(*this);
        // A single point is left out because RecordPoint already gives it scaled; scaling it again
        // would move it.
        if (coordinatesInMetres && !(kind == 0 && !(flags & 0x20))) object->MultiplyCoordinatesBy32();
        result = std::move(object);
    }
    // Bytes a record holds beyond its geometry are passed over, so that the next record is
    // found where the length says, as it is after a rejected record.
    SkipRest();
    return iClipMode ? Clipped(std::move(result)) : std::move(result);
}

// When Clip returns false the object is passed on untouched. Otherwise the replacement counts, and
// if none was set, the caller gets null as for a rejected record.
std::unique_ptr<MapObject> TType1Reader::Clipped(std::unique_ptr<MapObject> object) {
    std::unique_ptr<MapObject> replacement;
    if (!object->Clip(iClip, replacement, nullptr, iClipMode == 2, iLineEdges)) return object;
    return replacement;
}

uint32_t TType1Reader::ReadCount() {
    Expect(uint64_t(iCountWidth));
    iLeftInRecord -= uint64_t(iCountWidth);
    switch (iCountWidth) {
        case 4:
            return ReadUint32();
        case 2:
            return ReadUint16();
        default:
            return ReadUint8();
    }
}

// Moves only the account, not the reader: the caller still has to read or skip the bytes.
void TType1Reader::UseRecordBytes(uint64_t bytes) {
    Expect(bytes);
    iLeftInRecord -= bytes;
}

// Dividing instead of multiplying keeps a huge count from overflowing. With 10 bytes left and
// counts of 4 bytes, at most 2 pass.
void TType1Reader::CheckCounts(uint64_t count) const {
    if (count > iLeftInRecord / uint64_t(iCountWidth)) throw Result(ErrorCode::Corrupt);
}

// Three delta-coded points take 8 + 2 * 4 = 16 bytes at the start of a run, but 12 when they
// continue one.
uint64_t TType1Reader::PointRunBytes(uint64_t count) const {
    if (count == 0) return 0;
    if (!iDelta) return count * 8;
    return iRunStarted ? count * 4 : 8 + (count - 1) * 4;
}

// No point takes less than a byte, so the first comparison loses nothing and keeps the product in
// PointRunBytes from overflowing.
void TType1Reader::CheckPointRun(uint64_t count) const {
    if (count > iLeftInRecord || PointRunBytes(count) > iLeftInRecord) throw Result(ErrorCode::Corrupt);
}

// Without a prior CheckPointRun the deduction could wrap below zero. Both ways of decoding must
// leave iLastPoint and iRunStarted alike for delta-coded runs, because the next contour goes on
// from them.
void TType1Reader::ReadPoints(Point* out, size_t count) {
    if (count == 0) return;
    const uint64_t bytes = PointRunBytes(count);
    iLeftInRecord -= bytes;
    const uint8_t* p;
    if (iLeft >= bytes) {  // the whole run in the current block: decoded in place
        p = iCurrent;
        iCurrent += bytes;
        iLeft -= bytes;
        size_t i = 0;
        if (!iDelta) {
            for (; i < count; ++i, p += 8) out[i] = Point(Int32At(p), Int32At(p + 4));
            return;
        }
        Point last = iLastPoint;
        if (!iRunStarted) {
            last = Point(Int32At(p), Int32At(p + 4));
            out[i++] = last;
            p += 8;
            iRunStarted = true;
        }
        for (; i < count; ++i, p += 4) {
            last = Point(AddWrapping(last.x, Int16At(p)), AddWrapping(last.y, Int16At(p + 2)));
            out[i] = last;
        }
        iLastPoint = last;
        return;
    }
    // The run crosses the end of the block, so each value goes through the stream's own reads,
    // which fetch the next one.
    for (size_t i = 0; i < count; ++i) {
        if (!iDelta || !iRunStarted) {
            const int32_t x = int32_t(ReadUint32());
            const int32_t y = int32_t(ReadUint32());
            iLastPoint = Point(x, y);
            iRunStarted = true;
        } else {
            const int32_t dx = int16_t(ReadUint16());
            const int32_t dy = int16_t(ReadUint16());
            iLastPoint = Point(AddWrapping(iLastPoint.x, dx), AddWrapping(iLastPoint.y, dy));
        }
        out[i] = iLastPoint;
    }
}

String TType1Reader::ReadAttributeString() {
    // The length prefix, then the text, all inside the record.
    Expect(1);
    uint64_t length = ReadUint8();
    uint64_t prefix = 1;
    if (length == 255) {
        // The first byte is not deducted yet, so the 5 includes it along with the four length
        // bytes.
        Expect(5);
        length = ReadUint32();
        if (length < 255) throw Result(ErrorCode::Corrupt);
        prefix = 5;
    }
    const bool utf16 = TextEncoding() == DataStream::kUtf16;
    // The length counts units in UTF-16 and bytes otherwise: 300 units take 600 bytes, or 605 with
    // the long prefix.
    const uint64_t size = utf16 ? length * 2 : length;
    Expect(prefix + size);
    iLeftInRecord -= prefix + size;

    const uint8_t* bytes;
    std::string joined;
    if (size <= iLeft) {
        bytes = iCurrent;
        iCurrent += size;
        iLeft -= size;
    } else {
        joined.resize(size_t(size));
        Read(joined.data(), size_t(size));
        bytes = reinterpret_cast<const uint8_t*>(joined.data());
    }
    size_t count;
    if (utf16) {
        count = size_t(length);
        iUnits.resize(count);
        for (size_t i = 0; i < count; ++i) iUnits[i] = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    } else {
        // One unit per byte is enough room, as valid UTF-8 never yields more UTF-16 units than it
        // has bytes.
        iUnits.resize(size_t(size));
        count = Utf8ToUtf16(reinterpret_cast<const char*>(bytes), size_t(size), iUnits.data());
    }
    const uint16_t* units = iUnits.data();

    // A trailing run of string-table references: a zero unit, the marker '=' and non-zero
    // units, each a string number plus one.
    size_t runStart = 0;
    if (stringTable && count >= 3) {
        // Searched from the end and given up at the first zero unit. For A, 0, =, 3, 5 it stops at
        // p = 3, the first reference.
        for (size_t p = count - 1; p >= 2 && units[p] != 0; --p) {
            if (units[p - 1] == u'=' && units[p - 2] == 0) {
                runStart = p;
                break;
            }
        }
    }
    if (!runStart) return String(units, count);

    // Leaves out the zero unit and the marker; in that example A remains, and strings 2 and 4 are
    // appended, each after a zero unit.
    String text(units, runStart - 2);
    const size_t end = std::min(count, runStart + kMaxReferences);
    for (size_t p = runStart; p < end; ++p) {
        // Units of the run are not zero, so the subtraction cannot wrap. Get puts the reader back
        // where it was, which the geometry that follows relies on.
        const String* item = stringTable->Get(*this, uint64_t(units[p]) - 1);
        if (!item) throw Result(ErrorCode::Corrupt);
        text.Append(uint16_t(0));
        text.Append(*item);
    }
    return text;
}

}  // namespace OrvalisCore
