#pragma once
// The router over a turn-expanded contraction hierarchy ("TECH", routing tables 15 and
// 17): every direction of travel along a road is a node, every transition between two
// such nodes an arc with a cost of its own, stored contracted with shortcut arcs, once
// per built-in profile. CTECHRouter keeps the routing data sources and their profiles;
// CTECHRouterForProfile works on the network of the selected profile, reading nodes and
// arcs on demand through two fixed caches.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/String.h"
#include "routing/routers/Router.h"
#include "routing/routers/TECHCache.h"

namespace OrvalisCore {

class DataInputStream;

namespace Router {

// One built-in profile: the profile and the stream position P of its record, which the
// profile's node, arc, road and hub-label references count from.
struct TTECHProfileRecord {
    RouteProfile profile;
    int64_t position = 0;
};

// One map database holding the network (a tile of it in tiled data).
struct TTECHDataSource {
    CMapDataBase* dataBase = nullptr;
    DataInputStream* stream = nullptr;  // owned by the database and shared with its other readers
    int64_t tableEnd = 0;               // records are read only inside the table
    int32_t tileNumber = 0;             // 0 untiled
    int32_t extra1 = 1, extra2 = 1;     // the tile block's two further bytes, not used in routing
    bool hubLabels = false;
    std::vector<TTECHProfileRecord> profiles;  // in chain order
};

// A node's hub labels: (hub, cost, time in seconds, distance in metres), ascending by hub.
struct THubLabel {
    uint32_t hub = 0, cost = 0, time = 0, distance = 0;
};
struct THubLabels {
    std::vector<THubLabel> forward, backward;
    // Reads the record at the stream's position, inside the table ending at end. Result
    // 10 for a count the table cannot hold or a value beyond 32 bits.
    void Read(DataInputStream& stream, uint64_t end);
    bool Empty() const { return forward.empty() && backward.empty(); }
};

class CTECHRouterForProfile : public CRouter {
public:
    struct TNode {
        std::vector<int64_t> in;   // incoming arc references (the backward search)
        std::vector<int64_t> out;  // outgoing arc references (the forward search)
        int64_t reference = 0;
        int64_t road = 0;  // road object reference, the tile number above it in tiled data
        uint32_t cost = 0;  // 0xFFFFFFFF: impassable
        uint8_t flags = 0;  // bit 0 closed, bit 1 against the road's points
    };
    struct TArc {
        int64_t reference = 0;
        int64_t from = 0, to = 0;  // node references
        uint32_t cost = 0;
        int64_t first = 0, second = 0;  // sub-arcs of a shortcut; 0 for a plain arc
    };
    static constexpr uint32_t kImpassable = 0xFFFFFFFF;
    static constexpr uint8_t kClosed = 1, kReversed = 2;
    static constexpr size_t kNodeBuckets = 10000, kArcBuckets = 100000;

    // sources: owned by the outer router, which outlives this one. width: bits of a tiled
    // node or arc reference (48 or 56), 0 untiled.
    CTECHRouterForProfile(CMap* map, const std::vector<TTECHDataSource>* sources, int32_t version,
                          int64_t profileIndex, int32_t width);
    ~CTECHRouterForProfile() override;

    RouterType GetRouterType() const override { return RouterType::Tech; }
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       TRouterStatistics* statistics) override;
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    void ResetSearch() override;
    bool CanSetProfile() const override { return false; }
    bool SupportsDynamicRouting() const override { return false; }
    bool DrivingSideKnown() const override;

    // Null when the reference lies in no source and missing ones are allowed; Result 61
    // when they are not, 10 for a record the table cannot hold.
    std::shared_ptr<TNode> GetNode(int64_t reference, bool allowMissing);
    std::shared_ptr<TArc> GetArc(int64_t reference, bool allowMissing);
    std::shared_ptr<TArc> CacheArc(std::shared_ptr<TArc> arc) { return iArcCache.Put(std::move(arc)); }
    // The source holding a reference and the record's stream position; (null, 0) for none.
    std::pair<const TTECHDataSource*, int64_t> LocateReference(int64_t reference) const;
    // The road object of a node with its feature info for the format version; Result 10
    // when the reference lies in no source.
    std::unique_ptr<MapObject> RoadObjectOfNode(int64_t road) const;
    // The node's hub labels; left empty without them.
    void ReadHubLabels(int64_t reference, THubLabels& labels);
    // Opens a closed node for the search: read again later, it stays open.
    void OpenNode(int64_t reference);

    const String& RoutingLayerName() const { return iLayerName; }
    int32_t ReferenceWidth() const { return iWidth; }
    // Node lookups, nodes read, arc lookups, arcs read since the last reset.
    std::array<int32_t, 4> Counters() const { return {iNodeLookups, iNodeReads, iArcLookups, iArcReads}; }

private:
    int64_t ReadReference(DataInputStream& s) const;

    CMapDataBase* iDataBase;
    const std::vector<TTECHDataSource>* iSources;
    int32_t iVersion;
    TTECHCache<TArc> iArcCache{kArcBuckets};
    TTECHCache<TNode> iNodeCache{kNodeBuckets};
    String iLayerName;
    int64_t iProfileIndex;
    int32_t iWidth;
    int32_t iShift;
    int64_t iMask;
    int32_t iNodeLookups = 0, iNodeReads = 0, iArcLookups = 0, iArcReads = 0;
    // Search side: the temporary nodes and arcs of attached waypoints (references -1, -2,
    // ...), and the nodes opened for the current search.
    std::vector<std::shared_ptr<TNode>> iTemporaryNodes;
    std::vector<std::shared_ptr<TArc>> iTemporaryArcs;
    std::unordered_set<int64_t> iOpened;
};

class CTECHRouter : public CRouter {
public:
    // kind: 15, or 17 for tiled data. Result 15 without databases, 7 for a database
    // without the table (or with coordinates in whole metres), 16 for a format version
    // above 4, 10 for a bad header or profile chain, 6 without profiles.
    CTECHRouter(CMap* map, const std::vector<CMapDataBase*>& dataBases, int32_t kind);
    ~CTECHRouter() override;

    RouterType GetRouterType() const override { return RouterType::Tech; }
    void CalculatePath(const TRouterWaypoint& start, const TRouterWaypoint& end, bool attachToNodes, uint64_t* cost,
                       TRouterStatistics* statistics) override;
    void AppendPathToRoute(Route& route) override;
    void GetPathGeometry(Contour& contour, std::vector<TArcRef>* roads) override;
    void ResetSearch() override;
    bool CanSetProfile() const override { return false; }
    size_t GetBuiltInProfileCount() const override;
    const RouteProfile* GetBuiltInProfile(size_t index) const override;
    void SelectBuiltInProfile(size_t index) override;
    size_t GetBuiltInProfileIndex() const override { return iSelected; }
    bool SupportsDynamicRouting() const override { return false; }
    bool DrivingSideKnown() const override;
    std::vector<std::pair<int32_t, int32_t>> GetCostMatrix(const std::vector<Point>& starts,
                                                           const std::vector<Point>& ends,
                                                           const TRoadMatchParams& params) override;

    const std::vector<TTECHDataSource>& Sources() const { return iSources; }
    CTECHRouterForProfile& ForProfile() const { return *iForProfile; }
    int32_t Version() const { return iVersion; }
    int32_t NetworkId() const { return iNetworkId; }

private:
    void ReadSource(CMapDataBase& dataBase, bool first, bool& used);

    std::vector<TTECHDataSource> iSources;
    std::unique_ptr<CTECHRouterForProfile> iForProfile;
    size_t iSelected = 0;
    int32_t iKind;
    int32_t iVersion = 0;
    int32_t iNetworkId = 0;
};

}  // namespace Router
}  // namespace OrvalisCore
