// Reads a KML file into an in-memory map database and draws it to PNG with the installed
// engine: a 512 x 512 view of all its placemarks.
//
//   draw_kml [-o OUTPUT_DIRECTORY] [KML_FILE [STYLE_SHEET [FONT_FILE...]]]
//
// Defaults: the current directory, the sample KML file installed with the engine (walk.kml,
// a walk round the routing sample's town) and its style sheet (styles/walk.xml), and DejaVu
// Sans. Writes kml.png into the output directory and prints the KML's layers; a layer that
// no layer of the style sheet names is drawn by nothing, and is named on the error output.
// A file or directory that is not there is named and ends the program with 6 (not found);
// an error of the engine (a Result, which is a std::exception) is printed with its message
// and ends the program with its code (1 for codes above 255: the message has the line and
// column of a KML or style-sheet error).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/FileInputStream.h"
#include "base/OutputStream.h"
#include "base/Result.h"
#include "base/String.h"
#include "engine/Engine.h"
#include "engine/Map.h"
#include "engine/StyleSheetData.h"
#include "formats/kml/KmlReader.h"
#include "framework/MapDataBaseArray.h"
#include "graphics/Bitmap.h"
#include "graphics/ColorBitmapGraphicsContext.h"
#include "graphics/text/FreeTypeTypeface.h"
#include "mapdata/MapDataAccessor.h"
#include "mapdata/MemoryMapDataBase.h"
#include "style/MapDrawParam.h"
#include "style/MapStyle.h"

using namespace OrvalisCore;

namespace {

constexpr const char* kUsage = "usage: draw_kml [-o OUTPUT_DIRECTORY] [KML_FILE [STYLE_SHEET [FONT_FILE...]]]\n";

// Whether the path names something of the wanted kind; prints what is missing otherwise.
bool Present(const std::string& path, bool directory) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (directory ? std::filesystem::is_directory(status) : std::filesystem::is_regular_file(status)) return true;
    std::fprintf(stderr, "draw_kml: %s %s: not found\n", directory ? "output directory" : "file", path.c_str());
    return false;
}

void WritePng(const Bitmap& bitmap, const std::string& fileName) {
    FileOutputStream file(fileName);
    uint32_t result = 0;
    bitmap.WritePng(result, file, false);
    if (result) throw Result(result);
    file.Close();
}

// Whether a layer of the style draws the objects of the layer: one of the same name, or of
// a layer above it ("walk" draws "walk/east").
bool StyleDraws(const CMapStyle& style, const std::string& layer) {
    for (const auto& styled : style.layers) {
        const std::string name = styled->name.ToUtf8();
        if (layer == name || layer.starts_with(name + "/")) return true;
    }
    return false;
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
        std::fprintf(stderr, "draw_kml: unknown option %s\n%s", args[0].c_str(), kUsage);
        return 15;
    }
    const std::string kmlFile = args.size() > 0 ? args[0] : data + "/walk.kml";
    const std::string styleFile = args.size() > 1 ? args[1] : data + "/styles/walk.xml";
    std::vector<std::string> fontFiles(args.begin() + std::min<size_t>(args.size(), 2), args.end());
    if (fontFiles.empty()) fontFiles = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    for (const std::string& file : {kmlFile, styleFile})
        if (!Present(file, false)) return 6;
    for (const std::string& file : fontFiles)
        if (!Present(file, false)) return 6;
    try {
        // The placemarks, in an in-memory database whose projection turns KML's longitudes
        // and latitudes into map units: Web Mercator metres, 32 map units to the metre.
        TDataBaseCreateParam create;
        create.projection = String("+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs");
        auto kml = std::make_unique<CMemoryMapDataBase>(create);
        FileInputStream file(kmlFile, 65536, 4);
        LoadKml(*kml, file);
        kml->UpdateLayers();
        std::vector<std::string> layers;
        for (const auto& layer : kml->Layers()) layers.push_back(layer->ToUtf8());
        std::printf("%s: %zu objects\n", kmlFile.c_str(), kml->ObjectCount());

        // A map of the database in a 512 x 512 view, fitted to the placemarks and zoomed out a
        // little to leave room round them, drawn in the style sheet and written as PNG.
        auto engine = std::make_shared<CEngine>();
        engine->AddTypefaceAccessor(std::make_unique<CFreeTypeAccessor>());
        for (const std::string& fontFile : fontFiles) engine->LoadFont(String(fontFile.c_str()));
        auto maps = std::make_shared<CMapDataBaseArray>();
        maps->Add(std::move(kml));
        auto map = std::make_shared<CMap>(engine, maps, 512, 512);
        map->RotateAndZoom(0, 0.8, 256, 256);
        const std::vector<StyleSheetData> sheets{StyleSheetData::FromFile(styleFile.c_str())};
        map->SetStyleSheets(&sheets, nullptr, nullptr);
        C32BitColorBitmapGraphicsContext view(engine, 512, 512);
        map->Draw(view, CMapDrawParam(), 0);
        WritePng(*view.Bitmap(), out + "kml.png");

        // Each KML layer (a placemark's styleUrl without its '#'), and those that no layer of
        // the style sheet draws.
        for (const std::string& layer : layers) {
            const bool drawn = StyleDraws(map->MapStyle(), layer);
            std::printf("layer \"%s\"%s\n", layer.c_str(), drawn ? "" : ": not drawn");
            if (!drawn)
                std::fprintf(stderr, "draw_kml: no layer of %s draws the layer \"%s\"\n", styleFile.c_str(),
                             layer.c_str());
        }
        std::printf("%skml.png: 512 x 512 at 1:%.0f\n", out.c_str(), map->ScaleDenominator());
    } catch (const Result& e) {
        // The engine's errors; ErrorString adds the line and column of a KML or style-sheet error.
        std::fprintf(stderr, "draw_kml: %s\n", ErrorString(e.Code()).c_str());
        return e.Code() > 0 && e.Code() < 256 ? int(e.Code()) : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "draw_kml: %s\n", e.what());
        return 1;
    }
    return 0;
}
