/*
 * Writes each kind of location as one complete OpenLR XML document on the encoder's stream. Each
 * writer builds a TXmlDocument, nests TOpenElement objects in it, closes them from the innermost
 * outwards and finishes with End(). The route-based writers check their arguments before the
 * document is built, and take distances and reference points from helpers shared with the other
 * encoder forms. An argument that is judged only when its element is written can still fail
 * halfway, which leaves a partial document on the stream.
 */
#include "formats/openlr/XmlEncoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/Result.h"
#include "base/Rounding.h"
#include "formats/openlr/EncoderFramework.h"
#include "formats/openlr/XmlDocument.h"
#include "routing/route/Route.h"

namespace OrvalisCore::OpenLR {

namespace {

// The position in the table is the code that callers pass, so the order of the entries is part of
// the output: side 2 is written as LEFT.
constexpr std::array<std::string_view, 4> kSidesOfRoad = {"ON_ROAD_OR_UNKNOWN", "RIGHT", "LEFT", "BOTH"};
constexpr std::array<std::string_view, 4> kOrientations = {"NO_ORIENTATION_OR_UNKNOWN", "WITH_LINE_DIRECTION",
                                                           "AGAINST_LINE_DIRECTION", "BOTH"};

// The name of a code of a four-entry table; Result 10 outside it.
std::string_view NameOf(const std::array<std::string_view, 4>& names, int32_t code) {
    // The size is cast to a signed type so that a negative code is compared as a negative number.
    // With four entries, 0 to 3 pass, and -1 and 4 throw.
    if (code < 0 || code >= int32_t(names.size())) throw Result(ErrorCode::Corrupt);
    return names[size_t(code)];
}

// Called before the TXmlDocument is built, so a route without segments fails with nothing on the
// stream.
void RequireSegments(const Route& route) {
    if (route.Segments().empty()) throw Result(ErrorCode::InvalidArgument);
}

// Goes through the segments in travel order, because the reference points must appear in the
// document in that order. The closed flag goes to every call, since the ending of a closed line
// differs from that of an open one.
void WriteAllLocationReferencePoints(TXmlDocument& document, const Route& route, bool closed) {
    for (size_t i = 0; i < route.Segments().size(); ++i) WriteLocationReferencePoints(document, route, i, closed);
}

// The metres along a start or end piece of a length; 0 for one without.
double PieceMetres(MEncoderFramework& framework, const TRouteEndRoad& piece) {
    // The length is tested first because measuring a path of fewer than two points fails, and a
    // route without such a piece must give 0 instead.
    return piece.length > 0 ? MetresAlong(framework, piece.path) : 0;
}

// Two segments of one road: the same road type, name and reference.
bool SameRoad(const RouteSegment& a, const RouteSegment& b) {
    // The comparison is exact, and empty texts are equal too: two adjoining unnamed segments of
    // one road type count as the same road.
    return a.featureInfo.Type() == b.featureInfo.Type() && a.name == b.name && a.ref == b.ref;
}

// Shared by the rectangle and grid writers. The corners are written as passed, without sorting, so
// the caller decides which is the lower left.
void WriteRectangleElement(TXmlDocument& document, const Point2<double>& lowerLeft, const Point2<double>& upperRight) {
    TOpenElement rectangle(document, "Rectangle");
    document.Coordinates("LowerLeft", lowerLeft);
    document.Coordinates("UpperRight", upperRight);
    rectangle.Close();
}

}  // namespace

void CXmlEncoder::WriteLine(const MString& id, const Route& route) {
    if (id.IsEmpty()) throw Result(ErrorCode::InvalidArgument);
    RequireSegments(route);
    TXmlDocument document(*iStream, Framework(), iWriteDeclaration, id);
    TOpenElement line(document, "LineLocationReference");
    WriteAllLocationReferencePoints(document, route, false);
    // The pieces are measured after the reference points are written, so a failure here comes when
    // part of the document is already on the stream.
    const double positive = PieceMetres(Framework(), route.StartRoad());
    const double negative = PieceMetres(Framework(), route.EndRoad());
    // The Offsets element appears only when at least one offset does. The tests look at the
    // unrounded metres, so even a piece of a fraction of a metre gets its element.
    if (positive > 0 || negative > 0) {
        TOpenElement offsets(document, "Offsets");
        if (positive > 0) document.Format("<PosOff>{}</PosOff>", RoundNonNegative(positive));
        if (negative > 0) document.Format("<NegOff>{}</NegOff>", RoundNonNegative(negative));
        offsets.Close();
    }
    line.Close();
    document.End();
}

void CXmlEncoder::WriteClosedLine(const MString& id, const Route& route) {
    if (id.IsEmpty()) throw Result(ErrorCode::InvalidArgument);
    RequireSegments(route);
    TXmlDocument document(*iStream, Framework(), iWriteDeclaration, id);
    TOpenElement area(document, "AreaLocationReference");
    TOpenElement closedLine(document, "ClosedLineLocationReference");
    // Passing true makes the last segment end in the closed form. No offsets follow, so the
    // route's start and end pieces are not looked at.
    WriteAllLocationReferencePoints(document, route, true);
    closedLine.Close();
    area.Close();
    document.End();
}

void CXmlEncoder::WriteGeoCoordinate(const MString& id, const Point2<double>& point) {
    TXmlDocument document(*iStream, Framework(), iWriteDeclaration, id);
    TOpenElement location(document, "PointLocationReference");
    TOpenElement coordinate(document, "GeoCoordinate");
    document.Coordinates("Coordinates", point);
    coordinate.Close();
    location.Close();
    document.End();
}

// Works on a copy of the route cut down to one segment around the location, so the caller's route
// stays unchanged. For example, with the nearest of five segments at index 3, the location 120 m
// along it, and segment 2 a 400 m stretch of the same road, the two are joined, the distance
// becomes 520 m, and segments 0, 1 and 4 are dropped together with both end pieces.
void CXmlEncoder::WritePointAlongLine(const MString& id, const Route& route, Point location,
                                      const Point2<double>* pointOfInterest, int32_t sideOfRoad, int32_t orientation) {
    if (id.IsEmpty()) throw Result(ErrorCode::InvalidArgument);
    // The segment nearest to the location, joined with the one before it when that is the
    // same road (a route planned through the location breaks its road there), alone with
    // the route's pieces beyond it. The location is measured from the start of what is
    // kept, and the two location reference points around it are written.
    const std::unique_ptr<Route> copy = route.Copy();
    auto& segments = copy->Segments();
    const TRoutePosition nearest = copy->NearestPosition(location, -1, 0);
    // A negative index is tested before the cast, which would turn it into a huge number.
    if (nearest.segmentIndex < 0 || size_t(nearest.segmentIndex) >= segments.size())
        throw Result(ErrorCode::InvalidArgument);
    size_t a = size_t(nearest.segmentIndex);
    // A negative line index is raised to 0 before the cast to size_t, so measuring starts at the
    // first line of the path.
    double along = MetresAlong(Framework(), segments[a]->path, size_t(std::max(nearest.lineIndex, 0)), nearest.point);
    if (a >= 1 && SameRoad(*segments[a - 1], *segments[a])) {
        RouteSegment& before = *segments[a - 1];
        // The earlier segment must be measured before the append: afterwards its path also holds
        // the nearest segment, whose metres would then be counted twice.
        along += MetresAlong(Framework(), before.path);
        before.path.AppendContour(segments[a]->path.View());
        before.distance += segments[a]->distance;
        // The joined segment now sits at the earlier index. The old one behind it is removed by
        // the next step, which erases everything after a.
        --a;
    }
    // The tail goes first because erasing the front shifts the indexes and would leave a pointing
    // at the wrong segment. The end piece continues the route's last segment, so it is dropped
    // when that segment is cut off.
    if (a + 1 < segments.size()) {
        segments.erase(segments.begin() + std::ptrdiff_t(a + 1), segments.end());
        copy->EndRoad() = TRouteEndRoad();
    }
    // Likewise the start piece belongs before the first segment, and it stays only when that
    // segment is the one kept.
    if (a > 0) {
        segments.erase(segments.begin(), segments.begin() + std::ptrdiff_t(a));
        copy->StartRoad() = TRouteEndRoad();
    }
    // Added after the cutting, so that only a start piece that is still in the copy counts towards
    // the distance.
    along += PieceMetres(Framework(), copy->StartRoad());

    // Opened only now, so a failure while searching or measuring above writes nothing.
    TXmlDocument document(*iStream, Framework(), iWriteDeclaration, id);
    TOpenElement point(document, "PointLocationReference");
    TOpenElement kind(document, pointOfInterest ? "PoiWithAccessPoint" : "PointAlongLine");
    if (pointOfInterest) document.Coordinates("Coordinates", *pointOfInterest);
    // Returns the distance from the first of the two points written to the location, which is what
    // PosOff holds, and not the distance from the start of the kept segment.
    const double offset = WriteBracketingReferencePoints(document, *copy, along);
    if (offset > 0) {
        TOpenElement offsets(document, "Offsets");
        document.Format("<PosOff>{}</PosOff>", RoundNonNegative(offset));
        offsets.Close();
    }
    document.Format("<SideOfRoad>{}</SideOfRoad>\n", NameOf(kSidesOfRoad, sideOfRoad));
    document.Format("<Orientation>{}</Orientation>\n", NameOf(kOrientations, orientation));
    kind.Close();
    point.Close();
    document.End();
}

void CXmlEncoder::WriteCircle(const MString& id, const Point2<double>& centre, double radius) {
    TXmlDocument document(*iStream, Framework(), iWriteDeclaration, id);
    TOpenElement area(document, "AreaLocationReference");
    TOpenElement circle(document, "CircleLocationReference");
    TOpenElement coordinate(document, "GeoCoordinate");
    document.Coordinates("Coordinates", centre);
    coordinate.Close();
    // The radius is judged here, after the centre has been written, so a radius that is refused
    // leaves a partial document.
    document.Format("<Radius>{}</Radius>\n", RoundNonNegative(radius));
    circle.Close();
    area.Close();
    document.End();
}

void CXmlEncoder::WriteRectangle(const MString& id, const Point2<double>& lowerLeft, const Point2<double>& upperRight) {
    TXmlDocument document(*iStream, Framework(), iWriteDeclaration, id);
    TOpenElement area(document, "AreaLocationReference");
    TOpenElement kind(document, "RectangleLocationReference");
    WriteRectangleElement(document, lowerLeft, upperRight);
    kind.Close();
    area.Close();
    document.End();
}

void CXmlEncoder::WriteGrid(const MString& id, const Point2<double>& lowerLeft, const Point2<double>& upperRight,
                            int32_t columns, int32_t rows) {
    if (columns < 1 || columns > 32767 || rows < 1 || rows > 32767) throw Result(ErrorCode::InvalidArgument);
    TXmlDocument document(*iStream, Framework(), iWriteDeclaration, id);
    TOpenElement area(document, "AreaLocationReference");
    TOpenElement grid(document, "GridLocationReference");
    WriteRectangleElement(document, lowerLeft, upperRight);
    document.Format("<NumColumns>{}</NumColumns><NumRows>{}</NumRows>\n", columns, rows);
    grid.Close();
    area.Close();
    document.End();
}

void CXmlEncoder::WritePolygon(const MString& id, const std::vector<Point2<double>>& corners) {
    if (corners.size() < 3) throw Result(ErrorCode::InvalidArgument);
    TXmlDocument document(*iStream, Framework(), iWriteDeclaration, id);
    TOpenElement area(document, "AreaLocationReference");
    TOpenElement polygon(document, "PolygonLocationReference");
    TOpenElement list(document, "PolygonCorners");
    // The corners keep the order they are given in, and the first is not repeated at the end to
    // close the ring.
    for (const Point2<double>& corner : corners) document.Coordinates("Coordinates", corner);
    list.Close();
    polygon.Close();
    area.Close();
    document.End();
}

}  // namespace OrvalisCore::OpenLR
