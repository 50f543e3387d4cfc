/*
 * Saves a database by one of two routes: without a search text, objects are streamed layer by
 * layer; with one, the header is written first, then the ranked results of a find, all held in
 * memory.
 */
#include "framework/SerializedSave.h"

#include <limits>

#include "base/DataOutputStream.h"
#include "base/Result.h"
#include "framework/MapDataBaseArray.h"
#include "mapdata/MapDataBase.h"
#include "mapdata/MapObject.h"
#include "mapdata/SerializedMapDataBase.h"

namespace OrvalisCore {

void SaveSerialized(CMapDataBase& dataBase, MOutputStream& stream, const TFindParam& param) {
    const TClipRegion clip(param.clip.ToOutline());
    if (param.text.IsEmpty()) {
        // Layer by layer straight into the stream, without holding every object at once.
        WriteSerializedDataBase(dataBase, stream, param.layers, clip,
                                param.condition.IsEmpty() ? nullptr : &param.condition, param.maxCount);
        return;
    }
    DataOutputStream out(stream);
    WriteSerializedHeader(dataBase, out, param.layers);
    TFindParam unlimited = param;
    // Find does not report running out of time as an error, so a finite limit could silently
    // shorten the save.
    unlimited.timeOut = std::numeric_limits<double>::infinity();
    CMapDataBase* const dataBases[] = {&dataBase};
    bool skipped = false;
    for (const auto& object :
         CMapDataBaseArray::Find(dataBases, unlimited, clip, TClipRegion(param.location.ToOutline()))) {
        if (object && !WriteSerializedObject(out, *object, dataBase.Projection().get())) skipped = true;
    }
    // Thrown only after the loop, so that one skipped object does not keep later ones from being
    // written.
    if (skipped) throw Result(ErrorCode::NoProjection);
}

}  // namespace OrvalisCore
