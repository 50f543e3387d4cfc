#pragma once
// Serialised memory databases ("OVmS"): the magic, a version (4 written; 2, 3 and 4 read),
// two header values, the data set name, the copyright and the layer names, then one
// map-object record per object to the end of the data. Coordinates are stored in degrees,
// so that the data does not depend on a projection. CMemoryMapDataBase::ReadSerialized
// reads them.

#include <cstdint>
#include <memory>
#include <vector>

namespace OrvalisCore {

class CMapDataBase;
class DataOutputStream;
class MOutputStream;
class MString;
class MapObject;
class Projection;
class String;
class TClipRegion;

// Writes the header: the database's header values, names and those of its layers that
// match one of the patterns of `layers` (separated by spaces or commas; '*', '?' and a
// trailing '/' for sub-layers; none: every layer), in the database's layer order, which
// it returns. A writable database brings its layer list up to date first.
std::vector<std::shared_ptr<String>> WriteSerializedHeader(CMapDataBase& dataBase, DataOutputStream& out,
                                                           const MString& layers);

// Writes the object's record; false, with nothing written, for an object that cannot be
// converted for want of a projection. Write errors are thrown.
bool WriteSerializedObject(DataOutputStream& out, const MapObject& object, const Projection* projection);

// Writes the header and the objects of the selected layers in the clip region that satisfy
// the condition, layer by layer, at most maxCount of them (negative: no limit). There is
// no deadline: a save is complete or fails. Write errors are thrown; objects that cannot be
// converted for want of a projection are left out, and the save then ends with Result 24.
void WriteSerializedDataBase(CMapDataBase& dataBase, MOutputStream& stream, const MString& layers,
                             const TClipRegion& clip, const MString* condition, int64_t maxCount);

}  // namespace OrvalisCore
