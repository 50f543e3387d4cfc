#pragma once
// The results of a grouped find: the objects found under one description, the name the
// application shows for them.

#include <memory>
#include <vector>

#include "base/String.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

struct TMapObjectGroup {
    String name;
    std::vector<std::unique_ptr<MapObject>> objects;
};

}  // namespace OrvalisCore
