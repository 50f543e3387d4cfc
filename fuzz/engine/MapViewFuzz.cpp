// View and conversion operations of a map with doubles from arbitrary bytes (NaN,
// infinities and huge values among them). Each operation ends in a value or a Result;
// afterwards the view must still convert its centre to finite map units, and its scale
// must stay finite and above 0 (the pixel size and new scale limits may leave it outside
// the limits until the next zoom).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/Result.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/FeatureInfo.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

using namespace OrvalisCore;

namespace {

// The engine and the data set are built on the first call and shared by all later maps; only the
// map is new, so no view setting passes from one input to the next. The reference returned is
// valid as long as the caller's pointer keeps that map.
CMap& FreshMap(std::unique_ptr<CMap>& map) {
    static const auto engine = std::make_shared<CEngine>();
    static const auto dataSet = [] {
        auto set = std::make_shared<CMapDataBaseArray>();
        TDataBaseCreateParam param;
        param.projection = Text(kWebMercatorDefinition);
        auto db = std::make_unique<CMemoryMapDataBase>(param);
        uint64_t id = 0;
        db->InsertMapObject(2, Text(u"land"), Outline(Rect(3200000, 160000000, 3520000, 160320000)), Text(u""),
                            FeatureInfo(), id, true);
        set->Add(std::move(db));
        return set;
    }();
    map = std::make_unique<CMap>(engine, dataSet, 64, 48);
    return *map;
}

// Takes values from the front of the input and never reads past its end: what is missing counts as
// 0, so the last operation always has all its operands.
struct Reader {
    const uint8_t* data;
    size_t size;
    // Copies the bits as they are, from any alignment, so every double can occur, NaN included.
    double Double() {
        double v = 0;
        if (size >= 8) {
            std::memcpy(&v, data, 8);
            data += 8;
            size -= 8;
        } else {
            // Drops a rest of fewer than 8 bytes: with 5 left the value is 0 and the input is used
            // up, which ends the loop in the entry function after the current operation.
            size = 0;
        }
        return v;
    }
    // Gives 0 to 255, never a negative number, so the remainders taken from it can serve as case
    // numbers and types.
    int32_t Small() {
        if (size == 0) return 0;
        size--;
        return *data++;
    }
};

// Called after each operation, also one that threw, so a refused value must not leave a
// half-changed view behind.
void CheckUsable(const CMap& map) {
    const double scale = map.ScaleDenominator();
    if (!std::isfinite(scale) || !(scale > 0)) std::abort();
    const PointFP centre = map.ViewCenter();
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) std::abort();
}

}  // namespace

// One map takes all operations in turn, so each starts from the view the earlier ones left. An
// operation uses up 3 + 4 * 8 = 35 bytes, whether or not it needs every operand.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CMap> owner;
    CMap& map = FreshMap(owner);
    Reader in{data, size};
    while (in.size > 0) {
        const int32_t op = in.Small() % 16;
        const int32_t t1 = in.Small() % 5;
        const int32_t t2 = in.Small() % 5;
        // Declared one after another, these are read in a fixed order. As arguments of a call they
        // would not be, and the same input could then mean different operations.
        const double a = in.Double(), b = in.Double(), c = in.Double(), d = in.Double();
        try {
            switch (op) {
            case 0: map.RotateAndZoom(a, b, c, d); break;
            case 1: map.SetScaleDenominator(a); break;
            case 2: map.SetScaleLimits(a, b); break;
            case 3: map.SetPixelSize(a); break;
            case 4: map.Pan(a, b, t1, c, d, t2); break;
            case 5: map.SetViewCenter(PointFP(a, b), t1, PointFP(c, d), t2 & 1); break;
            case 6: {
                TContourSet set(t1);
                // The two points replace the first contour; a and b serve again as the next two
                // arguments of the call.
                set.contours.front() = {OutlinePointFP(a, b), OutlinePointFP(c, d)};
                map.SetViewToContourSet(set, a, b, t2 & 1);
                break;
            }
            case 7: map.SetRotation(a); break;
            // Sizes run from 0 to 148 by 0 to 116, so a view with no width or height occurs as
            // well.
            case 8: map.SetViewDimensions(int32_t(t1 * 37), int32_t(t2 * 29)); break;
            case 9: map.SetScaleDenominatorInView(a); break;
            case 10: map.SetLabelUpVector(PointFP(a, b)); break;
            case 11: {
                double x = a, y = b;
                map.ConvertPoint(x, y, t1, t2);
                break;
            }
            case 12: {
                TContourSet set(t1, t2 & 1);
                set.contours.front() = {OutlinePointFP(a, b), OutlinePointFP(c, d)};
                map.ContourSetToOutline(set, nullptr, t2 & 2);
                break;
            }
            case 13: map.GetDistanceInMeters(a, b, c, d, t1); break;
            // Tries the levels 1, 65, 129, 193 and 257.
            case 14: map.SetScaleToZoomLevel(t1 * 64 + 1); break;
            default: map.GetScaleDenominatorInView(); break;
            }
        } catch (const Result&) {
        }
        // Stands outside the try block, so that it also runs after a caught Result.
        CheckUsable(map);
    }
    return 0;
}
