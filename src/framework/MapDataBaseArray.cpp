#include "framework/MapDataBaseArray.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "base/SteadyClock.h"
#include "base/Tokenizer.h"
#include "mapdata/MapAttributeTest.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

CMapDataBaseArray::~CMapDataBaseArray() = default;

CMapDataBase& CMapDataBaseArray::Add(std::unique_ptr<CMapDataBase> dataBase) {
    iDataBases.push_back(std::move(dataBase));
    return *iDataBases.back();
}

std::vector<CMapDataBase*> CMapDataBaseArray::Pointers() const {
    std::vector<CMapDataBase*> pointers;
    pointers.reserve(iDataBases.size());
    for (const std::unique_ptr<CMapDataBase>& dataBase : iDataBases) pointers.push_back(dataBase.get());
    return pointers;
}

namespace {

using DataBaseList = std::span<CMapDataBase* const>;

bool IsAllLayers(const MString& pattern) { return pattern.IsEmpty() || pattern == "*"; }

// Calls visit for every layer whose name matches a token of the pattern (separated by
// spaces and commas, quotes honoured): token by token, database by database, layer by
// layer, each layer once. A false answer ends the walk.
void ForEachMatchingLayer(DataBaseList dataBases, const MString& pattern,
                          const std::function<bool(CMapDataBase&, const MString&)>& visit) {
    std::vector<std::vector<bool>> visited;
    for (CMapDataBase* dataBase : dataBases) {
        if (MWritableMapDataBase* writable = dataBase->Writable()) writable->UpdateLayers();
        visited.emplace_back(dataBase->LayerCount());
    }
    TTokenizer tokenizer(pattern, u" ,", nullptr, true);
    for (Text token = tokenizer.Next(); !token.IsEmpty(); token = tokenizer.Next()) {
        const String pattern(token);  // a quoted token lives in the tokenizer's buffer
        for (size_t d = 0; d < dataBases.size(); ++d) {
            CMapDataBase& dataBase = *dataBases[d];
            std::vector<bool>& seen = visited[d];
            for (size_t i = 0; i < seen.size() && i < dataBase.LayerCount(); ++i) {
                if (seen[i]) continue;
                const std::shared_ptr<String> layer = dataBase.Layer(i);
                if (!layer->WildMatchPath(pattern)) continue;
                if (!visit(dataBase, *layer)) return;
                seen[i] = true;
            }
        }
    }
}

void FindInClip(DataBaseList dataBases, const MapObjectCallback& collect, const TFindParam& param,
                const TClipRegion& clip, int64_t deadline) {
    if (param.text.IsEmpty()) {
        const MString* condition = param.condition.IsEmpty() ? nullptr : &param.condition;
        if (param.layers.IsEmpty()) {
            for (CMapDataBase* dataBase : dataBases) dataBase->FindObjectsInAllLayers(clip, collect, condition);
            return;
        }
        bool stop = false;
        const MapObjectCallback wrapper = [&](std::unique_ptr<MapObject> object) {
            const bool goOn = collect(std::move(object));
            stop = !goOn;
            return goOn;
        };
        if (IsAllLayers(param.layers)) {
            for (CMapDataBase* dataBase : dataBases) {
                dataBase->FindObjectsInAllLayers(clip, wrapper, condition);
                if (stop) return;
            }
            return;
        }
        ForEachMatchingLayer(dataBases, param.layers, [&](CMapDataBase& dataBase, const MString& layer) {
            dataBase.FindObjects(layer, clip, wrapper, condition);
            return !stop;
        });
        return;
    }

    std::vector<String> keys = TTokenizer(param.attributes, u" ,").All();
    for (String& key : keys) {
        if (key == "$") key.Clear();
    }
    // The condition is applied to what the text search finds.
    std::optional<CMapAttributeTest> test;
    MapObjectCallback callback = collect;
    if (!param.condition.IsEmpty()) {
        test.emplace();
        test->SetCondition(param.condition);
        callback = [&](std::unique_ptr<MapObject> object) {
            if (!object || !test->Matches(*object)) return true;
            return collect(std::move(object));
        };
    }
    if (IsAllLayers(param.layers)) {
        for (CMapDataBase* dataBase : dataBases) {
            dataBase->FindTextInAllLayers(param.text, callback, param.flags, keys, clip, deadline);
            if (deadline < SteadyNanoseconds()) return;
        }
        return;
    }
    ForEachMatchingLayer(dataBases, param.layers, [&](CMapDataBase& dataBase, const MString& layer) {
        dataBase.FindText(param.text, callback, param.flags, layer, keys, clip, deadline);
        return SteadyNanoseconds() < deadline;
    });
}

}  // namespace

std::vector<std::unique_ptr<MapObject>> CMapDataBaseArray::Find(DataBaseList dataBases, const TFindParam& param,
                                                                 const TClipRegion& clip, const TClipRegion&) {
    std::vector<std::unique_ptr<MapObject>> found;
    if (dataBases.empty()) return found;
    const int64_t deadline = DeadlineAfterSeconds(param.timeOut >= 0.01 ? param.timeOut : 0.01);
    const uint64_t maxCount = uint64_t(param.maxCount);
    const uint64_t limit = std::max<uint64_t>(maxCount, 1024);
    const MapObjectCallback collect = [&](std::unique_ptr<MapObject> object) {
        if (found.size() >= limit || deadline < SteadyNanoseconds()) return false;
        if (object) found.push_back(std::move(object));
        return true;
    };
    FindInClip(dataBases, collect, param, clip, deadline);
    if (found.size() > maxCount) {
        found.resize(size_t(maxCount));
        found.shrink_to_fit();
    }
    return found;
}

std::vector<std::unique_ptr<MapObject>> FindInMapDataBase(const CMapDataBaseArray& array, const TFindParam& param,
                                                          const TClipRegion& clip, const TClipRegion& location) {
    const std::vector<CMapDataBase*> dataBases = array.Pointers();
    return CMapDataBaseArray::Find(dataBases, param, clip, location);
}

}  // namespace OrvalisCore
