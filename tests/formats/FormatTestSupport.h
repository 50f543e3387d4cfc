#pragma once
// Shared by the tests of the KML and GPX formats: reading KML text into the small test
// database, the points of a contour, and a scratch folder for files of outside tools.

#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../mapdata/TestMapDataBase.h"
#include "ExternalTool.h"
#include "ScratchFolder.h"
#include "base/InputStream.h"
#include "formats/kml/KmlReader.h"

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

}  // namespace OrvalisTest
