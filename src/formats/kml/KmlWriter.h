#pragma once
// KML export: any map database written as a KML 2.2 document that the KML reader reads
// back. Each layer gets one style (the same grey lines and areas for all) and its point,
// line and polygon objects become placemarks: the label is the name, the "desc" attribute
// the description, the layer the styleUrl, the other attributes and the feature sub-type
// ("Type") ExtendedData. Each contour of a line is a placemark of its own; a point object
// of several points is a MultiGeometry of Points. A polygon is
// one Polygon per outer ring (a MultiGeometry of them when there are several), each with
// the holes that lie in it; a ring's role follows from how many rings lie around it, not
// from its direction, and every ring is written anticlockwise. The polygons are valid and
// cover the area the engine fills (even-odd): rings of fewer than three distinct points
// are left out, and an object whose rings cross or touch is written as the union of its
// rings by that rule. A polygon whose rings fill nothing (a ring with its copy, rings of
// no area) is written as its rings, each a closed LineString (a Point where all its points
// are at one position), so that its name, description and attributes are kept and no
// invalid polygon is written. Positions are clamped to the ranges of longitude and
// latitude. Array objects, and objects without points, are left out.

namespace OrvalisCore {

class CMapDataBase;
class MOutputStream;

// Writes the whole document. A layer whose query cannot be started is skipped. Failures
// of the stream and the database are thrown; what was written before stays.
void WriteKml(CMapDataBase& dataBase, MOutputStream& stream);

}  // namespace OrvalisCore
