#include "geometry/Projection.h"

#include <proj.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/DataInputStream.h"
#include "base/DataOutputStream.h"
#include "base/FileInputStream.h"
#include "base/Geodesic.h"
#include "base/GpxText.h"
#include "base/HeldFiles.h"
#include "base/Rounding.h"
#include "geometry/Path.h"
#include "geometry/ProjectionParameters.h"

namespace OrvalisCore {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kEarthRadius = 6378137.0;

// Live projections holding PROJ objects.
std::atomic<int32_t> gProjBackedCount{0};

struct PjDeleter {
    void operator()(PJ* p) const noexcept { proj_destroy(p); }
};
using PjHandle = std::unique_ptr<PJ, PjDeleter>;

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const noexcept { proj_context_destroy(c); }
};
using ContextHandle = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;

// PROJ reports through this projection's Result codes, never on standard error.
void SilentLog(void*, int, const char*) {}

// PROJ reads the files that definitions name (init files, grids, also found on its search
// path) through the engine's file streams: a file that a store of the process holds (an
// SQLite file, or its -wal or -shm, base/HeldFiles.h) must never be opened and closed
// outside the engine's streams, which would drop the store's locks on it. Such a file is
// not opened at all: PROJ is told it cannot be, and the definition that had PROJ try it is
// refused (Set). The count of such refusals on this thread tells Set.
thread_local uint32_t tProjHeldFilesRefused = 0;

// A file PROJ reads, through a few cached blocks (PROJ reads grids a few bytes at a time).
struct TProjFile {
    static constexpr int64_t kBlockSize = 65536;
    static constexpr int32_t kBlockCount = 4;

    explicit TProjFile(const char* name) : stream(name, kBlockSize, kBlockCount) {}
    FileInputStream stream;
};

TProjFile& ProjFileOf(PROJ_FILE_HANDLE* handle) { return *reinterpret_cast<TProjFile*>(handle); }

// No exception leaves these: PROJ's frames are C's.
PROJ_FILE_HANDLE* ProjOpenFile(PJ_CONTEXT*, const char* name, PROJ_OPEN_ACCESS access, void*) {
    // PROJ writes only the grids it downloads and its network cache, and the network is off.
    if (!name || access != PROJ_OPEN_ACCESS_READ_ONLY) return nullptr;
    try {
        if (FileHeld(name)) {
            ++tProjHeldFilesRefused;
            return nullptr;
        }
        return reinterpret_cast<PROJ_FILE_HANDLE*>(new TProjFile(name));
    } catch (...) {
        return nullptr;
    }
}

size_t ProjReadFile(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void* buffer, size_t size, void*) {
    FileInputStream& stream = ProjFileOf(handle).stream;
    size_t done = 0;
    try {
        while (done < size && !stream.EndOfData()) {
            const int64_t position = stream.Position();
            const uint8_t* data;
            size_t length;
            stream.Read(data, length);
            const size_t taken = std::min(length, size - done);
            std::memcpy(static_cast<uint8_t*>(buffer) + done, data, taken);
            done += taken;
            stream.Seek(position + int64_t(taken));
        }
    } catch (...) {
        // A read error ends the read: PROJ sees it short.
    }
    return done;
}

size_t ProjWriteFile(PJ_CONTEXT*, PROJ_FILE_HANDLE*, const void*, size_t, void*) { return 0; }

int ProjSeekFile(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, long long offset, int whence, void*) {
    FileInputStream& stream = ProjFileOf(handle).stream;
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.Position() : stream.Length();
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || offset < -base ||
        offset > INT64_MAX - base)
        return 0;
    stream.Seek(base + offset);
    return 1;
}

unsigned long long ProjTellFile(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void*) {
    return static_cast<unsigned long long>(ProjFileOf(handle).stream.Position());
}

void ProjCloseFile(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void*) { delete &ProjFileOf(handle); }

int ProjFileExists(PJ_CONTEXT*, const char* name, void*) {
    TFileIdentity identity;
    return name && FileIdentityOf(name, identity) ? 1 : 0;
}

// PROJ makes, removes and renames files only for its network cache and downloads.
int ProjChangeNoFile(PJ_CONTEXT*, const char*, void*) { return 0; }
int ProjRenameNoFile(PJ_CONTEXT*, const char*, const char*, void*) { return 0; }

const PROJ_FILE_API kProjFileApi = {1,           ProjOpenFile,  ProjReadFile,   ProjWriteFile,    ProjSeekFile,
                                    ProjTellFile, ProjCloseFile, ProjFileExists, ProjChangeNoFile, ProjChangeNoFile,
                                    ProjRenameNoFile};

// PROJ's default context, which proj_info reads and fills in and proj_context_create
// copies: used only under this lock.
std::mutex& ProjDefaultContextMutex() {
    static std::mutex mutex;
    return mutex;
}

// The search path of PROJ's files, as PROJ gives it: directories separated by ':'.
std::string ProjSearchPath() {
    const std::lock_guard<std::mutex> lock(ProjDefaultContextMutex());
    const PJ_INFO info = proj_info();
    return info.searchpath ? std::string(info.searchpath) : std::string();
}

bool IsProjSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Adds the values of the "init" parameters of a definition as PROJ reads them. Whitespace
// and ';' between words count as one space, a '+' that begins a word goes, a value in double
// quotes ('=' then '"', with "" for a quote inside it) is one piece, '=' and ',' take the
// spaces around them; words end at spaces outside double quotes, and a value that begins
// and ends with a double quote loses them ("" inside becoming one). So "+init= epsg:2154",
// "+init=\"epsg:2154\"" and "+proj=longlat +init = epsg:2154" all name "epsg".
void AppendProjInitValues(std::string_view definition, std::vector<std::string>& values) {
    std::string text;
    bool space = false, quoted = false;
    for (size_t at = 0; at < definition.size(); ++at) {
        char c = definition[at];
        if (quoted) {
            if (c == '"' && at + 1 < definition.size() && definition[at + 1] == '"')
                text += definition[at++];
            else if (c == '"')
                quoted = false;
            text += c;
            continue;
        }
        if (c == '+' && (text.empty() || space)) c = ' ';
        if (c == '"' && !text.empty() && text.back() == '=') {
            quoted = true;
            space = false;
            text += c;
            continue;
        }
        if (IsProjSpace(c) || c == ';') {
            if (!space && !text.empty()) text += ' ';
            space = true;
            continue;
        }
        space = false;
        text += c;
    }
    std::string shrunk;
    for (const char c : text) {
        if (!shrunk.empty() && (c == '=' || c == ',') && shrunk.back() == ' ')
            shrunk.back() = c;
        else if (shrunk.empty() || c != ' ' || (shrunk.back() != '=' && shrunk.back() != ','))
            shrunk += c;
    }
    bool inQuotes = false;
    size_t start = 0;
    for (size_t at = 0; at <= shrunk.size(); ++at) {
        if (at < shrunk.size() && shrunk[at] == '"') inQuotes = !inQuotes;
        if (at < shrunk.size() && (shrunk[at] != ' ' || inQuotes)) continue;
        const std::string_view word = std::string_view(shrunk).substr(start, at - start);
        start = at + 1;
        if (word.substr(0, 5) != "init=") continue;
        const std::string_view value = word.substr(5);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            values.emplace_back(value);
            continue;
        }
        std::string unquoted;
        for (size_t i = 1; i + 1 < value.size(); ++i) {
            unquoted += value[i];
            if (value[i] == '"' && value[i + 1] == '"') ++i;
        }
        values.push_back(std::move(unquoted));
    }
}

// Whether a definition names an init file without a directory ("+init=NAME:KEY") that PROJ
// would find held. PROJ looks for such a file on its search path and then in the working
// directory, and for some names ("epsg", "IGNF") first opens and closes what it finds with
// the C library's own calls, out of the file streams' reach; so the file it would find
// (the first one there) is checked before PROJ sees the definition. PROJ ends a definition
// at a '#' (a comment): the names both before it and in the whole text are checked.
bool FindsHeldInitFile(const std::string& definition) {
    std::vector<std::string> values;
    AppendProjInitValues(definition, values);
    if (const size_t comment = definition.find('#'); comment != std::string::npos)
        AppendProjInitValues(std::string_view(definition).substr(0, comment), values);
    std::vector<std::string> names;
    for (const std::string& value : values) {
        std::string name = value.substr(0, value.find(':'));
        if (!name.empty() && name.find('/') == std::string::npos) names.push_back(std::move(name));
    }
    if (names.empty()) return false;
    std::vector<std::string> directories;
    const std::string searchPath = ProjSearchPath();
    for (size_t at = 0; at <= searchPath.size();) {
        const size_t colon = std::min(searchPath.find(':', at), searchPath.size());
        if (colon > at) directories.push_back(searchPath.substr(at, colon - at) + "/");
        at = colon + 1;
    }
    directories.emplace_back();  // the working directory
    for (const std::string& name : names)
        for (const std::string& directory : directories) {
            TFileIdentity found;
            if (!FileIdentityOf(directory + name, found)) continue;
            if (FileHeld(directory + name)) return true;
            break;
        }
    return false;
}

// A PROJ definition as a coordinate reference system: "+type=crs" is appended when absent.
// Text after a zero unit never reaches PROJ.
std::string CrsDefinition(const MString& definition) {
    std::string text = definition.ToUtf8();
    text.resize(std::min(text.size(), text.find('\0')));
    if (text.find("+type=crs") == std::string::npos) text += " +type=crs";
    return text;
}

PjHandle CreateCrs(PJ_CONTEXT* context, const std::string& definition) {
    PjHandle crs(proj_create(context, definition.c_str()));
    if (!crs) throw Result(ErrorCode::Unimplemented);
    return crs;
}

// A latitude and longitude system, looking through a datum shift to the system it shifts.
bool IsGeographicCrs(PJ_CONTEXT* context, const PJ* crs) {
    PJ_TYPE type = proj_get_type(crs);
    if (type == PJ_TYPE_BOUND_CRS) {
        PjHandle base(proj_get_source_crs(context, crs));
        type = base ? proj_get_type(base.get()) : PJ_TYPE_UNKNOWN;
    }
    return type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
}

// Errors of the coordinates themselves (outside the domain, no convergence ...) are
// overflows; anything else is a failure of the library.
uint32_t ProjErrorCode(int error) {
    return error >= PROJ_ERR_COORD_TRANSFM && error < PROJ_ERR_OTHER ? ErrorCode::ProjectionOverflow
                                                                     : ErrorCode::ProjLibrary;
}

// One point through PROJ; errors of PROJ and non-finite results throw.
inline PointFP Transform(PJ* operation, PJ_DIRECTION direction, const PointFP& in) {
    proj_errno_reset(operation);
    PJ_COORD c;
    c.xyzt = {in.x, in.y, 0, HUGE_VAL};
    c = proj_trans(operation, direction, c);
    if (int error = proj_errno(operation)) throw Result(ProjErrorCode(error));
    return PointFP(c.xy.x, c.xy.y);
}

inline void RequireFinite(const PointFP& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) [[unlikely]]
        throw Result(ErrorCode::ProjectionOverflow);
}

// PROJ's inverse wraps longitudes into [-180, 180]: a map point at the date line that lies
// a little beyond it (its map units rounded outwards) comes back on the far side of the
// world, near -180 for a point at the east edge. Only longitudes this near the date line
// are looked at; the rounding of map units moves them less except beside the poles.
constexpr double kNearDateLine = 179.9;

// The date line's two places on a map at a latitude: PROJ's forward of 180 and -180.
struct TDateLineEdges {
    PointFP east, west;
};

// The date line's places at a latitude where it is an edge of the map there: where they lie
// farther apart than the map's 0.1 degree of longitude beside the date line. None on a map
// that the date line runs through (a central meridian other than 0, a polar map), where
// both are one place to PROJ's rounding, nor where they cannot be projected. Three forward
// projections, for points near the date line only.
std::optional<TDateLineEdges> DateLineEdgesAt(PJ* operation, double latitude) {
    TDateLineEdges edges;
    PointFP inside;
    try {
        edges.east = Transform(operation, PJ_FWD, PointFP(180, latitude));
        edges.west = Transform(operation, PJ_FWD, PointFP(-180, latitude));
        inside = Transform(operation, PJ_FWD, PointFP(kNearDateLine, latitude));
    } catch (const Result&) {
        return std::nullopt;
    }
    const double apart = std::hypot(edges.east.x - edges.west.x, edges.east.y - edges.west.y);
    const double tenthOfADegree = std::hypot(edges.east.x - inside.x, edges.east.y - inside.y);
    if (apart <= tenthOfADegree) return std::nullopt;
    return edges;
}

// The longitude of a point that PROJ's inverse gave near the date line, on the side of the
// map that the projected point lies on: the nearer of the date line's two places on the map
// at the point's latitude. A longitude on the other side of the date line than its place
// on the map becomes 180 or -180 (the map has no longitudes beyond, and PROJ's forward
// takes exactly these to the edge the point belongs to). Where the date line is no edge of
// the map there, PROJ's longitude stays: its two places are one, and which of them is
// nearer is only PROJ's rounding.
double LongitudeOnMapSide(PJ* operation, const PointFP& projected, const PointFP& degrees) {
    const std::optional<TDateLineEdges> edges = DateLineEdgesAt(operation, degrees.y);
    if (!edges) return degrees.x;
    const double toEast = std::hypot(projected.x - edges->east.x, projected.y - edges->east.y);
    const double toWest = std::hypot(projected.x - edges->west.x, projected.y - edges->west.y);
    if (toEast < toWest && degrees.x < 0) return 180;
    if (toWest < toEast && degrees.x > 0) return -180;
    return degrees.x;
}

Point RoundedPoint(double x, double y) {
    return Point(RoundChecked(x, ErrorCode::ProjectionOverflow), RoundChecked(y, ErrorCode::ProjectionOverflow));
}

// PROJ's part of a projection: its own context and the operation from the source system to
// the map projection, for one pair of definitions.
struct TProjSetUp {
    std::string key;  // the two definitions as PROJ reads them, source first
    ContextHandle context;
    PjHandle operation;
    bool mapIsGeographic = false;
    bool sourceIsGeographic = true;
};

// The PROJ parts of projections that were destroyed or set up again, kept for the next
// projection of the same definitions: PROJ finds the operation between two systems by
// searching its database, which takes milliseconds, while a program makes the same
// projection again and again (every opening of a map file makes its own). A kept part
// belongs to no projection until one takes it, so each context still serves one
// projection at a time. The newest few are kept; made once, never destroyed, so that
// projections destroyed at the program's exit can still hand theirs back.
class TProjSetUpCache {
public:
    static TProjSetUpCache& Instance() {
        static TProjSetUpCache& cache = *new TProjSetUpCache;
        return cache;
    }

    // The kept part for these definitions, or one without a context.
    TProjSetUp Take(const std::string& key) {
        std::lock_guard<std::mutex> lock(iMutex);
        for (auto it = iKept.begin(); it != iKept.end(); ++it) {
            if (it->key != key) continue;
            TProjSetUp setUp = std::move(*it);
            iKept.erase(it);
            return setUp;
        }
        return {};
    }

    // Keeps the part, dropping the oldest kept one when full; never allocates.
    void Keep(TProjSetUp&& setUp) noexcept {
        std::lock_guard<std::mutex> lock(iMutex);
        if (iKept.size() == kKept) iKept.erase(iKept.begin());
        iKept.push_back(std::move(setUp));
    }

    // Definitions that PROJ refused lately. PROJ looks a definition that is no PROJ string
    // up by name in its database, which may take far longer than making a projection, and
    // its answer does not change within a run.
    bool Refused(const std::string& key) {
        std::lock_guard<std::mutex> lock(iMutex);
        return std::find(iRefused.begin(), iRefused.end(), key) != iRefused.end();
    }
    void NoteRefusal(const std::string& key) {
        std::lock_guard<std::mutex> lock(iMutex);
        if (iRefused.size() == kKept) iRefused.erase(iRefused.begin());
        iRefused.push_back(key);
    }

private:
    static constexpr size_t kKept = 4;

    TProjSetUpCache() { iKept.reserve(kKept); }

    std::mutex iMutex;
    std::vector<TProjSetUp> iKept;      // oldest first
    std::vector<std::string> iRefused;  // oldest first
};

// Sets up the part's new context and finds the operation between the definitions (as
// PROJ reads them). Result 7 when PROJ refuses either definition or finds no operation.
void SetUpOperation(TProjSetUp& proj, const std::string& sourceText, const std::string& mapText) {
    PJ_CONTEXT* context = proj.context.get();
    if (!proj_context_set_fileapi(context, &kProjFileApi, nullptr)) throw Result(ErrorCode::Unimplemented);
    proj_log_func(context, nullptr, SilentLog);
    proj_context_set_enable_network(context, 0);
    // Map files of older tools name their projection as "+init=epsg:N", which PROJ reads
    // only under its PROJ.4 init rules (as cs2cs does).
    proj_context_use_proj4_init_rules(context, 1);
    PjHandle sourceCrs = CreateCrs(context, sourceText);
    PjHandle mapCrs = CreateCrs(context, mapText);
    PjHandle raw(proj_create_crs_to_crs_from_pj(context, sourceCrs.get(), mapCrs.get(), nullptr, nullptr));
    if (!raw) throw Result(ErrorCode::Unimplemented);
    proj.operation.reset(proj_normalize_for_visualization(context, raw.get()));
    if (!proj.operation) throw Result(ErrorCode::Unimplemented);
    proj.mapIsGeographic = IsGeographicCrs(context, mapCrs.get());
    proj.sourceIsGeographic = IsGeographicCrs(context, sourceCrs.get());
}

}  // namespace

void CWebMercatorProjection::DegreesToProjected(const PointFP& degrees, PointFP& projected) {
    if (degrees.y <= -89.999 || degrees.y >= 89.999) throw Result(ErrorCode::ProjectionOverflow);
    const double y = std::log(std::tan(degrees.y * kRadiansPerDegree * 0.5 + 0.7853981633974483)) * kEarthRadius;
    projected = PointFP(degrees.x * kRadiansPerDegree * kEarthRadius, y);
}

void CWebMercatorProjection::ProjectedToDegrees(const PointFP& projected, PointFP& degrees) {
    const double latitude =
        (2 * std::atan(std::exp(projected.y / kEarthRadius)) - 1.5707963267948966) * kDegreesPerRadian;
    degrees = PointFP(projected.x / kEarthRadius * kDegreesPerRadian, latitude);
}

Projection::Projection(DataInputStream& stream) { Read(stream); }

Projection::Projection(const TProjectionUnits& units, const MString& definition) {
    SetUnits(units);
    Set(definition, nullptr, nullptr);
}

Projection::Projection(const MString& definition, const MString* source, const TAffineTransform* transform,
                       const TProjectionUnits* units) {
    if (units) SetUnits(*units);
    Set(definition, source, transform);
}

Projection::~Projection() { ReleaseProj(); }

std::unique_ptr<Projection> Projection::Copy() const {
    auto copy = std::make_unique<Projection>(iDefinition, iSourceDefinition.IsEmpty() ? nullptr : &iSourceDefinition,
                                             iHasTransform ? &iForward : nullptr, nullptr);
    copy->iDegreeShift = iDegreeShift;
    copy->iDegreeScale = iDegreeScale;
    copy->iMapUnitShift = iMapUnitShift;
    copy->iMapScale = iMapScale;
    return copy;
}

void Projection::SetUnits(const TProjectionUnits& units) {
    iDegreeShift = units.degreeShift;
    iDegreeScale = std::ldexp(65536.0, units.degreeShift);
    iMapUnitShift = units.mapUnitShift;
    iMapScale = std::ldexp(1.0, units.mapUnitShift);
}

void Projection::Read(DataInputStream& stream) {
    TProjectionUnits units;
    ReadProjectionUnits(units, stream);
    const String definition = stream.ReadZeroTerminatedString();
    Set(definition, nullptr, nullptr);
    SetUnits(units);
}

void Projection::Write(DataOutputStream& stream) const {
    if (!iSourceDefinition.IsEmpty() || iForward.Classify() != 0) throw Result(ErrorCode::Unimplemented);
    if (iDegreeShift < 0 || iDegreeShift > 7 || iMapUnitShift < 0 || iMapUnitShift > 7)
        throw Result(ErrorCode::Unimplemented);
    const uint32_t type = iDefinition.View() == kWebMercatorDefinition   ? 6
                          : iDefinition.View() == kPlateCarreeDefinition ? 9
                                                                         : 10;
    const uint32_t unitWord = uint32_t(iDegreeShift) << 5 | uint32_t(iMapUnitShift) << 2 | (iMapUnitShift ? 1 : 0);
    // The numbers are big-endian whatever the stream's byte order; the definition is text
    // in the stream's own encoding and order.
    const int32_t order = stream.ByteOrder();
    stream.SetByteOrder(DataStream::kBigEndian);
    for (uint32_t v : {type, 65536u, 0u, 0u, 65536u, 0u, 0u, 111319u, unitWord}) stream.WriteUint32(v);
    if (type == 6) stream.WriteUint32(0);  // central meridian
    stream.SetByteOrder(order);
    if (type == 10) stream.WriteZeroTerminatedString(iDefinition);
}

void Projection::ReleaseProj() noexcept {
    if (!iContext) return;
    TProjSetUp setUp;
    setUp.key = std::move(iProjKey);
    setUp.context.reset(iContext);
    setUp.operation.reset(iOperation);
    setUp.mapIsGeographic = iMapIsGeographic;
    setUp.sourceIsGeographic = iSourceIsGeographic;
    iProjKey.clear();
    iOperation = nullptr;
    iContext = nullptr;
    gProjBackedCount.fetch_sub(1, std::memory_order_relaxed);
    TProjSetUpCache::Instance().Keep(std::move(setUp));
}

int32_t Projection::ProjBackedCount() { return gProjBackedCount.load(std::memory_order_relaxed); }

void Projection::Set(const MString& definition, const MString* source, const TAffineTransform* transform) {
    // Everything new is made first, so that a failure leaves the projection as it was.
    std::unique_ptr<CFastProjection> fast;
    TProjSetUp proj;
    if (!source && definition.View() == kWebMercatorDefinition) {
        fast = std::make_unique<CWebMercatorProjection>();
    } else {
        const std::string sourceText =
            source ? CrsDefinition(*source) : CrsDefinition(Text(kDefaultGeographicDefinition));
        const std::string mapText = CrsDefinition(definition);
        std::string key = sourceText + '\0' + mapText;
        TProjSetUpCache& cache = TProjSetUpCache::Instance();
        if (cache.Refused(key)) throw Result(ErrorCode::Unimplemented);
        proj = cache.Take(key);
        if (!proj.context) {
            // Refused only while the file is held.
            if (FindsHeldInitFile(sourceText) || FindsHeldInitFile(mapText)) throw Result(ErrorCode::Unimplemented);
            {
                const std::lock_guard<std::mutex> lock(ProjDefaultContextMutex());
                proj.context.reset(proj_context_create());
            }
            if (!proj.context) throw Result(ErrorCode::Unimplemented);
            const uint32_t heldFilesRefused = tProjHeldFilesRefused;
            try {
                SetUpOperation(proj, sourceText, mapText);
                // Also where PROJ went on without the file (an optional grid, a file of the
                // same name further along its search path).
                if (tProjHeldFilesRefused != heldFilesRefused) throw Result(ErrorCode::Unimplemented);
            } catch (const Result&) {
                // A held file is refused only while it is held.
                if (tProjHeldFilesRefused == heldFilesRefused) cache.NoteRefusal(key);
                throw;
            }
            proj.key = std::move(key);
        }
    }
    TAffineTransform forward, inverse;
    if (transform) {
        forward = *transform;
        inverse = *transform;
        inverse.Invert();
    }
    String sourceDefinition, definitionCopy(definition);
    if (source) sourceDefinition = *source;

    ReleaseProj();
    iFast = std::move(fast);
    if (proj.context) {
        iProjKey = std::move(proj.key);
        iContext = proj.context.release();
        iOperation = proj.operation.release();
        gProjBackedCount.fetch_add(1, std::memory_order_relaxed);
    }
    iMapIsGeographic = proj.mapIsGeographic;
    iSourceIsGeographic = proj.sourceIsGeographic;
    iSourceDefinition = std::move(sourceDefinition);
    iDefinition = std::move(definitionCopy);
    iForward = forward;
    iInverse = inverse;
    iHasTransform = !(forward == TAffineTransform());
}

inline PointFP Projection::ToProjected(PointFP p) const {
    if (iHasTransform) iForward.Transform(p);
    if (iFast)
        iFast->DegreesToProjected(p, p);
    else
        p = Transform(iOperation, PJ_FWD, p);
    RequireFinite(p);
    return p;
}

inline PointFP Projection::ToDegrees(const PointFP& projected) const {
    PointFP p;
    if (iFast) {
        iFast->ProjectedToDegrees(projected, p);
    } else {
        p = Transform(iOperation, PJ_INV, projected);
        if (iSourceIsGeographic && std::abs(p.x) > kNearDateLine) [[unlikely]]
            p.x = LongitudeOnMapSide(iOperation, projected, p);
    }
    if (iHasTransform) iInverse.Transform(p);
    RequireFinite(p);
    return p;
}

void Projection::DegreesToProjected(const PointFP& degrees, PointFP& projected) const {
    projected = ToProjected(degrees);
}

void Projection::ProjectedToDegrees(const PointFP& projected, PointFP& degrees) const {
    degrees = ToDegrees(projected);
}

void Projection::DegreesToMapUnits(const PointFP& degrees, PointFP& map) const {
    const PointFP p = ToProjected(degrees);
    map = PointFP(p.x * iMapScale, p.y * iMapScale);
}

void Projection::MapUnitsToDegrees(const PointFP& map, PointFP& degrees) const {
    degrees = ToDegrees(PointFP(map.x / iMapScale, map.y / iMapScale));
}

void Projection::MapUnitsToWrittenDegrees(const PointFP& map, PointFP& degrees) const {
    const PointFP projected(map.x / iMapScale, map.y / iMapScale);
    PointFP d;
    try {
        d = ToDegrees(projected);
    } catch (const Result& refused) {
        if (refused.Code() != ErrorCode::ProjectionOverflow) throw;
        // Nearer the centre by the larger of a map unit and a metre (in degrees on a
        // geographic map) along x, along y, then along both.
        PointFP centre;
        try {
            centre = ToProjected(PointFP(0, 0));
        } catch (const Result&) {
            throw refused;
        }
        const double step = std::max(1 / iMapScale, iMapIsGeographic ? 1e-5 : 1.0);
        const PointFP nearer(projected.x - std::clamp(projected.x - centre.x, -step, step),
                             projected.y - std::clamp(projected.y - centre.y, -step, step));
        bool converted = false;
        for (const PointFP& q :
             {PointFP(nearer.x, projected.y), PointFP(projected.x, nearer.y), PointFP(nearer.x, nearer.y)}) {
            try {
                d = ToDegrees(q);
                converted = true;
                break;
            } catch (const Result&) {
            }
        }
        if (!converted) throw refused;
        // A point moved in from the date line where it is an edge of the map lies at it.
        if (iSourceIsGeographic && !iHasTransform && std::abs(d.x) > kNearDateLine &&
            (iFast || DateLineEdgesAt(iOperation, d.y)))
            d.x = std::copysign(180.0, d.x);
    }
    degrees = PointFP(ClampedLongitude(d.x), ClampedLatitude(d.y));
}

void Projection::MapPointToIntDegrees(const Point& map, Point& degrees) const {
    const PointFP d = ToDegrees(PointFP(map.x / iMapScale, map.y / iMapScale));
    degrees = RoundedPoint(d.x * iDegreeScale, d.y * iDegreeScale);
}

void Projection::IntDegreesToMapPoint(const Point& degrees, Point& map) const {
    const PointFP p = ToProjected(PointFP(degrees.x / iDegreeScale, degrees.y / iDegreeScale));
    map = RoundedPoint(p.x * iMapScale, p.y * iMapScale);
}

void Projection::MapContourToIntDegrees(MWritableContour& contour) const {
    const size_t count = contour.PointCount();
    if (OutlinePoint* points = contour.OutlinePointData()) {
        for (size_t i = 0; i < count; ++i) {
            Point p;
            MapPointToIntDegrees(points[i].ToPoint(), p);
            points[i].x = p.x;
            points[i].y = p.y;
        }
    } else if (Point* points = contour.PointData()) {
        for (size_t i = 0; i < count; ++i) MapPointToIntDegrees(points[i], points[i]);
    }
}

void Projection::IntDegreesToMapContour(MWritableContour& contour) const {
    const size_t count = contour.PointCount();
    size_t kept = 0;
    if (OutlinePoint* points = contour.OutlinePointData()) {
        for (size_t i = 0; i < count; ++i) {
            Point p;
            IntDegreesToMapPoint(points[i].ToPoint(), p);
            OutlinePoint converted(p, points[i].type);
            if (kept == 0 || !(converted == points[kept - 1])) points[kept++] = converted;
        }
    } else if (Point* points = contour.PointData()) {
        for (size_t i = 0; i < count; ++i) {
            Point p;
            IntDegreesToMapPoint(points[i], p);
            if (kept == 0 || !(p == points[kept - 1])) points[kept++] = p;
        }
    } else {
        return;
    }
    contour.ReduceSize(kept);
}

void Projection::MapRectToIntDegrees(const Rect& map, Rect& degrees) const {
    Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (Point corner :
         {Point(map.minX, map.minY), Point(map.maxX, map.maxY), Point(map.minX, map.maxY), Point(map.maxX, map.minY)}) {
        Point p;
        MapPointToIntDegrees(corner, p);
        r.Combine(p);
    }
    degrees = r;
}

void Projection::IntDegreesRectToMap(const Rect& degrees, Rect& map) const {
    Rect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (Point corner : {Point(degrees.minX, degrees.minY), Point(degrees.maxX, degrees.maxY),
                         Point(degrees.minX, degrees.maxY), Point(degrees.maxX, degrees.minY)}) {
        Point p;
        IntDegreesToMapPoint(corner, p);
        r.Combine(p);
    }
    map = r;
}

double Projection::MapUnitsPerMetreAt(const PointFP& map) const {
    // Steps of one metre on the ground across the parallel and along the meridian, each
    // taken towards the equator and the central meridian, away from the antimeridian and
    // the poles. Over a metre the projection is linear: the circle of one metre becomes the
    // ellipse the two steps span, whose box has the half-widths below.
    const PointFP degrees = ToDegrees(PointFP(map.x / iMapScale, map.y / iMapScale));
    const PointFP at = ToProjected(degrees);
    const PointFP across = ToProjected(GeodesicDestination(degrees, degrees.x < 0 ? 90 : 270, 1));
    const PointFP along = ToProjected(GeodesicDestination(degrees, degrees.y < 0 ? 0 : 180, 1));
    const double ax = across.x - at.x, ay = across.y - at.y;
    const double bx = along.x - at.x, by = along.y - at.y;
    return std::max(std::hypot(ax, bx), std::hypot(ay, by)) * iMapScale;
}

TNationalGrid NationalGridProjection() {
    static std::mutex mutex;
    static std::unique_ptr<Projection> projection;
    std::unique_lock<std::mutex> lock(mutex);
    if (!projection) projection = std::make_unique<Projection>(TProjectionUnits(), Text(kNationalGridDefinition));
    return TNationalGrid(std::move(lock), projection.get());
}

}  // namespace OrvalisCore
