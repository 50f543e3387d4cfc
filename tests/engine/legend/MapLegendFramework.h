#pragma once
// The framework a legend draws through, for tests: one map with its own engine (DejaVu
// Sans through FreeType unless other fonts are given), a writable in-memory Web Mercator
// database holding one large "_dummy" polygon, and style sheets made from texts. What the
// application's framework does for a legend, done over a plain CMap.

#include <memory>
#include <string>
#include <vector>

#include "engine/legend/LegendFramework.h"
#include "style/MapDrawParam.h"
#include "engine/StyleSheetData.h"

namespace OrvalisCore {
class C32BitColorBitmapGraphicsContext;
class CMap;
class CMapDataBaseArray;
class MWritableMapDataBase;
}  // namespace OrvalisCore

namespace OrvalisTest {

struct LegendFrameworkSettings {
    std::string styleSheet;  // the main style sheet's text
    double dpi = 96;
    std::string locale = "en";
    std::vector<std::string> fontFiles;  // empty: DejaVu Sans
    // Frameworks made from this one fail with this code (0: they are made).
    uint32_t failCreateWith = 0;
    // Shared by the frameworks made from one another: each one made takes one; when none is
    // left, making one fails with code 2. Null: no limit.
    std::shared_ptr<int32_t> creationsLeft;
    // MapBitmap of this framework and those made from it fails with this code (0: it draws).
    uint32_t failDrawWith = 0;
};

class CMapLegendFramework final : public OrvalisCore::MLegendFramework {
public:
    explicit CMapLegendFramework(LegendFrameworkSettings settings);
    ~CMapLegendFramework() override;

    std::unique_ptr<OrvalisCore::MLegendFramework> CreateLegendFramework(uint32_t& code) const override;
    std::shared_ptr<OrvalisCore::CEngine> Engine() const override { return iEngine; }
    double ResolutionDpi() const override { return iSettings.dpi; }
    std::string Locale() const override { return iSettings.locale; }
    bool SetDrawBackground(bool draw) override;
    OrvalisCore::TBlendStyleSet SetBlendStyle(const OrvalisCore::TBlendStyleSet* blendStyles) override;
    uint32_t Resize(int32_t width, int32_t height) override;
    uint32_t SetScaleDenominator(double scale) override;
    uint32_t SetStyleSheet(const char* text, size_t length, size_t index) override;
    uint32_t AppendStyleSheet(const char* text, size_t length) override;
    uint32_t DeleteStyleSheet(size_t index) override;
    bool ObjectWouldBeDrawn(uint32_t& code, uint64_t id, int32_t kind, const OrvalisCore::MString& layer,
                            uint32_t featureInfo, const OrvalisCore::MString& attributes) override;
    uint32_t DeleteObjects(uint32_t mapHandle, uint64_t first, uint64_t last, uint64_t& count,
                           const OrvalisCore::MString& condition) override;
    uint32_t InsertMapObject(uint32_t mapHandle, const OrvalisCore::MString& layer,
                             const OrvalisCore::TContourSet& geometry, const OrvalisCore::MString& attributes,
                             uint32_t featureInfo, uint64_t& id, bool replace) override;
    uint32_t InsertPointMapObject(uint32_t mapHandle, const OrvalisCore::MString& layer, double x, double y,
                                  int32_t coordinateType, const OrvalisCore::MString& attributes,
                                  uint32_t featureInfo, uint64_t& id, bool replace) override;
    const OrvalisCore::Bitmap* MapBitmap(uint32_t& code) override;
    double DistanceInMeters(double x1, double y1, double x2, double y2, int32_t coordinateType) override;

    // For tests to look at.
    OrvalisCore::CMap& Map() const { return *iMap; }
    const std::vector<OrvalisCore::StyleSheetData>& StyleSheets() const { return iSheets; }
    bool DrawsBackground() const { return iDrawParam.drawBackground; }
    // How many objects the default database holds (the "_dummy" polygon included).
    size_t ObjectCount() const;
    // How often MapBitmap drew the map.
    int32_t DrawCount() const { return iDrawCount; }

private:
    // Sets the sheets on the map; the code of the rebuild.
    uint32_t ApplySheets(std::vector<OrvalisCore::StyleSheetData> sheets);
    OrvalisCore::MWritableMapDataBase* Writable(uint32_t mapHandle) const;

    LegendFrameworkSettings iSettings;
    std::shared_ptr<OrvalisCore::CEngine> iEngine;
    std::shared_ptr<OrvalisCore::CMapDataBaseArray> iDataSet;
    std::unique_ptr<OrvalisCore::CMap> iMap;
    // What the map is drawn into, of the map's size (the map's own context serves labels).
    std::unique_ptr<OrvalisCore::C32BitColorBitmapGraphicsContext> iTarget;
    std::vector<OrvalisCore::StyleSheetData> iSheets;
    OrvalisCore::CMapDrawParam iDrawParam;
    bool iDrawn = false;
    int32_t iDrawCount = 0;
};

}  // namespace OrvalisTest
