#pragma once
// The reader of route documents ("OrvalisRoute" with the route's profile and its segments,
// turns and points in degrees).

#include "base/XmlReader.h"
#include "routing/route/RouteProfileXml.h"

namespace OrvalisCore {

class Projection;
class Route;

// Fills the target route from the events of a route document, converting points with the
// projection. A misplaced element, or a point without lat or lon or outside the map-unit
// range, throws Result 10; what was read before stays in the route. Unknown elements,
// attributes and names are ignored.
class CRouteHandler final : public Sax::TDefaultHandler {
public:
    CRouteHandler(Route& target, const Projection& projection);

    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override;

private:
    void StartRoute(const Sax::MAttributes& attributes);
    void StartSegment(const Sax::MAttributes& attributes);
    void StartTurn(const Sax::MAttributes& attributes);
    void StartPoint(const Sax::MAttributes& attributes);

    Route* iTarget;
    CRouteProfileHandler iProfileHandler;
    const Projection* iProjection;
    bool iInRoute = false;
    bool iInProfile = false;
    bool iInSegment = false;
    bool iInTurn = false;
    bool iInPoint = false;
};

}  // namespace OrvalisCore
