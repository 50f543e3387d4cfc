/*
 * Opens an OVM1 map file and turns its tables into layers, text indexes, palettes, a projection
 * and route layers. The constructor reads the directory first, which gives every table a start and
 * an end, and then the tables in an order where later steps use the results of earlier ones. All
 * steps share one reader, iReader, and set its position themselves before reading. Layers are
 * described by parts, which are byte ranges for the full data and for lower resolutions. Object
 * loading and part selection later work from those ranges without reading the tables again.
 */
#include "formats/ovm1/Database.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/DataInputStream.h"
#include "base/FileInputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "formats/EncryptedFileInputStream.h"
#include "formats/ovm1/QueryContext.h"
#include "formats/ovm1/Reader.h"
#include "formats/ovm1/StringTable.h"
#include "formats/ovm1/TextIndex.h"
#include "geometry/Projection.h"
#include "geometry/ProjectionNames.h"
#include "geometry/ProjectionParameters.h"
#include "mapdata/MapObject.h"

namespace OrvalisCore {

namespace {

// These numbers are the keys of the file's table directory, and Table() looks them up.
constexpr uint16_t kGlobalInformation = 0, kLayers = 1, kProjection = 4, kStrings = 5, kLowResolution = 6,
                   kPalettes = 7, kTextIndex = 8, kStreetIndex = 19;
// The routing tables in the order in which the first present one becomes the main one.
constexpr uint16_t kRoutingTables[] = {10, 11, 13, 14, 15, 16, 17, 18};

// Keeps the bit pattern, so a stored 0xFFFFFFFF becomes -1.
int32_t ReadInt32(DataInputStream& in) { return int32_t(in.ReadUint32()); }

// Multiplies in 64 bits and then limits the result to the int32 range: 100000000 would give
// 3200000000 and becomes 2147483647 instead of wrapping to a negative coordinate.
int32_t TimesThirtyTwo(int32_t v) { return SaturateInt32(int64_t(v) * 32); }

// A byte string that must end at or before end.
std::atomic<CType1MapDataBase::RouteProfileReader> gRouteProfileReader{nullptr};

// Reads a length and then that many bytes. Lengths up to 254 take one byte; the byte 255 announces
// a 32-bit length after it.
std::string ReadBoundedBytes(DataInputStream& in, uint64_t end) {
    const uint64_t start = uint64_t(in.Position());
    uint64_t length = in.ReadUint8();
    uint64_t prefix = 1;
    if (length == 255) {
        length = in.ReadUint32();
        // The long form is valid only for lengths that need it, so each length has a single
        // encoding.
        if (length < 255) throw Result(ErrorCode::Corrupt);
        prefix = 5;
    }
    // The bound is checked before the string is allocated, so a damaged length cannot ask for a
    // huge buffer. A string of 300 bytes has a prefix of 5 and needs 305 bytes between start and
    // end.
    if (prefix + length > BytesBetween(start, end)) throw Result(ErrorCode::Corrupt);
    std::string bytes(size_t(length), '\0');
    in.Read(bytes.data(), bytes.size());
    return bytes;
}

// The name the metadata gives a projection read from the projection table.
std::string ProjectionName(uint32_t type, const Projection& projection) {
    // Types 4 to 9 have fixed names. For other types the name is found from the definition text,
    // first by comparison with known definitions and then through its short name.
    switch (type) {
        case 4:
            return "Cylindrical Equidistant";
        case 5:
            return "Universal Transverse Mercator";
        case 6:
            return "Web Mercator";
        case 7:
            return "Miller Cylindrical";
        case 8:
            return "Ordnance Survey of Great Britain";
        case 9:
            return "Plate Carree";
        default:
            break;
    }
    const std::u16string_view definition = projection.Definition().View();
    if (definition == kWebMercatorDefinition) return "Web Mercator";
    if (definition == kMillerDefinition) return "Miller Cylindrical";
    if (definition == kNationalGridDefinition) return "Ordnance Survey of Great Britain";
    if (definition == kPlateCarreeDefinition) return "Plate Carree";
    const std::string utf8 = projection.Definition().ToUtf8();
    const char* name = ProjectionDescriptiveName(ProjectionShortName(utf8));
    // A projection without a descriptive name gives an empty string, which the metadata then
    // carries as it is.
    return name ? name : std::string();
}

}  // namespace

// The order of the calls matters. The directory creates iReader and the table bounds, the global
// information sets the text encoding and coordinate format that the reader uses from then on, and
// the low-resolution table adds parts to the layers of the layer table. Route layers come last, so
// that they follow the main layers and the low-resolution table does not count them.
CType1MapDataBase::CType1MapDataBase(MInputStream& stream, int32_t eagerLevels) : iEagerLevels(eagerLevels) {
    ReadHeaderAndDirectory(stream);
    ReadGlobalInformation();
    ReadLayerTable();
    ReadLowResolutionTable();
    ReadTextIndexes();
    ReadProjectionTable();
    ReadStringsAndPalettes();
    ReadRouteLayers();
}

CType1MapDataBase::~CType1MapDataBase() = default;

// Returns null for a table that the file lacks, including one listed in the directory with
// position 0. Most callers treat that as an optional table.
const CType1MapDataBase::TTable* CType1MapDataBase::Table(uint16_t id) const {
    auto i = iTables.find(id);
    return i == iTables.end() ? nullptr : &i->second;
}

void CType1MapDataBase::ReadHeaderAndDirectory(MInputStream& stream) {
    DataInputStream in(stream);
    in.Seek(0);
    char magic[4] = {};
    size_t count = 0;
    in.Read(magic, 4, &count);
    // A file shorter than four bytes is reported like one with the wrong signature, as an unknown
    // format.
    if (count < 4 || std::memcmp(magic, "OVm1", 4) != 0) throw Result(ErrorCode::UnknownDataFormat);
    const uint16_t major = in.ReadUint16();
    const uint16_t minor = in.ReadUint16();
    if (major < 4 || major > 8) throw Result(ErrorCode::UnsupportedVersion);
    SetFormatVersion(major, minor);
    SetFileType(FileType::MapFile);
    // Files before version 5 do not store the width of file positions, which is then four bytes.
    uint8_t width = 4;
    if (major >= 5) {
        width = in.ReadUint8();
        if (width != 4 && width != 5) throw Result(ErrorCode::Corrupt);
    }
    uint32_t flags = 0;
    if (major >= 7) flags = in.ReadUint32();

    iFiveBytePositions = width == 5;
    // The class is chosen here because every later ReadFilePosition depends on the width, starting
    // with the directory itself.
    if (iFiveBytePositions)
        iReader = std::make_unique<TType1Reader5ByteFilePos>(stream);
    else
        iReader = std::make_unique<TType1Reader>(stream);
    TType1Reader& r = *iReader;
    // The new reader takes over where the temporary stream stopped, at the directory.
    r.SeekFresh(in.Position());

    const uint16_t tables = r.ReadUint16();
    for (uint16_t i = 0; i < tables; ++i) {
        const uint16_t id = r.ReadUint16();
        // The end is filled in below, once all starts are known. An id listed twice keeps its last
        // position.
        iTables[id] = {r.ReadFilePosition(), 0};
    }
    std::vector<uint64_t> starts;
    for (auto i = iTables.begin(); i != iTables.end();) {
        // Absent tables must go before the starts are collected, or 0 would count as the start of
        // a table.
        if (i->second.start == 0) {  // an absent table
            i = iTables.erase(i);
            continue;
        }
        if (i->second.start > r.fileLength) throw Result(ErrorCode::Corrupt);
        starts.push_back(i->second.start);
        ++i;
    }
    std::sort(starts.begin(), starts.end());
    for (auto& [id, table] : iTables) {
        // A table ends at the next higher start, whatever the order in the directory. Tables that
        // share a start also share their end: starts 100, 100 and 500 in a file of 900 bytes give
        // the ends 500, 500 and 900.
        auto next = std::upper_bound(starts.begin(), starts.end(), table.start);
        table.end = next == starts.end() ? r.fileLength : *next;
    }
    // Stops at the first match, so the order of kRoutingTables decides when a file has several
    // routing tables. Without one, iMainRoutingTable keeps its initial value.
    for (uint16_t id : kRoutingTables) {
        if (Table(id)) {
            iMainRoutingTable = id;
            break;
        }
    }
    if (major >= 7) {
        iDrivingSideKnown = flags & 1;
        iGradients = flags & 2;
        iDriveOnLeft = flags & 4;
    }
}

void CType1MapDataBase::ReadGlobalInformation() {
    const TTable* table = Table(kGlobalInformation);
    if (!table) throw Result(ErrorCode::Corrupt);
    TType1Reader& r = *iReader;
    r.SeekFresh(int64_t(table->start));
    // Must come before the strings below, which are decoded in the encoding set here.
    r.SetTextEncoding(r.ReadUint8() != 0 ? DataStream::kUtf8 : DataStream::kUtf16);
    SetDataSetName(ReadBoundedString(r, table->end));
    SetCopyright(ReadBoundedString(r, table->end));
    iBuilderVersion = r.ReadUint16();
    iBuilderBuild = r.ReadUint16();
    std::array<int32_t, 4> extent;
    for (int32_t& v : extent) v = ReadInt32(r);
    r.Skip(4);
    iPointFormat = r.ReadUint8();
    r.Skip(1);
    const uint8_t xRight = r.ReadUint8();
    const uint8_t yUp = r.ReadUint8();
    if (iPointFormat != 2 && iPointFormat != 8) throw Result(ErrorCode::UnsupportedVersion);
    // Only maps whose x grows to the right and y grows upwards are supported; other axes would
    // need every coordinate mirrored.
    if (!xRight || !yUp) throw Result(ErrorCode::Unimplemented);
    iStoredExtent = Rect(extent[0], extent[1], extent[2], extent[3]);
    iCoordinatesInMetres = iPointFormat == 2;
    // The reader needs to know this before it reads any record, since coordinates in metres are
    // scaled as they are loaded.
    r.coordinatesInMetres = iCoordinatesInMetres;
    SetPointFormat(int32_t(iPointFormat));
    // The public extent is in the scaled units of the loaded objects, while iStoredExtent keeps
    // the file's own numbers for the metadata.
    SetExtent(iCoordinatesInMetres ? Rect(TimesThirtyTwo(extent[0]), TimesThirtyTwo(extent[1]),
                                          TimesThirtyTwo(extent[2]), TimesThirtyTwo(extent[3]))
                                   : iStoredExtent);
    // The extent in degrees exists from version 4.2 on. In older files the reading stops before
    // it.
    if (MajorVersion() > 4 || (MajorVersion() == 4 && MinorVersion() >= 2)) {
        Rect degrees;
        degrees.minX = ReadInt32(r);
        degrees.minY = ReadInt32(r);
        degrees.maxX = ReadInt32(r);
        degrees.maxY = ReadInt32(r);
        SetStoredExtentInDegrees(degrees);
        // Degrees are stored in 1/65536 steps, so 3309568 means 50.5 degrees.
        const double unit = 1.0 / 65536;
        iExtentInDegrees = RectFP(degrees.minX * unit, degrees.minY * unit, degrees.maxX * unit, degrees.maxY * unit);
    }
    if (uint64_t(r.Position()) > table->end) throw Result(ErrorCode::Corrupt);
}

// Reads the names and root offsets of the main layers, then makes one CType1Layer with one part
// for each. A file without this table has no main layers.
void CType1MapDataBase::ReadLayerTable() {
    const TTable* table = Table(kLayers);
    if (!table) return;
    TType1Reader& r = *iReader;
    r.SeekFresh(int64_t(table->start));
    const uint64_t tableSize = table->end - table->start;
    const uint16_t count = r.ReadUint16();
    std::vector<uint64_t> roots;
    for (uint16_t i = 0; i < count; ++i) {
        AddLayer(ReadBoundedString(r, table->end));
        const uint64_t root = r.ReadFilePosition();
        // Roots count from the start of the table, so they must be smaller than its size. A root
        // of 0 marks a layer without data.
        if (root >= tableSize) throw Result(ErrorCode::Corrupt);
        roots.push_back(root);
        const uint8_t descriptors = r.ReadUint8();
        // The descriptors are only checked and stepped over, because the next layer's name follows
        // right behind them.
        for (uint8_t d = 0; d < descriptors; ++d) {
            ReadBoundedString(r, table->end);
            if (r.ReadUint8() != 1) throw Result(ErrorCode::Corrupt);
            r.Skip(4);
        }
        if (uint64_t(r.Position()) > table->end) throw Result(ErrorCode::Corrupt);
    }
    // A layer's data runs from its root to the next root in the table, the last one to
    // the table's end.
    std::vector<uint64_t> sorted(roots);
    // Sorted in a copy, as roots itself must stay in layer order. With roots 200, 0 and 900 in a
    // table of 1500 bytes, the first layer gets 700 bytes, the second stays empty and the last
    // gets 600.
    std::sort(sorted.begin(), sorted.end());
    for (uint16_t i = 0; i < count; ++i) {
        // The layers added above are the last count ones in the base class, so the index is taken
        // from the end of its list.
        auto layer = std::make_shared<CType1Layer>(Layer(LayerCount() - count + i), true);
        TType1LayerPart part;
        part.base = int64_t(table->start);
        part.end = int64_t(table->end);
        part.rootOffset = int64_t(roots[i]);
        if (roots[i] != 0) {
            auto next = std::upper_bound(sorted.begin(), sorted.end(), roots[i]);
            part.size = int64_t((next == sorted.end() ? tableSize : *next) - roots[i]);
        }
        // The first part of a layer is its full-resolution data, and the code that picks parts
        // relies on that. It is added even when empty, so front() is valid for every layer.
        layer->Parts().push_back(part);
        iLayers.push_back(std::move(layer));
    }
}

// Sets the threshold and flags of each layer's main part, then appends one part per stored
// resolution to every layer. Its rows have no layer names and follow the order of the layer table.
void CType1MapDataBase::ReadLowResolutionTable() {
    const TTable* table = Table(kLowResolution);
    if (!table) return;
    TType1Reader& r = *iReader;
    r.SeekFresh(int64_t(table->start));
    const uint64_t tableSize = table->end - table->start;
    const size_t count = iLayers.size();
    for (size_t i = 0; i < count; ++i) {
        TType1LayerPart& part = iLayers[i]->Parts().front();
        part.threshold = ReadInt32(r);
        part.flags = r.ReadUint32();
    }
    const uint8_t resolutions = r.ReadUint8();
    struct TEntry {
        size_t layer;
        TType1LayerPart part;
    };
    // The parts are collected first, because the size of one depends on the next root among all
    // layers and resolutions, which is known only when the table has been read.
    std::vector<TEntry> entries;
    std::vector<uint64_t> roots;
    for (uint8_t k = 0; k < resolutions; ++k) {
        const int32_t resolution = ReadInt32(r);
        for (size_t i = 0; i < count; ++i) {
            TType1LayerPart part;
            part.threshold = resolution;
            part.flags = r.ReadUint32();
            part.base = int64_t(table->start);
            part.end = int64_t(table->end);
            const uint64_t root = r.ReadFilePosition();
            // These roots count from the start of the low-resolution table, not from the layer
            // table, which is why the part gets this table as its base.
            if (root >= tableSize) throw Result(ErrorCode::Corrupt);
            part.rootOffset = int64_t(root);
            if (root) roots.push_back(root);
            entries.push_back({i, part});
        }
        if (uint64_t(r.Position()) > table->end) throw Result(ErrorCode::Corrupt);
    }
    std::sort(roots.begin(), roots.end());
    for (TEntry& e : entries) {
        if (e.part.rootOffset) {
            auto next = std::upper_bound(roots.begin(), roots.end(), uint64_t(e.part.rootOffset));
            e.part.size = int64_t((next == roots.end() ? tableSize : *next) - uint64_t(e.part.rootOffset));
        }
        // Parts without data are added too, and the file's order is kept. The selection loops stop
        // at the first threshold that is too high, so they depend on thresholds that do not
        // decrease.
        iLayers[e.layer]->Parts().push_back(e.part);
    }
}

void CType1MapDataBase::ReadTextIndexes() {
    // At least one level is loaded at once, whatever the caller asked for: the -1 that Copy passes
    // becomes 1.
    const int32_t levels = std::max(iEagerLevels, 1);
    if (const TTable* table = Table(kTextIndex)) {
        iReader->SeekFresh(int64_t(table->start));
        iTextIndex = std::make_unique<CType1TextIndex>(*iReader, levels, int64_t(table->end));
    }
    if (const TTable* table = Table(kStreetIndex)) {
        iReader->SeekFresh(int64_t(table->start));
        iStreetIndex = std::make_unique<CType1TextIndex>(*iReader, levels, int64_t(table->end));
    }
}

void CType1MapDataBase::ReadProjectionTable() {
    const TTable* table = Table(kProjection);
    if (!table) return;
    iReader->SeekFresh(int64_t(table->start));
    uint32_t type = 0;
    std::unique_ptr<OrvalisCore::Projection> projection = ReadProjectionTableEntry(*iReader, &type);
    // When the entry yields no projection, the database and the reader keep what they had, and the
    // metadata texts stay empty.
    if (!projection) return;
    projection->SetUnits({projection->Units().degreeShift, 5});
    // The name and definition are taken before the projection is moved into the base class, after
    // which the local pointer is null.
    iProjectionName = ProjectionName(type, *projection);
    iProjParameters = projection->Definition().ToUtf8();
    SetProjection(std::move(projection));
    // Fetched back from the base class, so the reader and the database share one projection.
    iReader->projection = Projection();
}

// Fills the reader's string table and palettes, both of which records refer to later. Array
// records name a palette by its place in this list, so palettes must be added in file order.
void CType1MapDataBase::ReadStringsAndPalettes() {
    TType1Reader& r = *iReader;
    if (const TTable* table = Table(kStrings)) {
        r.SeekFresh(int64_t(table->start));
        r.stringTable = std::make_unique<CType1StringTable>(r, table->end);
    }
    if (const TTable* table = Table(kPalettes)) {
        r.SeekFresh(int64_t(table->start));
        // Every palette takes at least its count, every colour four bytes.
        const uint32_t count = r.ReadUint32();
        if (count > r.BytesLeft(table->end) / 4) throw Result(ErrorCode::Corrupt);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t colours = r.ReadUint32();
            // Checked for every palette against the bytes still left in the table, before space
            // for its colours is allocated.
            if (colours > r.BytesLeft(table->end) / 4) throw Result(ErrorCode::Corrupt);
            auto palette = std::make_shared<Palette>(colours);
            for (TColor& c : *palette) c = r.ReadUint32();
            r.palettes.push_back(std::move(palette));
        }
    }
}

// The function is shared by all databases in the process. Profiles are read while a database is
// being constructed, so it must be set before the files that need it are opened.
void CType1MapDataBase::SetRouteProfileReader(RouteProfileReader reader) { gRouteProfileReader = reader; }

void CType1MapDataBase::ReadRouteProfile(const std::string& bytes) {
    // The pointer is loaded once, so the test and the call use the same function even if another
    // thread changes it in between. Without a function the profile bytes are ignored.
    const RouteProfileReader reader = gRouteProfileReader;
    if (!reader) return;
    if (std::shared_ptr<RouteProfile> profile = reader(bytes)) RouteProfiles().push_back(std::move(profile));
}

// Takes at most one table from each group, the first that is present, since each group has its own
// section layout. A file can therefore get route layers from up to three tables. Tables 10 and 13
// make no layers here.
void CType1MapDataBase::ReadRouteLayers() {
    for (uint16_t id : {uint16_t(11), uint16_t(14), uint16_t(16)}) {
        if (const TTable* table = Table(id)) {
            ReadContractionHierarchySections(id, *table);
            break;
        }
    }
    for (uint16_t id : {uint16_t(15), uint16_t(17)}) {
        if (const TTable* table = Table(id)) {
            ReadTurnExpandedSections(id, *table);
            break;
        }
    }
    if (const TTable* table = Table(18)) ReadCompactSections(*table);
}

// Follows a chain of sections, each with the offset of the next at the end of its header, and
// makes a route layer for each once the whole chain is read. Leaving the chain early by return
// makes no layers at all, though profiles already read stay.
void CType1MapDataBase::ReadContractionHierarchySections(uint16_t id, const TTable& table) {
    TType1Reader& r = *iReader;
    const uint64_t width = uint64_t(r.FilePositionSize());
    uint64_t section = table.start;
    // Table 16 begins with the distance from its start to the first section; in the other tables
    // the first section is at the start.
    if (id == 16) {
        r.SeekFresh(int64_t(table.start));
        section += r.ReadUint32();
    }
    std::vector<TRouteSection> sections;
    for (;;) {
        // A section outside the table (at the end of the file, typically) makes no layers.
        if (section >= table.end) return;
        r.Seek(int64_t(section));
        const uint32_t headerLength = r.ReadUint32();
        const uint64_t root = r.ReadFilePosition();
        uint32_t format = 0;
        uint64_t next = 0;
        // Shorter headers have no format or profile. Such a section is still kept, as the last of
        // the chain.
        if (headerLength >= 10) {
            format = r.ReadVarUint32();
            if (format > 3) throw Result(ErrorCode::UnknownDataFormat);
            ReadRouteProfile(ReadBoundedBytes(r, table.end));
            if (format >= 2) {
                if (headerLength < width || headerLength > BytesBetween(section, table.end))
                    throw Result(ErrorCode::Corrupt);
                // The link is the last file position in the header: for a section at 1000 with a
                // header of 40 bytes and four-byte positions it is read at 1036.
                r.Seek(int64_t(section + headerLength - width));
                next = r.ReadFilePosition();
            }
        }
        sections.push_back({section, root});
        if (headerLength < 10 || format < 2 || next == 0) break;
        section += next;  // always forwards, so the walk ends
    }
    AddRouteLayers(sections, table);
}

// Like the walk above, but the table states how many sections there are, and each begins with its
// root and the link to the next one.
void CType1MapDataBase::ReadTurnExpandedSections(uint16_t id, const TTable& table) {
    TType1Reader& r = *iReader;
    r.SeekFresh(int64_t(table.start));
    const uint32_t format = r.ReadVarUint32();
    // A newer format is passed over without an error, so the map still opens, only without these
    // route layers.
    if (format > 4) return;
    uint64_t count;
    if (format < 3) {
        count = r.ReadVarUint64();
    } else {
        // The header's length counts from the length field itself, so the position is taken before
        // reading it. Seeking by it also steps over fields that are not read here.
        const int64_t header = r.Position();
        const uint32_t length = r.ReadUint32();
        count = r.ReadUint16();
        r.Seek(header + int64_t(length));
    }
    // Table 17 has another block before the sections. Its length includes its own four bytes,
    // hence the position saved before the read.
    if (id == 17) {
        const int64_t skipped = r.Position();
        r.Seek(skipped + int64_t(r.ReadUint32()));
    }
    std::vector<TRouteSection> sections;
    uint64_t section = uint64_t(r.Position());
    for (uint64_t i = 0; i < count; ++i) {
        if (section >= table.end) return;
        r.Seek(int64_t(section));
        const uint64_t root = r.ReadFilePosition();
        const uint64_t next = r.ReadFilePosition();
        ReadRouteProfile(ReadBoundedBytes(r, table.end));
        sections.push_back({section, root});
        // A link of 0 ends the chain, even when the count promises more sections.
        if (next == 0) break;
        section += next;
    }
    AddRouteLayers(sections, table);
}

// This table holds a single section whose base is the start of the table. When the leading words
// do not fit or the root lies outside the table, no layer is made and no error is raised.
void CType1MapDataBase::ReadCompactSections(const TTable& table) {
    TType1Reader& r = *iReader;
    r.SeekFresh(int64_t(table.start));
    const uint32_t first = r.ReadUint32();
    const uint32_t second = r.ReadUint32();
    const uint32_t root = r.ReadUint32();
    if (first <= 7 || second != 0) return;
    if (table.start + root >= table.end) return;
    AddRouteLayers({{table.start, root}}, table);
}

// Makes one layer for each section. All sections of a table must come in one call, because the end
// of one is found from the bases of the others.
void CType1MapDataBase::AddRouteLayers(const std::vector<TRouteSection>& sections, const TTable& table) {
    for (const TRouteSection& s : sections) {
        size_t number = 0;
        // Counts the route layers made so far, also those of other tables, so names stay distinct:
        // _route, _route1, _route2.
        for (const auto& layer : iLayers) number += !layer->IsMain();
        String name(u"_route");
        if (number) name.Append(std::to_string(number));
        AddLayer(name);
        auto layer = std::make_shared<CType1Layer>(Layer(LayerCount() - 1), false);
        TType1LayerPart part;
        part.base = int64_t(s.base);
        part.end = int64_t(table.end);
        const uint64_t start = s.base + s.root;
        if (s.root != 0 && start < table.end) {
            // The section's data ends where a later section begins, or with the table.
            uint64_t end = table.end;
            // Takes the nearest base beyond this root. With sections at 1000 and 5000 and a table
            // end of 9000, a root of 200 in the first starts at 1200 and gets 3800 bytes.
            for (const TRouteSection& other : sections)
                if (other.base > start && other.base < end) end = other.base;
            part.rootOffset = int64_t(s.root);
            part.size = int64_t(end - start);
        }
        layer->Parts().push_back(part);
        iLayers.push_back(std::move(layer));
    }
}

// The context is given the database's own reader, so a position set on the reader should not be
// relied on across calls that read.
std::unique_ptr<CMapDataContext> CType1MapDataBase::CreateContext() {
    return std::make_unique<CType1MapDataContext>(*this, *iReader);
}

std::unique_ptr<CMapDataBase> CType1MapDataBase::Copy(bool keepEagerLevels) {
    // A copy needs a stream of its own, which can be made only when the database owns the stream
    // it reads.
    if (!OwnedStream()) throw Result(ErrorCode::Unimplemented);
    std::unique_ptr<FileInputStream> stream = OwnedStream()->Copy();
    // The constructor reads the whole file structure again from the new stream, so the copy shares
    // no reader or layers with the original. After that it only needs the settings made since
    // opening.
    auto copy = std::make_unique<CType1MapDataBase>(*stream, keepEagerLevels ? iEagerLevels : -1);
    copy->SetOwnedStream(std::move(stream));
    copy->SetHandle(Handle());
    copy->SetExcludedAreaIgnored(ExcludedAreaIgnored());
    copy->SetExcludedArea(ExcludedArea());
    return copy;
}

std::unique_ptr<TMapMetaData> CType1MapDataBase::MetaData() {
    auto m = std::make_unique<TMapMetaData>();
    m->majorVersion = MajorVersion();
    m->minorVersion = MinorVersion();
    // The builder version is one number with two decimal digits for the lower part: 712 is split
    // into 7 and 12.
    m->writerVersionHigh = uint16_t(iBuilderVersion / 100);
    m->writerVersionLow = uint16_t(iBuilderVersion % 100);
    m->writerBuild = iBuilderBuild;
    m->dataSetName = DataSetName().ToUtf8();
    m->copyright = Copyright().ToUtf8();
    m->headerText1 = iProjectionName;
    m->headerText2 = iProjParameters;
    m->pointFormat = int32_t(iPointFormat);
    m->extent = iStoredExtent;
    m->extentInDegrees = iExtentInDegrees;
    m->headerField = iMainRoutingTable;
    m->routeDataHasGradients = iGradients;
    m->fivePositionBytes = iFiveBytePositions;
    m->drivingSideKnown = iDrivingSideKnown;
    m->driveOnLeft = iDriveOnLeft;
    return m;
}

// Gives the file range, end excluded, of the part that holds a layer's finest objects. The empty
// range {0, 0} contains no id, so callers need no separate test.
std::pair<uint64_t, uint64_t> CType1MapDataBase::RecordRange(const CType1Layer& layer) const {
    const std::vector<TType1LayerPart>& parts = layer.Parts();
    if (parts.empty()) return {0, 0};
    const TType1LayerPart* part = &parts.front();
    if (!(parts.front().flags & CType1Layer::kNoLowResolutionFlag) && parts.size() > 1) {
        const TType1LayerPart* chosen = nullptr;
        // The same choice as LayerPartForResolution makes for resolution 0: the last part with
        // data before the first threshold of 1 or more.
        for (size_t i = 1; i < parts.size() && parts[i].threshold < 1; ++i)
            if (parts[i].rootOffset) chosen = &parts[i];
        if (chosen) part = chosen;
    }
    if (part->IsEmpty()) return {0, 0};
    const uint64_t start = uint64_t(part->base + part->rootOffset);
    return {start, start + uint64_t(part->size)};
}

// An id is the file position of the object's record, so the layer is found by checking whose range
// contains it. The search ends with the first such layer: when no object can be read there, the
// result is NotFound.
std::unique_ptr<MapObject> CType1MapDataBase::LoadObject(uint64_t id) {
    for (const auto& layer : iLayers) {
        const auto [start, end] = RecordRange(*layer);
        if (id < start || id >= end) continue;
        // The reader must know the layer, the version and the end of the range before the record
        // is read. The unlimited region keeps the object from being clipped or left out.
        iReader->SetLayer(nullptr, layer, TClipRegion(Rect::Everything()), 0, MajorVersion(), end);
        iReader->SeekFresh(int64_t(id));
        std::unique_ptr<MapObject> object = iReader->ReadObject();
        if (!object) break;
        return object;
    }
    throw Result(ErrorCode::NotFound);
}

// Returns the shared reader placed at the start of the table, or null without one. The database
// keeps ownership, and the next call that reads moves the position, so the caller should finish
// with it first.
DataInputStream* CType1MapDataBase::RoutingTableStream(int32_t table) {
    if (table < 10 || table > 18) return nullptr;
    const TTable* t = Table(uint16_t(table));
    if (!t) return nullptr;
    iReader->SeekFresh(int64_t(t->start));
    return iReader.get();
}

void CType1MapDataBase::UseArena() { iReader->arena = Arena(); }

bool CType1MapDataBase::LayerAccepted(size_t layerIndex) const {
    if (layerIndex >= iLayers.size()) return false;
    const CType1Layer& layer = *iLayers[layerIndex];
    // Reading front() needs no test, because each layer is given its first part when it is
    // created.
    return layer.IsMain() && (layer.Parts().front().flags & CType1Layer::kRoadFlag);
}

std::pair<int64_t, int64_t> CType1MapDataBase::TableLocation(int32_t table) const {
    // Checked before the cast to 16 bits, in which 65536 would turn into table 0.
    if (table < 0 || table > 0xFFFF) return {0, 0};
    const TTable* t = Table(uint16_t(table));
    return t ? std::pair<int64_t, int64_t>(int64_t(t->start), int64_t(t->end)) : std::pair<int64_t, int64_t>(0, 0);
}

// Chooses the data of one layer for a resolution. The index is not checked, so it must be below
// the number of layers.
TType1LayerPart CType1MapDataBase::LayerPartForResolution(size_t layerIndex, int32_t resolution,
                                                          bool ignoreThreshold) const {
    const std::vector<TType1LayerPart>& parts = iLayers[layerIndex]->Parts();
    const TType1LayerPart* chosen = &parts.front();
    if (!(parts.front().flags & CType1Layer::kNoLowResolutionFlag) && parts.size() > 1) {
        // Goes on to the last part whose threshold the resolution reaches, skipping parts without
        // data, so an empty one leaves the previous choice in place.
        for (size_t i = 1; i < parts.size() && resolution >= parts[i].threshold; ++i)
            if (parts[i].rootOffset) chosen = &parts[i];
    }
    if (ignoreThreshold || chosen->threshold >= resolution) return *chosen;
    // The result keeps the base, end, threshold and flags of the chosen part and loses only its
    // data, so the caller can handle it like any other empty part.
    TType1LayerPart empty = *chosen;
    empty.rootOffset = 0;
    empty.size = 0;
    return empty;
}

std::unique_ptr<CMapDataBase> CType1MapDataAccessor::CreateDataBase(FileInputStream* stream) {
    if (!stream) throw Result(ErrorCode::InvalidArgument);
    // The database reads from the caller's stream without taking ownership of it here. The
    // accessor's index option becomes the number of index levels loaded at once.
    return std::make_unique<CType1MapDataBase>(*stream, IndexOption());
}

std::unique_ptr<FileInputStream> CType1MapDataAccessor::OpenEncryptedStream(const std::string& name,
                                                                            const std::string& key) {
    return std::make_unique<CEncryptedFileInputStream>(name, key);
}

}  // namespace OrvalisCore
