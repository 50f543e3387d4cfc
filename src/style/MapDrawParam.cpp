/*
 * Switches a layer back on, searching by MString without building a String key.
 */
#include "style/MapDrawParam.h"

namespace OrvalisCore {

size_t CMapDrawParam::EnableLayer(const MString& name) {
    auto i = iDisabledLayers.find(name);
    if (i == iDisabledLayers.end()) return 0;
    iDisabledLayers.erase(i);
    return 1;
}

}  // namespace OrvalisCore
