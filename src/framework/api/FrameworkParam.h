#pragma once
// What a framework is made from: the main map (a file, or a data set shared with other
// frameworks), the style sheet, the font of a new engine (or an engine shared with other
// frameworks), the view size, and the settings of map files opened later.

#include <cstdint>
#include <memory>
#include <string>

#include "base/String.h"

namespace OrvalisCore {

class FrameworkEngine;
class FrameworkMapDataSet;

// The largest width or height of a framework's view, the largest side of a drawing target.
inline constexpr int32_t kMaxViewSide = 32767;

struct FrameworkParam {
    // The main map file (OVM1, plain or enciphered, or an SQLite store), opened when no
    // MapDataSet is given. KML is no map file (11): Framework::LoadMapObjects reads it.
    String MapFile;
    // The style sheet file; it takes precedence over StyleSheetText.
    String StyleSheetFile;
    // The style sheet as UTF-8 text, used when StyleSheetFile is empty.
    std::string StyleSheetText;
    // The font a new engine loads (when no Engine is given); it must be loadable.
    String FontFile;
    // The view size in pixels, 1 to 32767.
    int32_t Width = 256;
    int32_t Height = 256;
    // The key of an enciphered main map file; empty for a plain file. It is used to open
    // the file and kept nowhere.
    std::string MapKey;
    // File caches of maps opened later: a block size below 4 means 65536, a block count of
    // 0 or less means 32.
    int32_t CacheBlockSize = 0;
    int32_t CacheBlockCount = 0;
    // The levels of the text and street indexes that map files read when they are opened.
    int32_t TextIndexLevels = 0;
    // Share an engine, or a data set, with other frameworks.
    std::shared_ptr<FrameworkEngine> Engine;
    std::shared_ptr<FrameworkMapDataSet> MapDataSet;
    // Whether maps loaded by the framework may overlap: false clips each map loaded to
    // what earlier clipped maps do not cover.
    bool MapsOverlap = true;
};

}  // namespace OrvalisCore
