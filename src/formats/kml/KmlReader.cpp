#include "formats/kml/KmlReader.h"

#include <clipper.hpp>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "formats/CoordinateText.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MemoryMapDataBase.h"
#include "mapdata/PackedRTree.h"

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

using KmlClipperPath = ClipperLib::Path;

// Twice the signed area of a ring of Clipper's, exactly (positive anticlockwise, y up).
__int128 KmlTwiceArea(const KmlClipperPath& ring) {
    __int128 twice = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const ClipperLib::IntPoint& a = ring[i];
        const ClipperLib::IntPoint& b = ring[i + 1 == n ? 0 : i + 1];
        twice += __int128(a.X) * b.Y - __int128(b.X) * a.Y;
    }
    return twice;
}

// The bounds of the contours [first, end) of the outline.
Rect KmlRingsBounds(const Outline& outline, size_t first, size_t end) {
    Rect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (size_t i = first; i < end; ++i) {
        const ContourView c = outline.Contour(i);
        for (size_t j = 0; j < c.PointCount(); ++j) {
            const OutlinePoint q = c.Point(j);
            bounds.minX = std::min(bounds.minX, q.x);
            bounds.minY = std::min(bounds.minY, q.y);
            bounds.maxX = std::max(bounds.maxX, q.x);
            bounds.maxY = std::max(bounds.maxY, q.y);
        }
    }
    return bounds;
}

// Whether two rectangles share more than an edge or a corner.
bool KmlBoundsOverlap(const Rect& a, const Rect& b) {
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

// Whether Clipper's work on the rings stays within bounds that a document cannot blow up:
// rings that cross each other many times (two combs, teeth across teeth) make a union of
// as many holes, and many edges over one span of heights make its sweep visit every edge
// at every height. Two counts bound that work: over all edges, the distinct heights of
// vertices that each edge spans (the sweep's steps), and the pairs of edges whose bounds
// meet (which holds every crossing), each within a budget that real outlines of hundreds
// of thousands of points stay well within.
bool KmlUnionWithinReach(const std::vector<const MContour*>& rings) {
    constexpr uint64_t kMaxSweepSteps = uint64_t(1) << 27;
    constexpr uint64_t kPairsPerEdge = 16;
    constexpr uint64_t kMaxExtraPairs = uint64_t(1) << 20;
    std::vector<int32_t> heights;
    std::vector<PackedRTree::Entry> edges;
    for (const MContour* ring : rings) {
        const size_t n = ring->PointCount();
        for (size_t j = 0; j < n; ++j) {
            const OutlinePoint a = ring->Point(j);
            const OutlinePoint b = ring->Point(j + 1 == n ? 0 : j + 1);
            heights.push_back(a.y);
            PackedRTree::Entry edge;
            edge.rect = Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            edges.push_back(edge);
        }
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    uint64_t steps = 0;
    for (const PackedRTree::Entry& edge : edges) {
        const auto low = std::lower_bound(heights.begin(), heights.end(), edge.rect.minY);
        const auto high = std::lower_bound(low, heights.end(), edge.rect.maxY);
        steps += uint64_t(high - low);
        if (steps > kMaxSweepSteps) return false;
    }
    PackedRTree index;
    index.Build(edges);
    const uint64_t maxPairs = kPairsPerEdge * edges.size() + kMaxExtraPairs;
    uint64_t pairs = 0;
    for (const PackedRTree::Entry& edge : edges) {
        index.Search(edge.rect, [&pairs](size_t) { ++pairs; });
        if (pairs > maxPairs) return false;
    }
    return true;
}

// The polygon outline's contours from starts[k] up to the next start (or the end) are the
// rings of one Polygon element. The engine fills an object's rings even-odd, which leaves
// a hole where two Polygons overlap or one lies inside another; other readers fill the
// union. Polygons whose bounds overlap no other Polygon's cannot share area with one and
// keep their rings. Each of the others is taken as the engine fills it alone (even-odd
// over its own rings, tidied by Clipper into outer rings anticlockwise and holes
// clockwise), and the union of those is worked out. When its area is the sum of theirs,
// they meet at most along edges, where even-odd over all rings fills the union already,
// and every ring stays as written; else their rings are replaced by the union's, after
// the rings of the Polygons kept: each outer ring (anticlockwise) followed by its holes
// (clockwise), closed. Rings beyond the reach of KmlUnionWithinReach stay as written.
void UniteKmlPolygons(Outline& outline, const std::vector<size_t>& starts) {
    const size_t count = starts.size();
    const auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : outline.ContourCount(); };
    // The Polygons whose bounds overlap another's, found through an index of their bounds.
    // Bounds without area (a Polygon of no points, or of points on one line) fill nothing
    // and are left out. Should the searches meet too many bounds (many Polygons over one
    // another), every Polygon takes part in the union.
    const auto hasArea = [](const Rect& r) { return r.minX < r.maxX && r.minY < r.maxY; };
    std::vector<Rect> bounds(count);
    std::vector<PackedRTree::Entry> entries;
    for (size_t k = 0; k < count; ++k) {
        bounds[k] = KmlRingsBounds(outline, starts[k], endOf(k));
        if (!hasArea(bounds[k])) continue;
        PackedRTree::Entry entry;
        entry.rect = bounds[k];
        entry.key = k;
        entries.push_back(entry);
    }
    PackedRTree index;
    index.Build(entries);
    std::vector<bool> overlapping(count, false);
    size_t overlappingCount = 0;
    const auto mark = [&](size_t k) {
        if (!overlapping[k]) ++overlappingCount;
        overlapping[k] = true;
    };
    const uint64_t maxVisits = 16 * uint64_t(count) + (uint64_t(1) << 20);
    uint64_t visits = 0;
    for (size_t k = 0; k < count; ++k) {
        if (overlapping[k] || !hasArea(bounds[k])) continue;
        // Touching bounds are passed over.
        index.Search(bounds[k], [&](size_t i) {
            ++visits;
            const size_t other = size_t(index.Key(i));
            if (other == k || !KmlBoundsOverlap(bounds[k], bounds[other])) return;
            mark(k);
            mark(other);
        });
        if (visits > maxVisits) {
            for (size_t m = 0; m < count; ++m)
                if (hasArea(bounds[m])) mark(m);
            break;
        }
    }
    if (overlappingCount == 0) return;
    std::vector<const MContour*> rings;
    for (size_t k = 0; k < count; ++k) {
        if (!overlapping[k]) continue;
        for (size_t i = starts[k], end = endOf(k); i < end; ++i) rings.push_back(&outline.Contours()[i]);
    }
    if (!KmlUnionWithinReach(rings)) return;

    try {
        ClipperLib::Paths members;
        __int128 membersTwiceArea = 0;
        ClipperLib::Clipper clipper;
        for (size_t k = 0; k < count; ++k) {
            if (!overlapping[k]) continue;
            clipper.Clear();
            for (size_t i = starts[k], end = endOf(k); i < end; ++i) {
                const ContourView c = outline.Contour(i);
                KmlClipperPath ring;
                ring.reserve(c.PointCount());
                for (size_t j = 0; j < c.PointCount(); ++j) {
                    const OutlinePoint q = c.Point(j);
                    ring.emplace_back(ClipperLib::cInt(q.x), ClipperLib::cInt(q.y));
                }
                clipper.AddPath(ring, ClipperLib::ptSubject, true);  // a ring of under three points adds nothing
            }
            ClipperLib::Paths member;
            clipper.Execute(ClipperLib::ctUnion, member, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
            for (KmlClipperPath& ring : member) {
                membersTwiceArea += KmlTwiceArea(ring);
                members.push_back(std::move(ring));
            }
        }
        clipper.Clear();
        clipper.AddPaths(members, ClipperLib::ptSubject, true);
        ClipperLib::PolyTree united;
        clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        __int128 unitedTwiceArea = 0;
        for (const ClipperLib::PolyNode* node = united.GetFirst(); node; node = node->GetNext())
            unitedTwiceArea += KmlTwiceArea(node->Contour);
        if (unitedTwiceArea == membersTwiceArea) return;
        Outline rings;
        for (size_t k = 0; k < count; ++k) {
            if (overlapping[k]) continue;
            for (size_t i = starts[k], end = endOf(k); i < end; ++i)
                rings.Contours().push_back(std::move(outline.Contours()[i]));
        }
        for (const ClipperLib::PolyNode* node = united.GetFirst(); node; node = node->GetNext()) {
            Contour& ring = rings.AppendContour();
            // Clipper's points lie within the bounds of the points given, all int32.
            for (const ClipperLib::IntPoint& q : node->Contour)
                ring.AppendPoint(OutlinePoint(int32_t(q.X), int32_t(q.Y)));
            ring.SetClosed(true);
        }
        outline = std::move(rings);
    } catch (const ClipperLib::clipperException&) {
        // Clipper takes every int32 point; should it fail, the rings stay as written.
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

void CKmlHandler::Characters(const MString& text) { iText.Append(text); }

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
        iText.Clear();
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
        if (iDepth[e]++ == 0 && InsideGeometry()) iText.Clear();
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
    if (iPolygonStarts.size() > 1) UniteKmlPolygons(iOutlines[2], iPolygonStarts);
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
        double values[2];
        for (double& value : values) {
            const uint16_t* start = p;
            while (p != end && *p != ',' && !IsSeparator(*p)) ++p;
            value = ParseCoordinateValue(start, size_t(p - start));
            if (p != end && *p == ',') ++p;
        }
        Point point;
        try {
            iDataBase.DegreesToMapPoint(values[0], values[1], point);
        } catch (const Result& result) {
            // A position outside the projection's range or the map's integer range.
            if (result.Code() == ErrorCode::ProjectionOverflow) throw Result(ErrorCode::Corrupt);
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

void ReadKml(const CMapDataBase& dataBase, MInputStream& stream, KmlObjectSink sink) {
    CKmlHandler handler(dataBase, std::move(sink));
    Sax::CXmlReader reader(&handler);
    reader.Parse(stream);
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
