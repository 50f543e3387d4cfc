#pragma once
// What the inspector makes of one map object in a dump: its measure (the length of a line,
// the area of a polygon or array), its line in a listing with the points of its contours
// for -D, and the totals per kind of a dump, in metric or imperial units. The object dumps
// make these on worker threads; the address search prints its list of objects with them.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "mapdata/MapObject.h"
#include "tools/ovm1_info/TextOutput.h"

namespace OrvalisCore {

class Projection;

struct TDumpOptions {
    bool areaOnly = false;     // -a: only the totals
    bool metric = true;        // cleared by -i
    bool coordinates = false;  // -D: the contours' points after each line
};

// A measure that failed: its message and code.
struct TMeasureFailure {
    const char* message = nullptr;
    int32_t code = 0;
};

// What was made of one object: its kind and measure, or what failed.
struct TObjectMeasure {
    MapObjectType type = MapObjectType::Point;
    double length = 0, area = 0;  // of a line; of a polygon or array
    TMeasureFailure failure;
    std::exception_ptr error;  // anything else thrown while making the text
};

// Measures the object through the projection and, unless only totals are wanted, appends
// its text. Whatever fails is kept in the result, and then nothing is appended.
TObjectMeasure MeasureObject(const MapObject& object, const Projection* projection, const TDumpOptions& options,
                             std::string& text);

// "; area = ..." for a non-zero area, else "; length = ..." for a non-zero length, else
// nothing; metric (km, m, sq km, ha) or imperial (mi, yards, sq mi, acres).
std::string LengthAndAreaText(bool metric, double length, double area);
// The same, appended to text.
void AppendLengthAndArea(std::string& text, bool metric, double length, double area);

// Prints the failure's message and throws its Result.
[[noreturn]] void Fail(const TMeasureFailure& failure, MTextOutput& out);

// The objects of a dump counted by kind, with their lengths and areas summed in the order
// of the objects, so that the sums are those of one pass over them. A part of a dump keeps
// its own measures for adding to the whole in order.
struct TTotals {
    uint64_t points = 0, lines = 0, polygons = 0;
    double length = 0, area = 0;

    void Add(const TObjectMeasure& measure);
    void Print(bool metric, MTextOutput& out) const;
};

// The measures of a part of a dump, to be added to the totals of the whole in order.
struct TPartTotals {
    uint64_t points = 0, lines = 0, polygons = 0;
    std::vector<double> lengths, areas;

    void Add(const TObjectMeasure& measure);
    void AddTo(TTotals& totals) const;
    void Clear();
};

}  // namespace OrvalisCore
