#pragma once
// The temporary pieces by which a route's ends are joined to the A* road graph: a new node
// splitting the arc nearest to a waypoint, or an access arc from the waypoint (or from just
// behind it) to the road. The graph owns them until the next search resets it.

#include <cstddef>
#include <memory>
#include <vector>

#include "geometry/OutlinePoint.h"
#include "geometry/Path.h"

namespace OrvalisCore {

class CMapDataBase;
class MapObject;

namespace AStar {

struct CArc;
struct CNode;

struct TEndAttachment {
    TEndAttachment();
    ~TEndAttachment();
    TEndAttachment(const TEndAttachment&) = delete;
    TEndAttachment& operator=(const TEndAttachment&) = delete;

    CArc* splitArc = nullptr;  // the arc split, unlinked meanwhile; null for an access arc
    // The split road's object with the split arc's points, the new point among them, as its
    // only contour: it stands in for the road in later nearest-arc searches. Null for an
    // access arc and for a split arc without a road.
    std::unique_ptr<MapObject> roadCopy;
    CMapDataBase* database = nullptr;  // of the copy; not owned
    std::unique_ptr<CNode> node;
    std::unique_ptr<CArc> firstArc;
    std::unique_ptr<CArc> secondArc;  // null for an access arc
    // The points the new arcs' stored geometry indexes (firstPoint, pointCount); it never
    // grows after the arcs are made.
    std::vector<OutlinePoint> points;
    bool closed = false;
};

// The arc of the graph nearest to a waypoint, the road contour it was found on (a road
// object's, or an end attachment's copy) and the segment of that contour from point
// segment - 1 to point segment nearest to the waypoint.
struct TNearestArc {
    CArc* arc = nullptr;
    size_t segment = 0;
    Contour contour;
};

}  // namespace AStar
}  // namespace OrvalisCore
