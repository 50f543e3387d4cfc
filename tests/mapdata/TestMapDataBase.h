#pragma once
// A small writable map database over a vector of objects, for tests of the database
// interface. Queries select by layer, by bounds against the clip rectangle (touching
// counts), for a region that is not a rectangle by the first point lying inside its
// outline, and by the condition in force; they hand out copies in insertion order.
// Counters show what the code under test asked of it.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "geometry/Projection.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"
#include "../support/ResultCode.h"

namespace OrvalisTest {

using namespace OrvalisCore;

class CTestMapDataBase final : public CMapDataBase, public MWritableMapDataBase {
public:
    struct TDeleteCall {
        uint64_t first;
        uint64_t last;
        bool operator==(const TDeleteCall&) const = default;
    };

    // Counters of what was asked.
    int contextsMade = 0;
    int updateExtentCalls = 0;
    int updateLayersCalls = 0;
    int useArenaCalls = 0;
    std::vector<TDeleteCall> deleteCalls;
    // Layers that the next UpdateLayers adds (as objects of another database object
    // sharing the data would).
    std::vector<String> pendingLayers;
    // The extent that UpdateExtent brings in, when set.
    std::optional<Rect> sharedExtent;
    // Whether Writable hands out the interface.
    bool writable = true;
    // Called for each object a context hands out, before it is handed out.
    std::function<void()> onNext;
    std::vector<std::unique_ptr<MapObject>> objects;

    // A line, polygon or point object of one contour in the layer (added when new).
    MapObject& Add(const char* layer, MapObjectType type, std::initializer_list<Point> points,
                   std::u16string_view attributes = u"", uint64_t id = 0) {
        auto object = MakeOnCurveMapObject(LayerNamed(String(layer)), type, Projection(), id ? id : NextId(), 0);
        OnCurveContour& contour = object->AppendContour();
        for (const Point& p : points) contour.AppendPoint(OutlinePoint(p));
        contour.SetClosed(type == MapObjectType::Polygon);
        object->SetStringAttributes(Text(attributes));
        return Store(std::move(object));
    }
    MapObject& Store(std::unique_ptr<MapObject> object) {
        objects.push_back(std::move(object));
        Rect extent = objects.size() == 1 ? objects.back()->Bounds() : Extent();
        extent.Combine(objects.back()->Bounds());
        SetExtent(extent);
        return *objects.back();
    }
    const std::shared_ptr<String>& LayerNamed(const MString& name) {
        for (const std::shared_ptr<String>& layer : Layers()) {
            if (layer->View() == name.View()) return layer;
        }
        AddLayer(name);
        return Layers().back();
    }

    std::unique_ptr<CMapDataContext> CreateContext() override {
        ++contextsMade;
        return std::make_unique<CContext>(*this);
    }
    MWritableMapDataBase* Writable() override { return writable ? this : nullptr; }
    // A copy of the object with that identifier; null when there is none.
    std::unique_ptr<MapObject> LoadObject(uint64_t id) override {
        for (const std::unique_ptr<MapObject>& object : objects) {
            if (object->Id() != id) continue;
            Result error;
            std::unique_ptr<MapObject> copy = object->Copy(error);
            if (error.Code()) throw error;
            return copy;
        }
        return nullptr;
    }
    void UseArena() override { ++useArenaCalls; }

    void InsertMapObject(int32_t kind, const MString& layer, const MPath& geometry, const MString& attributes,
                         FeatureInfo info, uint64_t& id, bool) override {
        if (kind < 0 || kind > 2) throw Result(ErrorCode::Unimplemented);
        if (id == 0) id = NextId();
        auto object = MakeBasicMapObject(LayerNamed(layer), MapObjectType(kind), Projection(), id, -1);
        for (size_t i = 0; i < geometry.ContourCount(); ++i) object->AppendContour(Contour(geometry.Contour(i)));
        object->SetStringAttributes(attributes);
        object->SetFeatureInfo(info);
        Store(std::move(object));
    }
    void DeleteMapObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) override {
        deleteCalls.push_back({first, last});
        std::optional<CMapAttributeTest> test;
        if (!condition.IsEmpty()) {
            test.emplace();
            test->SetCondition(condition);
        }
        const size_t before = objects.size();
        std::erase_if(objects, [&](const std::unique_ptr<MapObject>& o) {
            return o->Id() >= first && o->Id() <= last && (!test || test->Matches(*o));
        });
        count = before - objects.size();
    }
    void UpdateExtent() override {
        ++updateExtentCalls;
        if (sharedExtent) SetExtent(*sharedExtent);
    }
    bool UpdateLayers() override {
        ++updateLayersCalls;
        if (pendingLayers.empty()) return false;
        for (const String& name : pendingLayers) AddLayer(name);
        pendingLayers.clear();
        return true;
    }

private:
    class CContext final : public CMapDataContext {
    public:
        explicit CContext(CTestMapDataBase& dataBase) : iDataBase(dataBase) {}

    protected:
        bool Start() override {
            iFound.clear();
            iNext = 0;
            const TMapDataQuery& query = Query();
            if (!query.layer) return false;
            const Rect& clip = query.clip.bounds;
            for (const std::unique_ptr<MapObject>& object : iDataBase.objects) {
                if (object->LayerNameText().View() != query.layer->View()) continue;
                const Rect b = object->Bounds();
                if (!clip.IsEmpty() &&
                    (b.maxX < clip.minX || b.minX > clip.maxX || b.maxY < clip.minY || b.minY > clip.maxY))
                    continue;
                if (!query.clip.exact && object->PointCount() &&
                    !query.clip.outline.Contains(object->Contour(0).Point(0).x, object->Contour(0).Point(0).y))
                    continue;
                const CMapAttributeTest* match = nullptr;
                if (ConditionTree() && !(match = ConditionTree()->FindMatch(*object))) continue;
                iFound.push_back({object.get(), match ? match->UserValue() : -1});
            }
            return !iFound.empty();
        }

    public:
        std::unique_ptr<MapObject> Next() override {
            while (iNext < iFound.size()) {
                auto [object, userData] = iFound[iNext++];
                if (iDataBase.onNext) iDataBase.onNext();
                Result error;
                std::unique_ptr<MapObject> copy = object->Copy(error);
                if (error.Code()) throw error;
                copy->SetUserData(userData);
                return copy;
            }
            return nullptr;
        }

    private:
        CTestMapDataBase& iDataBase;
        std::vector<std::pair<const MapObject*, int64_t>> iFound;
        size_t iNext = 0;
    };

    uint64_t NextId() { return ++iLastId; }
    uint64_t iLastId = 0;
};

// The projection whose map units are degrees (longitude, latitude), for tests that want
// round numbers; a shift makes 2^shift map units to the degree.
inline std::unique_ptr<Projection> DegreeProjection(int8_t mapUnitShift = 0) {
    return std::make_unique<Projection>(TProjectionUnits{0, mapUnitShift}, Text(u"+proj=longlat +datum=WGS84"));
}

}  // namespace OrvalisTest
