#include "style/svg/PathData.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/Result.h"
#include "base/Rounding.h"
#include "base/Tokenizer.h"
#include "geometry/Path.h"

namespace OrvalisCore::Svg {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kMaxRadius = 2147483647.0;

bool IsLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
uint16_t Upper(uint16_t c) { return c >= 'a' && c <= 'z' ? uint16_t(c - 'a' + 'A') : c; }

int ArgumentCount(uint16_t command) {
    switch (command) {
    case 'M': case 'L': case 'T': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': case 'Q': return 4;
    case 'A': return 7;
    default: return 0;  // Z, and letters that are no command
    }
}

int32_t Coordinate(double v) { return RoundChecked(v, ErrorCode::Corrupt); }

// 2 * last - before, the mirror of a control point about the last point.
Point Mirror(const OutlinePoint& last, const OutlinePoint& before) {
    return {Coordinate(2.0 * last.x - before.x), Coordinate(2.0 * last.y - before.y)};
}

// Reads the path data one command (or one repetition of a command) at a time.
class TPathDataReader {
public:
    TPathDataReader(Outline& target, const MString& data, double scale)
        : iTarget(target), iTokens(data, u" \t\r\n", u",AaCcHhLlMmQqSsTtVvZz"), iScale(scale) {}

    void Run() {
        while (iTokens.More() || !UsedUp()) Step();
        Finish();
    }

private:
    bool UsedUp() const { return iPosition == iToken.Length(); }
    static bool IsComma(const MString& t) { return t.Length() == 1 && t[0] == ','; }

    void TakeToken() {
        iToken = iTokens.Next();
        iPosition = 0;
        if (iToken.Length() == 0) throw Result(ErrorCode::Corrupt);
    }

    double Number(int index) {
        if (UsedUp()) {
            TakeToken();
            if (index > 0 && IsComma(iToken)) TakeToken();
        }
        const Text rest(iToken.Data() + iPosition, iToken.Length() - iPosition);
        size_t used = 0;
        const double value = rest.ToDouble(&used);
        if (used == 0 || !std::isfinite(value)) throw Result(ErrorCode::Corrupt);
        iPosition += used;
        return value;
    }

    Point Scaled(double x, double y) const { return {Coordinate(x * iScale), Coordinate(y * iScale)}; }
    OutlinePoint Last() const { return iContour.Point(iContour.PointCount() - 1); }
    void Append(const Point& p, int32_t type = PointType::OnCurve) { iContour.AppendPoint(OutlinePoint(p, type)); }

    void Finish() {
        if (iContour.PointCount() >= 2) iTarget.Contours().push_back(std::move(iContour));
        iContour = Contour();
    }

    void Step() {
        // The command, or a repetition of the current one for a token that is no letter.
        bool afterComma = false;
        if (UsedUp()) {
            TakeToken();
            if (IsComma(iToken)) {
                TakeToken();
                afterComma = true;
            }
        }
        if (!afterComma && iPosition == 0 && iToken.Length() == 1 && IsLetter(iToken[0])) {
            iCommand = Upper(iToken[0]);
            iRelative = iToken[0] != iCommand;
            iPosition = 1;
        } else if (iCommand == 0) {
            throw Result(ErrorCode::Corrupt);
        }

        Point pendingStart(0, 0);
        if (iCommand == 'Z') {
            if (iContour.PointCount() >= 2) {
                const OutlinePoint start = iContour.Point(0);
                const OutlinePoint last = Last();
                if (!(last.type == PointType::OnCurve && last.SamePosition(start))) iContour.AppendPoint(start);
                iContour.SetClosed(true);
                iX = start.x / iScale;
                iY = start.y / iScale;
                pendingStart = start.ToPoint();
            } else {
                // A subpath of its start alone (M then Z) draws nothing, but what follows
                // still starts where it started, as after any closepath.
                const Point start = iContour.PointCount() ? iContour.Point(0).ToPoint() : Point(0, 0);
                iContour = Contour();
                iX = start.x / iScale;
                iY = start.y / iScale;
                pendingStart = start;
            }
        }
        if (iCommand == 'M' || iCommand == 'Z') Finish();
        if (iContour.PointCount() == 0) Append(pendingStart);

        const uint16_t command = iCommand;
        double a[7];
        const int count = ArgumentCount(iCommand);
        for (int i = 0; i < count; ++i) a[i] = Number(i);
        if (iRelative) {
            if (iCommand == 'A') {
                a[5] += iX;
                a[6] += iY;
            } else if (iCommand == 'V') {
                a[0] += iY;
            } else {
                for (int i = 0; i < count; ++i) a[i] += i % 2 == 0 ? iX : iY;
            }
        }
        Execute(a);
        iPrevious = command;
    }

    void Execute(const double* a) {
        switch (iCommand) {
        case 'M':
            iContour.SetPoint(0, OutlinePoint(Scaled(a[0], a[1])));
            iCommand = 'L';
            SetCurrent(a[0], a[1]);
            break;
        case 'L':
            Append(Scaled(a[0], a[1]));
            SetCurrent(a[0], a[1]);
            break;
        case 'H':
            Append({Coordinate(a[0] * iScale), Last().y});
            iX = a[0];
            break;
        case 'V':
            Append({Last().x, Coordinate(a[0] * iScale)});
            iY = a[0];
            break;
        case 'C':
            Append(Scaled(a[0], a[1]), PointType::Cubic);
            Append(Scaled(a[2], a[3]), PointType::Cubic);
            Append(Scaled(a[4], a[5]));
            SetCurrent(a[4], a[5]);
            break;
        case 'S':
            Append(SmoothControl(PointType::Cubic, iPrevious == 'C' || iPrevious == 'S'), PointType::Cubic);
            Append(Scaled(a[0], a[1]), PointType::Cubic);
            Append(Scaled(a[2], a[3]));
            SetCurrent(a[2], a[3]);
            break;
        case 'Q':
            Append(Scaled(a[0], a[1]), PointType::Quadratic);
            Append(Scaled(a[2], a[3]));
            SetCurrent(a[2], a[3]);
            break;
        case 'T':
            Append(SmoothControl(PointType::Quadratic, iPrevious == 'Q' || iPrevious == 'T'), PointType::Quadratic);
            Append(Scaled(a[0], a[1]));
            SetCurrent(a[0], a[1]);
            break;
        case 'A': {
            const Point start = Last().ToPoint(), end = Scaled(a[5], a[6]);
            double rx, ry;
            ArcRadii(a, start, end, rx, ry);
            try {
                iContour.AppendEllipticalArc(start, rx, ry, a[2] * kRadiansPerDegree, a[3] != 0, a[4] != 0, end,
                                             false);
            } catch (const Result&) {
                // Radii or points beyond the coordinate range are faults of the data.
                throw Result(ErrorCode::Corrupt);
            }
            SetCurrent(a[5], a[6]);
            break;
        }
        case 'Z':
            iCommand = 0;
            break;
        default:
            throw Result(ErrorCode::Corrupt);
        }
    }

    // The first control point of a smooth curve: the mirror of the last control point of
    // the curve just drawn when that was a curve of the same kind (afterCurve), else the
    // last point itself. Arcs are cubic pieces too, but an S after one starts at its end.
    Point SmoothControl(int32_t type, bool afterCurve) const {
        const size_t n = iContour.PointCount();
        const OutlinePoint last = Last();
        if (afterCurve && n >= 2 && iContour.Point(n - 2).type == type) return Mirror(last, iContour.Point(n - 2));
        return last.ToPoint();
    }

    // The radii of an arc in output units (the 1/64 units of the points divided by 64):
    // signs dropped, fractions kept, and radii too small to reach from start to end scaled
    // up until they just do, as SVG renderers draw them. Radii beyond the coordinate range
    // are faults of the data.
    void ArcRadii(const double* a, const Point& start, const Point& end, double& rx, double& ry) const {
        const double radiusScale = iScale / 64;
        rx = std::fabs(a[0] * radiusScale);
        ry = std::fabs(a[1] * radiusScale);
        if (!(rx <= kMaxRadius && ry <= kMaxRadius)) throw Result(ErrorCode::Corrupt);
        if (rx == 0 || ry == 0) return;  // a straight line
        // Half the chord, turned into the ellipse's axes.
        const double angle = a[2] * kRadiansPerDegree;
        const double hx = (double(start.x) - end.x) / 128, hy = (double(start.y) - end.y) / 128;
        const double x = std::cos(angle) * hx + std::sin(angle) * hy;
        const double y = -std::sin(angle) * hx + std::cos(angle) * hy;
        const double reach = (x / rx) * (x / rx) + (y / ry) * (y / ry);
        if (reach > 1) {
            const double factor = std::sqrt(reach);
            rx *= factor;
            ry *= factor;
        }
    }

    void SetCurrent(double x, double y) {
        iX = x;
        iY = y;
    }

    Outline& iTarget;
    TTokenizer iTokens;
    const double iScale;
    Text iToken;
    size_t iPosition = 0;
    uint16_t iCommand = 0;  // upper case; 0 for none
    uint16_t iPrevious = 0;  // the command executed last, before M turns into L
    bool iRelative = false;
    Contour iContour;
    double iX = 0, iY = 0;  // the current point in path units
};

// A whole token as a number; Result 10 otherwise.
double WholeNumber(const MString& token) {
    size_t used = 0;
    const double value = token.ToDouble(&used);
    if (used == 0 || used != token.Length() || !std::isfinite(value)) throw Result(ErrorCode::Corrupt);
    return value;
}

}  // namespace

void ParsePathData(Outline& target, const MString& data, double scale) {
    if (scale == 0) return;
    TPathDataReader(target, data, scale).Run();
}

void ParsePoints(Contour& target, const MString& points) {
    TTokenizer tokens(points, u" \t\r\n", u",");
    while (tokens.More()) {
        const double x = WholeNumber(tokens.Next());
        Text token = tokens.NextNonEmpty();
        if (token.Length() == 1 && token[0] == ',') token = tokens.NextNonEmpty();
        const double y = WholeNumber(token);
        target.AppendPoint(OutlinePoint(Coordinate(x * 64), Coordinate(y * 64)));
    }
}

}  // namespace OrvalisCore::Svg
