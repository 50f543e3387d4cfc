/*
 * Writes the layers of a map database to a stream as a header followed by object records.
 * WriteSerializedDataBase drives the work: WriteSerializedHeader returns the layers it selected,
 * and these are then searched in that same order, each object found going to
 * WriteSerializedObject. No object count is written, so the number of records need not be known
 * beforehand.
 */
#include "mapdata/SerializedMapDataBase.h"

#include "base/DataOutputStream.h"
#include "base/OutputStream.h"
#include "base/Tokenizer.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/WritableMapDataBase.h"

namespace OrvalisCore {

std::vector<std::shared_ptr<String>> WriteSerializedHeader(CMapDataBase& dataBase, DataOutputStream& out,
                                                           const MString& layers) {
    out.Write("OVmS", 4);
    out.WriteVarUint(4);
    out.WriteVarUint(dataBase.SerializedHeaderValue(0));
    out.WriteVarUint(dataBase.SerializedHeaderValue(1));
    out.WriteVarString(dataBase.DataSetName());
    out.WriteVarString(dataBase.Copyright());
    if (MWritableMapDataBase* writable = dataBase.Writable()) writable->UpdateLayers();

    const std::vector<String> patterns = TTokenizer(layers, u" ,").All();
    std::vector<std::shared_ptr<String>> selected;
    for (const auto& layer : dataBase.Layers()) {
        bool match = patterns.empty();
        // Matches are joined with "or" for each layer, so a layer that fits several patterns is
        // still listed, and later saved, once.
        for (const String& pattern : patterns) match = match || layer->WildMatchPath(pattern);
        if (match) selected.push_back(layer);
    }
    // The count precedes the names, so the selection has to be complete before the first name is
    // written.
    out.WriteVarUint(selected.size());
    for (const auto& layer : selected) out.WriteVarString(*layer);
    return selected;
}

bool WriteSerializedObject(DataOutputStream& out, const MapObject& object, const Projection* projection) {
    const uint32_t code = object.Write(out, projection);
    if (code == ErrorCode::NoProjection) return false;
    if (code != ErrorCode::None) throw Result(code);
    return true;
}

void WriteSerializedDataBase(CMapDataBase& dataBase, MOutputStream& stream, const MString& layers,
                             const TClipRegion& clip, const MString* condition, int64_t maxCount) {
    DataOutputStream out(stream);
    const std::vector<std::shared_ptr<String>> selected = WriteSerializedHeader(dataBase, out, layers);
    const Projection* projection = dataBase.Projection().get();
    uint64_t written = 0;
    bool skipped = false;
    for (const auto& layer : selected) {
        // `written` counts across layers. Without this test a limit of 5 reached in one layer
        // would let the next layer's search write a sixth object before its callback could stop
        // it.
        if (maxCount >= 0 && written >= uint64_t(maxCount)) break;
        dataBase.FindObjects(
            *layer, clip,
            [&](std::unique_ptr<MapObject> object) {
                if (!object) return true;
                if (WriteSerializedObject(out, *object, projection))
                    ++written;
                else
                    skipped = true;
                // Objects left out for want of a projection do not count towards the limit.
                return maxCount < 0 || written < uint64_t(maxCount);
            },
            condition);
    }
    if (skipped) throw Result(ErrorCode::NoProjection);
}

}  // namespace OrvalisCore
