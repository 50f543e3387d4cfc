#pragma once
// KML export: any map database written as a KML 2.2 document that the KML reader reads
// back. Each layer gets one style (the same grey lines and areas for all) and its point,
// line and polygon objects become placemarks: the layer is the styleUrl, the label the
// name, the "desc" attribute the description, the other attributes and the feature
// sub-type ("Type") ExtendedData. Each contour of a line is a placemark of its own;
// polygons have their rings written anticlockwise, the role of each taken from its own
// orientation in the database. Array objects are left out.

namespace OrvalisCore {

class CMapDataBase;
class MOutputStream;

// Writes the whole document. A layer whose query cannot be started is skipped. Failures
// of the stream and the database are thrown; what was written before stays.
void WriteKml(CMapDataBase& dataBase, MOutputStream& stream);

}  // namespace OrvalisCore
