#include "formats/gpx/GpxData.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "base/Utf.h"
#include "formats/CoordinateText.h"
#include "formats/XmlEncoding.h"
#include "formats/XmlNesting.h"
#include "geometry/Projection.h"

namespace OrvalisCore {

namespace {

using Node = rapidxml::xml_node<char>;

bool NameIs(const Node& node, std::string_view name) { return std::string_view(node.name(), node.name_size()) == name; }

// The text of the element's first child named "name": its first run of character data.
String NameOf(const Node& node) {
    const Node* name = node.first_node();
    while (name && !NameIs(*name, "name")) name = name->next_sibling();
    const Node* data = name ? name->first_node() : nullptr;
    while (data && data->type() != rapidxml::node_data) data = data->next_sibling();
    return data ? String(std::string_view(data->value(), data->value_size())) : String();
}

// A failure of the document at a place in the parser's copy of it.
[[noreturn]] void GpxFailAt(const TXmlUtf8Document& utf8, const char* where, XmlErrorPosition& errorPosition) {
    const ptrdiff_t offset = where - utf8.text.data();
    errorPosition.columnNumber = -1;
    errorPosition.lineNumber = -1;
    // The place in the document's own bytes.
    errorPosition.byteIndex = offset > 0 ? int64_t(utf8.SourceOffset(size_t(offset))) : -1;
    throw Result(ErrorCode::Corrupt);
}

// The references in text that the parser left as written, replaced in place by what they
// stand for; returns the new size, which is never larger. A character reference must name
// a character that XML has (none of U+0000, the other control characters, the surrogates,
// U+FFFE, U+FFFF or anything beyond U+10FFFF) in decimal or in hexadecimal after "x", and
// end with ';'; else the place of the reference goes to failed and the text is left as it
// was from there. The five predefined entities are replaced; any other '&' stays as
// written, as the parser leaves it when it replaces references itself.
size_t ExpandGpxReferences(char* text, size_t size, const char*& failed) {
    static constexpr struct {
        std::string_view name;
        char c;
    } kPredefined[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    char* out = text;
    const char* p = text;
    const char* const end = text + size;
    while (p != end) {
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        const std::string_view rest(p + 1, size_t(end - p - 1));
        if (rest.starts_with('#')) {
            const bool hex = rest.starts_with("#x");
            const char* q = p + (hex ? 3 : 2);
            const char* const digits = q;
            uint32_t code = 0;
            for (; q != end && code <= 0x10FFFF; ++q) {
                const char c = *q;
                uint32_t digit;
                if (c >= '0' && c <= '9')
                    digit = uint32_t(c - '0');
                else if (hex && c >= 'a' && c <= 'f')
                    digit = uint32_t(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F')
                    digit = uint32_t(c - 'A' + 10);
                else
                    break;
                code = code * (hex ? 16 : 10) + digit;
            }
            if (q == digits || q == end || *q != ';' || !IsXmlCharacter(code)) {
                failed = p;
                return size;
            }
            // At least as many bytes as the character takes in UTF-8 are given up: "&#9;"
            // for one byte, "&#128;" for two, "&#2048;" for three, "&#65536;" for four.
            char encoded[4];
            const size_t length = EncodeUtf8(int32_t(code), encoded);
            for (size_t i = 0; i < length; ++i) *out++ = encoded[i];
            p = q + 1;
            continue;
        }
        bool replaced = false;
        for (const auto& entity : kPredefined) {
            if (rest.starts_with(entity.name)) {
                *out++ = entity.c;
                p += 1 + entity.name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) *out++ = *p++;
    }
    return size_t(out - text);
}

// Expands the references of every run of character data and every attribute value of
// the tree (CDATA sections hold none), in document order.
void ExpandGpxTreeReferences(Node& document, const TXmlUtf8Document& utf8, XmlErrorPosition& errorPosition) {
    const char* failed = nullptr;
    const auto expand = [&](auto& item) {
        if (item.value_size() == 0) return;
        const size_t size = ExpandGpxReferences(item.value(), item.value_size(), failed);
        if (failed) GpxFailAt(utf8, failed, errorPosition);
        item.value(item.value(), size);
    };
    Node* node = &document;
    while (node) {
        if (node->type() == rapidxml::node_data) expand(*node);
        for (rapidxml::xml_attribute<char>* a = node->first_attribute(); a; a = a->next_attribute()) expand(*a);
        // The next node in document order: the first child, else the next sibling of the
        // node or of the nearest ancestor that has one.
        if (Node* child = node->first_node()) {
            node = child;
            continue;
        }
        while (node != &document && !node->next_sibling()) node = node->parent();
        node = node == &document ? nullptr : node->next_sibling();
    }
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
    // End tags must close the element they end. References are left as written, since the
    // parser would turn a reference to a character XML does not have (U+0000, a surrogate)
    // into other text, or wrap a large number round to an ordinary character; they are
    // checked and replaced afterwards. Elements get no value of their own, which would
    // share the unreplaced text of their first run of data.
    constexpr int kFlags = rapidxml::parse_validate_closing_tags | rapidxml::parse_no_entity_translation |
                           rapidxml::parse_no_element_values;
    try {
        document->parse<kFlags>(copy.data());
    } catch (const rapidxml::parse_error& error) {
        GpxFailAt(utf8, error.where<char>(), errorPosition);
    }
    ExpandGpxTreeReferences(*document, utf8, errorPosition);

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
