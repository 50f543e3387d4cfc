#pragma once
// What the framework benchmarks over made-up maps share: an empty in-memory Web Mercator
// map to fill, and a framework over it with the built-in font.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/String.h"
#include "framework/api/Framework.h"
#include "framework/api/FrameworkEngine.h"
#include "framework/api/FrameworkMapDataSet.h"
#include "framework/api/FrameworkParam.h"
#include "geometry/ProjectionParameters.h"
#include "graphics/text/Typeface.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"

namespace OrvalisBench {

// An empty in-memory map in Web Mercator.
inline std::unique_ptr<OrvalisCore::CMemoryMapDataBase> NewWebMercatorMap() {
    OrvalisCore::TDataBaseCreateParam param;
    param.projection = OrvalisCore::Text(OrvalisCore::kWebMercatorDefinition);
    return std::make_unique<OrvalisCore::CMemoryMapDataBase>(param);
}

// A framework drawing `map` in the style sheet `sheet`, with the built-in font, at
// width x height pixels (the framework's own default size where 0). Throws
// std::runtime_error naming the step that failed.
inline std::unique_ptr<OrvalisCore::Framework> FrameworkOverMap(std::unique_ptr<OrvalisCore::CMemoryMapDataBase> map,
                                                                const std::string& sheet, int32_t width = 0,
                                                                int32_t height = 0) {
    using namespace OrvalisCore;
    uint32_t code = 0;
    std::shared_ptr<FrameworkEngine> engine = FrameworkEngine::New(code, std::vector<TTypefaceSource>(), 0, 0, 0);
    if (code) throw std::runtime_error("engine");
    std::shared_ptr<FrameworkMapDataSet> dataSet = FrameworkMapDataSet::New(code, engine, std::move(map));
    if (code) throw std::runtime_error("data set");
    FrameworkParam block;
    block.Engine = engine;
    block.MapDataSet = dataSet;
    block.StyleSheetText = sheet;
    if (width) block.Width = width;
    if (height) block.Height = height;
    std::unique_ptr<Framework> framework = Framework::New(code, block);
    if (code) throw std::runtime_error("framework");
    return framework;
}

}  // namespace OrvalisBench
