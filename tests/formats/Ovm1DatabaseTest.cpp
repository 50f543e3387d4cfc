// Opening OVM1 map files as map databases: header and table checks, versions, metadata,
// route layers, routing-table streams, loads by id and copies.

#include <gtest/gtest.h>

#include <functional>

#include "Ovm1TestSupport.h"
#include "Ovm1TextIndexWriter.h"
#include "base/Result.h"
#include "formats/ovm1/Reader.h"
#include "formats/ovm1/TextIndex.h"
#include "geometry/Projection.h"

using namespace Ovm1Test;
using OrvalisTest::ByteWriter;
using OrvalisTest::LengthForm;
using OrvalisTest::Ovm1Builder;
using OrvalisTest::Ovm1RouteSection;
using OrvalisTest::Ovm1TestMap;

namespace {

// Opens the bytes and drops the map again at once. 0 stands for success, so the good cases share
// one table with the failing ones; only a Result is turned into a code, and other exceptions reach
// the test.
uint32_t OpenCode(const Bytes& bytes) {
    try {
        OpenedMap opened(bytes);
        return 0;
    } catch (const Result& r) {
        return r.Code();
    }
}

// A root tile with a single labelled point, the smallest tree a route section can be given here.
OrvalisTest::Ovm1TileNodePtr PointLeaf(int32_t x, int32_t y, const char16_t* label) {
    return OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Point(x, y).WithLabel(label))});
}

}  // namespace

// Each case starts from the same valid map with one point and changes one thing in it, so the code
// can be put down to that change. The first case changes nothing and shows that the starting map
// opens.
TEST(Ovm1DataBase, OpeningChecksGiveTheirCodes) {
    struct Case {
        const char* name;
        std::function<void(Ovm1TestMap&)> change;
        uint32_t code;
    };
    const Case cases[] = {
        {"a good file", [](Ovm1TestMap&) {}, 0},
        {"another magic", [](Ovm1TestMap& m) { m.header.magic = "OVm2"; }, ErrorCode::UnknownDataFormat},
        {"a file shorter than the magic", [](Ovm1TestMap& m) { m.header.magic = "OV"; }, ErrorCode::UnknownDataFormat},
        {"version 3", [](Ovm1TestMap& m) { m.header.major = 3; }, ErrorCode::UnsupportedVersion},
        {"version 9", [](Ovm1TestMap& m) { m.header.major = 9; }, ErrorCode::UnsupportedVersion},
        {"position width 6", [](Ovm1TestMap& m) { m.header.positionWidth = 6; }, ErrorCode::Corrupt},
        {"point format 4", [](Ovm1TestMap& m) { m.info.pointFormat = 4; }, ErrorCode::UnsupportedVersion},
        {"x axis flag 0", [](Ovm1TestMap& m) { m.info.xAxisRight = 0; }, ErrorCode::Unimplemented},
        {"y axis flag 0", [](Ovm1TestMap& m) { m.info.yAxisUp = 0; }, ErrorCode::Unimplemented},
        {"projection type 2", [](Ovm1TestMap& m) { m.projection = OrvalisTest::Ovm1Projection::Type(2); },
         ErrorCode::Unimplemented},
        {"an unknown projection type makes none", [](Ovm1TestMap& m) { m.projection = OrvalisTest::Ovm1Projection::Type(12); }, 0},
        {"a descriptor of type 2",
         [](Ovm1TestMap& m) {
             // The usual layers are removed because the lambda below adds a layer table of its
             // own, whose one descriptor has type 2.
             m.layers.clear();
             m.extra = [](Ovm1Builder& b) {
                 b.AddLayerTable({{{"a", nullptr, std::nullopt, {{"key", 2, 0}}}}}, 1);
             };
         },
         ErrorCode::Corrupt},
        {"a route section format above 3",
         [](Ovm1TestMap& m) {
             m.extra = [](Ovm1Builder& b) {
                 // Format 4 is the first value above those accepted;
                 // RouteSectionsBecomeRouteLayers opens sections of formats 1, 2 and 3.
                 b.AddTable(11, OrvalisTest::ContractionHierarchyTable({{PointLeaf(1, 1, u"r"), "<p/>", 4, {}, {}}}));
             };
         },
         ErrorCode::UnknownDataFormat},
        {"a table beyond the file", [](Ovm1TestMap& m) { m.extra = [](Ovm1Builder& b) { b.AddEntry(7, 1u << 30); }; },
         ErrorCode::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is built anew for each case, so a change cannot carry over into the next one.
        Ovm1TestMap map;
        map.layers.push_back({"layer", {Ovm1Object::Point(1, 1)}});
        c.change(map);
        EXPECT_EQ(OpenCode(map.Build()), c.code);
    }
    // Without table 0; with a long string form holding a short length.
    Ovm1Builder noGlobal;
    // Only a layer table is added, and that one is empty, so the missing global information is
    // what stops the opening.
    noGlobal.AddLayerTable({});
    EXPECT_EQ(OpenCode(noGlobal.Build()), ErrorCode::Corrupt);
    Ovm1Builder longForm;
    // Table 0 is written by hand because the length form must be chosen: "name" has 4 characters
    // but is stored with the long form, which the reader must reject.
    longForm.AddTable(0, [](ByteWriter& out, const OrvalisTest::Ovm1Layout&) {
        out.U8(1).String("name", LengthForm::Long).String("c");
    });
    EXPECT_EQ(OpenCode(longForm.Build()), ErrorCode::Corrupt);
}

TEST(Ovm1DataBase, VersionsAndMetadata) {
    struct Case {
        uint16_t major, minor;
        uint8_t width;
        uint32_t flags;
        bool degrees;  // the metadata has the extent in degrees
    };
    // Extents in degrees are present from version 4.2 on in these cases; 4.0 and 4.1 go without.
    // Width 5 is asked for only with 5.0 and 7.1, and the flags run through 0, 3 and 7.
    for (Case c : {Case{4, 0, 4, 0, false}, Case{4, 1, 4, 0, false}, Case{4, 2, 4, 0, true}, Case{5, 0, 5, 0, true},
                   Case{6, 3, 4, 0, true}, Case{7, 1, 5, 7, true}, Case{8, 1, 4, 3, true}}) {
        SCOPED_TRACE(fmt::format("{}.{}", c.major, c.minor));
        Ovm1TestMap map;
        map.header.major = c.major;
        map.header.minor = c.minor;
        map.header.positionWidth = c.width;
        map.header.flags = c.flags;
        // The version is stored as one number with the low part in its last two decimal digits:
        // 412 must come back as high 4 and low 12.
        map.info.builderVersion = 412;
        map.info.builderBuild = 77;
        if (!c.degrees) map.info.extentInDegrees.reset();
        // Degrees are stored in units of 1/65536: -65536 is -1, 32768 is 0.5, 131072 is 2 and
        // 98304 is 1.5, the corners expected further down.
        map.info.extentInDegrees = c.degrees ? std::optional(std::array<int32_t, 4>{-65536, 32768, 131072, 98304})
                                             : std::nullopt;
        map.layers.push_back({"layer", {Ovm1Object::Point(1, 1).WithLabel(u"p")}});
        OpenedMap opened(map.Build());
        CType1MapDataBase& db = *opened.db;
        auto m = db.MetaData();
        EXPECT_EQ(m->majorVersion, c.major);
        EXPECT_EQ(m->minorVersion, c.minor);
        EXPECT_EQ(m->writerVersionHigh, 4);
        EXPECT_EQ(m->writerVersionLow, 12);
        EXPECT_EQ(m->writerBuild, 77u);
        EXPECT_EQ(m->dataSetName, "Test map");
        EXPECT_EQ(m->copyright, "none");
        EXPECT_EQ(m->headerText1, "Web Mercator");
        EXPECT_EQ(m->headerText2, "+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs");
        EXPECT_EQ(m->pointFormat, 8);
        EXPECT_EQ(m->extent, Rect(0, 0, 3200000, 3200000));
        // Without the stored extent the field must hold a default RectFP.
        EXPECT_EQ(m->extentInDegrees, c.degrees ? RectFP(-1, 0.5, 2, 1.5) : RectFP());
        EXPECT_EQ(m->fivePositionBytes, c.width == 5 && c.major >= 5);
        // The flags are single bits: 1 for a known driving side, 2 for gradients and 4 for driving
        // on the left. Flags of 3 therefore set the first two and leave driveOnLeft false.
        EXPECT_EQ(m->drivingSideKnown, bool(c.flags & 1));
        EXPECT_EQ(m->routeDataHasGradients, bool(c.flags & 2));
        EXPECT_EQ(m->driveOnLeft, bool(c.flags & 4));
        EXPECT_EQ(db.DrivingSideKnown(), bool(c.flags & 1));
        EXPECT_EQ(db.HasGradients(), bool(c.flags & 2));
        // No routing table was added to this map, and the field then reads 0xFFFF. In
        // DirectoryAndTables, where table 10 is present, the same field reads 10.
        EXPECT_EQ(m->headerField, 0xFFFF);
        EXPECT_EQ(db.GetFileType(), FileType::MapFile);
        EXPECT_EQ(db.Reader().FilePositionSize(), c.width == 5 && c.major >= 5 ? 5 : 4);
        // Reading a label back through a query shows that the tiles, not just the header, are
        // understood for this version and position width.
        EXPECT_EQ(Units(opened.Query("layer")[0]->Label()), "p");
    }
}

TEST(Ovm1DataBase, ProjectionNames) {
    struct Case {
        OrvalisTest::Ovm1Projection projection;
        const char* name;
    };
    // The projection can come as a type number or as a PROJ string. Type 9 and the eqc string must
    // end in the same name, so known strings are recognised and not merely stored.
    const Case cases[] = {
        {OrvalisTest::Ovm1Projection::Type(4), "Cylindrical Equidistant"},
        {OrvalisTest::Ovm1Projection::Type(5), "Universal Transverse Mercator"},
        {OrvalisTest::Ovm1Projection::Type(7), "Miller Cylindrical"},
        {OrvalisTest::Ovm1Projection::Type(8), "Ordnance Survey of Great Britain"},
        {OrvalisTest::Ovm1Projection::Type(9), "Plate Carree"},
        {OrvalisTest::Ovm1Projection::Proj("+proj=eqc +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs"),
         "Plate Carree"},
        {OrvalisTest::Ovm1Projection::Proj("+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs"),
         "Web Mercator"},
    };
    for (const Case& c : cases) {
        Ovm1TestMap map;
        map.projection = c.projection;
        OpenedMap opened(map.Build());
        EXPECT_EQ(opened.db->MetaData()->headerText1, c.name);
        EXPECT_EQ(opened.db->Projection()->Units().mapUnitShift, 5);
    }
    // For a PROJ string beyond the two in the cases the exact name is left open. It must not be
    // empty, and the string itself must come back unchanged.
    Ovm1TestMap map;
    map.projection = OrvalisTest::Ovm1Projection::Proj("+proj=robin +lon_0=0 +datum=WGS84");
    OpenedMap opened(map.Build());
    EXPECT_FALSE(opened.db->MetaData()->headerText1.empty());
    EXPECT_EQ(opened.db->MetaData()->headerText2, "+proj=robin +lon_0=0 +datum=WGS84");
}

TEST(Ovm1DataBase, DirectoryAndTables) {
    Ovm1TestMap map;
    map.layers.push_back({"roads", {Ovm1Object::Point(1, 1)}});
    size_t first = 0, second = 0;
    // The order of these calls matters: the second table 10 must follow the first to replace it,
    // and id 20 must be added last for its end to be the end of the file.
    map.extra = [&](Ovm1Builder& b) {
        first = b.AddTable(10, Bytes{1, 2, 3});
        second = b.AddTable(10, Bytes{4, 5, 6, 7});  // a later entry replaces the earlier
        b.AddEntry(12, 0);                         // absent
        b.AddTable(9, Bytes{9});
        b.AddTable(19 + 1, Bytes{1, 1});           // an unknown id, last in the file
    };
    const Bytes bytes = map.Build();
    OpenedMap opened(bytes);
    CType1MapDataBase& db = *opened.db;
    auto [start, end] = db.TableLocation(10);
    // A table ends where the next one in the file starts. The length of 4 is that of the later
    // table 10; the earlier one has 3 bytes. The entry of id 12 at position 0 must not count as a
    // neighbour.
    EXPECT_EQ(end - start, 4);
    EXPECT_EQ(db.TableLocation(12), std::make_pair(int64_t(0), int64_t(0)));
    EXPECT_EQ(db.TableLocation(20).second, int64_t(bytes.size()));
    EXPECT_EQ(db.MetaData()->headerField, 10);
    // The stream comes back already placed at the start of the table, so the first byte read is 4,
    // the first of the later table 10.
    DataInputStream* routing = db.RoutingTableStream(10);
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(routing->Position(), start);
    EXPECT_EQ(routing->ReadUint8(), 4);
    // Three ways to get no stream: table 9 is present but is not served as a routing table, id 19
    // has no entry in the directory, and id 12 has an entry at position 0.
    EXPECT_EQ(db.RoutingTableStream(9), nullptr);
    EXPECT_EQ(db.RoutingTableStream(19), nullptr);
    EXPECT_EQ(db.RoutingTableStream(12), nullptr);
    // The table with the road layer flags.
    EXPECT_TRUE(db.LayerAccepted(0));  // without table 6 every layer counts as roads
    // The map was given one layer, so index 1 lies past the end and is answered with false.
    EXPECT_FALSE(db.LayerAccepted(1));
    (void)first;
    (void)second;
}

namespace {
// Records the profile texts the database hands to the installed reader; adds no profile.
std::vector<std::string> gProfileTexts;
// The texts pile up in a global because the reader is a plain function without state; the test
// clears the list before each opening it counts. Returning null is why RouteProfiles() stays empty
// below.
std::shared_ptr<RouteProfile> RecordProfileText(const std::string& bytes) {
    gProfileTexts.push_back(bytes);
    return nullptr;
}
}  // namespace

TEST(Ovm1DataBase, RouteSectionsBecomeRouteLayers) {
    // The reader is set on the class and not on one database, so it must be in place before a map
    // is opened and applies to every opening until it is replaced.
    CType1MapDataBase::SetRouteProfileReader(RecordProfileText);
    // Makes n sections of one line each. Section i runs from (0, 0) to (10, i), is labelled "road"
    // and the digit i, and carries the profile text "<profile i/>". The digit is added to the
    // character '0', so n may be at most 10.
    auto sections = [](size_t n, uint32_t format) {
        std::vector<Ovm1RouteSection> s;
        for (size_t i = 0; i < n; i++) {
            const std::u16string label = u"road" + std::u16string(1, char16_t(u'0' + i));
            s.push_back({OrvalisTest::Ovm1Leaf({Ovm1ObjectRecord(Ovm1Object::Line({{0, 0}, {10, int32_t(i)}}).WithLabel(label))}),
                         "<profile " + std::to_string(i) + "/>", format, {}, {}});
        }
        return s;
    };
    struct Case {
        const char* name;
        std::function<void(Ovm1Builder&)> tables;
        std::vector<std::string> layers;  // after "main"
        size_t profiles;
    };
    // The first route layer is named _route without a number and the following ones count on from
    // 1, across all tables. Format 1 yields one layer even though two sections are written.
    const Case cases[] = {
        {"three contraction-hierarchy sections",
         [&](Ovm1Builder& b) { b.AddTable(11, OrvalisTest::ContractionHierarchyTable(sections(3, 2))); },
         {"_route", "_route1", "_route2"}, 3},
        {"a tiled table with format 3", [&](Ovm1Builder& b) { b.AddTable(16, OrvalisTest::ContractionHierarchyTable(sections(2, 3), true)); },
         {"_route", "_route1"}, 2},
        {"format 1 ends after the first", [&](Ovm1Builder& b) { b.AddTable(14, OrvalisTest::ContractionHierarchyTable(sections(2, 1))); },
         {"_route"}, 1},
        {"a short header has no profile",
         [&](Ovm1Builder& b) {
             auto s = sections(2, 2);
             // A header of 8 bytes is too short to reach the profile. The layer is still made, but
             // no text arrives at the reader and the second section is not found either.
             s[0].headerLength = 8;
             b.AddTable(11, OrvalisTest::ContractionHierarchyTable(s));
         },
         {"_route"}, 0},
        {"turn-expanded, format 3", [&](Ovm1Builder& b) { b.AddTable(15, OrvalisTest::TurnExpandedTable(sections(2, 0), 3)); },
         {"_route", "_route1"}, 2},
        {"turn-expanded, format 1, tiled",
         [&](Ovm1Builder& b) { b.AddTable(17, OrvalisTest::TurnExpandedTable(sections(3, 0), 1, true)); },
         {"_route", "_route1", "_route2"}, 3},
        {"turn-expanded, format 5: none", [&](Ovm1Builder& b) { b.AddTable(15, OrvalisTest::TurnExpandedTable(sections(2, 0), 5)); },
         {}, 0},
        {"a section beyond the end of the file",
         [&](Ovm1Builder& b) {
             auto s = sections(1, 2);
             // The position of the following section is 1 MiB, far beyond this small file. The
             // section then gives no layer, although its profile text has been handed over by that
             // time, hence no layers and one profile.
             s[0].next = uint64_t(1) << 20;
             b.AddTable(11, OrvalisTest::ContractionHierarchyTable(s));
         },
         {}, 1},
        {"compact", [&](Ovm1Builder& b) { b.AddTable(18, OrvalisTest::CompactTurnExpandedTable(sections(1, 0)[0].root)); },
         {"_route"}, 0},
        {"compact with a wrong marker",
         [&](Ovm1Builder& b) { b.AddTable(18, OrvalisTest::CompactTurnExpandedTable(sections(1, 0)[0].root, 7)); }, {}, 0},
        {"every kind, numbered on",
         [&](Ovm1Builder& b) {
             // The tables give 1 + 1 + 2 = 4 layers in one run of numbers. The compact table has
             // no profile, so the texts number 0 + 1 + 2 = 3.
             b.AddTable(18, OrvalisTest::CompactTurnExpandedTable(sections(1, 0)[0].root));
             b.AddTable(15, OrvalisTest::TurnExpandedTable(sections(1, 0), 4));
             b.AddTable(11, OrvalisTest::ContractionHierarchyTable(sections(2, 2)));
         },
         {"_route", "_route1", "_route2", "_route3"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ovm1TestMap map;
        map.header.major = 7;  // route layers keep their feature words even before version 8
        map.layers.push_back({"main", {Ovm1Object::Point(1, 1)}});
        map.extra = c.tables;
        gProfileTexts.clear();
        OpenedMap opened(map.Build());
        std::vector<std::string> names;
        // Layer 0 is "main" from the map itself; route layers are appended after the ordinary
        // ones.
        for (size_t i = 1; i < opened.db->LayerCount(); i++) names.push_back(opened.db->Layer(i)->ToUtf8());
        EXPECT_EQ(names, c.layers);
        EXPECT_EQ(gProfileTexts.size(), c.profiles);
        EXPECT_TRUE(opened.db->RouteProfiles().empty());
        for (const std::string& name : names) {
            auto found = opened.Query(name);
            ASSERT_EQ(found.size(), 1u) << name;
            EXPECT_EQ(Units(found[0]->Label()).substr(0, 4), "road");
            // An object of a route layer can be loaded again by its id, just as one of an ordinary
            // layer.
            EXPECT_EQ(opened.db->LoadObject(found[0]->Id())->Id(), found[0]->Id());
            // Route layers do not count as road layers, even though this map has no table 6 and
            // its ordinary layers would all be accepted.
            EXPECT_FALSE(opened.db->LayerAccepted(size_t(opened.db->LayerIndex(String(name)))));
        }
    }
    Ovm1TestMap map;
    map.extra = [&](Ovm1Builder& b) { b.AddTable(11, OrvalisTest::ContractionHierarchyTable(sections(3, 2))); };
    gProfileTexts.clear();
    OpenedMap opened(map.Build());
    // The ASSERT has to stand before the access to element 1, which would read past the end if
    // fewer texts had arrived.
    ASSERT_EQ(gProfileTexts.size(), 3u);
    EXPECT_EQ(gProfileTexts[1], "<profile 1/>");
    // Without a reader the profiles are skipped.
    CType1MapDataBase::SetRouteProfileReader(nullptr);
    gProfileTexts.clear();
    OpenedMap without(map.Build());
    EXPECT_EQ(without.db->LayerCount(), 3u);  // the three route layers
    EXPECT_TRUE(gProfileTexts.empty());
}

TEST(Ovm1DataBase, LoadObjectFindsRecordsByPositionOnly) {
    Ovm1TestMap map;
    map.layers.push_back({"a", {Ovm1Object::Point(1, 1).WithLabel(u"a0"), Ovm1Object::Point(2, 2).WithLabel(u"a1")}});
    map.layers.push_back({"b", {Ovm1Object::Point(3, 3).WithLabel(u"b0")}});
    OpenedMap opened(map.Build());
    auto b0 = opened.db->LoadObject(map.Position(1, 0));
    EXPECT_EQ(Units(b0->Label()), "b0");
    // The id is only a position, so the layer has to be worked out from it. Here that must give
    // "b", the second layer, and the very String object in the layer list, not an equal copy.
    EXPECT_EQ(b0->LayerNameText().View(), u"b");
    EXPECT_EQ(b0->LayerName(), opened.db->Layer(1));  // shared with the layer list
    // Before the first layer's root (in the layer table's head), in the header, past the end.
    for (uint64_t id : {map.Position(0, 0) - 7, uint64_t(0), uint64_t(1) << 40}) {
        // None of the three ids may yield an object: seven bytes before the first record, position
        // 0, and 2^40, far past the end of the file. Getting past LoadObject without an exception
        // counts as a failure.
        try {
            opened.db->LoadObject(id);
            ADD_FAILURE() << id;
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), ErrorCode::NotFound);
        }
    }
}

TEST(Ovm1DataBase, CopiesReadOnStreamsOfTheirOwn) {
    Ovm1TestMap map;
    map.layers.push_back({"a", {Ovm1Object::Point(1, 1).WithLabel(u"a0")}});
    OrvalisTest::Ovm1TextIndexTable index;
    // The 40 names share "name" and then branch by letter; the letters a to n occur twice, as in
    // "nameaxa" for i = 0 and "nameaxb" for i = 26. These shared beginnings give the index nodes
    // below the root's children, which the check on eager levels needs.
    for (int i = 0; i < 40; i++)
        index.entries.push_back({0, 0, u"name" + std::u16string(1, char16_t(u'a' + i % 26)) + u"x" + std::u16string(1, char16_t(u'a' + i / 26)), 100});
    map.extra = [&](Ovm1Builder& b) { b.AddTable(8, OrvalisTest::TextIndexTable(index)); };
    const Bytes bytes = map.Build();
    OpenedMap opened(bytes);
    // The database held by OpenedMap cannot be copied and must say so with Unimplemented. The one
    // opened below by path through the accessor can.
    try {
        opened.db->Copy(true);
        ADD_FAILURE();
    } catch (const Result& r) {
        EXPECT_EQ(r.Code(), ErrorCode::Unimplemented);
    }
    CType1MapDataAccessor accessor;
    // The accessor opens the temporary file of opened a second time, so opened must stay alive
    // until the copies are done.
    auto owning = accessor.OpenFile(String(opened.file.Path()));
    owning->SetHandle(3);
    for (bool keep : {true, false}) {
        auto copy = owning->Copy(keep);
        auto& type1 = dynamic_cast<CType1MapDataBase&>(*copy);
        EXPECT_EQ(copy->Handle(), 3u);
        // Copy(true) keeps the 6 eager levels, while Copy(false) sets -1. The handle goes along in
        // both cases.
        EXPECT_EQ(type1.EagerLevels(), keep ? 6 : -1);
        ASSERT_NE(type1.TextIndex(), nullptr);
        // With one eager level the nodes below the root's children wait to be read.
        bool deeper = false, loaded = false;
        // Children may be null and are skipped. Only one that has children of its own can tell
        // whether the level below was read at once.
        for (const auto& child : type1.TextIndex()->Root().children)
            if (child && !child->childPositions.empty()) {
                deeper = true;
                loaded = child->childrenLoaded;
            }
        // Without this check a flat index would leave loaded at false, and the comparison for keep
        // = false would pass without having tested anything.
        EXPECT_TRUE(deeper);
        EXPECT_EQ(loaded, keep);
        auto context = copy->CreateContext();
        std::vector<std::unique_ptr<MapObject>> found;
        // The search must work on both copies, whether their index was read at once or is still
        // partly waiting.
        copy->FindObjectsInto(String("a"), TClipRegion(Rect()), found);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(Units(found[0]->Label()), "a0");
    }
}

TEST(Ovm1DataBase, ReadersSharingAStreamStayApart) {
    // Two databases on one stream with a cache of two small blocks, their queries taking
    // turns object by object: each reader must fetch its block again after the other.
    std::vector<Ovm1Object> objects;
    // Line i starts at x = 100 i and is 50 wide, so each object has a shape of its own and a
    // mix-up between the readers shows in its description.
    for (int i = 0; i < 60; i++) objects.push_back(Ovm1Object::Line({{i * 100, 0}, {i * 100 + 50, 70}}).WithLabel(u"line"));
    Ovm1TestMap map;
    // The capacity exceeds the 60 objects, so each layer is one leaf and Next gives the objects in
    // the order they were added.
    map.tree.leafCapacity = 100;
    map.layers.push_back({"a", objects});
    // Layer b holds the same lines backwards. The two queries therefore return different objects
    // at nearly every step, and bytes taken from the wrong place cannot pass for the right ones.
    map.layers.push_back({"b", std::vector<Ovm1Object>(objects.rbegin(), objects.rend())});
    OrvalisTest::TempFile file(map.Build());
    // Blocks of 64 bytes, two in all, cannot hold a whole layer, so the two readers keep pushing
    // each other's blocks out.
    FileInputStream stream(file.Path(), 64, 2);
    CType1MapDataBase first(stream, 6), second(stream, 6);
    // The queries keep pointers to these strings, so they are named variables that live as long as
    // the contexts.
    const String a("a"), b("b");
    TMapDataQuery qa, qb;
    qa.layer = &a;
    qb.layer = &b;
    auto ca = first.CreateContext(), cb = second.CreateContext();
    ASSERT_TRUE(ca->StartQuery(qa));
    ASSERT_TRUE(cb->StartQuery(qb));
    for (size_t i = 0; i < objects.size(); i++) {
        auto oa = ca->Next();
        auto ob = cb->Next();
        ASSERT_TRUE(oa && ob);
        EXPECT_EQ(Describe(*oa), Expected(objects[i], map.Position(0, i)));
        // For i = 0 layer b must give objects[59], the line starting at x = 5900, under the id of
        // its own record 0 in layer 1.
        EXPECT_EQ(Describe(*ob), Expected(objects[objects.size() - 1 - i], map.Position(1, i)));
    }
    // After exactly 60 objects the context has to report the end with null, so the interleaved
    // reads added none.
    EXPECT_FALSE(ca->Next());
}
