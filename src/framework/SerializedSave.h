#pragma once
// Saving a map database in the serialised form ("OVmS") with the selection of a find.

namespace OrvalisCore {

class CMapDataBase;
class MOutputStream;
struct TFindParam;

// Writes the database's header with the layers that param.layers selects, then the objects
// that a find with the parameters selects: layers, clip, condition, search text and count.
// A save has no deadline (the time-out is not used), so it is complete or it fails. Write
// errors are thrown; objects that cannot be converted for want of a projection are left
// out, and the save then ends with Result 24.
void SaveSerialized(CMapDataBase& dataBase, MOutputStream& stream, const TFindParam& param);

}  // namespace OrvalisCore
