/*
 * Turns circles, polygons, rectangles, thick lines and elliptical or circular arcs into contour
 * points, with curves written as cubic pieces of two control points and an end. Arc builders
 * reduce their angles to one signed sweep, split it into pieces of about a quarter turn at most,
 * and turn the first piece repeatedly to get the others. Stored points are integers in 64ths of a
 * unit. Builders taking a Point centre or corner expect radii and sizes in whole units and scale
 * by 64, whereas the Set functions take plain numbers already in 64ths. Curve points are gathered
 * in a local array or buffer and handed to the contour after the last conversion, so an overflow
 * there leaves it as it was.
 */
#include "geometry/Shapes.h"

#include <cmath>
#include <numbers>

#include "base/Rounding.h"
#include "geometry/AffineTransform.h"
#include "geometry/Path.h"

namespace OrvalisCore {

namespace {

constexpr double kPi = std::numbers::pi;

// Every computed coordinate becomes an integer only when it rounds into int32.
int32_t Coord(double v) { return RoundChecked(v, ErrorCode::Overflow); }
// The wide overload takes sums of int32 values, which would already have wrapped if they had been
// added in 32 bits before this check.
int32_t Coord(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) throw Result(ErrorCode::Overflow);
    return int32_t(v);
}

void RequireFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) throw Result(ErrorCode::InvalidArgument);
}

// Into [-pi, pi] by one addition or subtraction of a full turn; angles further out are
// reduced as a whole, so that a sweep never exceeds a turn.
double Normalised(double a) {
    // The difference of two normalised angles lies within two turns end to end, so one step is
    // enough for it: -3pi/2 becomes pi/2.
    if (a > kPi)
        a -= 2 * kPi;
    else if (a < -kPi)
        a += 2 * kPi;
    if (a > kPi || a < -kPi) a = std::remainder(a, 2 * kPi);
    return a;
}

// The sign of the result is the drawing direction. Longer flips to the other way round, so pi/2
// becomes -3pi/2. A zero sweep becomes a full turn for Longer and Increasing but stays zero for
// Decreasing and Shorter, and callers treat zero as a straight line.
double Directed(double sweep, ArcDirection direction) {
    bool longer = direction == ArcDirection::Longer;
    if ((longer || direction == ArcDirection::Increasing) && sweep <= 0) return sweep + 2 * kPi;
    if ((longer || direction == ArcDirection::Decreasing) && sweep > 0) return sweep - 2 * kPi;
    return sweep;
}

// Pieces of at most a quarter turn (plus 1e-5 radians); the sweep is at most a full turn.
int PieceCount(double sweep) {
    double a = std::fabs(sweep);
    if (a < 1e-5) return 1;
    // The tolerance keeps rounding noise from adding a piece: a sweep of pi/2 gives 1 +
    // int(0.99999) = 1, and a full turn gives 1 + int(3.99999) = 4.
    return 1 + int((a - 1e-5) / (kPi / 2));
}

// The control distance of a cubic arc piece of angle phi, relative to the radius.
double ArcFactor(double phi) { return 4 * (1 - std::cos(phi / 2)) / (3 * std::sin(phi / 2)); }

// A quarter turn towards increasing angles, which makes it the tangent direction at the end of
// radius v.
PointFP Perp(const PointFP& v) { return PointFP(-v.y, v.x); }

// Sine and cosine are taken once, so turning several points by the same angle costs only
// multiplications.
struct Rotation {
    double c, s;
    explicit Rotation(double phi) : c(std::cos(phi)), s(std::sin(phi)) {}
    PointFP operator()(const PointFP& v) const { return PointFP(v.x * c - v.y * s, v.x * s + v.y * c); }
};

// The thirteen points of a circle of four cubic quarters, starting and ending at the top.
void CirclePoints(OutlinePoint* out, double cx, double cy, double r) {
    double k = QuarterCircleFactor * r;
    const double xy[13][2] = {{cx, cy - r},     {cx - k, cy - r}, {cx - r, cy - k}, {cx - r, cy},     {cx - r, cy + k},
                              {cx - k, cy + r}, {cx, cy + r},     {cx + k, cy + r}, {cx + r, cy + k}, {cx + r, cy},
                              {cx + r, cy - k}, {cx + k, cy - r}, {cx, cy - r}};
    // Indices 0, 3, 6, 9 and 12 lie on the circle, and the two between each pair are cubic
    // controls.
    for (int i = 0; i < 13; ++i)
        out[i] = OutlinePoint(Coord(xy[i][0]), Coord(xy[i][1]), i % 3 == 0 ? PointType::OnCurve : PointType::Cubic);
}

// Points built aside, so that a failed conversion leaves the contour untouched.
// An arc has at most four pieces (a full turn) and a start point.
struct PointBuffer {
    // One start point plus four pieces of three points each makes 13.
    OutlinePoint p[13];
    int n = 0;
    // Coordinates arrive in 64 bits so that callers can add offsets to a centre first and have the
    // range checked here.
    void Add(int64_t x, int64_t y, int32_t type) {
        if (n == 13) throw Result(ErrorCode::General);
        p[n++] = OutlinePoint(Coord(x), Coord(y), type);
    }
};

// Appends the buffer through the contour's OutlinePoint array; nothing on Point storage.
void AppendBuffer(MWritableContour& contour, const PointBuffer& buffer) {
    // On a contour that cannot hold curves the whole arc is dropped, without an error.
    if (!contour.MayHaveCurves()) return;
    size_t base = contour.PointCount();
    contour.SetSize(base + buffer.n);
    // The pointer is fetched after the resize so that it covers the new points. If there is none,
    // the contour goes back to its earlier size.
    OutlinePoint* out = contour.OutlinePointData();
    if (!out) {
        contour.ReduceSize(base);
        return;
    }
    for (int i = 0; i < buffer.n; ++i) out[base + i] = buffer.p[i];
}

// Two int32 values can differ by up to 2^32 - 1, so the subtraction is done in 64 bits.
int64_t Delta(int32_t a, int32_t b) { return int64_t(a) - b; }

}  // namespace

Contour Contour::Circle(const OrvalisCore::Point& centre, double radius) {
    RequireFinite({radius});
    Contour c;
    c.iPoints.resize(13);
    // The centre is already in 64ths and the radius is not: a radius of 2 becomes 128, with
    // controls about 70.6 from the axes before rounding.
    CirclePoints(c.iPoints.data(), centre.x, centre.y, 64 * radius);
    c.iClosed = true;
    return c;
}

void Contour::SetCircle(double cx, double cy, double radius) {
    RequireFinite({cx, cy, radius});
    // The conversion can throw, so it fills a local array before the contour is resized.
    OutlinePoint points[13];
    CirclePoints(points, cx, cy, radius);
    SetSize(13);
    std::copy(points, points + 13, iPoints.begin());
    iClosed = true;
}

void Contour::SetRegularPolygon(double cx, double cy, double radius, int32_t corners) {
    // Fewer than three corners leave the existing contour unchanged rather than clearing it.
    if (corners < 3) return;
    RequireFinite({cx, cy, radius});
    std::vector<OutlinePoint> points(static_cast<size_t>(corners));
    // The first corner lies at angle zero and the rest follow by increasing angle. With four
    // corners they are (r, 0), (0, r), (-r, 0) and (0, -r) from the centre. The start is not
    // repeated, as the closed flag joins the ends.
    points[0] = OutlinePoint(Coord(cx + radius), Coord(cy));
    double step = 2 * kPi / corners, angle = 0;
    for (int32_t i = 1; i < corners; ++i) {
        angle += step;
        points[i] = OutlinePoint(Coord(cx + radius * std::cos(angle)), Coord(cy + radius * std::sin(angle)));
    }
    iPoints.swap(points);
    iClosed = true;
}

Contour Contour::Rectangle(const OrvalisCore::Point& corner, double width, double height) {
    RequireFinite({width, height});
    // Corner and size are added in whole units and rounded once: a corner x of 64 with width 2
    // gives (1 + 2) * 64 = 192.
    int32_t x1 = Coord((corner.x / 64.0 + width) * 64), y1 = Coord((corner.y / 64.0 + height) * 64);
    Contour c;
    c.AppendPoint(OutlinePoint(corner.x, corner.y));
    c.AppendPoint(OutlinePoint(x1, corner.y));
    c.AppendPoint(OutlinePoint(x1, y1));
    c.AppendPoint(OutlinePoint(corner.x, y1));
    c.iClosed = true;
    return c;
}

Contour Contour::RoundedRectangle(const OrvalisCore::Point& corner, double width, double height, double rx, double ry) {
    RequireFinite({width, height, rx, ry});
    if (rx == 0 || ry == 0) return Rectangle(corner, width, height);
    double x = corner.x / 64.0, y = corner.y / 64.0;
    auto centre = [](double cx, double cy) { return OrvalisCore::Point(Coord(cx * 64), Coord(cy * 64)); };
    Contour c;
    c.iPoints.reserve(16);
    // Each arc adds its own start point, so the straight sides arise between one arc's end and the
    // next one's start. The first runs from pi to -pi/2, a difference of -3pi/2 that normalises to
    // pi/2, so all four turn the same way. Four points per corner make the 16 reserved.
    c.AppendArc(centre(x + rx, y + ry), rx, ry, 0, kPi, -kPi / 2, ArcDirection::Shorter, true);
    c.AppendArc(centre(x + width - rx, y + ry), rx, ry, 0, -kPi / 2, 0, ArcDirection::Shorter, true);
    c.AppendArc(centre(x + width - rx, y + height - ry), rx, ry, 0, 0, kPi / 2, ArcDirection::Shorter, true);
    c.AppendArc(centre(x + rx, y + height - ry), rx, ry, 0, kPi / 2, kPi, ArcDirection::Shorter, true);
    c.iClosed = true;
    return c;
}

Contour Contour::Ellipse(const OrvalisCore::Point& centre, double rx, double ry, double rotation) {
    Contour c;
    // Equal angles give a sweep of exactly zero, which Longer turns into a full turn. Another
    // direction such as Shorter would yield a straight line here.
    c.AppendArc(centre, rx, ry, rotation, 0, 0, ArcDirection::Longer, true);
    c.iClosed = true;
    return c;
}

void Contour::SetThickLine(double x0, double y0, double x1, double y1, double width, double radius) {
    RequireFinite({x0, y0, x1, y1, width, radius});
    double length = std::hypot(x1 - x0, y1 - y0);
    if (length == 0) {  // no direction: nothing to outline
        iPoints.clear();
        iClosed = true;
        return;
    }
    // A negative width counts as zero, which puts both long sides on the line itself.
    double hw = std::fmax(width, 0) / 2;
    PointFP d((x1 - x0) / length, (y1 - y0) / length);
    PointFP n((y1 - y0) / length, -(x1 - x0) / length);
    // The corner radius is limited to half the length and half the width so that neighbouring
    // corners cannot overlap. For length 100, width 20 and radius 30 it is 10, and each end
    // becomes a semicircle. Radii up to 0.5 give square corners.
    double m = radius > 0.5 ? std::fmin(std::fmin(length / 2, hw), radius) : 0;
    PointFP p0(x0, y0), p1(x1, y1);
    // The corners go round in order: q1 and q4 flank the start of the line, q2 and q3 its end.
    PointFP q1 = p0 + n * hw, q2 = p1 + n * hw, q3 = p1 - n * hw, q4 = p0 - n * hw;

    std::vector<OutlinePoint> points;
    auto on = [](const PointFP& p) { return OutlinePoint(Coord(p.x), Coord(p.y)); };
    if (m == 0) {
        points = {on(q1), on(q2), on(q3), on(q4), on(q1)};
    } else {
        const double k = QuarterCircleFactor;
        // A control point is its on-curve neighbour, already rounded, plus an offset.
        auto control = [](const OutlinePoint& p, const PointFP& offset) {
            return OutlinePoint(Coord(p.x + offset.x), Coord(p.y + offset.y), PointType::Cubic);
        };
        // Four corners of two on-curve points and two controls make 16, and the last point repeats
        // the first. The on-curve points must be set before the controls, which are offset from
        // their rounded values.
        points.resize(17);
        points[0] = on(q1 - n * m);
        points[3] = on(q1 + d * m);
        points[4] = on(q2 - d * m);
        points[7] = on(q2 - n * m);
        points[8] = on(q3 + n * m);
        points[11] = on(q3 - d * m);
        points[12] = on(q4 + d * m);
        points[15] = on(q4 + n * m);
        points[1] = control(points[0], n * (k * m));
        points[2] = control(points[3], d * (-k * m));
        points[5] = control(points[4], d * (k * m));
        points[6] = control(points[7], n * (k * m));
        points[9] = control(points[8], n * (-k * m));
        points[10] = control(points[11], d * (k * m));
        points[13] = control(points[12], d * (-k * m));
        points[14] = control(points[15], n * (-k * m));
        points[16] = points[0];
    }
    // The old points are replaced only after every coordinate has converted.
    iPoints.swap(points);
    iClosed = true;
}

void Contour::AppendArc(const OrvalisCore::Point& centre, double rx, double ry, double rotation, double startAngle,
                        double endAngle, ArcDirection direction, bool appendStart) {
    RequireFinite({rx, ry, rotation, startAngle, endAngle});
    // Angles are given with the rotation included, so it is taken off to measure them in the
    // ellipse's own frame. They are angles on the circle before stretching: with rx 2 and ry 1,
    // pi/4 means (1.41, 0.71), not the point on the 45 degree ray.
    double s = Normalised(startAngle - rotation);
    double e = Normalised(endAngle - rotation);
    double sweep = Directed(Normalised(e - s), direction);
    PointFP origin(centre.x / 64.0, centre.y / 64.0);
    PointBuffer buffer;

    // These cases must not reach the curve code, which divides by ry and, in ArcFactor, by the
    // sine of half the piece angle.
    if (rx == 0 || ry == 0 || sweep == 0) {
        // No curve to draw: a straight line to the end of the (flat) ellipse's arc.
        Rotation turn(rotation);
        auto at = [&](double a) {
            PointFP p = turn(PointFP(rx * std::cos(a), ry * std::sin(a))) + origin;
            buffer.Add(Coord(p.x * 64), Coord(p.y * 64), PointType::OnCurve);
        };
        if (appendStart) at(s);
        at(s + sweep);
    } else {
        // The arc of a circle of radius ry, mapped onto the ellipse.
        TAffineTransform t;
        // The order matters: stretching along x must precede the rotation, and the move to the
        // centre comes last, as in the flat case above.
        t.Scale(rx / ry, 1);
        t.Rotate(rotation);
        t.Concat(TAffineTransform(1, 0, 0, 1, origin.x, origin.y));
        auto add = [&](PointFP p, int32_t type) {
            t.Transform(p);
            buffer.Add(Coord(p.x * 64), Coord(p.y * 64), type);
        };
        int n = PieceCount(sweep);
        double phi = sweep / n;
        // The factor takes the sign of phi, so the tangent offsets below point the right way for
        // decreasing angles too.
        double k = ArcFactor(phi);
        Rotation turn(phi);
        PointFP p(ry * std::cos(s), ry * std::sin(s));
        if (appendStart) add(p, PointType::OnCurve);
        PointFP c1 = p + Perp(p) * k;
        // The offset goes backwards along the tangent at the start, and turning it by phi places
        // it just before the piece's end.
        PointFP c2 = turn(p - Perp(p) * k);
        PointFP end = turn(p);
        for (int i = 0; i < n; ++i) {
            // Each further piece is the previous one turned by phi. Its start is the end already
            // added, so it is not repeated.
            if (i > 0) {
                c1 = turn(c1);
                c2 = turn(c2);
                end = turn(end);
            }
            add(c1, PointType::Cubic);
            add(c2, PointType::Cubic);
            add(end, PointType::OnCurve);
        }
    }
    iPoints.insert(iPoints.end(), buffer.p, buffer.p + buffer.n);
}

bool EllipticalArcCentre(const PointFP& start, const PointFP& end, double rx, double ry, double rotation, bool side,
                         PointFP& centre, double& startAngle, double& endAngle) {
    if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rotation)) return false;
    TAffineTransform t;
    t.Scale(rx / ry, 1);
    t.Rotate(rotation);
    // Undoing the stretch and rotation turns the ellipse into a circle of radius ry, where the
    // centre follows from the chord alone. No translation is needed, as the centre is still
    // unknown.
    TAffineTransform inverse = t;
    inverse.Invert();
    PointFP s = start, e = end;
    inverse.Transform(s);
    inverse.Transform(e);
    double dx = e.x - s.x, dy = e.y - s.y;
    double chord = std::hypot(dx, dy);
    // Written as a negation so that a NaN chord fails as well.
    if (!(chord > 0) || !std::isfinite(chord)) return false;
    if (2 * ry - chord < -1.0 / 64) return false;
    // The distance from chord to centre, sqrt(r^2 - (chord/2)^2), is factored so that no large
    // squares arise. For ry 5 and chord 6 it is sqrt(8) * sqrt(2) = 4. A chord slightly over the
    // diameter gives 0, which puts the centre at its midpoint.
    double d = ry - chord / 2 > 0 ? std::sqrt(ry + chord / 2) * std::sqrt(ry - chord / 2) : 0;
    double f = d / chord;
    if (!side) f = -f;
    // The centre is the midpoint moved at right angles to the chord. From (0, 0) to (6, 0) with
    // radius 5, side true gives (3, 4) and side false gives (3, -4).
    PointFP c((s.x + e.x) / 2 - f * dy, (s.y + e.y) / 2 + f * dx);
    auto angle = [&](const PointFP& p) {
        double vx = p.x - c.x, vy = p.y - c.y;
        return vx == 0 && vy == 0 ? 0.0 : std::atan2(vy, vx);
    };
    // The rotation is added back because AppendArc subtracts it.
    startAngle = angle(s) + rotation;
    endAngle = angle(e) + rotation;
    t.Transform(c);
    centre = c;
    return true;
}

void Contour::AppendEllipticalArc(const OrvalisCore::Point& start, double rx, double ry, double rotation, bool largeArc,
                                  bool sweep, const OrvalisCore::Point& end, bool appendStart) {
    if (start == end) return;
    PointFP s(start.x / 64.0, start.y / 64.0), e(end.x / 64.0, end.y / 64.0);
    PointFP centre;
    double a0, a1;
    // For that chord from (0, 0) to (6, 0), a small arc with sweep set takes centre (3, 4) and
    // increases by about 74 degrees. A large one takes (3, -4) and increases by about 286.
    if (!EllipticalArcCentre(s, e, rx, ry, rotation, largeArc != sweep, centre, a0, a1) || centre == s || centre == e) {
        // The arc degenerates: a straight line to the end.
        AppendPoint(OutlinePoint(end));
        return;
    }
    AppendArc(OrvalisCore::Point(Coord(centre.x * 64), Coord(centre.y * 64)), rx, ry, rotation, a0, a1,
              sweep ? ArcDirection::Increasing : ArcDirection::Decreasing, appendStart);
    // The rounded centre and the trigonometry can miss the requested end slightly, so the last
    // point is overwritten with it. AppendArc adds at least one point, so there is one to
    // overwrite.
    iPoints.back() = OutlinePoint(end);
}

void MWritableContour::AppendCircularArc(const OrvalisCore::Point& centre, const OrvalisCore::Point& start,
                                         const OrvalisCore::Point& end, ArcDirection direction, bool appendStart) {
    if (start == end) return;
    if (start == centre || end == centre) {
        AppendPoint(OutlinePoint(end));
        return;
    }
    int64_t ax = Delta(start.x, centre.x), ay = Delta(start.y, centre.y);
    int64_t bx = Delta(end.x, centre.x), by = Delta(end.y, centre.y);
    double sweep = std::atan2(double(by), double(bx)) - std::atan2(double(ay), double(ax));
    // Brings the sweep to between -pi and pi. The tolerance keeps a half turn positive despite
    // rounding, so a shorter arc between opposite points runs by increasing angle.
    if (sweep < 0) sweep += 2 * kPi;
    if (sweep > kPi + 1e-5) sweep -= 2 * kPi;
    sweep = Directed(sweep, direction);
    if (sweep == 0) {  // the same direction at two radii: a straight line
        if (appendStart) AppendPoint(OutlinePoint(start));
        AppendPoint(OutlinePoint(end));
        return;
    }
    int n = PieceCount(sweep);
    double phi = sweep / n;
    double k = ArcFactor(phi);

    PointBuffer buffer;
    if (appendStart) buffer.Add(start.x, start.y, PointType::OnCurve);
    if (n == 1) {
        // The factor in 1024ths, so that a single piece is worked out in integers from both given
        // points and ends exactly on end. For a quarter turn from (640, 0) to (0, 640) about the
        // origin, j is 566 and the first control is (640, 353).
        int64_t j = int64_t(1024 * k + 0.5);
        buffer.Add(start.x - ((ay * j) >> 10), start.y + ((ax * j) >> 10), PointType::Cubic);
        buffer.Add(end.x + ((by * j) >> 10), end.y - ((bx * j) >> 10), PointType::Cubic);
        buffer.Add(end.x, end.y, PointType::OnCurve);
    } else {
        Rotation turn(phi);
        PointFP v(ax / 64.0, ay / 64.0);
        PointFP c1 = v + Perp(v) * k, c2 = turn(v - Perp(v) * k), e = turn(v);
        auto add = [&](const PointFP& p, int32_t type) {
            // The offset is rounded by itself and then added to the centre in 64 bits, with Add
            // checking the sum.
            buffer.Add(Coord(64 * p.x) + int64_t(centre.x), Coord(64 * p.y) + int64_t(centre.y), type);
        };
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                c1 = turn(c1);
                c2 = turn(c2);
                e = turn(e);
            }
            add(c1, PointType::Cubic);
            add(c2, PointType::Cubic);
            add(e, PointType::OnCurve);
        }
    }
    AppendBuffer(*this, buffer);
}

void MWritableContour::AppendSemicircle(const OrvalisCore::Point& centre, const OrvalisCore::Point& start,
                                        const OrvalisCore::Point& end, int32_t turn, bool appendStart) {
    if (start == end) return;
    if (start == centre || end == centre) {
        AppendPoint(OutlinePoint(end));
        return;
    }
    // Gives the control offset negated, and the shift rounds down, so the sign of the argument
    // matters: f(640) is -354 but f(-640) is 353. Rewriting f(-v) as -f(v) would move points by
    // one.
    auto f = [](int64_t v) { return (v * -565) >> 10; };
    int64_t rx = Delta(start.x, centre.x), ry = Delta(start.y, centre.y);
    int64_t ex = Delta(end.x, centre.x), ey = Delta(end.y, centre.y);
    bool clockwise = turn == 3;
    // The middle point is the start radius turned by a quarter: from (640, 0) about the origin it
    // is (0, 640), or (0, -640) when clockwise.
    int64_t mx = clockwise ? centre.x + ry : centre.x - ry;
    int64_t my = clockwise ? centre.y - rx : centre.y + rx;

    PointBuffer buffer;
    if (appendStart) buffer.Add(start.x, start.y, PointType::OnCurve);
    if (clockwise)
        buffer.Add(start.x - f(ry), start.y + f(rx), PointType::Cubic);
    else
        buffer.Add(start.x + f(ry), start.y - f(rx), PointType::Cubic);
    // The control before the middle lies on the start's side whichever way the arc turns, so both
    // turns share this line and the one after the middle.
    buffer.Add(mx + f(-rx), my - f(ry), PointType::Cubic);
    buffer.Add(mx, my, PointType::OnCurve);
    buffer.Add(mx - f(-rx), my + f(ry), PointType::Cubic);
    if (clockwise)
        buffer.Add(end.x + f(ey), end.y - f(ex), PointType::Cubic);
    else
        buffer.Add(end.x - f(ey), end.y + f(ex), PointType::Cubic);
    buffer.Add(end.x, end.y, PointType::OnCurve);
    AppendBuffer(*this, buffer);
}

void MWritableContour::AppendArcPiece(double cx, double cy, double sx, double sy, double ex, double ey, double radius,
                                      bool appendStart, bool exactQuarter, bool turn) {
    RequireFinite({cx, cy, sx, sy, ex, ey, radius});
    auto at = [](double x, double y) { return PointFP(x * 64, y * 64); };
    PointFP start = at(cx + sx, cy + sy), end = at(cx + ex, cy + ey);
    double dot = sx * ex + sy * ey;
    double u = QuarterCircleFactor;
    if (!exactQuarter && dot != 0) {
        // For radii of the given length, w is the cosine of the angle between them, and the
        // half-angle formulas give ArcFactor without finding the angle. At 60 degrees w is 0.5 and
        // u about 0.357. Coinciding radii give 0/0 and w above 1 a negative root, both of which
        // are caught below.
        double w = dot / (radius * radius);
        u = 4 * (1 - std::sqrt((w + 1) / 2)) / (3 * std::sqrt((1 - w) / 2));
    }
    if (!std::isfinite(u)) {  // no angle between the radii (or none that a radius allows)
        OutlinePoint first(Coord(start.x), Coord(start.y)), last(Coord(end.x), Coord(end.y));
        if (appendStart) AppendPoint(first);
        AppendPoint(last);
        return;
    }
    // With turn set, the controls follow the tangent towards decreasing angles, otherwise towards
    // increasing ones.
    double v = turn ? u : -u;
    PointBuffer buffer;
    if (appendStart) buffer.Add(Coord(start.x), Coord(start.y), PointType::OnCurve);
    PointFP c1 = at(cx + sx + v * sy, cy + sy - v * sx);
    PointFP c2 = at(cx + ex - v * ey, cy + ey + v * ex);
    buffer.Add(Coord(c1.x), Coord(c1.y), PointType::Cubic);
    buffer.Add(Coord(c2.x), Coord(c2.y), PointType::Cubic);
    buffer.Add(Coord(end.x), Coord(end.y), PointType::OnCurve);
    AppendBuffer(*this, buffer);
}

void MWritableContour::AppendArcBetweenRadii(double cx, double cy, double sx, double sy, double ex, double ey,
                                             double radius, bool appendStart, bool exactQuarter, bool turn) {
    RequireFinite({cx, cy, sx, sy, ex, ey, radius});
    // Radii that end within 1/64 of each other on both axes collapse to the single start point,
    // whatever appendStart says.
    if (std::fabs(sx - ex) <= 1.0 / 64 && std::fabs(sy - ey) <= 1.0 / 64) {
        AppendPoint(OutlinePoint(Coord((cx + sx) * 64), Coord((cy + sy) * 64)));
        return;
    }
    // A dot product of zero or more means at most a quarter turn between the radii, which one
    // cubic can carry.
    if (!exactQuarter && sx * ex + sy * ey >= 0) {
        AppendArcPiece(cx, cy, sx, sy, ex, ey, radius, appendStart, false, turn);
        return;
    }
    // The start radius turned by a quarter splits a wider arc. From (1, 0) to (-0.5, 0.866)
    // without turn, the split is at (0, 1), leaving 30 degrees for the second piece, which omits
    // its start because the first piece ended there.
    double mx = turn ? sy : -sy, my = turn ? -sx : sx;
    AppendArcPiece(cx, cy, sx, sy, mx, my, radius, appendStart, true, turn);
    AppendArcPiece(cx, cy, mx, my, ex, ey, radius, false, false, turn);
}

}  // namespace OrvalisCore
