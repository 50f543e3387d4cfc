/*
 * Writes the line as WKT into one SQL statement with a SELECT per distance, runs it over an empty
 * temporary GeoJSON file, and reads the printed x and y values back in pairs.
 */
#pragma once
// GDAL as a reference for positions along lines: the points that SpatiaLite's
// ST_Line_Interpolate_Point gives at distances along a polyline, through ogrinfo's SQLite
// dialect (gdal-bin).

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ExternalTool.h"
#include "base/Point.h"

namespace OrvalisTest {

inline std::string Wkt(const std::vector<OrvalisCore::Point>& points) {
    std::string wkt = "LINESTRING(";
    for (size_t i = 0; i < points.size(); ++i)
        wkt += (i ? ", " : "") + std::to_string(points[i].x) + " " + std::to_string(points[i].y);
    return wkt + ")";
}

// GDAL's points at those distances along the line.
inline std::vector<OrvalisCore::PointFP> GdalPointsAlong(const std::vector<OrvalisCore::Point>& line,
                                                         const std::vector<double>& distances) {
    char name[] = "/tmp/orvalis-empty-XXXXXX.geojson";
    // The 8 is the length of ".geojson", which mkstemps keeps behind the six X's it replaces.
    const int fd = mkstemps(name, 8);
    if (fd < 0) return {};
    const std::string empty = R"({"type":"FeatureCollection","features":[]})";
    const bool written = write(fd, empty.data(), empty.size()) == ssize_t(empty.size());
    close(fd);
    std::string sql;
    for (double d : distances) {
        // UNION ALL keeps equal rows, so a distance given twice still yields two points; a plain
        // UNION would merge them.
        if (!sql.empty()) sql += " UNION ALL ";
        // The function takes a fraction of the length, not a distance: 50 along a line of length
        // 200 becomes 0.25.
        sql += "SELECT ST_X(p) AS x, ST_Y(p) AS y FROM (SELECT ST_Line_Interpolate_Point(g, " + std::to_string(d) +
               " / ST_Length(g)) AS p FROM (SELECT ST_GeomFromText('" + Wkt(line) + "') AS g))";
    }
    std::string output;
    if (written) output = RunTool({"ogrinfo", "-q", "-dialect", "SQLite", "-sql", sql, name}, "");
    unlink(name);
    std::vector<double> values;
    for (size_t at = output.find("(Real) = "); at != std::string::npos; at = output.find("(Real) = ", at + 1)) {
        // The marker is 9 characters long, so the number runs from at + 9 to the line's end.
        const auto numbers = ParseNumberLines(output.substr(at + 9, output.find('\n', at) - at - 9));
        values.push_back(numbers.at(0).at(0));
    }
    std::vector<OrvalisCore::PointFP> points;
    // Values alternate x, y as selected; a last one without its partner is dropped.
    for (size_t i = 0; i + 1 < values.size(); i += 2) points.push_back({values[i], values[i + 1]});
    return points;
}

}  // namespace OrvalisTest
