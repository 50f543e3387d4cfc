#pragma once
// Map-object stream records, the unit of saved in-memory databases: identifier, layer
// name, type, feature info, label-and-attributes text, the geometry in degrees times 2^22
// (so that saved data does not depend on a projection) and, for array objects, the
// raster's transform and the raster. MapObject::Write writes them.

#include <functional>
#include <memory>

#include "mapdata/MapObject.h"

namespace OrvalisCore {

class CMapDataBase;
class DataInputStream;

// Gives the shared layer name a record names; throws Result 6 for a layer it does not know.
using LayerLookup = std::function<std::shared_ptr<String>(const MString& name)>;

// Reads one record into a new CBasicMapObject (points, lines, polygons) or
// CBasicArrayMapObject, with user data -1, converting its points through `projection`.
// Throws Result 24 when there is no projection (after the identifier is read), 6 from
// the layer lookup, 7 for a type above 3, 13 for a point that does not convert, and the
// stream's and the raster's codes (3, 10).
std::unique_ptr<MapObject> ReadMapObjectRecord(DataInputStream& stream, const std::shared_ptr<Projection>& projection,
                                               const LayerLookup& layer);

// Reads one record into an object of the database: its projection, and the shared name
// of a layer it knows (Result 6 for another). A writable database brings its layer list
// up to date first.
std::unique_ptr<MapObject> ReadMapObject(DataInputStream& stream, CMapDataBase& dataBase);

// Raster records: type, width, height and row bytes as varints, row bytes times height
// pixel bytes, the palette size as a varint and each colour as a uint32 in the stream's
// byte order. Writing returns 0 or the failure's code. Reading gives the empty bitmap and
// a non-zero error on failure: 10 for missing pixel bytes, row bytes too small for the
// width or an unknown type, and the stream's codes.
uint32_t WriteBitmapRecord(const Bitmap& bitmap, DataOutputStream& stream) noexcept;
Bitmap ReadBitmapRecord(DataInputStream& stream, uint32_t& error) noexcept;

}  // namespace OrvalisCore
