#pragma once
// Maps whose east and west edges are the date line, and places at it, for the writers of
// positions in degrees (KML, GPX, route documents): each written position must keep the
// side of the map it lies on.

namespace OrvalisTest {

// PROJ's inverse wraps longitudes at the edges (equirectangular, Mercator, sinusoidal),
// refuses points at them (Robinson, Mollweide), or neither (latitude and longitude, the
// engine's own Web Mercator). Tests give them map units of 1/32 m (or degree).
inline constexpr const char16_t* kDateLineMaps[] = {
    u"+proj=eqc +datum=WGS84",
    u"+proj=latlong +datum=WGS84",
    u"+proj=merc +datum=WGS84",
    u"+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs",
    u"+proj=robin +datum=WGS84",
    u"+proj=moll +datum=WGS84",
    u"+proj=sinu +datum=WGS84",
};

// Places at the date line (longitude, latitude). A line through them in order starts with
// a line from the west edge to the east edge, then goes back and across again.
inline constexpr double kDateLinePlaces[][2] = {
    {-180, 10}, {180, 10}, {179.9999999, 85}, {-179.9999999, -60}, {180, -60},
};

// Whether a written longitude lies on the side of the date line of the place's.
inline bool OnSideOfDateLine(double written, double place) {
    return place < 0 ? written >= -180 && written < -179.9999 : written > 179.9999 && written <= 180;
}

}  // namespace OrvalisTest
