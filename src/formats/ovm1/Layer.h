#pragma once
// The layers of an OVM1 map database and the stored ranges of their data.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/String.h"

namespace OrvalisCore {

// One stored range of a layer's data: its full resolution, or one lower resolution.
struct TType1LayerPart {
    int32_t threshold = 0;             // resolution threshold in metres per pixel
    uint32_t flags = 0xFFFFFFFF;       // bit 0: lower resolutions never used; bit 1: roads
    int64_t base = 0;                  // start of the table that holds the part
    int64_t end = 0;                   // end of that table
    int64_t rootOffset = 0;            // of the root tile, relative to the base; 0: none
    int64_t size = 0;                  // bytes of the part's data from the root

    bool IsEmpty() const { return rootOffset == 0 || size == 0; }
};

class CType1Layer {
public:
    static constexpr uint32_t kNoLowResolutionFlag = 1;
    static constexpr uint32_t kRoadFlag = 2;

    CType1Layer(std::shared_ptr<String> name, bool main) : iName(std::move(name)), iMain(main) {}

    const std::shared_ptr<String>& Name() const { return iName; }
    // True for the layers of the layer table, false for route layers.
    bool IsMain() const { return iMain; }
    std::vector<TType1LayerPart>& Parts() { return iParts; }
    const std::vector<TType1LayerPart>& Parts() const { return iParts; }

private:
    std::shared_ptr<String> iName;
    std::vector<TType1LayerPart> iParts;
    bool iMain;
};

}  // namespace OrvalisCore
