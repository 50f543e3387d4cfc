#pragma once
// Shared by the tests of the KML and GPX formats: reading KML text into the small test
// database, the points of a contour, the equirectangular map of the polygon documents,
// and what GDAL reads from a file (features, polygons, validity, areas of unions).

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../mapdata/TestMapDataBase.h"
#include "ClipperEvenOddArea.h"
#include "ExternalTool.h"
#include "ScratchFolder.h"
#include "base/InputStream.h"
#include "formats/kml/KmlReader.h"
#include "geometry/ProjectionParameters.h"

namespace OrvalisTest {

// Reads the KML text into the database, each placemark inserted under a new id.
inline void ReadKmlInto(CTestMapDataBase& db, const std::string& kml) {
    MemoryInputStream stream(kml.data(), kml.size());
    ReadKml(db, stream, [&db](int32_t kind, const MString& layer, const MPath& geometry, const MString& attributes,
                              FeatureInfo info) {
        uint64_t id = 0;
        db.InsertMapObject(kind, layer, geometry, attributes, info, id, false);
    });
}

// The equirectangular map of 32 map units a metre (OrvalisTest::kMapUnitsPerDegree to the
// degree) that the engine's memory databases make from kPlateCarreeDefinition.
inline std::unique_ptr<Projection> EquirectangularProjection() {
    return std::make_unique<Projection>(TProjectionUnits{0, 5}, String(kPlateCarreeDefinition));
}

inline std::vector<Point> PointsOf(const MPath& path, size_t contour = 0) {
    std::vector<Point> points;
    const ContourView c = path.Contour(contour);
    for (size_t i = 0; i < c.PointCount(); ++i) points.push_back(c.Point(i).ToPoint());
    return points;
}

// One feature of ogrinfo's listing: the geometry's type and its coordinates in order.
struct TOgrFeature {
    std::string type;
    std::vector<double> numbers;
};

// The feature count and the geometries that ogrinfo lists for the file's one layer.
inline std::vector<TOgrFeature> OgrFeatures(const std::string& path, long& featureCount) {
    const std::string listing = RunTool({"ogrinfo", "-ro", "-al", path}, "");
    featureCount = -1;
    std::vector<TOgrFeature> features;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("Feature Count: ")) featureCount = std::stol(line.substr(15));
        if (!line.starts_with("  ") || line.find('(') == std::string::npos) continue;
        const std::string type = line.substr(2, line.find(' ', 2) - 2);
        if (type != "POINT" && type != "LINESTRING" && type != "POLYGON") continue;
        TOgrFeature feature{type, {}};
        const char* p = line.data() + line.find('(');
        const char* const e = line.data() + line.size();
        while (p != e) {
            if ((*p >= '0' && *p <= '9') || *p == '-') {
                double v = 0;
                p = std::from_chars(p, e, v).ptr;
                feature.numbers.push_back(v);
            } else {
                ++p;
            }
        }
        features.push_back(std::move(feature));
    }
    return features;
}

// The polygons of one feature that ogrinfo lists: each a list of rings (the outer ring
// first), each ring its points in degrees.
using TOgrPolygons = std::vector<std::vector<std::vector<PointFP>>>;

// The polygons of each feature with a name, by name, as ogrinfo reads the file; extra
// arguments go before the file's name (such as --config GDAL_SKIP LIBKML).
inline std::vector<std::pair<std::string, TOgrPolygons>> OgrPolygonsByName(const std::string& path,
                                                                           std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), "ogrinfo");
    for (const char* argument : {"-ro", "-al"}) arguments.push_back(argument);
    arguments.push_back(path);
    const std::string listing = RunTool(arguments, "");
    std::vector<std::pair<std::string, TOgrPolygons>> result;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t nameAt = line.find("Name (String) = ");
        if (line.starts_with("  ") && nameAt != std::string::npos) {
            result.emplace_back(line.substr(nameAt + 16), TOgrPolygons());
            continue;
        }
        const bool multi = line.starts_with("  MULTIPOLYGON");
        // An empty geometry has no parenthesis.
        if ((!multi && !line.starts_with("  POLYGON")) || result.empty() || line.find('(') == std::string::npos)
            continue;
        const size_t dimensions = line.find(" Z (") != std::string::npos ? 3 : 2;
        // Parentheses: a multipolygon holds polygons, a polygon rings.
        TOgrPolygons& polygons = result.back().second;
        const int polygonLevel = multi ? 2 : 1;
        const int ringLevel = polygonLevel + 1;
        int depth = 0;
        std::vector<double> numbers;
        const char* p = line.data() + line.find('(');
        const char* const end = line.data() + line.size();
        while (p != end) {
            if (*p == '(') {
                ++depth;
                if (depth == polygonLevel) polygons.emplace_back();
                if (depth == ringLevel) polygons.back().emplace_back();
                ++p;
            } else if (*p == ')') {
                if (depth == ringLevel)
                    for (size_t i = 0; i + dimensions <= numbers.size(); i += dimensions)
                        polygons.back().back().push_back(PointFP(numbers[i], numbers[i + 1]));
                numbers.clear();
                --depth;
                ++p;
            } else if ((*p >= '0' && *p <= '9') || *p == '-') {
                double v = 0;
                p = std::from_chars(p, end, v).ptr;
                numbers.push_back(v);
            } else {
                ++p;
            }
        }
    }
    return result;
}

// Each feature's name and geometry as well-known text (such as "LINESTRING Z (1 1 0,2 2
// 0)"; empty when it has none), in the order ogrinfo lists them through the driver
// arguments.
inline std::vector<std::pair<std::string, std::string>> OgrGeometriesByName(const std::string& path,
                                                                            std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), "ogrinfo");
    for (const char* argument : {"-ro", "-al"}) arguments.push_back(argument);
    arguments.push_back(path);
    std::vector<std::pair<std::string, std::string>> result;
    std::istringstream lines(RunTool(arguments, ""));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("OGRFeature(")) result.emplace_back();
        if (result.empty() || !line.starts_with("  ")) continue;
        const size_t nameAt = line.find("Name (String) = ");
        if (nameAt != std::string::npos) {
            result.back().first = line.substr(nameAt + 16);
            continue;
        }
        // The geometry's line begins with its type in capitals ("  POINT Z (1 2 0)").
        const std::string word = line.substr(2, line.find(' ', 2) - 2);
        if (word.size() > 1 && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            result.back().second = line.substr(2);
    }
    return result;
}

// The area of a ring of points in degrees (the shoelace formula), without sign.
inline double RingArea(const std::vector<PointFP>& ring) {
    double twice = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const PointFP& a = ring[i];
        const PointFP& b = ring[(i + 1) % ring.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

// The name of the file's first layer as ogrinfo lists it through the driver arguments.
inline std::string OgrLayerName(const std::string& path, const std::vector<std::string>& driver = {}) {
    std::vector<std::string> arguments{"ogrinfo"};
    arguments.insert(arguments.end(), driver.begin(), driver.end());
    for (const std::string& argument : {std::string("-ro"), std::string("-so"), path}) arguments.push_back(argument);
    const std::string summary = RunTool(arguments, "");
    const size_t at = summary.find("\n1: ");
    if (at == std::string::npos) return "";
    // "1: name", with " (geometry type)" after it for some drivers.
    const std::string layer = summary.substr(at + 4, summary.find('\n', at + 4) - at - 4);
    return layer.substr(0, layer.find(" ("));
}

// The rows of a query in GDAL's SQLite dialect on the file's first layer (named by
// `{layer}` in the query), as the fields' texts by name ("(null)" for a null), in order.
inline std::vector<std::map<std::string, std::string>> OgrQuery(const std::string& path, const std::string& query,
                                                                const std::vector<std::string>& driver = {}) {
    std::string sql = query;
    const std::string layer = '"' + OgrLayerName(path, driver) + '"';
    for (size_t at = sql.find("{layer}"); at != std::string::npos; at = sql.find("{layer}", at + layer.size()))
        sql.replace(at, 7, layer);
    std::vector<std::string> arguments{"ogrinfo"};
    arguments.insert(arguments.end(), driver.begin(), driver.end());
    for (const std::string& argument : {std::string("-ro"), std::string("-q"), std::string("-dialect"),
                                        std::string("sqlite"), std::string("-sql"), sql, path})
        arguments.push_back(argument);
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream lines(RunTool(arguments, ""));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("OGRFeature(")) rows.emplace_back();
        // "  name (Type) = value"
        const size_t type = line.find(" (");
        const size_t equals = line.find(") = ");
        if (rows.empty() || !line.starts_with("  ") || type == std::string::npos || equals == std::string::npos)
            continue;
        rows.back()[line.substr(2, type - 2)] = line.substr(equals + 4);
    }
    return rows;
}

// A number that GDAL printed; -1 for a null or anything else.
inline double OgrNumber(const std::string& text) {
    double v = -1;
    if (std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc()) return -1;
    return v;
}

// Name, validity (GEOS's, through SpatiaLite's ST_IsValid and ST_IsValidReason) and area in
// square degrees of each feature as a whole, as GDAL reads the file through the given
// driver arguments.
struct TOgrValidity {
    std::string name;
    int valid = -1;
    double area = -1;
    std::string reason;
};

inline std::vector<TOgrValidity> OgrValidity(const std::string& path, const std::vector<std::string>& driver) {
    std::vector<TOgrValidity> features;
    for (const auto& row : OgrQuery(path,
                                    "select Name, ST_IsValid(geometry) as v, ST_IsValidReason(geometry) as r, "
                                    "ST_Area(geometry) as a from {layer}",
                                    driver)) {
        // A geometry that GDAL cannot measure gives "(null)", which leaves -1.
        const auto field = [&](const char* name) { return row.contains(name) ? row.at(name) : std::string(); };
        features.push_back({field("Name"), int(OgrNumber(field("v"))), OgrNumber(field("a")), field("r")});
    }
    return features;
}

// GDAL's area in square degrees of each named placemark's geometry, taken as the union of
// its parts (SpatiaLite's ST_UnaryUnion), as a reader that fills a MultiGeometry fills it;
// -1 where GDAL gives none.
inline std::map<std::string, double> GdalUnionAreas(const std::string& path) {
    std::map<std::string, double> areas;
    for (const auto& row : OgrQuery(path, "select Name, ST_Area(ST_UnaryUnion(geometry)) as area from {layer}"))
        if (row.contains("Name") && row.contains("area")) areas[row.at("Name")] = OgrNumber(row.at("area"));
    return areas;
}

}  // namespace OrvalisTest
