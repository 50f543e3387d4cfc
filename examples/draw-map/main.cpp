// Draws a map file to PNG with the installed engine: a 512 x 512 view of the whole map and
// the 256-pixel Web Mercator tile at zoom 13 under the view's centre.
//
//   draw_map [MAP_FILE [STYLE_SHEET [FONT_FILE [OUTPUT_DIRECTORY]]]]
//
// Defaults: the sample map and the standard style sheet installed with the engine, DejaVu
// Sans, and the current directory. Writes view.png and tile.png; an error of the engine (a
// Result, which is a std::exception) is printed with its message and ends the program with
// its code.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleSheetData.h"
#include "engine/tiles/TileServer.h"
#include "formats/ovm1/Database.h"
#include "framework/MapDataBaseArray.h"
#include "geometry/TileCoordinates.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/text/FreeTypeTypeface.h"
#include "style/MapDrawParam.h"

using namespace OrvalisCore;

namespace {

void WritePng(const Bitmap& bitmap, const std::string& fileName) {
    FileOutputStream file(fileName);
    uint32_t result = 0;
    bitmap.WritePng(result, file, false);
    if (result) throw Result(result);
    file.Close();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string data = ORVALIS_DATA_DIR;
    const std::string mapFile = argc > 1 ? argv[1] : data + "/sample.ovm1";
    const std::string styleFile = argc > 2 ? argv[2] : data + "/styles/standard.xml";
    const std::string fontFile = argc > 3 ? argv[3] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string out = argc > 4 ? std::string(argv[4]) + "/" : "";
    try {
        // An engine that opens map files and reads fonts, a map of the file in a 512 x 512
        // view (fitted to the map's extent), drawn in the style sheet and written as PNG.
        auto engine = std::make_shared<CEngine>();
        engine->AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
        engine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
        engine->LoadFont(String(fontFile.c_str()));
        auto maps = std::make_shared<CMapDataBaseArray>();
        maps->Add(engine->OpenMapDataBase(String(mapFile.c_str()), nullptr));
        auto map = std::make_shared<CMap>(engine, maps, 512, 512);
        const std::vector<StyleSheetData> sheets{StyleSheetData::FromFile(styleFile.c_str())};
        map->SetStyleSheets(&sheets, nullptr, nullptr);
        C32BitColorBitmapGraphicsContext view(engine, 512, 512);
        map->Draw(view, CMapDrawParam(), 0);
        WritePng(*view.Bitmap(), out + "view.png");

        // The tile at zoom 13 under the view's centre, drawn by a tile server sharing the map.
        double x = 256, y = 256;
        map->ConvertPoint(x, y, CoordinateType::DisplayPixels, CoordinateType::Degrees);
        int32_t column = 0, row = 0;
        DegreesToTile(x, y, 13, column, row);
        CTileServer tiles(map, nullptr, 256, 0);
        WritePng(*tiles.DrawTile(13, column, row), out + "tile.png");
        std::printf("%sview.png: %s at 1:%.0f; %stile.png: tile 13/%d/%d\n", out.c_str(), mapFile.c_str(),
                    map->ScaleDenominator(), out.c_str(), column, row);
    } catch (const Result& e) {
        // The engine's errors; ErrorString adds the line and column of a style-sheet error.
        std::fprintf(stderr, "draw_map: %s\n", ErrorString(e.Code()).c_str());
        return e.Code() > 0 && e.Code() < 256 ? int(e.Code()) : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "draw_map: %s\n", e.what());
        return 1;
    }
    return 0;
}
