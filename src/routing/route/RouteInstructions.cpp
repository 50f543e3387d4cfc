// A route written as a list of time-stamped steps (Route::GetInstructionText).

#include "routing/route/RouteInstructions.h"

#include <fmt/format.h>

#include "base/Result.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapObject.h"
#include "routing/route/InstructionWriter.h"
#include "routing/route/NavigatorTurn.h"
#include "routing/route/Route.h"
#include "search/AddressOfPoint.h"
#include "search/SearchRect.h"

namespace OrvalisCore {

// Objects without a label are passed over, so an unlabelled pushpin right at the point cannot hide
// a labelled one farther away. The address search runs only when no labelled object was found.
String WaypointName(const CMap& map, Point point, const char* locale) {
    TFindParam param;
    param.layers = String("pushpin waypoint");
    param.clip = SearchSquare(point, 800);
    const std::vector<std::unique_ptr<MapObject>> found = map.Find(param);
    const PointFP p(point.x, point.y);
    const MapObject* nearest = nullptr;
    double best = 0;
    for (const auto& object : found) {
        if (object->Label().IsEmpty()) continue;
        const double d = object->DistanceFromPoint(p);
        // The test for no nearest object yet lets the first candidate in although best starts at
        // 0. The strict comparison then keeps the earlier of two equally near objects.
        if (!nearest || d < best) {
            nearest = object.get();
            best = d;
        }
    }
    // The label is returned as a String of its own, because the objects held by found are
    // destroyed on return.
    if (nearest) return String(nearest->Label());
    return GetAddressOfPoint(map, point.x, point.y, CoordinateType::MapUnits, nullptr, locale, false)
        .ToString(false, nullptr);
}

namespace {

// The turn at the end of a segment as the navigator would report it: the following
// segment's turn and roads (none after the last), the segment's own distance and time.
TNavigatorTurn SegmentTurn(const std::vector<std::unique_ptr<RouteSegment>>& segments, size_t i) {
    const RouteSegment& s = *segments[i];
    if (i + 1 < segments.size()) return TNavigatorTurn(s, *segments[i + 1], s.distance, s.time);
    TNavigatorTurn t;
    t.distance = s.distance;
    t.time = s.time;
    t.fromName = s.name;
    t.fromRef = s.ref;
    t.fromFeatureInfo = s.featureInfo;
    // A segment without points leaves the position at its default, as there is no end point to
    // take.
    if (!s.path.Points().empty()) t.position = s.path.Points().back();
    return t;
}

}  // namespace

// Each pass of the main loop writes one step, which may cover several segments. Its line is the
// time at which the step starts, the turn onto its first segment, and then how far and how long to
// go on.
String Route::GetInstructionText(const CMap& map, const char* locale, bool metric, bool abbreviate) const {
    if (iSegments.empty()) return String();
    const bool roundabouts = (iProfile.vehicle.flags & TVehicle::ObeysOneWay) != 0;
    // Every part of a step gets a fresh writer, so that its text can be tested for emptiness and
    // capitalized before it is joined to the line.
    const auto writer = [&] { return TInstructionWriter(map.Engine(), locale, metric, abbreviate, roundabouts); };
    TInstructionWriter w = writer();

    const auto& first = iSegments.front()->path.Points();
    const auto& last = iSegments.back()->path.Points();
    const String startName = first.empty() ? String() : WaypointName(map, first.front(), locale);
    const String endName = last.empty() ? String() : WaypointName(map, last.back(), locale);
    // The heading needs both names; with only one of them the text starts at the total distance
    // and time.
    if (!startName.IsEmpty() && !endName.IsEmpty()) {
        w.text.Append(startName);
        w.text.Append(u" => ");
        w.text.Append(endName);
        w.text.Append(u'\n');
    }
    w.AppendDistance(iDistance);
    w.text.Append(u" (");
    w.AppendDuration(iTime);
    w.text.Append(u")\n");

    double elapsed = 0;
    bool previousEntered = false;
    // There is no increment here: i moves to j at the end of the pass, and j starts at i + 1, so
    // each pass uses up at least one segment.
    for (size_t i = 0; i < iSegments.size();) {
        const RouteSegment& segment = *iSegments[i];
        if (i > 0 && segment.section != iSegments[i - 1]->section && !segment.path.Points().empty()) {
            w.text.Append(u"\n\n");
            w.text.Append(WaypointName(map, segment.path.Points().front(), locale));
            w.text.Append(u'\n');
        }
        // The first segment has no road arrived on, so its turn is not told.
        TInstructionWriter r = writer();
        if (i > 0 && segment.turn.type != TurnType::None)
            r.AppendTurn(segment.turn, iSegments[i - 1]->featureInfo, segment.featureInfo);
        const bool entered = segment.turn.roundaboutState == RoundaboutState::Enter;

        TNavigatorTurn t = SegmentTurn(iSegments, i);
        size_t j = i + 1;
        // Merging stops where the section changes, so the first segment of each later section
        // begins a step of its own and the waypoint heading above is reached for it.
        for (; j < iSegments.size() && iSegments[j]->section == segment.section; j++) {
            // A roundabout told as entries and exits opens its own step, so that the
            // entry and the exit to take are written together.
            if (roundabouts && iSegments[j]->turn.roundaboutState == RoundaboutState::Enter) break;
            const TNavigatorTurn next = SegmentTurn(iSegments, j);
            if (!t.CanCombineWith(next, iProfile)) break;
            t.Merge(next);
        }

        TInstructionWriter s = writer();
        if (entered)
            s.AppendAfter(t.distance, t.time);
        else
            s.AppendStayOn(t.fromFeatureInfo, t.fromName, t.fromRef, t.distance, t.time);

        String line;
        // The step after a roundabout entry leaves out its own turn, since the entry's step
        // already covers the way to the exit.
        if (!r.text.IsEmpty() && !previousEntered) {
            r.text.CapitalizeFirst();
            line.Append(r.text);
            line.Append(entered ? u", " : u". ");
        }
        if (!s.text.IsEmpty()) {
            // After an entry the second part continues the sentence behind a comma, so it keeps
            // its small letter.
            if (!entered) s.text.CapitalizeFirst();
            line.Append(s.text);
            line.Append(u'.');
        }

        if (!w.text.IsEmpty()) w.text.Append(u'\n');
        // Converting a double outside the int64 range is undefined, so it is refused first. The
        // test is written as a negated range because a NaN fails both comparisons and is then
        // refused too.
        if (!(elapsed > -9223372036854775808.0 && elapsed < 9223372036854775808.0))
            throw Result(ErrorCode::InvalidArgument);
        // Halves round away from zero. An elapsed time of 3725.5 gives 3726 seconds, hence 1 hour,
        // 62 - 60 = 2 minutes and 6 seconds, written as [01:02:06].
        const int64_t seconds = int64_t(elapsed >= 0 ? elapsed + 0.5 : elapsed - 0.5);
        const int64_t hours = seconds / 3600;
        w.text.Append(fmt::format("[{:02d}:{:02d}:{:02d}]", hours, seconds / 60 - hours * 60, seconds % 60));
        w.text.Append(line);

        // Added only after the stamp is written, so a stamp tells when its step begins and the
        // first one is zero.
        elapsed += t.time;
        previousEntered = entered;
        i = j;
    }
    // The text is a member of a local object, which a plain return would copy, hence the explicit
    // move.
    return std::move(w.text);
}

}  // namespace OrvalisCore
