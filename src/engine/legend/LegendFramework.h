#pragma once
// What a legend needs of the framework that made it. A legend draws its sample objects
// through a private framework of its own: a map with its own engine, an in-memory writable
// database in Web Mercator and the application's main style sheet. The framework sits above
// the legend, so the legend reaches it only through this interface, which the framework
// implements (and tests implement over a plain map).
//
// Operations that report a code return the Result code (0 for success) and catch what they
// call; DistanceInMeters throws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/String.h"
#include "graphics/Bitmap.h"
#include "graphics/BlendStyle.h"

namespace OrvalisCore {

class CEngine;
struct TContourSet;

class MLegendFramework {
public:
    virtual ~MLegendFramework() = default;

    // A new private framework made from this one: its own engine with this engine's fonts
    // and settings, its own in-memory writable map database (Web Mercator), this framework's
    // first style sheet, locale and resolution, and no notices. Null, with the code, when it
    // cannot be made.
    virtual std::unique_ptr<MLegendFramework> CreateLegendFramework(uint32_t& code) const = 0;

    // The engine on which the legend makes its fonts, text boxes and contexts.
    virtual std::shared_ptr<CEngine> Engine() const = 0;
    // The map's resolution in dots per inch.
    virtual double ResolutionDpi() const = 0;
    // The locale text, such as "en" or "en_GB".
    virtual std::string Locale() const = 0;

    // Drawing of the map background on or off; returns the previous setting.
    virtual bool SetDrawBackground(bool draw) = 0;
    // Sets the blend styles (null: none); returns the previous set.
    virtual TBlendStyleSet SetBlendStyle(const TBlendStyleSet* blendStyles) = 0;
    // Gives the map a new size in pixels.
    virtual uint32_t Resize(int32_t width, int32_t height) = 0;
    // Zooms about the view centre to a scale denominator.
    virtual uint32_t SetScaleDenominator(double scale) = 0;

    // Style sheets: replace the one at an index, append one, remove one (Result 15 for index
    // 0 or out of range); each rebuilds the style.
    virtual uint32_t SetStyleSheet(const char* text, size_t length, size_t index) = 0;
    virtual uint32_t AppendStyleSheet(const char* text, size_t length) = 0;
    virtual uint32_t DeleteStyleSheet(size_t index) = 0;

    // Whether the style gives an object of the kind, layer, feature info and attributes a
    // style and the layer is enabled; false with the code on failure.
    virtual bool ObjectWouldBeDrawn(uint32_t& code, uint64_t id, int32_t kind, const MString& layer,
                                    uint32_t featureInfo, const MString& attributes) = 0;

    // Writable databases by handle (0: the default one). Deletes the objects with
    // identifiers first to last meeting the condition (empty: all) and counts them.
    virtual uint32_t DeleteObjects(uint32_t mapHandle, uint64_t first, uint64_t last, uint64_t& count,
                                   const MString& condition) = 0;
    // Inserts an object of the geometry (converted to map units from its coordinate type;
    // a line, or a polygon when the set is closed).
    virtual uint32_t InsertMapObject(uint32_t mapHandle, const MString& layer, const TContourSet& geometry,
                                     const MString& attributes, uint32_t featureInfo, uint64_t& id, bool replace) = 0;
    // Inserts a point given in a coordinate type, rounded to map units.
    virtual uint32_t InsertPointMapObject(uint32_t mapHandle, const MString& layer, double x, double y,
                                          int32_t coordinateType, const MString& attributes, uint32_t featureInfo,
                                          uint64_t& id, bool replace) = 0;

    // Draws the map when it is not up to date; its bitmap, or null with the code.
    virtual const Bitmap* MapBitmap(uint32_t& code) = 0;
    // The geodesic distance in metres between two points of a coordinate type (1: display
    // pixels). Failed conversions throw their Result.
    virtual double DistanceInMeters(double x1, double y1, double x2, double y2, int32_t coordinateType) = 0;
};

}  // namespace OrvalisCore
