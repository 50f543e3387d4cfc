// Draws a map file to PNG with the installed engine: a 512 x 512 view of the whole map and
// the 256-pixel Web Mercator tile at zoom 13 under the view's centre.
//
//   draw_map [-o OUTPUT_DIRECTORY] [MAP_FILE [STYLE_SHEET [FONT_FILE...]]]
//
// MAP_FILE is an OVM1 map file; a KML file is none (11, "unknown data format"), and
// examples/draw-kml draws it. Defaults: the current directory, the sample map and the
// standard style sheet installed with the engine, and DejaVu Sans in its regular and bold
// faces (every font file given is loaded; a style's bold labels need a bold face, else they
// are drawn in the regular one).
// Writes view.png and tile.png into the output directory. A file or directory that is not
// there is named and ends the program with 6 (not found) before anything is drawn; an error
// of the engine (a Result, which is a std::exception) is printed with its message and ends
// the program with its code. -h or --help prints the usage.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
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

constexpr const char* kUsage = "usage: draw_map [-o OUTPUT_DIRECTORY] [MAP_FILE [STYLE_SHEET [FONT_FILE...]]]\n";

// Whether the path names something of the wanted kind; prints what is missing otherwise.
bool Present(const std::string& path, bool directory) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (directory ? std::filesystem::is_directory(status) : std::filesystem::is_regular_file(status)) return true;
    std::fprintf(stderr, "draw_map: %s %s: not found\n", directory ? "output directory" : "file", path.c_str());
    return false;
}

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
    std::string out;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() >= 2 && args[0] == "-o") {
        if (!Present(args[1], true)) return 6;
        out = args[1] + "/";
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
        std::fprintf(stderr, "draw_map: unknown option %s\n%s", args[0].c_str(), kUsage);
        return 15;
    }
    const std::string mapFile = args.size() > 0 ? args[0] : data + "/sample.ovm1";
    const std::string styleFile = args.size() > 1 ? args[1] : data + "/styles/standard.xml";
    std::vector<std::string> fontFiles(args.begin() + std::min<size_t>(args.size(), 2), args.end());
    if (fontFiles.empty())
        fontFiles = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    for (const std::string& file : {mapFile, styleFile})
        if (!Present(file, false)) return 6;
    for (const std::string& file : fontFiles)
        if (!Present(file, false)) return 6;
    try {
        // An engine that opens map files and reads fonts, a map of the file in a 512 x 512
        // view (fitted to the map's extent), drawn in the style sheet and written as PNG.
        auto engine = std::make_shared<CEngine>();
        engine->AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
        engine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
        for (const std::string& fontFile : fontFiles) engine->LoadFont(String(fontFile.c_str()));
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
