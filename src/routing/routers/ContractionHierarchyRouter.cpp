// The outer contraction-hierarchy router: the profile records of its databases and the
// for-profile router of the selected one.

#include "routing/routers/ContractionHierarchyRouter.h"

#include "base/DataInputStream.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "mapdata/MapDataBase.h"

namespace OrvalisCore {
namespace Router {
namespace {

// The profile text of a record: one length byte (255: a u32 length follows) and bytes,
// all before end.
std::string ReadProfileText(DataInputStream& in, uint64_t end) {
    // Lengths up to 254 fit the single byte; a text of exactly 255 bytes already needs the long
    // form.
    uint64_t length = in.ReadUint8();
    if (length == 255) length = in.ReadUint32();
    // Tested before the string is allocated, so a corrupt length cannot ask for gigabytes.
    if (length > in.BytesLeft(end)) throw Result(ErrorCode::Corrupt);
    std::string bytes(size_t(length), '\0');
    in.Read(bytes.data(), bytes.size());
    return bytes;
}

RouteProfile ParseProfile(const std::string& text) {
    MemoryInputStream stream(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return RouteProfile(stream);
}

// Reads the chain of profile records starting at the stream's position into source.
void ReadProfileChain(TRoutingDataSource& source) {
    DataInputStream& in = *source.stream;
    const uint64_t width = uint64_t(in.FilePositionSize());
    int64_t position = in.Position();
    for (;;) {
        in.Seek(position);
        const uint32_t length = in.ReadUint32();
        // A short length is the normal end of the chain, not an error, and may leave the source
        // with no profiles at all.
        if (length < 10) break;
        const uint64_t recordEnd = uint64_t(position) + length;
        // The length counts from the record's start and so includes its own 4 bytes, already read,
        // hence the + 4. The least a record can hold is the length, one file position and a
        // version byte: 10 bytes for a width of 5.
        if (length > in.BytesLeft(source.tableEnd) + 4 || length < 4 + width + 1) throw Result(ErrorCode::Corrupt);
        in.Skip(int64_t(width));  // the routing layer's tiles, read by the map reader
        const uint32_t version = in.ReadVarUint32();
        if (version > 3) throw Result(ErrorCode::UnknownDataFormat);
        TBuiltInProfileRecord record{ParseProfile(ReadProfileText(in, recordEnd)), position, {}};
        uint64_t next = 0;
        if (version >= 2) {
            // The link to the next record fills the last width bytes of this one. If the profile
            // text has run into them, the record is corrupt.
            if (uint64_t(in.Position()) > recordEnd - width) throw Result(ErrorCode::Corrupt);
            in.Seek(int64_t(recordEnd - width));
            next = in.ReadFilePosition();
        }
        // The restriction lists follow the record and are not part of its length.
        in.Seek(int64_t(recordEnd));
        // Every list takes a byte at least, and every code one.
        const uint32_t lists = in.ReadVarUint32();
        // The count is held against the bytes left before resize, which bounds the memory a
        // corrupt count can claim.
        if (lists > in.BytesLeft(source.tableEnd)) throw Result(ErrorCode::Corrupt);
        record.restrictionLists.resize(lists);
        for (auto& list : record.restrictionLists) {
            const uint32_t codes = in.ReadVarUint32();
            if (codes > in.BytesLeft(source.tableEnd)) throw Result(ErrorCode::Corrupt);
            list.resize(codes);
            for (int32_t& code : list) code = int32_t(in.ReadVarUint32());
        }
        source.profiles.push_back(std::move(record));
        if (version < 2 || next == 0) break;
        // The link is relative to this record's start: a record at 1000 with a link of 300 leads
        // to 1300, which must lie before the table's end.
        if (next >= BytesBetween(uint64_t(position), source.tableEnd)) throw Result(ErrorCode::Corrupt);
        position += int64_t(next);  // always forwards, so the chain ends
    }
}

}  // namespace

// Opens the routing table of each database, reads its profiles and keeps the sources that belong
// to the first one's network, then builds the router for profile 0. The first database is always
// kept, so iSources.front() is valid in every other method.
CContractionHierarchyRouter::CContractionHierarchyRouter(CMap* map, const std::vector<CMapDataBase*>& dataBases,
                                                         int32_t kind)
    : CRouter(map), iKind(kind) {
    if (dataBases.empty() || (kind != 11 && kind != 14 && kind != 16)) throw Result(ErrorCode::InvalidArgument);
    for (CMapDataBase* db : dataBases) {
        if (!db) throw Result(ErrorCode::InvalidArgument);
        DataInputStream* stream = db->RoutingTableStream(kind);
        if (!stream || db->CoordinatesScaledBy32()) throw Result(ErrorCode::Unimplemented);
        TRoutingDataSource source;
        source.dataBase = db;
        source.stream = stream;
        const auto [tableStart, tableEnd] = db->TableLocation(kind);
        // Without a usable table location, the table is taken to reach to the end of the stream.
        source.tableEnd = tableEnd > tableStart ? uint64_t(tableEnd) : uint64_t(stream->Position()) + stream->BytesLeft();
        bool used = true;
        if (kind == 16) {
            const int64_t start = stream->Position();
            const uint32_t headerLength = stream->ReadUint32();
            const int32_t networkId = int32_t(stream->ReadUint32());
            source.tileNumber = stream->ReadUint16();
            source.extra1 = stream->ReadUint8();
            source.extra2 = stream->ReadUint8();
            // The fields just read take 12 bytes, the smallest header possible.
            if (headerLength < 12 || headerLength > BytesBetween(uint64_t(start), source.tableEnd))
                throw Result(ErrorCode::Corrupt);
            if (iSources.empty())
                iNetworkId = networkId;
            else
                used = networkId == iNetworkId;
            // Seeking by the stated length steps over header bytes beyond those 12, as the profile
            // chain starts after them.
            stream->Seek(start + int64_t(headerLength));
        }
        // Also read for a source of another network, so a corrupt chain there still throws
        // although the source is then dropped.
        ReadProfileChain(source);
        if (used) iSources.push_back(std::move(source));
        // A network id of 0 means the first database stands alone, and the rest are not opened.
        if (iNetworkId == 0) break;
    }
    // The first source alone decides which profiles can be selected.
    if (iSources.front().profiles.empty()) throw Result(ErrorCode::NotFound);
    SetMapDataBases(dataBases);
    MakeForProfile(0);
}

CContractionHierarchyRouter::~CContractionHierarchyRouter() = default;

void CContractionHierarchyRouter::MakeForProfile(size_t index) {
    int32_t width = 0;
    if (iKind == 16) width = iSources.front().stream->FilePositionSize() == 5 ? 56 : 48;
    // The new router holds a pointer to iSources, so that vector must outlive it. If building it
    // throws, the present router stays in place.
    auto router = std::make_unique<CContractionHierarchyRouterForProfile>(iMap, &iSources, index, iKind, width);
    iProfile = router->Profile();
    iCompiledProfile = router->CompiledProfile();
    iForProfile = std::move(router);
    iProfileIndex = index;
}

void CContractionHierarchyRouter::CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end,
                                                bool attachToNodes, uint64_t* cost, TRouterStatistics* statistics) {
    iForProfile->CalculatePath(start, end, attachToNodes, cost, statistics);
}

void CContractionHierarchyRouter::AppendPathToRoute(Route& route) { iForProfile->AppendPathToRoute(route); }

void CContractionHierarchyRouter::GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) {
    iForProfile->GetPathGeometry(contour, roads);
}

void CContractionHierarchyRouter::ResetSearch() { iForProfile->ResetSearch(); }

size_t CContractionHierarchyRouter::GetBuiltInProfileCount() const { return iSources.front().profiles.size(); }

// The pointer leads into the first source's records and is good as long as this router lives; an
// index past the end gives null.
const RouteProfile* CContractionHierarchyRouter::GetBuiltInProfile(size_t index) const {
    const auto& profiles = iSources.front().profiles;
    return index < profiles.size() ? &profiles[index].profile : nullptr;
}

void CContractionHierarchyRouter::SelectBuiltInProfile(size_t index) {
    // Selecting the current profile again changes nothing, so a finished search survives it. Any
    // other index replaces the inner router, and its path and attached waypoints go with it.
    if (iForProfile && index == iProfileIndex) return;
    if (index >= GetBuiltInProfileCount()) throw Result(ErrorCode::NotFound);
    MakeForProfile(index);
}

bool CContractionHierarchyRouter::DrivingSideKnown() const { return iForProfile->DrivingSideKnown(); }

}  // namespace Router
}  // namespace OrvalisCore
