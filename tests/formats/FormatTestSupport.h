#pragma once
// Shared by the tests of the KML and GPX formats: reading KML text into the small test
// database, the points of a contour, and a scratch folder for files of outside tools.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../mapdata/TestMapDataBase.h"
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

// A folder of its own under /tmp, removed with everything in it at the end of the scope.
class TScratchFolder {
public:
    TScratchFolder() {
        char name[] = "/tmp/orvalis-formats-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("cannot make a scratch folder");
        iPath = name;
    }
    ~TScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(iPath, error);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    std::string Path(const std::string& name) const { return iPath + "/" + name; }
    std::string Write(const std::string& name, const std::string& contents) const {
        std::ofstream(Path(name), std::ios::binary) << contents;
        return Path(name);
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string iPath;
};

}  // namespace OrvalisTest
