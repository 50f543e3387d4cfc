// The outer TECH router: reads the table header, tile block and profile chain of every
// database of the network, and keeps one router for the selected built-in profile, to
// which it forwards the searches.

#include "routing/routers/TECHReading.h"
#include "routing/routers/TECHRouter.h"

#include <algorithm>
#include <string>

#include "base/DataInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {
namespace Router {

namespace {

// A block that starts with its own u32 length (counted from that field): the length,
// at least minLength and inside the table.
uint64_t BlockLength(DataInputStream& s, int64_t end, uint32_t minLength) {
    // The bytes left are taken before the length field is read, because the length counts that
    // field too: with 20 bytes left a length of 20 passes and 21 is refused.
    const uint64_t left = s.BytesLeft(uint64_t(end));
    const uint32_t length = s.ReadUint32();
    if (length < minLength || length > left) throw Result(ErrorCode::Corrupt);
    return length;
}

}  // namespace

// Databases are read in order because the first one sets the network identifier that the later
// ones are compared with. A failure in any database read ends construction, as does a first
// database without profiles, since profile 0 cannot then be selected.
CTECHRouter::CTECHRouter(CMap* map, const std::vector<CMapDataBase*>& dataBases, int32_t kind)
    : CRouter(map), iKind(kind) {
    if (dataBases.empty() || (kind != 15 && kind != 17)) throw Result(ErrorCode::InvalidArgument);
    std::vector<CMapDataBase*> used;
    for (size_t i = 0; i < dataBases.size(); i++) {
        if (!dataBases[i]) throw Result(ErrorCode::InvalidArgument);
        bool keep = true;
        ReadSource(*dataBases[i], i == 0, keep);
        if (keep) used.push_back(dataBases[i]);
        // Untiled data, and a tiled network without an identifier, have one source.
        if (iNetworkId == 0) break;
    }
    // Must come before the profile is selected, which hands this list on to the inner router.
    SetMapDataBases(std::move(used));
    SelectBuiltInProfile(0);
}

CTECHRouter::~CTECHRouter() = default;

// Reads one database's header, blocks and profile chain in stored order. The source joins iSources
// only at the very end, so a table that throws midway adds nothing; a tile of another network is
// still read and checked in full, then dropped.
void CTECHRouter::ReadSource(CMapDataBase& dataBase, bool first, bool& used) {
    DataInputStream* stream = dataBase.RoutingTableStream(iKind);
    if (!stream || dataBase.CoordinatesScaledBy32()) throw Result(ErrorCode::Unimplemented);
    DataInputStream& s = *stream;
    TTECHDataSource source;
    source.dataBase = &dataBase;
    source.stream = stream;
    const int64_t start = s.Position();
    const int64_t tableEnd = dataBase.TableLocation(iKind).second;
    const uint64_t left = s.BytesLeft();
    // When the table's location gives no end beyond the current position, the rest of the stream
    // counts as the table, cut so that the sum stays within int64.
    source.tableEnd = tableEnd > start ? tableEnd : start + int64_t(std::min<uint64_t>(left, INT64_MAX - uint64_t(start)));
    const int64_t end = source.tableEnd;

    const uint64_t version = s.ReadVarUint64();
    // Clamped before narrowing, so a version of 2^32 + 3 becomes 5 and not 3.
    iVersion = int32_t(std::min<uint64_t>(version, 5));
    if (version > 4) throw Result(ErrorCode::UnsupportedVersion);
    uint64_t count = 0;
    if (version < 3) {
        count = s.ReadVarUint64();
    } else {
        const int64_t block = s.Position();
        // The least length of 8 covers the length field itself and the two 16-bit values after it.
        const uint64_t length = BlockLength(s, end, 8);
        count = s.ReadUint16();
        source.hubLabels = s.ReadUint16() == 1;
        // Seeking by the stored length skips whatever a longer block holds after the known fields.
        s.Seek(block + int64_t(length));
    }
    if (iKind == 17) {
        const int64_t block = s.Position();
        const uint64_t length = BlockLength(s, end, 12);
        const int32_t network = int32_t(s.ReadUint32());
        source.tileNumber = s.ReadUint16();
        source.extra1 = s.ReadUint8();
        source.extra2 = s.ReadUint8();
        s.Seek(block + int64_t(length));
        if (first)
            iNetworkId = network;
        else
            used = network == iNetworkId;
    }
    CheckInsideTable(s, end);

    // Each record holds two positions and a length byte at least, so a count the table
    // cannot hold is corrupt before anything is read for it.
    const uint64_t width = uint64_t(s.FilePositionSize());
    // With 5-byte positions a record takes at least 11 bytes, so 100 bytes left allow at most 9
    // records.
    if (count > s.BytesLeft(uint64_t(end)) / (2 * width + 1)) throw Result(ErrorCode::Corrupt);
    uint64_t record = uint64_t(s.Position());
    for (uint64_t i = 0; i < count; i++) {
        // Position 0 marks the end of the chain, so meeting it here means the count promised more
        // records than are linked.
        if (record == 0 || record >= uint64_t(end)) throw Result(ErrorCode::Corrupt);
        s.Seek(int64_t(record));
        s.ReadFilePosition();
        const uint64_t next = s.ReadFilePosition();
        const std::string text = s.ReadStdString();
        CheckInsideTable(s, end);
        MemoryInputStream xml(text.data(), text.size());
        TTECHProfileRecord profile{RouteProfile(xml), int64_t(record)};
        // With equal times, a turn across traffic costs no more than any other when the driving
        // side is unknown.
        if (!dataBase.DrivingSideKnown()) profile.profile.crossTrafficTurnTime = profile.profile.turnTime;
        source.profiles.push_back(std::move(profile));
        // The link is relative to the record's own start. For a record at 100 in a table ending at
        // 500, 399 leads to 499 and 400 is refused; comparing with the difference avoids overflow
        // in the sum.
        if (next == 0)
            record = 0;
        else if (next >= uint64_t(end) - record)
            throw Result(ErrorCode::Corrupt);
        else
            record += next;
    }
    if (used) iSources.push_back(std::move(source));
}

size_t CTECHRouter::GetBuiltInProfileCount() const { return iSources.empty() ? 0 : iSources[0].profiles.size(); }

const RouteProfile* CTECHRouter::GetBuiltInProfile(size_t index) const {
    return index < GetBuiltInProfileCount() ? &iSources[0].profiles[index].profile : nullptr;
}

// Choosing the current profile again keeps the inner router and its last search; another index
// replaces it and drops that search. The new router is complete before it takes over, so a failure
// while making it leaves the old one in place.
void CTECHRouter::SelectBuiltInProfile(size_t index) {
    if (iForProfile && index == iSelected) return;
    if (index >= GetBuiltInProfileCount()) throw Result(ErrorCode::NotFound);
    const int32_t width = iKind == 15 ? 0 : iSources[0].stream->FilePositionSize() == 5 ? 56 : 48;
    auto router = std::make_unique<CTECHRouterForProfile>(iMap, &iSources, iVersion, int64_t(index), width);
    router->SetMapDataBases(MapDataBases());
    iForProfile = std::move(router);
    iSelected = index;
    iProfile = iForProfile->Profile();
    iCompiledProfile = iForProfile->CompiledProfile();
}

// The path found stays in the inner router, so AppendPathToRoute and GetPathGeometry must be
// called before another profile is selected.
void CTECHRouter::CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes,
                                uint64_t* cost, TRouterStatistics* statistics) {
    iForProfile->CalculatePath(start, end, attachToNodes, cost, statistics);
}

void CTECHRouter::AppendPathToRoute(Route& route) { iForProfile->AppendPathToRoute(route); }

void CTECHRouter::GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) {
    iForProfile->GetPathGeometry(contour, roads);
}

void CTECHRouter::ResetSearch() { iForProfile->ResetSearch(); }

bool CTECHRouter::DrivingSideKnown() const { return iForProfile->DrivingSideKnown(); }

// Entries are time and distance, row by row: start i and end j are at i * ends.size() + j, and a
// pair without a route stays {-1, -1}.
std::vector<std::pair<int32_t, int32_t>> CTECHRouter::GetCostMatrix(const std::vector<Point>& starts,
                                                                    const std::vector<Point>& ends,
                                                                    const TRoadMatchParams& params) {
    return iForProfile->GetCostMatrix(starts, ends, params);
}

}  // namespace Router
}  // namespace OrvalisCore
