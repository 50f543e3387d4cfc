#pragma once
// Clustering of point icons: the points of one list are put into a grid of cells as wide
// as the cluster distance; each cell and its right, lower-right and lower neighbours that
// lie close enough become one cluster object.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Point.h"
#include "base/Rect.h"
#include "base/String.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

class TViewTransform;

// One cell of the clustering grid while it is filled and merged.
struct TIconCombineCell {
    Point point;           // display units (1/64 pixel)
    uint32_t count = 0;    // objects merged into the cell; 0 when empty
    FeatureInfo featureInfo;
    String color;
    // The owning slot of the one object the cell still stands for; null once it has
    // merged with another.
    std::unique_ptr<MapObject>* member = nullptr;

    // Adds from into into: the count-weighted mean point (rounded half away from zero),
    // the counts summed, the feature info and colour kept only when equal (else 2048 and
    // empty). The objects both stood for are deleted, leaving their slots empty, and from
    // becomes empty. An empty into becomes from; an empty from changes nothing.
    static void Merge(TIconCombineCell& into, TIconCombineCell& from);
};

// Clusters the point objects of points (display units) lying in clip (map units) with the
// cluster distance distance in pixels: each cluster of more than one object becomes a new
// point object appended to out (attribute "_combined" the count, "_color" the shared
// colour), and the objects it replaced are removed from points, whose others keep their
// order. A distance of 0 or less changes nothing.
void CombineIconsInGrid(std::vector<std::unique_ptr<MapObject>>& points, std::vector<std::unique_ptr<MapObject>>& out,
                        const RectFP& clip, const TViewTransform& view, double distance);

}  // namespace OrvalisCore
