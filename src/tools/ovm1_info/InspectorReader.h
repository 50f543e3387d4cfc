#pragma once
// The inspector's own reader of an OVM1 file's header, table directory, global
// information, projection and layer tables. It reads more versions than the map database
// (major versions 2 to 8) so that it can describe files the database refuses.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/ovm1_info/TextOutput.h"

namespace OrvalisCore {

class DataInputStream;
class MInputStream;
class Projection;

struct TTableRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

class InspectorReader {
public:
    // The stream must outlive the reader.
    explicit InspectorReader(MInputStream& stream);
    ~InspectorReader();
    InspectorReader(const InspectorReader&) = delete;
    InspectorReader& operator=(const InspectorReader&) = delete;

    // The table of an id when the directory holds it at a non-zero position.
    std::optional<TTableRange> Table(uint16_t id) const;

    MInputStream& stream;
    std::unique_ptr<DataInputStream> reader;
    // Table id to position; an entry at position 0 stands for an absent table. `end` is
    // filled for the present ones.
    std::map<uint16_t, TTableRange> directory;
    uint16_t majorVersion = 0, minorVersion = 0;
    uint16_t builderVersion = 0, builderBuild = 0;
    uint32_t headerFlags = 0;
    bool fiveBytePositions = false;
    std::string dataSetName, copyright;
    std::string projectionName, projParameters;
    std::unique_ptr<Projection> projection;
    std::array<int32_t, 4> extent{};            // min x, min y, max x, max y in map units
    std::array<double, 4> extentInDegrees{};    // west, south, east, north
    uint8_t pointFormat = 0, xAxis = 0, yAxis = 0;
    std::vector<std::string> layerNames;
    int64_t fileLength = 0;
};

// Reads the header and the table directory and works out where each table ends.
void ReadHeaderAndDirectory(InspectorReader& r, MTextOutput& out);
// Reads the header, the directory, the global information and the projection table, then
// prints the header report and the table list.
void PrintHeaderAndTables(InspectorReader& r, MTextOutput& out);
// The layers of table 1 with their object counts and sizes; with moreVerbose also the
// layers at lower resolutions.
void PrintLayers(InspectorReader& r, bool moreVerbose, MTextOutput& out);
void PrintLowResolutionLayers(InspectorReader& r, uint32_t layerCount, MTextOutput& out);
// Reads table 4 into the reader's projection, its name and its definition.
void ReadProjectionTable(InspectorReader& r, MTextOutput& out);
// Longitude and latitude of a point in map units.
std::array<double, 2> MapPointToDegrees(InspectorReader& r, int32_t x, int32_t y);

// Counts the objects of a tile tree whose root lies at base + root, without reading the
// object records. Nodes must lie in [base, end). `budget` is the number of bytes of node
// headers the walk may still read: walks over one table share it, and as the nodes of a
// well-formed table never overlap, running out of it means that nodes are shared or form
// a cycle (Result 10).
uint64_t CountTileTreeObjects(InspectorReader& r, uint64_t root, uint64_t base, uint64_t end, uint64_t& budget);

}  // namespace OrvalisCore
