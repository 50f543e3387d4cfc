#include "formats/kml/KmlReader.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "formats/CoordinateText.h"
#include "geometry/arrangement/PolygonArea.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisCore {

namespace {

constexpr std::u16string_view kElementNames[] = {
    u"kml",  u"Document",   u"Folder",  u"Style",           u"Placemark",       u"styleUrl",   u"name",
    u"description", u"ExtendedData", u"Data", u"value",     u"Point",           u"LineString", u"Polygon",
    u"outerBoundaryIs", u"innerBoundaryIs", u"LinearRing",  u"coordinates"};

bool IsSeparator(uint16_t c) { return c <= 0x20; }

// Reverses the order of the points, keeping the closed flag.
void Reverse(Contour& contour) {
    size_t i = 0;
    size_t j = contour.PointCount();
    while (i + 1 < j) {
        --j;
        OutlinePoint a = contour.Point(i);
        contour.SetPoint(i, contour.Point(j));
        contour.SetPoint(j, a);
        ++i;
    }
}

}  // namespace

CKmlHandler::CKmlHandler(const CMapDataBase& dataBase, KmlObjectSink sink)
    : iDataBase(dataBase), iSink(std::move(sink)) {}

CKmlHandler::Element CKmlHandler::Classify(const MString& name) {
    const std::u16string_view view = name.View();
    for (int32_t i = 0; i < kElementCount; ++i) {
        if (view == kElementNames[i]) return Element(i);
    }
    return kOther;
}

void CKmlHandler::Characters(const MString& text) {
    // Where the run begins in the document, in bytes (asking for the line and column would
    // have the parser count them all along): the place of bad coordinates is counted from it
    // only once the parse has failed.
    if (Inside(kCoordinates) && iLocator) iCoordinateRuns.push_back({iText.Length(), iLocator->ByteIndex()});
    iText.Append(text);
}

void CKmlHandler::ClearText() {
    iText.Clear();
    iCoordinateRuns.clear();
}

void CKmlHandler::EnterUnnested(Element e) {
    if (iDepth[e]++ != 0) throw Result(ErrorCode::Corrupt);
}

void CKmlHandler::StartElement(const MString&, const MString&, const MString& qualifiedName,
                               const Sax::MAttributes& attributes) {
    // Markup inside a text element is part of nothing the reader keeps.
    if (Inside(kStyleUrl) || Inside(kName) || Inside(kDescription) || Inside(kValue)) return;
    const Element e = Classify(qualifiedName);
    switch (e) {
    case kKml:
    case kDocument:
    case kStyle:
        EnterUnnested(e);
        break;
    case kFolder:
        ++iDepth[e];
        break;
    case kPlacemark:
        EnterUnnested(e);
        iKind = -1;
        for (Outline& outline : iOutlines) outline.Contours().clear();
        iKindCount = 0;
        iPolygonStarts.clear();
        iFeatureInfo = FeatureInfo();
        iName.Clear();
        iAttributes.Clear();
        break;
    case kStyleUrl:
    case kName:
    case kDescription:
    case kValue:
        ++iDepth[e];
        ClearText();
        break;
    case kExtendedData:
        EnterUnnested(e);
        if (!Inside(kPlacemark)) throw Result(ErrorCode::Corrupt);
        break;
    case kData:
        EnterUnnested(e);
        if (!Inside(kExtendedData)) throw Result(ErrorCode::Corrupt);
        iDataName.Clear();
        for (size_t i = 0; i < attributes.Count(); ++i) {
            if (attributes.QualifiedName(i).View() == u"name") iDataName.Set(attributes.Value(i));
        }
        break;
    case kPoint:
    case kLineString:
    case kPolygon: {
        // A geometry element directly in another one belongs to neither.
        if (InsideGeometry()) throw Result(ErrorCode::Corrupt);
        EnterUnnested(e);
        if (!Inside(kPlacemark)) throw Result(ErrorCode::Corrupt);
        iKind = e == kPoint ? 0 : e == kLineString ? 1 : 2;
        if (iKind == 2) iPolygonStarts.push_back(iOutlines[2].ContourCount());
        if (std::find(iKinds, iKinds + iKindCount, iKind) == iKinds + iKindCount) iKinds[iKindCount++] = iKind;
        break;
    }
    case kOuterBoundaryIs:
    case kInnerBoundaryIs:
        EnterUnnested(e);
        if (!Inside(kPolygon) || Inside(e == kOuterBoundaryIs ? kInnerBoundaryIs : kOuterBoundaryIs))
            throw Result(ErrorCode::Corrupt);
        break;
    case kLinearRing:
        EnterUnnested(e);
        if (!Inside(kOuterBoundaryIs) && !Inside(kInnerBoundaryIs)) throw Result(ErrorCode::Corrupt);
        break;
    case kCoordinates:
        if (iDepth[e]++ == 0 && InsideGeometry()) ClearText();
        break;
    default:
        break;
    }
}

void CKmlHandler::EndElement(const MString&, const MString&, const MString& qualifiedName) {
    const Element e = Classify(qualifiedName);
    // Inside a text element only its own end counts.
    if (Inside(kStyleUrl)) {
        if (e == kStyleUrl && --iDepth[e] == 0 && Inside(kPlacemark)) {
            if (iText.Last(11).View() == u"ylw-pushpin")
                iLayer.Set(u"pushpin");
            else if (iText.Length() > 1 && iText[0] == '#')
                iLayer.Set(iText.Data() + 1, iText.Length() - 1);
            else
                iLayer.Clear();
        }
        return;
    }
    if (Inside(kName)) {
        if (e == kName && --iDepth[e] == 0) iName.Set(iText);
        return;
    }
    if (Inside(kDescription)) {
        if (e == kDescription && --iDepth[e] == 0) {
            iAttributes.Append(uint16_t(0));
            iAttributes.Append(u"desc=");
            iAttributes.Append(iText);
        }
        return;
    }
    if (Inside(kValue)) {
        if (e == kValue && --iDepth[e] == 0) iDataValue.Set(iText);
        return;
    }
    switch (e) {
    case kKml:
    case kDocument:
    case kFolder:
    case kStyle:
    case kExtendedData:
    case kPoint:
    case kLineString:
    case kPolygon:
    case kOuterBoundaryIs:
    case kInnerBoundaryIs:
    case kLinearRing:
        // An end without its start (the XML reader refuses those) leaves the counter alone.
        if (iDepth[e] > 0) --iDepth[e];
        break;
    case kPlacemark:
        if (iDepth[e] > 0 && --iDepth[e] == 0) EndPlacemark();
        break;
    case kData:
        if (iDepth[e] > 0 && --iDepth[e] == 0) EndData();
        break;
    case kCoordinates:
        // Coordinates outside a geometry element belong to nothing and are skipped.
        if (iDepth[e] > 0 && --iDepth[e] == 0 && InsideGeometry()) ReadCoordinates();
        break;
    default:
        break;
    }
}

void CKmlHandler::EndPlacemark() {
    // The name becomes the label, in front of the attributes.
    iAttributes.Replace(0, 0, iName);
    if (iKindCount == 0) throw Result(ErrorCode::Unimplemented);
    // A geometry without points fails the placemark before any of its objects is added.
    for (int32_t i = 0; i < iKindCount; ++i) {
        if (iOutlines[iKinds[i]].IsEmpty()) throw Result(ErrorCode::InvalidArgument);
    }
    // The Polygons of a MultiGeometry fill their union, as other readers fill them.
    if (iPolygonStarts.size() > 1) UnitePolygons(iOutlines[2], iPolygonStarts);
    for (int32_t i = 0; i < iKindCount; ++i) iSink(iKinds[i], iLayer, iOutlines[iKinds[i]], iAttributes, iFeatureInfo);
}

void CKmlHandler::EndData() {
    if (iDataName.IsEmpty() || iDataValue.IsEmpty()) return;
    if (iDataName.View() == u"Type" && !iFeatureInfo.IsRoute()) {
        // A decimal number of the sub-type range, written out in full; anything else stays
        // an attribute.
        size_t used = 0;
        const int64_t number = iDataValue.Length() <= 10 ? iDataValue.ToInt64(&used) : -1;
        if (used == iDataValue.Length() && number >= 0 && number <= int64_t(FeatureInfo::MaxSubType)) {
            iFeatureInfo = FeatureInfo::FromValue((iFeatureInfo.Value() & ~FeatureInfo::SubTypeMask) |
                                                  (uint32_t(number) << 21));
            return;
        }
    }
    iAttributes.Append(uint16_t(0));
    iAttributes.Append(iDataName);
    iAttributes.Append(uint16_t('='));
    iAttributes.Append(iDataValue);
}

void CKmlHandler::ReadCoordinates() {
    Contour& contour = iOutlines[iKind].AppendContour();
    const uint16_t* p = iText.Data();
    const uint16_t* const end = p + iText.Length();
    for (;;) {
        while (p != end && IsSeparator(*p)) ++p;
        if (p == end) break;
        const uint16_t* const tuple = p;
        Point point;
        try {
            double values[2];
            for (double& value : values) {
                const uint16_t* start = p;
                while (p != end && *p != ',' && !IsSeparator(*p)) ++p;
                value = ParseCoordinateValue(start, size_t(p - start));
                if (p != end && *p == ',') ++p;
            }
            iDataBase.DegreesToMapPoint(values[0], values[1], point);
        } catch (const Result& result) {
            // Text that is not a number, or a position outside the projection's range or the
            // map's integer range; other failures (no projection) are not the document's.
            if (result.Code() == ErrorCode::Corrupt || result.Code() == ErrorCode::ProjectionOverflow)
                ThrowBadCoordinates(size_t(tuple - iText.Data()));
            throw;
        }
        contour.AppendPoint(OutlinePoint(point));
        while (p != end && !IsSeparator(*p)) ++p;
    }
    if (Inside(kOuterBoundaryIs) || Inside(kInnerBoundaryIs)) {
        contour.SetClosed(true);
        const double area = contour.Area();
        if (Inside(kOuterBoundaryIs) ? area <= 0 : area > 0) Reverse(contour);
    }
}

void CKmlHandler::ThrowBadCoordinates(size_t offset) {
    // The byte of the document where the text at the offset begins: that of the run holding it
    // and the run's characters before it in UTF-8 (a run is the document's own characters, the
    // parser ending one at every line break and reference).
    auto run = std::upper_bound(iCoordinateRuns.begin(), iCoordinateRuns.end(), offset,
                                [](size_t at, const TTextRun& r) { return at < r.offset; });
    if (run != iCoordinateRuns.begin()) {
        --run;
        int64_t bytes = run->byteIndex;
        for (size_t i = run->offset; i < offset; ++i) {
            const uint16_t unit = iText[i];
            bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit & 0xF800) == 0xD800 ? 2 : 3;
        }
        iBadCoordinatesByte = bytes;
    }
    if (iLocator) iBadCoordinatesParsePlace = {uint64_t(iLocator->LineNumber()), uint64_t(iLocator->ColumnNumber())};
    throw Result(ErrorCode::BadCoordinates);
}

namespace {

// Whether a document begins as one in UTF-8 does: not with the marks of UTF-16 or UTF-32, and
// with an XML declaration, if any, that names no other encoding.
bool BeginsAsUtf8(const uint8_t* data, size_t length) {
    const std::string_view start(reinterpret_cast<const char*>(data), length);
    if (start.starts_with("\xFE\xFF") || start.starts_with("\xFF\xFE") ||
        start.starts_with(std::string_view("\0<", 2)) || start.starts_with(std::string_view("<\0", 2)) ||
        start.starts_with(std::string_view("\0\0", 2)))
        return false;
    const std::string_view body = start.starts_with("\xEF\xBB\xBF") ? start.substr(3) : start;
    if (!body.starts_with("<?xml")) return true;
    const size_t end = body.find("?>");
    const size_t name = body.substr(0, end).find("encoding");
    if (name == std::string_view::npos) return true;
    const size_t quote = body.find_first_of("\"'", name);
    if (quote == std::string_view::npos) return false;
    std::string encoding;
    for (size_t i = quote + 1; i < body.size() && body[i] != body[quote]; ++i)
        encoding += char(std::tolower(uint8_t(body[i])));
    return encoding == "utf-8" || encoding == "utf8";
}

// The line (from 1) and column (from 0, in characters) of a byte of a UTF-8 document, counted
// from its start: a line feed, a carriage return or the two together end a line. None where
// the document is in another encoding; Result of the stream where it cannot go back (a pipe).
std::optional<std::pair<uint64_t, uint64_t>> PlaceOfByte(MInputStream& stream, int64_t start, int64_t byte) {
    uint64_t line = 1, column = 0;
    bool afterReturn = false, first = true;
    stream.Seek(start);
    for (int64_t left = byte; left > 0 && !stream.EndOfData();) {
        const uint8_t* data = nullptr;
        size_t length = 0;
        stream.Read(data, length);
        if (length == 0) break;
        if (first && !BeginsAsUtf8(data, length)) return std::nullopt;
        first = false;
        const size_t used = size_t(std::min<int64_t>(left, int64_t(length)));
        for (size_t i = 0; i < used; ++i) {
            const uint8_t b = data[i];
            if (b == '\n' || b == '\r') {
                if (!(b == '\n' && afterReturn)) ++line;
                column = 0;
            } else if ((b & 0xC0) != 0x80) {
                ++column;
            }
            afterReturn = b == '\r';
        }
        left -= int64_t(used);
    }
    return std::make_pair(line, column);
}

}  // namespace

void ReadKml(const CMapDataBase& dataBase, MInputStream& stream, KmlObjectSink sink) {
    CKmlHandler handler(dataBase, std::move(sink));
    Sax::CXmlReader reader(&handler);
    const int64_t start = stream.Position();
    try {
        reader.Parse(stream);
    } catch (const Result& result) {
        // Bad coordinates get their place now that the parser has let go of the stream: that
        // of their tuple, or where the stream cannot be read again or is not in UTF-8, that of
        // the coordinates' end.
        if (result.Code() != ErrorCode::BadCoordinates) throw;
        std::optional<std::pair<uint64_t, uint64_t>> place;
        try {
            if (handler.BadCoordinatesByte() >= 0) place = PlaceOfByte(stream, start, handler.BadCoordinatesByte());
        } catch (const Result&) {
        }
        const auto [line, column] = place ? *place : handler.BadCoordinatesParsePlace();
        throw Result(BadCoordinatesCode(line, column));
    }
}

void LoadKml(CMemoryMapDataBase& dataBase, MInputStream& stream) {
    ReadKml(dataBase, stream, [&dataBase](int32_t kind, const MString& layer, const MPath& geometry,
                                          const MString& attributes, FeatureInfo info) {
        dataBase.AddObject(kind, layer, geometry, attributes, info);
    });
}

void InstallKmlReader() {
    CMemoryMapDataBase::SetKmlReader([](MInputStream& stream, CMemoryMapDataBase& dataBase) { LoadKml(dataBase, stream); });
}

}  // namespace OrvalisCore
