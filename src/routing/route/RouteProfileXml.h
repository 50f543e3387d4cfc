#pragma once
// The reader of route-profile XML ("OrvalisRouteProfile" with its vehicle, road,
// override, gradients_apply_to and gradient children), and the hook through which map
// files read the profiles stored with their routing data.

#include <cstdint>

#include "base/XmlReader.h"

namespace OrvalisCore {

class MOutputStream;
class MString;
class RouteProfile;

// An attribute value as XML text: UTF-8 with the markup characters escaped, and tab, line
// feed and carriage return as character references, which a reader gives back as they were
// (written as they are, it would read spaces). Route and profile documents write their
// names with it.
void WriteXmlAttributeValue(MOutputStream& stream, const MString& value);

// Fills the target profile from the events of one document. A misplaced element throws
// Result 10, as does a number that is not finite or a turn time outside int32; unknown
// elements, attributes and names are ignored.
class CRouteProfileHandler final : public Sax::TDefaultHandler {
public:
    explicit CRouteProfileHandler(RouteProfile& target) : iTarget(&target) {}

    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override;

private:
    void StartRoot(const Sax::MAttributes& attributes);
    void StartVehicle(const Sax::MAttributes& attributes);
    void StartRoad(const Sax::MAttributes& attributes);
    void StartOverride(const Sax::MAttributes& attributes);
    void StartGradientsApplyTo(const Sax::MAttributes& attributes);
    void StartGradient(const Sax::MAttributes& attributes);
    // Result 10 unless the root is open and no child is.
    void RequireRootOnly() const;

    RouteProfile* iTarget;
    bool iInRoot = false;
    bool iInVehicle = false;
    bool iInRoad = false;
    bool iInOverride = false;
    bool iInGradientsApplyTo = false;
    bool iInGradient = false;
    uint16_t iRoadType = 31;  // of the open road element; 31 when none
};

// Makes map files read the route profiles of their route sections with the stream
// constructor of RouteProfile. The map-file reader lives below the routing layer and
// cannot call it by itself; programs call this once at start-up.
void InstallRouteProfileReader();

}  // namespace OrvalisCore
