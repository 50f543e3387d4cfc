/*
 * Measures the box around a path's curves. PathBounds walks each contour, picks out whole
 * quadratic and cubic pieces and feeds them to a TBounds, which widens its box by their end points
 * and by the points where a curve turns. Control points that belong to no whole piece are added as
 * if they lay on the curve. The box stays in 1/64 units, as doubles, until Result scales it.
 */
#include "style/svg/PathBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/Path.h"

namespace OrvalisCore::Svg {

namespace {

class TBounds {
public:
    void Add(double x, double y) {
        iBox.minX = std::min(iBox.minX, x);
        iBox.minY = std::min(iBox.minY, y);
        iBox.maxX = std::max(iBox.maxX, x);
        iBox.maxY = std::max(iBox.maxY, y);
        iAny = true;
    }
    void Add(const OutlinePoint& p) { Add(p.x, p.y); }

    // The points of a quadratic piece at the parameters where x or y turns.
    void AddQuadratic(const OutlinePoint& p0, const OutlinePoint& p1, const OutlinePoint& p2) {
        const double q[3][2] = {{double(p0.x), double(p0.y)}, {double(p1.x), double(p1.y)}, {double(p2.x), double(p2.y)}};
        for (int k = 0; k < 2; ++k) {
            const double d = q[0][k] - 2 * q[1][k] + q[2][k];
            // With d zero the coordinate changes at a constant rate, so it has no turn and the
            // division below has no meaning.
            if (d == 0) continue;
            // The derivative's root. For the values 0, 64, 0 it is -64 / -128 = 0.5, where the
            // coordinate is 32 and not the control point's 64.
            const double t = (q[0][k] - q[1][k]) / d;
            if (t > 0 && t < 1) {
                const double u = 1 - t;
                // Both coordinates are added though only one turns here; the point lies on the
                // curve, so it cannot make the box too large.
                Add(u * u * q[0][0] + 2 * u * t * q[1][0] + t * t * q[2][0],
                    u * u * q[0][1] + 2 * u * t * q[1][1] + t * t * q[2][1]);
            }
        }
        // p0 is not added here: the caller has to do that, as PathBounds does before it looks for
        // a piece.
        Add(p2);
    }

    // The same for a cubic piece: the roots of its derivative in each coordinate.
    void AddCubic(const OutlinePoint& p0, const OutlinePoint& p1, const OutlinePoint& p2, const OutlinePoint& p3) {
        const double q[4][2] = {{double(p0.x), double(p0.y)},
                                {double(p1.x), double(p1.y)},
                                {double(p2.x), double(p2.y)},
                                {double(p3.x), double(p3.y)}};
        const auto at = [&](double t) {
            const double u = 1 - t;
            const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
            Add(b0 * q[0][0] + b1 * q[1][0] + b2 * q[2][0] + b3 * q[3][0],
                b0 * q[0][1] + b1 * q[1][1] + b2 * q[2][1] + b3 * q[3][1]);
        };
        for (int k = 0; k < 2; ++k) {
            // The derivative over 3: a t^2 + b t + c.
            const double a = -q[0][k] + 3 * q[1][k] - 3 * q[2][k] + q[3][k];
            const double b = 2 * (q[0][k] - 2 * q[1][k] + q[2][k]);
            const double c = q[1][k] - q[0][k];
            const auto inside = [&](double t) {
                if (t > 0 && t < 1) at(t);
            };
            // With almost no t^2 term the derivative counts as linear, with one root at -c / b;
            // the formula below would divide by nearly zero.
            if (std::fabs(a) < 1e-12) {
                if (b != 0) inside(-c / b);
                continue;
            }
            const double discriminant = b * b - 4 * a * c;
            // No real root: the coordinate runs one way only, and the end points bound it.
            if (discriminant < 0) continue;
            const double root = std::sqrt(discriminant);
            inside((-b + root) / (2 * a));
            inside((-b - root) / (2 * a));
        }
        Add(p3);
    }

    RectFP Result() const {
        // Without a point the box still holds its infinities, which must not get out.
        if (!iAny) return RectFP();
        return RectFP(iBox.minX / 64, iBox.minY / 64, iBox.maxX / 64, iBox.maxY / 64);
    }

private:
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    // Starts inside out, so that the first point added sets all four sides.
    RectFP iBox{kInf, kInf, -kInf, -kInf};
    bool iAny = false;
};

}  // namespace

RectFP PathBounds(const MPath& path) {
    TBounds bounds;
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView contour = path.Contour(i);
        const size_t n = contour.PointCount();
        size_t k = 0;
        // Pieces start at an on-curve point; anything else counts with its points alone.
        while (k < n) {
            const OutlinePoint p = contour.Point(k);
            bounds.Add(p);
            if (p.type != PointType::OnCurve || k + 1 >= n) {
                ++k;
                continue;
            }
            const OutlinePoint p1 = contour.Point(k + 1);
            if (p1.type == PointType::Quadratic && k + 2 < n && contour.Point(k + 2).type == PointType::OnCurve) {
                bounds.AddQuadratic(p, p1, contour.Point(k + 2));
                // Stops on the end point, not behind it, because that point may also start the
                // next piece.
                k += 2;
            } else if (p1.type == PointType::Cubic && k + 3 < n && contour.Point(k + 2).type == PointType::Cubic &&
                       contour.Point(k + 3).type == PointType::OnCurve) {
                bounds.AddCubic(p, p1, contour.Point(k + 2), contour.Point(k + 3));
                k += 3;
            } else {
                ++k;
            }
        }
    }
    return bounds.Result();
}

}  // namespace OrvalisCore::Svg
