#pragma once
// Maps whose east and west edges are the date line, and places at it, for the writers of
// positions in degrees (KML, GPX, route documents): each written position must keep the
// side of the map it lies on. Maps that the date line runs through, where positions beside
// it keep the longitudes PROJ gives them.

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

// Maps that the date line runs through: central meridians other than 0 (Fiji's grid among
// them) and a polar map, on which 180 and -180 are one place.
inline constexpr const char16_t* kMapsAcrossTheDateLine[] = {
    u"+proj=merc +lon_0=150 +datum=WGS84",
    u"+proj=eqc +lon_0=37.3 +datum=WGS84",
    u"+proj=robin +lon_0=-160 +datum=WGS84",
    (u"+proj=tmerc +lat_0=-17 +lon_0=178.75 +k=0.99985 +x_0=2000000 +y_0=4000000 +ellps=WGS72 "
     u"+towgs84=0,0,4.5,0,0,0.554,0.2263 +units=m +no_defs"),
    u"+proj=laea +lat_0=90 +lon_0=-150 +datum=WGS84",
};

// Places at the date line (longitude, latitude). A line through them in order starts with
// a line from the west edge to the east edge, then goes back and across again.
inline constexpr double kDateLinePlaces[][2] = {
    {-180, 10}, {180, 10}, {179.9999999, 85}, {-179.9999999, -60}, {180, -60},
};

// Places beside the date line, within 0.1 degree of it (longitude, latitude); a line
// through them in order crosses it four times.
inline constexpr double kPlacesBesideTheDateLine[][2] = {
    {179.95, -16.5}, {-179.95, -16.5}, {-179.999, 45}, {179.999, 45}, {179.91, 0}, {-179.91, 70},
};

// Whether a written longitude lies on the side of the date line of the place's: at the
// date line for a place at it, at the place for a place beside it (PROJ's inverse of
// Robinson is off by up to 2e-6 degree).
inline bool OnSideOfDateLine(double written, double place) {
    if (place > -179.9999 && place < 179.9999) return written > place - 1e-5 && written < place + 1e-5;
    return place < 0 ? written >= -180 && written < -179.9999 : written > 179.9999 && written <= 180;
}

}  // namespace OrvalisTest
