// The XML text forms of view states and perspective parameters: written by formatting,
// read with the RapidXML DOM parser after a bound on the nesting, numbers read without the
// locale by a correctly rounded parser so that what was written reads back bit for bit.

#include <fmt/format.h>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "formats/XmlNesting.h"
#include "framework/api/ViewState.h"

namespace OrvalisCore {

namespace {

using Node = rapidxml::xml_node<char>;

// Deep enough for any document of these forms with room for foreign content.
constexpr int32_t kMaxDepth = 256;
// The most pixels a view state may ask for.
constexpr int64_t kMaxPixels = int64_t(1) << 26;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view NameOf(const rapidxml::xml_base<char>& node) { return {node.name(), node.name_size()}; }
std::string_view ValueOf(const rapidxml::xml_attribute<char>& attribute) {
    return {attribute.value(), attribute.value_size()};
}

// What a number beyond the double range reads as, as the C library reads it: infinite when
// its magnitude is too large, zero when it is too small. The decimal exponent of its first
// significant digit tells which; out of range it lies far from 0 either way.
double BeyondRange(std::string_view number) {
    const bool negative = !number.empty() && number.front() == '-';
    if (negative) number.remove_prefix(1);
    constexpr int64_t kLimit = int64_t(1) << 40;
    int64_t magnitude = 0;
    bool significant = false, afterPoint = false;
    size_t i = 0;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '.') {
            afterPoint = true;
        } else if (c < '0' || c > '9') {
            break;
        } else if (c != '0' || significant) {
            if (!significant && afterPoint) --magnitude;
            significant = true;
            if (!afterPoint) magnitude = std::min(magnitude + 1, kLimit);
        } else if (afterPoint) {
            --magnitude;
        }
        if (magnitude < -kLimit) magnitude = -kLimit;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool down = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
        int64_t exponent = 0;
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), kLimit);
        magnitude += down ? -exponent : exponent;
    }
    const double value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

// A floating-point number at the start of text (after white space), as the C library's
// reading of "%lf" takes it: false when there is none. Sets text past it.
bool ReadDouble(std::string_view& text, double& value) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    // The parser takes a minus sign but no plus sign.
    if (i < text.size() && text[i] == '+' && !(i + 1 < text.size() && text[i + 1] == '-')) ++i;
    const char* begin = text.data() + i;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error == std::errc::invalid_argument) return false;
    if (error == std::errc::result_out_of_range) value = BeyondRange(std::string_view(begin, size_t(end - begin)));
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

// The leading number of a value, 0 when there is none.
double LeadingDouble(std::string_view text) {
    double value = 0;
    return ReadDouble(text, value) ? value : 0;
}

// The leading decimal integer of a value, 0 when there is none; 10 beyond int32.
int32_t LeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '+' && !(i + 1 < text.size() && text[i + 1] == '-')) ++i;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error == std::errc::invalid_argument) return 0;
    if (error != std::errc()) throw Result(ErrorCode::Corrupt);
    return value;
}

// Two numbers, the comma straight after the first, white space allowed before each.
void ReadPair(std::string_view text, double& first, double& second) {
    double a = 0, b = 0;
    if (!ReadDouble(text, a) || text.empty() || text.front() != ',') throw Result(ErrorCode::Corrupt);
    text.remove_prefix(1);
    if (!ReadDouble(text, b)) throw Result(ErrorCode::Corrupt);
    first = a;
    second = b;
}

bool ReadFlag(std::string_view text) { return text == "true"; }

// Parses the text and hands its first element (null when there is none) to the reader
// while the document lives.
template <class F>
void ReadDocument(const char* xml, F&& read) {
    if (!xml) throw Result(ErrorCode::InvalidArgument);
    const std::string_view text(xml);
    if (!XmlNestingWithin(text, kMaxDepth)) throw Result(ErrorCode::Corrupt);
    // The parser works in place on a copy that ends in a zero byte.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    // The document holds a sizeable memory pool of its own, so it lives on the heap.
    const auto document = std::make_unique<rapidxml::xml_document<char>>();
    try {
        document->parse<rapidxml::parse_default>(copy.data());
    } catch (const rapidxml::parse_error&) {
        throw Result(ErrorCode::Corrupt);
    }
    const Node* element = document->first_node();
    while (element && element->type() != rapidxml::node_element) element = element->next_sibling();
    read(element);
}

// Runs the reading of a record that replaces the destination only on success.
template <class F>
uint32_t CodeOf(F&& read) noexcept {
    try {
        read();
        return ErrorCode::None;
    } catch (...) {
        return CurrentExceptionCode();
    }
}

}  // namespace

void ReadPerspectiveParamElement(PerspectiveParam& param, const Node* element) {
    if (!element || NameOf(*element) != "OrvalisPerspectiveParam") throw Result(ErrorCode::Corrupt);
    for (const rapidxml::xml_attribute<char>* a = element->first_attribute(); a; a = a->next_attribute()) {
        const std::string_view name = NameOf(*a);
        const std::string_view value = ValueOf(*a);
        if (name == "position_degrees")
            ReadPair(value, param.positionLongitude, param.positionLatitude);
        else if (name == "auto_position")
            param.autoPosition = ReadFlag(value);
        else if (name == "height_in_meters")
            param.height = LeadingDouble(value);
        else if (name == "azimuth_degrees")
            param.azimuth = LeadingDouble(value);
        else if (name == "auto_azimuth")
            param.autoAzimuth = ReadFlag(value);
        else if (name == "declination_degrees")
            param.declination = LeadingDouble(value);
        else if (name == "rotation_degrees")
            param.rotation = LeadingDouble(value);
        else if (name == "field_of_view_degrees")
            param.fieldOfView = LeadingDouble(value);
    }
}

std::string PerspectiveParam::ToXml() const {
    return fmt::format(
        "<OrvalisPerspectiveParam position_degrees='{:.17g},{:.17g}' auto_position='{}' height_in_meters='{:.17g}' "
        "azimuth_degrees='{:.17g}' auto_azimuth='{}' declination_degrees='{:.17g}' rotation_degrees='{:.17g}' "
        "field_of_view_degrees='{:.17g}'/>",
        positionLongitude, positionLatitude, autoPosition, height, azimuth, autoAzimuth, declination, rotation,
        fieldOfView);
}

PerspectiveParam::PerspectiveParam(const char* xml) {
    ReadDocument(xml, [this](const Node* element) { ReadPerspectiveParamElement(*this, element); });
}

uint32_t PerspectiveParam::ReadFromXml(const char* xml) {
    return CodeOf([&] { *this = PerspectiveParam(xml); });
}

std::string ViewState::ToXml() const {
    const std::string perspective = perspectiveParam.ToXml();
    return fmt::format(
        "<OrvalisViewState width_in_pixels='{}' height_in_pixels='{}' view_center_degrees='{:.17g},{:.17g}' "
        "scale_denominator='{:.17g}' rotation_degrees='{:.17g}' perspective='{}'>{}</OrvalisViewState>",
        width, height, centerLongitude, centerLatitude, scaleDenominator, rotation, perspectiveOn, perspective);
}

ViewState::ViewState(const char* xml) {
    ReadDocument(xml, [this](const Node* root) {
        if (!root || NameOf(*root) != "OrvalisViewState") throw Result(ErrorCode::Corrupt);
        for (const rapidxml::xml_attribute<char>* a = root->first_attribute(); a; a = a->next_attribute()) {
            const std::string_view name = NameOf(*a);
            const std::string_view value = ValueOf(*a);
            if (name == "width_in_pixels")
                width = LeadingInt(value);
            else if (name == "height_in_pixels")
                height = LeadingInt(value);
            else if (name == "view_center_degrees")
                ReadPair(value, centerLongitude, centerLatitude);
            else if (name == "scale_denominator")
                scaleDenominator = LeadingDouble(value);
            else if (name == "rotation_degrees")
                rotation = LeadingDouble(value);
            else if (name == "perspective")
                perspectiveOn = ReadFlag(value);
        }
        // Sizes are otherwise stored as read; a view of them is refused when it is set.
        if (width > 0 && height > 0 && int64_t(width) * height > kMaxPixels) throw Result(ErrorCode::Corrupt);
        for (const Node* child = root->first_node(); child; child = child->next_sibling()) {
            if (child->type() == rapidxml::node_element && NameOf(*child) == "OrvalisPerspectiveParam") {
                ReadPerspectiveParamElement(perspectiveParam, child);
                break;
            }
        }
    });
}

uint32_t ViewState::ReadFromXml(const char* xml) {
    return CodeOf([&] { *this = ViewState(xml); });
}

}  // namespace OrvalisCore
