#pragma once
// How an application asks for the map in perspective: the point the camera looks at (or
// the view centre), its height, direction of view, declination, rotation about the line of
// sight and field of view. The framework turns it, with the display size, into the camera
// of its perspective graphics context.

#include <cstdint>
#include <string>

#include "graphics/PerspectiveCamera.h"

namespace OrvalisCore {

struct PerspectiveParam {
    PerspectiveParam() = default;
    // Read from the text of an "OrvalisPerspectiveParam" element (see ReadFromXml); the
    // code is thrown as a Result.
    explicit PerspectiveParam(const char* xml);

    // One empty "OrvalisPerspectiveParam" element whose attributes hold the fields, numbers
    // written to 17 significant digits so that they read back exactly.
    std::string ToXml() const;
    // Reads a document whose first element is an "OrvalisPerspectiveParam" element, fields
    // it does not give at their defaults; values that are not numbers read as 0, flags
    // other than "true" as false. 10 for malformed or too deeply nested XML, another first
    // element, a position that is not two numbers separated by a comma, or a number beyond
    // the double range; 15 for a null text. The record changes only on success.
    uint32_t ReadFromXml(const char* xml);

    // Longitude and latitude in degrees of the point looked at, unless autoPosition.
    double positionLongitude = 0;
    double positionLatitude = 0;
    bool autoPosition = true;
    // Metres from the camera to the point looked at; 0 or less: chosen from the field of view.
    double height = 0;
    // Compass direction of view in degrees, unless autoAzimuth (the view's up direction).
    double azimuth = 0;
    bool autoAzimuth = true;
    // Angle of the line of sight above the map plane, degrees; kept to 25..90.
    double declination = 30;
    // Rotation about the line of sight, degrees.
    double rotation = 0;
    // Angle of view, degrees; kept to 1..179.
    double fieldOfView = 22.5;
};

// The camera for a display of that size: the field of view kept to 1..179 degrees, the
// declination to 25..90, azimuth 0 (the view itself turns), the viewport a square of 100 mm
// at the pixel size (points) about the display centre. The camera stands below the centre,
// looking up the display, at the distance at which the viewport fills the field of view,
// or at the height given in metres when the ground's scale (pixels per metre) is known.
TPerspectiveCamera PerspectiveCameraFor(const PerspectiveParam& param, double width, double height, double pixelSize,
                                        double pixelsPerMeter);

}  // namespace OrvalisCore
