#pragma once
// Objects loaded into a memory database the way a saved store is read: written as a
// serialised store of version 4 (one layer name per object, in order) and read back.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/DataOutputStream.h"
#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "mapdata/MapObject.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisTest {

// The objects take identifiers 1, 2, ... in order.
template <typename Object>
void LoadAsSerializedStore(OrvalisCore::CMemoryMapDataBase& db, const std::vector<std::unique_ptr<Object>>& objects) {
    using namespace OrvalisCore;
    MemoryOutputStream bytes;
    DataOutputStream out(bytes);
    out.Write("OVmS", 4);
    for (int v : {4, 0, 0, 0, 0}) out.WriteVarUint(uint64_t(v));
    out.WriteVarUint(objects.size());
    for (const auto& object : objects) out.WriteVarString(*object->LayerName());
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->SetId(i + 1);
        EXPECT_EQ(objects[i]->Write(out, db.Projection().get()), 0u);
    }
    MemoryInputStream in(bytes.Data(), bytes.Size());
    db.ReadSerialized(in);
}

}  // namespace OrvalisTest
