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

void FindInClip(DataBaseList dataBases, const MapObjectCallback& collect, const TFindParam& param,
                const TClipRegion& clip, int64_t deadline) {
    if (param.text.IsEmpty()) {
        const MString* condition = param.condition.IsEmpty() ? nullptr : &param.condition;
        if (param.layers.IsEmpty()) {
            for (CMapDataBase* dataBase : dataBases) dataBase->FindObjectsInAllLayers(clip, collect, condition);
            return;
        }
        CMapDataBaseArray::FindObjectsInLayers(dataBases, param.layers, clip, collect, condition);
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
    CMapDataBaseArray::FindTextInLayers(dataBases, param.text, callback, param.flags, param.layers, keys, clip,
                                        deadline);
}

}  // namespace

bool CMapDataBaseArray::IsAllLayers(const MString& pattern) { return pattern.IsEmpty() || pattern == "*"; }

void CMapDataBaseArray::ForEachMatchingLayer(DataBaseList dataBases, const MString& pattern, TLayerCallback callback) {
    // One mark per layer: a layer matched by an earlier token is not offered again.
    std::vector<std::vector<bool>> marks;
    marks.reserve(dataBases.size());
    for (CMapDataBase* dataBase : dataBases) {
        if (MWritableMapDataBase* writable = dataBase->Writable()) writable->UpdateLayers();
        marks.emplace_back(dataBase->LayerCount());
    }
    TTokenizer tokenizer(pattern, u" ,", nullptr, true);
    for (Text token = tokenizer.Next(); !token.IsEmpty(); token = tokenizer.Next()) {
        const String tokenText(token);  // a quoted token lives in the tokenizer's buffer
        for (size_t d = 0; d < dataBases.size(); ++d) {
            CMapDataBase& dataBase = *dataBases[d];
            std::vector<bool>& marked = marks[d];
            for (size_t i = 0; i < marked.size() && i < dataBase.LayerCount(); ++i) {
                if (marked[i]) continue;
                // The name is held while its layer is offered: the list may be replaced.
                const std::shared_ptr<String> layer = dataBase.Layer(i);
                if (!layer->WildMatchPath(tokenText)) continue;
                if (!callback(dataBase, *layer)) return;
                marked[i] = true;
            }
        }
    }
}

void CMapDataBaseArray::FindObjectsInLayers(DataBaseList dataBases, const MString& pattern, const TClipRegion& clip,
                                            TObjectCallback callback, const MString* condition) {
    // The databases get copies of a wrapper around the one callback, which remembers
    // whether the callback's last answer was false.
    bool stop = false;
    const TObjectCallback caller = std::move(callback);
    const TObjectCallback wrapper = [&stop, &caller](std::unique_ptr<MapObject> object) {
        const bool goOn = caller(std::move(object));
        stop = !goOn;
        return goOn;
    };
    if (!IsAllLayers(pattern)) {
        ForEachMatchingLayer(dataBases, pattern, [&](CMapDataBase& dataBase, const MString& layer) {
            dataBase.FindObjects(layer, clip, wrapper, condition);
            return !stop;
        });
        return;
    }
    for (CMapDataBase* dataBase : dataBases) {
        dataBase->FindObjectsInAllLayers(clip, wrapper, condition);
        if (stop) break;
    }
}

void CMapDataBaseArray::FindTextInLayers(DataBaseList dataBases, const MString& text, TObjectCallback callback,
                                         TCompareFlags flags, const MString& pattern,
                                         const std::vector<String>& attributeNames, const TClipRegion& clip,
                                         int64_t deadline) {
    // The databases get forwarders to the one callback, which so keeps any state it has.
    const TObjectCallback forward = [&callback](std::unique_ptr<MapObject> object) {
        return callback(std::move(object));
    };
    if (IsAllLayers(pattern)) {
        for (CMapDataBase* dataBase : dataBases) {
            dataBase->FindTextInAllLayers(text, forward, flags, attributeNames, clip, deadline);
            if (deadline < SteadyNanoseconds()) break;
        }
        return;
    }
    ForEachMatchingLayer(dataBases, pattern, [&](CMapDataBase& dataBase, const MString& layer) {
        dataBase.FindText(text, forward, flags, layer, attributeNames, clip, deadline);
        return SteadyNanoseconds() < deadline;
    });
}

void CMapDataBaseArray::ForEachMatchingLayer(const MString& pattern, TLayerCallback callback) const {
    const std::vector<CMapDataBase*> dataBases = Pointers();
    ForEachMatchingLayer(dataBases, pattern, std::move(callback));
}

void CMapDataBaseArray::FindObjectsInLayers(const MString& pattern, const TClipRegion& clip, TObjectCallback callback,
                                            const MString* condition) const {
    const std::vector<CMapDataBase*> dataBases = Pointers();
    FindObjectsInLayers(dataBases, pattern, clip, std::move(callback), condition);
}

void CMapDataBaseArray::FindTextInLayers(const MString& text, TObjectCallback callback, TCompareFlags flags,
                                         const MString& pattern, const std::vector<String>& attributeNames,
                                         const TClipRegion& clip, int64_t deadline) const {
    const std::vector<CMapDataBase*> dataBases = Pointers();
    FindTextInLayers(dataBases, text, std::move(callback), flags, pattern, attributeNames, clip, deadline);
}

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
