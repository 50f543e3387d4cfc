// Plans a route between two addresses with the installed engine's Framework, then draws it
// and drives along it:
//
//   route [-o OUTPUT_DIRECTORY]
//
// It opens the routing sample in the standard style sheet installed with the engine, with
// DejaVu Sans in its regular and bold faces, finds "5 Harbour Road" and "9 Church Road" in Kellan
// Cove, prints the route's instructions, writes the route as GPX (route.gpx) and the view
// of it as PNG (route.png) into the output directory (default: the current one), then follows the route with five position fixes and prints the
// distance left after each. A failing call prints its Result code and message and ends the
// program with the code.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "base/String.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkParam.h"
#include "mapdata/MapObject.h"
#include "routing/route/Route.h"
#include "routing/route/RoutePointList.h"
#include "search/Address.h"

using namespace OrvalisCore;

namespace {

// Framework operations return a code, 0 for success; this ends the program on any other.
void Check(uint32_t code, const char* what) {
    if (code == 0) return;
    std::fprintf(stderr, "route: %s: Result %u, %s\n", what, code, ErrorString(code).c_str());
    std::exit(code < 256 ? int(code) : 1);
}

// The best match for a house number and street in the town, as a point in map units: the
// centre of the building found.
PointFP FindHouse(Framework& framework, const char* number, const char* street) {
    Address address;
    address.Building = String(number);
    address.Street = String(street);
    address.Locality = String("Kellan Cove");
    std::vector<std::unique_ptr<MapObject>> found;
    Check(framework.FindAddress(found, 1, address, false), "FindAddress");
    if (found.empty()) Check(6, street);  // 6: not found
    const Rect box = found[0]->Bounds();
    return PointFP((box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string data = ORVALIS_DATA_DIR, fonts = "/usr/share/fonts/truetype/dejavu/";
    const std::string out = argc == 3 && std::string(argv[1]) == "-o" ? std::string(argv[2]) + "/" : "";

    // A framework of a 640 x 480 view over the map in the style, with the regular face; the
    // bold face is loaded after it, for bold labels (the town's).
    FrameworkParam param;
    param.MapFile = String((data + "/routing-sample.ovm1").c_str());
    param.StyleSheetFile = String((data + "/styles/standard.xml").c_str());
    param.FontFile = String((fonts + "DejaVuSans.ttf").c_str());
    param.Width = 640;
    param.Height = 480;
    uint32_t code = 0;
    std::unique_ptr<Framework> framework = Framework::New(code, param);
    Check(code, "Framework::New");
    Check(framework->LoadFont(String((fonts + "DejaVuSans-Bold.ttf").c_str())), "LoadFont");

    // A car route between two addresses, its instructions, and the route as GPX.
    const PointFP from = FindHouse(*framework, "5", "Harbour Road");
    const PointFP to = FindHouse(*framework, "9", "Church Road");
    const TRoutePointList points(CoordinateType::MapUnits, {from, to}, TRoadMatchParams());
    std::unique_ptr<Route> route = framework->CreateRoute(code, RouteProfile(RouteProfileType::Car), points);
    Check(code, "CreateRoute");
    std::printf("5 Harbour Road to 9 Church Road: %s, %s\n%s\n",
                framework->DistanceToString(route->Distance(), true, false).ToUtf8().c_str(),
                framework->TimeToString(route->Time()).ToUtf8().c_str(),
                framework->RouteInstructions(*route).ToUtf8().c_str());
    Check(framework->WriteRouteAsXml(*route, String((out + "route.gpx").c_str()), 8), "WriteRouteAsXml");

    // The route installed in the framework is shown on the map; the view is fitted to it,
    // and the map's copyright notice is drawn into the picture.
    Check(framework->SetRoute(*route, true), "SetRoute");
    Check(framework->ViewRoute(0, 40, 0), "ViewRoute");
    Check(framework->SetCopyrightNoticeFromMap(), "SetCopyrightNoticeFromMap");
    Check(framework->SetDrawNoticesWithMap(true), "SetDrawNoticesWithMap");
    Check(framework->WriteMapImage(String((out + "route.png").c_str()), 0, false), "WriteMapImage");

    // Drive: five fixes a tenth of the route's points apart, ten seconds apart, in degrees.
    const OnCurveContour& path = framework->CurrentRoute()->Points();
    for (size_t i = 0; i < 5; ++i) {
        const size_t point = std::min(path.PointCount() - 1, i * path.PointCount() / 10);
        double x = path.Point(point).x, y = path.Point(point).y;
        Check(framework->ConvertCoords(x, y, CoordinateType::MapUnits, CoordinateType::Degrees), "ConvertCoords");
        TNavigatorFix fix;
        fix.validity = TNavigatorFix::kTimeValid | TNavigatorFix::kPositionValid | TNavigatorFix::kSpeedValid;
        fix.time = 10.0 * double(i);
        fix.longitude = x;
        fix.latitude = y;
        fix.speed = 30;
        Check(framework->Navigate(fix), "Navigate");
        std::printf("fix %zu: %s to go\n", i + 1,
                    framework->DistanceToString(framework->DistanceToDestination(), true, false).ToUtf8().c_str());
    }
    std::printf("wrote %sroute.gpx and %sroute.png\n", out.c_str(), out.c_str());
    return 0;
}
