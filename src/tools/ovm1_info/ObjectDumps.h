#pragma once
// The inspector's object dumps (-d, -D, -a): each request's layer pattern, condition and
// extent become a query over the map database, whose objects are listed one line each
// (with their contours for -D) or only counted and measured (-a), in metric or imperial
// units.

#include <memory>
#include <string>
#include <vector>

#include "base/Rect.h"
#include "tools/ovm1_info/CommandLine.h"
#include "tools/ovm1_info/ObjectLines.h"
#include "tools/ovm1_info/TextOutput.h"

namespace OrvalisCore {

class CMapDataBase;
class MInputStream;
class MapObject;

// The smallest rectangle in map units holding the extent's four corners. Corners that
// convert to no finite map coordinate, or to one outside the int32 range, are clamped to
// that range; the all-zero extent gives an empty rectangle (the whole map).
Rect ExtentToMapRect(CMapDataBase& dataBase, const TDegreeExtent& extent);

// The object lines (unless areaOnly), with the points of every contour when coordinates
// is set, then the totals per kind. A length, area, bounds or centre that cannot be
// computed prints its message and throws the measure's Result.
void PrintMapObjects(const std::vector<std::unique_ptr<MapObject>>& objects, bool areaOnly, bool metric,
                     bool coordinates, MTextOutput& out);

// Runs every dump request of the settings, in order, on a map database made on the
// stream (a file or memory stream). The tile trees are walked on the calling thread; with
// settings.threads above 1 the objects are read, measured and their lines made on that
// many worker threads, and the output is the same to the byte as with one.
void RunObjectDumps(const InspectorSettings& settings, MInputStream& stream, MTextOutput& out);

}  // namespace OrvalisCore
