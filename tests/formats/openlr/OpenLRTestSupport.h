#pragma once
// What the OpenLR encoder tests share: an encoder writing into memory over the navigator
// framework (roads near the equator, 32 map units to the metre), routes made by hand, the
// location reference points read back from a document, and xmllint's verdict on it.

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "AStarTestRoads.h"
#include "ExternalTool.h"
#include "OpenLRNavigatorFramework.h"
#include "Ovm1TestMap.h"
#include "base/DataOutputStream.h"
#include "base/OutputStream.h"
#include "formats/openlr/XmlEncoder.h"
#include "routing/route/Route.h"

namespace OrvalisTest {

// An encoder over roads the caller inserts before the first use of Framework().
struct TEncoderFixture {
    TEncoderFixture() {
        OrvalisCore::TDataBaseCreateParam param;
        param.projection = OrvalisCore::Text(OrvalisCore::kWebMercatorDefinition);
        roads = std::make_unique<OrvalisCore::CMemoryMapDataBase>(param);
    }
    TNavigatorEncoderFramework& Framework() {
        if (!framework) framework = std::make_unique<TNavigatorEncoderFramework>(std::move(roads));
        return *framework;
    }
    OrvalisCore::OpenLR::CXmlEncoder& Encoder(bool declaration = false) {
        if (!encoder) encoder = std::make_unique<OrvalisCore::OpenLR::CXmlEncoder>(Framework(), data, declaration);
        return *encoder;
    }
    // What was written, and a fresh start.
    std::string Take() {
        const std::vector<uint8_t> bytes = stream.TakeBytes();
        return std::string(bytes.begin(), bytes.end());
    }

    std::unique_ptr<OrvalisCore::CMemoryMapDataBase> roads;
    std::unique_ptr<TNavigatorEncoderFramework> framework;
    OrvalisCore::MemoryOutputStream stream;
    OrvalisCore::DataOutputStream data{stream};
    std::unique_ptr<OrvalisCore::OpenLR::CXmlEncoder> encoder;
};

// Documents checked by one xmllint run when the check ends (a run per document would
// take most of the tests' time): valid under the schema file when one is given (the OpenLR
// XML schema under tests/schemas), else well-formed. A failure names the documents xmllint
// rejects.
class TXmllint {
public:
    explicit TXmllint(std::string schema = {}) : iSchema(std::move(schema)) {}
    TXmllint(const TXmllint&) = delete;
    TXmllint& operator=(const TXmllint&) = delete;
    ~TXmllint() {
        if (iFiles.empty()) return;
        std::vector<std::string> argv{"xmllint", "--noout"};
        if (!iSchema.empty()) argv.insert(argv.end(), {"--quiet", "--schema", iSchema});
        const size_t options = argv.size();
        for (const auto& file : iFiles) argv.push_back(file->Path());
        try {
            RunTool(argv, "");
        } catch (const std::exception&) {
            for (size_t i = 0; i < iFiles.size(); ++i) {
                std::vector<std::string> one(argv.begin(), argv.begin() + std::ptrdiff_t(options));
                one.push_back(iFiles[i]->Path());
                EXPECT_NO_THROW(RunTool(one, "")) << iDocuments[i];
            }
        }
    }
    void Add(const std::string& xml) {
        iFiles.push_back(std::make_unique<TempFile>(Bytes(xml.begin(), xml.end()), ".xml"));
        iDocuments.push_back(xml);
    }

private:
    std::string iSchema;
    std::vector<std::unique_ptr<TempFile>> iFiles;
    std::vector<std::string> iDocuments;
};

// A segment along the points (map units) with its length in metres.
inline void AddSegment(OrvalisCore::Route& route, const std::vector<OrvalisCore::Point>& points, uint32_t featureInfo,
                       const char* name = "") {
    auto segment = std::make_unique<OrvalisCore::RouteSegment>();
    segment->featureInfo = OrvalisCore::FeatureInfo::FromValue(featureInfo);
    segment->name = OrvalisCore::String(name);
    segment->path.Points() = points;
    segment->distance = segment->path.Length() / M;
    route.Segments().push_back(std::move(segment));
}

// A start or end piece along the points.
inline void SetPiece(OrvalisCore::TRouteEndRoad& piece, const std::vector<OrvalisCore::Point>& points,
                     uint32_t featureInfo) {
    piece = OrvalisCore::TRouteEndRoad();
    for (const OrvalisCore::Point& p : points) piece.path.AppendPoint(OrvalisCore::ToOutlinePoint(p));
    piece.firstFeatureInfo = piece.lastFeatureInfo = OrvalisCore::FeatureInfo::FromValue(featureInfo);
    piece.length = piece.path.Length() / M;
}

// One location reference point as written.
struct TWrittenPoint {
    bool last = false;
    double longitude = 0, latitude = 0;
    int frc = -1;
    std::string fow;
    int bearing = -1;
    int lowestFrc = -1;  // -1 without path attributes
    int distance = -1;
};

inline double Number(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

inline std::vector<TWrittenPoint> WrittenPoints(const std::string& xml) {
    static const std::regex point(
        "<(Last)?LocationReferencePoint>\n<Coordinates>\n<Longitude>([^<]*)</Longitude>\n<Latitude>([^<]*)</Latitude>"
        "</Coordinates>\n<LineAttributes><FRC>FRC([0-7])</FRC>\n<FOW>([A-Z_]+)</FOW>\n<BEAR>([0-9]+)</BEAR>\n"
        "</LineAttributes>(<PathAttributes><LFRCNP>FRC([0-7])</LFRCNP>\n<DNP>([0-9]+)</DNP>\n</PathAttributes>)?"
        "</(Last)?LocationReferencePoint>\n");
    std::vector<TWrittenPoint> result;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), point); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        TWrittenPoint p;
        p.last = m[1].matched;
        p.longitude = Number(m[2].str());
        p.latitude = Number(m[3].str());
        p.frc = std::stoi(m[4]);
        p.fow = m[5];
        p.bearing = std::stoi(m[6]);
        if (m[7].matched) {
            p.lowestFrc = std::stoi(m[8]);
            p.distance = std::stoi(m[9]);
        }
        result.push_back(p);
    }
    return result;
}

inline std::vector<int> Bearings(const std::vector<TWrittenPoint>& points) {
    std::vector<int> result;
    for (const TWrittenPoint& p : points) result.push_back(p.bearing);
    return result;
}

// The distances to the next point, -1 for the last.
inline std::vector<int> Distances(const std::vector<TWrittenPoint>& points) {
    std::vector<int> result;
    for (const TWrittenPoint& p : points) result.push_back(p.distance);
    return result;
}

}  // namespace OrvalisTest
