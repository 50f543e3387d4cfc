#include "formats/gpx/GpxData.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "formats/CoordinateText.h"
#include "formats/XmlEncoding.h"
#include "formats/XmlNesting.h"
#include "geometry/Projection.h"

namespace OrvalisCore {

namespace {

using Node = rapidxml::xml_node<char>;

bool NameIs(const Node& node, std::string_view name) { return std::string_view(node.name(), node.name_size()) == name; }

String NameOf(const Node& node) {
    const Node* name = node.first_node();
    while (name && !NameIs(*name, "name")) name = name->next_sibling();
    return name ? String(std::string_view(name->value(), name->value_size())) : String();
}

Point Position(const Projection& projection, const Node& node) {
    const rapidxml::xml_attribute<char>* lat = node.first_attribute("lat", 3);
    const rapidxml::xml_attribute<char>* lon = node.first_attribute("lon", 3);
    if (!lat || !lon) throw Result(ErrorCode::Corrupt);
    const PointFP degrees(ParseCoordinateValue(lon->value(), lon->value_size()),
                          ParseCoordinateValue(lat->value(), lat->value_size()));
    PointFP map;
    try {
        projection.DegreesToMapUnits(degrees, map);
    } catch (const Result& result) {
        if (result.Code() == ErrorCode::ProjectionOverflow) throw Result(ErrorCode::Corrupt);
        throw;
    }
    return Point(RoundChecked(map.x, ErrorCode::Corrupt), RoundChecked(map.y, ErrorCode::Corrupt));
}

// Appends the positions of the children named pointName.
void AppendPoints(const Projection& projection, const Node& parent, std::string_view pointName,
                  std::vector<Point>& points) {
    for (const Node* child = parent.first_node(); child; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element && NameIs(*child, pointName))
            points.push_back(Position(projection, *child));
    }
}

}  // namespace

void TGpxData::Clear() {
    waypoints.clear();
    tracks.clear();
    routes.clear();
}

void TGpxData::Read(const Projection* projection, MInputStream& stream, XmlErrorPosition& errorPosition) {
    Clear();
    stream.Seek(0);
    std::string text;
    while (!stream.EndOfData()) {
        const uint8_t* data = nullptr;
        size_t length = 0;
        stream.Read(data, length);
        if (length == 0) break;
        text.append(reinterpret_cast<const char*>(data), length);
    }
    Parse(projection, text, errorPosition);
}

void TGpxData::Parse(const Projection* projection, std::string_view text, XmlErrorPosition& errorPosition) {
    Clear();
    if (text.empty()) throw Result(ErrorCode::InvalidArgument);
    if (!projection) throw Result(ErrorCode::NoProjection);
    // The parser works in place on a copy in UTF-8, which a std::string ends with a zero
    // byte.
    TXmlUtf8Document utf8 = XmlDocumentAsUtf8(text);
    std::string& copy = utf8.text;
    if (!XmlNestingWithin(copy, kMaxDepth)) throw Result(ErrorCode::Corrupt);
    // The document holds a sizeable memory pool of its own, so it lives on the heap.
    const auto document = std::make_unique<rapidxml::xml_document<char>>();
    try {
        document->parse<rapidxml::parse_default>(copy.data());
    } catch (const rapidxml::parse_error& error) {
        const ptrdiff_t offset = error.where<char>() - copy.data();
        errorPosition.columnNumber = -1;
        errorPosition.lineNumber = -1;
        // The place in the document's own bytes.
        errorPosition.byteIndex = offset > 0 ? int64_t(utf8.SourceOffset(size_t(offset))) : -1;
        throw Result(ErrorCode::Corrupt);
    }

    const Node* gpx = document->first_node();
    if (!gpx || !NameIs(*gpx, "gpx")) throw Result(ErrorCode::Corrupt);
    for (const Node* node = gpx->first_node(); node; node = node->next_sibling()) {
        if (node->type() == rapidxml::node_element && NameIs(*node, "wpt"))
            waypoints.push_back({Position(*projection, *node), NameOf(*node)});
    }
    for (const Node* node = gpx->first_node(); node; node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element || !NameIs(*node, "trk")) continue;
        TGpxTrack track{{}, NameOf(*node)};
        for (const Node* segment = node->first_node(); segment; segment = segment->next_sibling()) {
            if (segment->type() == rapidxml::node_element && NameIs(*segment, "trkseg"))
                AppendPoints(*projection, *segment, "trkpt", track.points);
        }
        if (!track.points.empty()) tracks.push_back(std::move(track));
    }
    for (const Node* node = gpx->first_node(); node; node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element || !NameIs(*node, "rte")) continue;
        TGpxTrack route{{}, NameOf(*node)};
        AppendPoints(*projection, *node, "rtept", route.points);
        if (!route.points.empty()) routes.push_back(std::move(route));
    }
}

}  // namespace OrvalisCore
