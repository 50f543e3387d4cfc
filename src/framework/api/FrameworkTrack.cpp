// The recorded track shown on the map as one object of the default database, and written
// as a GPX 1.1 track.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string_view>

#include "base/GpxText.h"
#include "base/OutputStream.h"
#include "engine/Map.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkBoundary.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "graphics/PerspectiveGraphicsContext.h"

namespace OrvalisCore {

namespace {

// The displayed track's layer and feature info: the default 2048 at level 6.
constexpr char16_t kTrackLayer[] = u"track";
constexpr uint32_t kTrackFeatureInfo = 2072;

void Write(MOutputStream& stream, std::string_view text) { stream.Write(text.data(), text.size()); }

// "<time>YYYY-MM-DDThh:mm:ssZ</time>" of seconds since 1970-01-01 00:00 UTC; Result 15 for
// a time that is not a calendar time.
std::string TimeElement(double seconds) {
    if (!(std::fabs(seconds) < 1e15)) throw Result(ErrorCode::InvalidArgument);
    const std::time_t instant = std::time_t(std::floor(seconds));
    std::tm utc{};
    if (!gmtime_r(&instant, &utc)) throw Result(ErrorCode::InvalidArgument);
    char text[80];
    const size_t length = std::strftime(text, sizeof text, "<time>%Y-%m-%dT%TZ</time>\n", &utc);
    if (length == 0) throw Result(ErrorCode::InvalidArgument);
    return std::string(text, length);
}

}  // namespace

TContourSet Framework::TrackContourSet() const {
    TContourSet set(iTrack.coordinateType, iTrack.closed);
    set.contours.clear();
    for (const std::vector<TTrackPoint>& segment : iTrack.contours) {
        std::vector<OutlinePointFP>& contour = set.contours.emplace_back();
        contour.reserve(segment.size());
        for (const TTrackPoint& p : segment) contour.push_back(OutlinePointFP(p.x, p.y));
    }
    return set;
}

void Framework::UpdateTrackObject() {
    if (iTrack.contours.empty() || iTrack.contours[0].empty()) return;
    // A line (or, for a closed track, a ring) cannot be drawn through a period of tracking
    // that holds too few fixes, and one object cannot mix points with lines: such periods
    // are left out, and a track without a period long enough is shown as a point at its
    // last fix.
    TContourSet shown = TrackContourSet();
    const size_t minimum = shown.closed ? 3 : 2;
    const auto lastFix = std::find_if(shown.contours.rbegin(), shown.contours.rend(),
                                      [](const std::vector<OutlinePointFP>& period) { return !period.empty(); });
    const std::vector<OutlinePointFP> lastPoint = {lastFix->back()};
    std::erase_if(shown.contours, [&](const std::vector<OutlinePointFP>& period) { return period.size() < minimum; });
    if (shown.contours.empty()) shown.contours.push_back(lastPoint);
    const Outline outline = iMap->ContourSetToOutline(shown, ActivePerspectiveContext(), false);
    const uint32_t code =
        iMapDataSet->InsertMapObject(0, Text(kTrackLayer), outline, Text(u""), kTrackFeatureInfo, iTrackObjectId, true);
    if (code != ErrorCode::None) throw Result(code);
    Changed(&MFrameworkObserver::OnDynamicDataChange);
}

void Framework::DeleteTrackObject() {
    uint64_t count = 0;
    const uint32_t code = iMapDataSet->DeleteObjects(0, iTrackObjectId, iTrackObjectId, count, Text(u""));
    if (code != ErrorCode::None) throw Result(code);
    if (count != 0) Changed(&MFrameworkObserver::OnDynamicDataChange);
}

uint32_t Framework::DisplayTrack(bool display) {
    if (display == iTrackDisplayed) return ErrorCode::None;
    iTrackDisplayed = display;
    const uint32_t code = Guarded([&] {
        if (display) {
            UpdateTrackObject();
        } else {
            DeleteTrackObject();
            iTrackObjectId = 0;
        }
    });
    // A display that failed is not in force.
    if (code != ErrorCode::None) iTrackDisplayed = !display;
    return code;
}

uint32_t Framework::DeleteTrack() {
    return Guarded([&] {
        iTrack.contours.resize(1);
        iTrack.contours[0].clear();
        // The id stays, so that a track displayed later takes the same object.
        DeleteTrackObject();
    });
}

void Framework::WriteTrackGpx(MOutputStream& stream) const {
    Write(stream, kGpxStartTag);
    Write(stream, "<trk>\n");
    for (const std::vector<TTrackPoint>& segment : iTrack.contours) {
        Write(stream, "<trkseg>\n");
        for (const TTrackPoint& p : segment) {
            double lon = p.x;
            double lat = p.y;
            if (iTrack.coordinateType != CoordinateType::Degrees)
                iMap->ConvertPoint(lon, lat, iTrack.coordinateType, CoordinateType::Degrees,
                                   ActivePerspectiveContext());
            Write(stream, fmt::format("<trkpt lat='{}' lon='{}'>\n", LatitudeText(lat), GpxLongitudeText(lon)));
            if (p.time != 0) Write(stream, TimeElement(p.time));
            Write(stream, "</trkpt>\n");
        }
        Write(stream, "</trkseg>\n");
    }
    Write(stream, "</trk>\n</gpx>\n");
}

uint32_t Framework::WriteTrackAsGpx(const MString& fileName) const {
    return Guarded([&] {
        FileOutputStream file(fileName.ToUtf8());
        WriteTrackGpx(file);
        file.Close();
    });
}

uint32_t Framework::TrackAsGpx(std::string& gpx) const {
    gpx.clear();
    return Guarded([&] {
        MemoryOutputStream stream;
        WriteTrackGpx(stream);
        gpx.assign(reinterpret_cast<const char*>(stream.Data()), stream.Size());
    });
}

}  // namespace OrvalisCore
