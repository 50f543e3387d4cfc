#pragma once
// Serialised memory databases ("OVmS"): the magic, a version (4 written; 2, 3 and 4 read),
// two header values, the data set name, the copyright and the layer names, then one
// map-object record per object to the end of the data. Coordinates are stored in degrees,
// so that the data does not depend on a projection. CMemoryMapDataBase::ReadSerialized
// reads them.

#include <cstdint>

namespace OrvalisCore {

class CMapDataBase;
class MOutputStream;
class MString;
struct TClipRegion;

// Writes the database's header, its layers that match one of the patterns of `layers`
// (separated by spaces or commas; '*', '?' and a trailing '/' for sub-layers; none: every
// layer) and the objects of those layers in the clip region that satisfy the condition,
// at most maxCount of them (negative: no limit). Write errors are thrown; objects that
// cannot be converted for want of a projection are left out, and the save then ends with
// Result 24.
void WriteSerializedDataBase(CMapDataBase& dataBase, MOutputStream& stream, const MString& layers,
                             const TClipRegion& clip, const MString* condition, int64_t maxCount);

}  // namespace OrvalisCore
