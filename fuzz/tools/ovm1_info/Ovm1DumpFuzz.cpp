// The map database and the inspector's object dumps on arbitrary bytes: opening, queries
// of every layer (whole, clipped, at a lower resolution, into an arena), loads by id, the
// text and street searches, the general find near a location with merging and the street
// find by place and postcode, the address of the extent's centre, a few steps of step-wise
// address searches, the address search of -f (a street in a place, a building on a street,
// a postcode alone) and the dumps of -D and -a. Every input ends in output or a Result.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/InputStream.h"
#include "base/Result.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "framework/StreetFind.h"
#include "mapdata/MapObject.h"
#include "routing/route/RouteProfileXml.h"
#include "search/AddressOfPoint.h"
#include "search/StepwiseAddressSearch.h"
#include "tools/ovm1_info/AddressSearch.h"
#include "tools/ovm1_info/CommandLine.h"
#include "tools/ovm1_info/Inspector.h"

namespace {

using namespace OrvalisCore;

class TDiscardOutput final : public MTextOutput {
public:
    void Write(std::string_view) override {}
};

void QueryEveryLayer(CType1MapDataBase& db) {
    std::vector<uint64_t> ids;
    const Rect extent = db.Extent();
    const Rect middle(int32_t((int64_t(extent.minX) * 3 + extent.maxX) / 4),
                      int32_t((int64_t(extent.minY) * 3 + extent.maxY) / 4),
                      int32_t((int64_t(extent.minX) + int64_t(extent.maxX) * 3) / 4),
                      int32_t((int64_t(extent.minY) + int64_t(extent.maxY) * 3) / 4));
    for (size_t i = 0; i < db.LayerCount(); ++i) {
        for (int pass = 0; pass < 3; ++pass) {
            TMapDataQuery query;
            query.layer = db.Layer(i).get();
            query.clip = TClipRegion(pass == 1 ? middle : Rect());
            query.clipMode = pass == 1 ? 1 : 0;
            query.detailSelector = pass == 2 ? 1000 : 0;
            auto context = db.CreateContext();
            if (!context->StartQuery(query)) continue;
            while (auto object = context->Next())
                if (ids.size() < 64) ids.push_back(object->Id());
        }
    }
    for (uint64_t id : ids) db.LoadObject(id);
    // The searches through the text and street indexes.
    size_t found = 0;
    const MapObjectCallback count = [&found](std::unique_ptr<MapObject>) { return ++found < 64; };
    db.FindTextInAllLayers(String("an"), count, TCompareFlags::Prefix, {}, TClipRegion(Rect()), INT64_MAX);
    db.FindTextInAllLayers(String("anstret"), count, TCompareFlags::Fuzzy, {String("ref")}, TClipRegion(middle),
                           INT64_MAX);
    if (db.TextIndex() && db.StreetIndex())
        db.FindStreetsInPlaceOrPostcode(String("an"), String("an"), String("A1"), TCompareFlags::Prefix,
                                        TClipRegion(Rect()));
    // The general finds over a list of this one database: near the middle of the extent,
    // ranked and merged, and the streets of a place or postcode.
    CMapDataBase* const list[1] = {&db};
    TFindParam param;
    param.text = String("an");
    param.flags = TCompareFlags(TCompareFlags::Prefix, TCompareFlags::Loose);
    param.merge = true;
    param.maxCount = 20;
    param.timeOut = 0.05;
    param.location.contours.front().push_back(
        OutlinePointFP(Midpoint(middle.minX, middle.maxX), Midpoint(middle.minY, middle.maxY)));
    CMapDataBaseArray::Find(list, param, TClipRegion(extent), TClipRegion(middle));
    param.text.Clear();
    param.layers = String("*");
    CMapDataBaseArray::Find(list, param, TClipRegion(Rect()), TClipRegion(Rect()));
    FindStreetObjects(list, String("an"), String("an"), String("A1"), TCompareFlags(TCompareFlags::Fuzzy),
                      TClipRegion(Rect()), nullptr);
    TArena arena;
    TArenaUse use(db, arena);
    for (size_t i = 0; i < db.LayerCount(); ++i) {
        std::vector<std::unique_ptr<MapObject>> objects;
        db.FindObjectsInto(*db.Layer(i), TClipRegion(Rect()), objects);
    }
}

// A few steps of step-wise searches with marked fields, named as in the address seeds:
// street, locality, postcode, building, country.
void SearchStepwise(const CMap& map) {
    const char* const addresses[][5] = {{"Main Street", "Spring~", "1*", "*", ""},
                                        {"Main*", "*", "", "12", "is"},
                                        {"~", "", "12345", "", ""}};
    for (const auto& fields : addresses) {
        Address address;
        address.Street = String(fields[0]);
        address.Locality = String(fields[1]);
        address.PostCode = String(fields[2]);
        address.Building = String(fields[3]);
        address.Country = String(fields[4]);
        try {
            std::unique_ptr<TAddressSearchState> search = StartAddressSearch(map, 20, nullptr, address, nullptr);
            for (int step = 0; step < 4 && ContinueAddressSearch(map, search); ++step) {
            }
            if (search) search->TakeResults();
        } catch (const Result&) {
        }
    }
}

// The full address of the extent's centre and the step-wise searches, through a map over
// the database.
void DescribeCentre(MInputStream& stream) {
    static const std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    auto dataSet = std::make_shared<CMapDataBaseArray>();
    const CMapDataBase& db = dataSet->Add(std::make_unique<CType1MapDataBase>(stream, 2));
    const Rect extent = db.Extent();
    const CMap map(engine, dataSet, 4, 4);
    try {
        GetAddressOfPoint(map, Midpoint(extent.minX, extent.maxX), Midpoint(extent.minY, extent.maxY),
                          CoordinateType::MapUnits, nullptr, nullptr, true);
    } catch (const Result&) {
    }
    SearchStepwise(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Street finds and route sections' profiles work as in the engine's programs.
    static const bool installed = (InstallStreetAreaFinder(), InstallRouteProfileReader(), true);
    (void)installed;
    MemoryInputStream stream(data, size);
    try {
        CType1MapDataBase db(stream, 2);
        QueryEveryLayer(db);
    } catch (const Result&) {
    }
    try {
        DescribeCentre(stream);
    } catch (const Result&) {
    }
    InspectorSettings settings;
    settings.info = false;
    DumpRequest coordinates;
    coordinates.text = String("*");
    coordinates.coordinates = true;
    DumpRequest totals;
    totals.text = String("*,@ != 3");
    totals.areaOnly = true;
    settings.dumps = {coordinates, totals};
    TDiscardOutput out;
    try {
        RunReports(settings, stream, out);
    } catch (const Result&) {
    }
    // The quick street search in a place, a numbered building on a street without a place
    // (every part, the rank table and made house numbers) and a postcode alone, named as
    // in the address seeds.
    const char* const addresses[][4] = {
        {"", "Main Street", "Springfield", ""}, {"12", "Main Street", "", ""}, {"", "", "", "12345"}};
    for (const auto& fields : addresses) {
        Address address;
        address.Building = String(fields[0]);
        address.Street = String(fields[1]);
        address.Locality = String(fields[2]);
        address.PostCode = String(fields[3]);
        try {
            RunAddressSearch(stream, address, true, out);
        } catch (const Result&) {
        }
    }
    return 0;
}
