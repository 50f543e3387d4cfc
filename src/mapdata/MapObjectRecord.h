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

}  // namespace OrvalisCore
