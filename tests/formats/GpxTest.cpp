/*
 * Checks how GPX text becomes waypoints, tracks and routes in map units, and how these become map
 * objects. Documents come from GDAL, from iconv or from short literals, pass through a memory
 * stream into TGpxData::Read or LoadGpx, and are compared point by point and name by name. The
 * fixture keeps one data object and one error position across reads, so a second read has to
 * replace what the first one left, and a test that checks the position resets it first. Refusals
 * are compared as error codes, and syntax errors also by the byte at which parsing stopped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExternalTool.h"
#include "FormatTestSupport.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "base/Rounding.h"
#include "formats/MapDataBaseFiles.h"
#include "formats/gpx/GpxData.h"
#include "mapdata/FeatureType.h"
#include "mapdata/MapObject.h"

using namespace OrvalisCore;
using namespace OrvalisTest;

namespace {

// It has to agree with DegreeProjection(16), the fixture's projection: 2 to the power 16 is 65536.
// If one changes without the other, the expected positions no longer match those read.
constexpr int32_t kUnit = 65536;  // map units to the degree

// Longitude comes first, as x, while the GPX text in these tests mostly writes lat before lon.
// Degrees(10.5, 51.25) is the point (688128, 3358720).
Point Degrees(double lon, double lat) { return Point(Round(lon * kUnit), Round(lat * kUnit)); }

// A GPX document that GDAL writes from GeoJSON: two waypoints, a route and a track of two
// segments.
std::string OgrGpx() {
    TScratchFolder folder;
    const std::string waypoints = folder.Write("wpt.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Summit"},"geometry":{"type":"Point","coordinates":[10.5,51.25]}},
{"type":"Feature","properties":{"name":"Hütte"},"geometry":{"type":"Point","coordinates":[-3.25,-0.5]}}]})");
    const std::string routes = folder.Write("rte.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Drive"},"geometry":{"type":"LineString","coordinates":[[1,2],[3,4],[5,6]]}}]})");
    const std::string tracks = folder.Write("trk.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Walk"},"geometry":{"type":"MultiLineString",
 "coordinates":[[[10,50],[10.5,50.5],[11,51]],[[12,52],[12.5,52.5]]]}}]})");
    // Gives a source layer the name under which GDAL's GPX driver knows what to write: waypoints
    // become wpt, routes rte and tracks trk elements. The source layer is named after its GeoJSON
    // file without the extension, so the file names above and the third argument have to stay in
    // step.
    auto layer = [](const char* name, const std::string& file, const char* source) {
        return std::string("<OGRVRTLayer name='") + name + "'><SrcDataSource>" + file + "</SrcDataSource><SrcLayer>" +
               source + "</SrcLayer></OGRVRTLayer>";
    };
    // GPX wants routes before tracks.
    const std::string vrt = folder.Write(
        "all.vrt", "<OGRVRTDataSource>" + layer("waypoints", waypoints, "wpt") + layer("routes", routes, "rte") +
                       layer("tracks", tracks, "trk") + "</OGRVRTDataSource>");
    // ogr2ogr takes the destination before the source. The VRT makes the three files look like one
    // data source, so a single run writes all the layers into one document.
    RunTool({"ogr2ogr", "-f", "GPX", folder.Path("out.gpx"), vrt}, "");
    return folder.ReadFile("out.gpx");
}

// Each test gets a new fixture, but reads within a test share its members. After a failed read,
// data should not be taken for the contents of that document.
struct TGpxTest : ::testing::Test {
    std::unique_ptr<Projection> projection = DegreeProjection(16);
    TGpxData data;
    XmlErrorPosition position;

    // Gives 0 for a document that was read, otherwise the code of the error. A null p stands for
    // the fixture's projection, so reading without a projection cannot be tried through this
    // method; BadDocuments calls data.Read directly for that.
    uint32_t Read(const std::string& text, const Projection* p = nullptr) {
        MemoryInputStream stream(text.data(), text.size());
        return CodeOf([&] { data.Read(p ? p : projection.get(), stream, position); });
    }
};

// The body goes in unescaped, so a caller can place broken markup and raw bytes below an otherwise
// good root. Byte positions in such a document are shifted by the declaration and the root's tag,
// which is why the cases with an expected byte index write out their whole text.
std::string Gpx(const std::string& body) {
    return "<?xml version='1.0'?>\n<gpx version='1.1' xmlns='http://www.topografix.com/GPX/1/1'>" + body + "</gpx>";
}

// A count of zero or less gives an empty string.
std::string Repeated(const std::string& text, int32_t count) {
    std::string repeated;
    for (int32_t i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// The root and elements nested to that depth below it, each closed.
std::string Deep(int32_t depth) {
    // The attribute value holds "/>" inside its quotes. A depth count that looked for tag ends
    // without regard to quotes would take each element for an empty one and never see the nesting.
    std::string text = "<gpx>";
    for (int32_t i = 0; i < depth; ++i) text += "<a x='/>'>";
    for (int32_t i = 0; i < depth; ++i) text += "</a>";
    return text + "</gpx>";
}

}  // namespace

TEST_F(TGpxTest, ReadsWhatGdalWrites) {
    const std::string gpx = OgrGpx();
    // The second text is the same document behind a UTF-8 byte-order mark, which must change
    // nothing. The sizes checked below also show that the second read does not add to the results
    // of the first.
    for (const std::string& text : {gpx, "\xEF\xBB\xBF" + gpx}) {
        ASSERT_EQ(Read(text), 0u) << text;
        ASSERT_EQ(data.waypoints.size(), 2u);
        EXPECT_EQ(data.waypoints[0].position, Degrees(10.5, 51.25));
        EXPECT_EQ(data.waypoints[0].name.View(), u"Summit");
        EXPECT_EQ(data.waypoints[1].position, Degrees(-3.25, -0.5));
        EXPECT_EQ(data.waypoints[1].name.View(), u"Hütte");
        ASSERT_EQ(data.tracks.size(), 1u);
        EXPECT_EQ(data.tracks[0].name.View(), u"Walk");
        // The two segments, of three and two points, are joined into one list of five; the gap
        // between them is not kept.
        EXPECT_EQ(data.tracks[0].points, (std::vector<Point>{Degrees(10, 50), Degrees(10.5, 50.5), Degrees(11, 51),
                                                             Degrees(12, 52), Degrees(12.5, 52.5)}));
        ASSERT_EQ(data.routes.size(), 1u);
        EXPECT_EQ(data.routes[0].name.View(), u"Drive");
        EXPECT_EQ(data.routes[0].points, (std::vector<Point>{Degrees(1, 2), Degrees(3, 4), Degrees(5, 6)}));
    }
}

TEST_F(TGpxTest, ElementsOnlyAsChildrenOfTheRootAndEmptyListsDropped) {
    // The first track has only empty segments and the route has no points, so both are dropped. In
    // the second track neither the wpt inside extensions nor the trkpt outside a segment counts,
    // which leaves one point. The waypoints try a sign, an exponent and white space around the
    // numbers.
    ASSERT_EQ(Read(Gpx("<trk><trkseg/><trkseg></trkseg></trk>"
                       "<trk><name>second</name><extensions><wpt lat='1' lon='1'/></extensions>"
                       "<trkseg><trkpt lat='1' lon='2'/></trkseg><trkpt lat='5' lon='5'/></trk>"
                       "<rte><name>none</name></rte>"
                       "<wpt lat=' -0.5e0' lon='+2.5'><ele>3</ele></wpt>"
                       "<!-- <wpt lat='9' lon='9'/> --><wpt lat=' 0\t' lon='1 '><name>a &amp; b</name></wpt>")),
              0u);
    ASSERT_EQ(data.waypoints.size(), 2u);
    EXPECT_EQ(data.waypoints[0].position, Degrees(2.5, -0.5));
    // A missing name leaves a waypoint in place with empty text; only tracks and routes without
    // points are dropped.
    EXPECT_TRUE(data.waypoints[0].name.IsEmpty());
    EXPECT_EQ(data.waypoints[1].position, Degrees(1, 0));
    EXPECT_EQ(data.waypoints[1].name.View(), u"a & b");
    ASSERT_EQ(data.tracks.size(), 1u);
    EXPECT_EQ(data.tracks[0].name.View(), u"second");
    EXPECT_EQ(data.tracks[0].points, std::vector<Point>{Degrees(2, 1)});
    EXPECT_TRUE(data.routes.empty());

    // Half a map unit rounds away from zero.
    const std::unique_ptr<Projection> whole = DegreeProjection(0);
    // With one map unit to the degree both values lie exactly on a half: longitude 2.5 becomes 3
    // and latitude -0.5 becomes -1.
    ASSERT_EQ(Read(Gpx("<wpt lat='-0.5' lon='2.5'/>"), whole.get()), 0u);
    EXPECT_EQ(data.waypoints.at(0).position, Point(3, -1));
}

// A byte index of -1 marks a document refused for something other than its syntax, such as a
// missing or unreadable coordinate. The longitude of 40000 is a good number, but at 65536 units to
// the degree it comes to 2621440000, more than a signed 32-bit integer holds.
TEST_F(TGpxTest, BadDocuments) {
    const struct {
        std::string text;
        uint32_t code;
        int64_t byteIndex;
    } cases[] = {
        {"", ErrorCode::InvalidArgument, -1},
        {"<GPX></GPX>", ErrorCode::Corrupt, -1},
        {"<?xml version='1.0'?>", ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='1'/>"), ErrorCode::Corrupt, -1},
        {Gpx("<trk><trkseg><trkpt lon='1'/></trkseg></trk>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='nan' lon='1'/>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='1' lon='-Infinity'/>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='0x1p3' lon='1'/>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='1' lon='1e999'/>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='1' lon='40000'/>"), ErrorCode::Corrupt, -1},
        // Values that are empty or not numbers.
        {Gpx("<wpt lat='' lon=''/>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='abc' lon='1'/>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='1' lon=' '/>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='12abc' lon='1'/>"), ErrorCode::Corrupt, -1},
        {Gpx("<wpt lat='1' lon='1 2'/>"), ErrorCode::Corrupt, -1},
        {Gpx("<trk><trkseg><trkpt lat='-' lon='1'/></trkseg></trk>"), ErrorCode::Corrupt, -1},
        {Gpx("<rte><rtept lat='1' lon='.e1'/></rte>"), ErrorCode::Corrupt, -1},
        // Syntax errors, with the parser's place: the end of the text, the end of the name
        // of an end tag that closes another element, the character after the attribute
        // that swallowed the next one.
        {"<gpx><wpt lat='1' lon='1'>", ErrorCode::Corrupt, 26},
        {"<gpx><wpt lat='1' lon='1'></gpx>", ErrorCode::Corrupt, 31},
        {"<gpx><wpt lat='1 lon='1'/></gpx>", ErrorCode::Corrupt, 24},
        // A reference to a character XML does not have, at its '&'.
        {"<gpx><wpt lat='1' lon='2'><name>x&#0;</name></wpt></gpx>", ErrorCode::Corrupt, 33},
        {Deep(TGpxData::kMaxDepth), ErrorCode::Corrupt, -1},
        // Nesting behind a declaration that is no document type, deep enough to overflow
        // the stack of a parse it did not stop.
        {"<!x[>" + Repeated("<a>", 80000), ErrorCode::Corrupt, -1},
    };
    for (const auto& c : cases) {
        // Without the reset, the byte index of an earlier syntax error could still stand when a
        // later case, which expects -1, is checked.
        position = XmlErrorPosition();
        EXPECT_EQ(Read(c.text), c.code) << c.text;
        EXPECT_EQ(position.byteIndex, c.byteIndex) << c.text;
        EXPECT_EQ(position.lineNumber, -1);
    }
    // The root counts towards the depth: this document has exactly kMaxDepth elements open at its
    // deepest point and is read, while one level more is refused in the cases above.
    EXPECT_EQ(Read(Deep(TGpxData::kMaxDepth - 1)), 0u);
    const std::string gpx = Gpx("");
    MemoryInputStream stream(gpx.data(), gpx.size());
    // The document itself is good, so the code can only come from the null projection.
    EXPECT_EQ(CodeOf([&] { data.Read(nullptr, stream, position); }), ErrorCode::NoProjection);
}

// The declared names also vary in case, so they have to be matched without regard to it. The name
// stands in both a waypoint and a track, so both paths into the data are checked for each
// encoding.
TEST_F(TGpxTest, DeclaredEncodingsAreDecoded) {
    // The same document in the encoding that its declaration names, converted by iconv.
    const struct {
        const char* declared;  // the name in the declaration
        const char* iconv;     // iconv's name of the bytes
        const char* name;      // in UTF-8
        const char* mark;      // bytes put before the converted document
    } cases[] = {
        {"ISO-8859-1", "ISO-8859-1", "Zürich Café", ""},
        {"iso-8859-1", "LATIN1", "Zürich Café ÿ", ""},
        {"windows-1252", "WINDOWS-1252", "€ “Zürich” – Café Œ", ""},
        {"Windows-1251", "WINDOWS-1251", "Москва № 1", ""},
        {"UTF-16", "UTF-16LE", "Zürich 𝄞 Café", "\xFF\xFE"},
        {"UTF-16", "UTF-16BE", "Zürich 𝄞 Café", "\xFE\xFF"},
        {"UTF-16LE", "UTF-16LE", "Zürich Café", ""},
        {"UTF-8", "UTF-8", "Zürich Café", "\xEF\xBB\xBF"},
        {"US-ASCII", "US-ASCII", "Zurich &amp; Cafe", ""},
    };
    for (const auto& c : cases) {
        const std::string document = std::string("<?xml version='1.0' encoding='") + c.declared +
                                     "'?>\n<gpx version='1.1'><wpt lat='47.37' lon='8.54'><name>" + c.name +
                                     "</name></wpt><trk><name>" + c.name +
                                     "</name><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>";
        // iconv writes no byte-order mark when the target names its byte order, as UTF-16LE does,
        // so the mark is put in front by hand. The rows with an empty mark try the same bytes
        // without one.
        const std::string bytes = c.mark + RunTool({"iconv", "-f", "UTF-8", "-t", c.iconv}, document);
        ASSERT_EQ(Read(bytes), 0u) << c.declared;
        // This row writes its ampersand as an entity, so the expected text differs from what the
        // document holds; the other names are expected as written.
        const String expected = String(std::string_view(c.name) == "Zurich &amp; Cafe" ? "Zurich & Cafe" : c.name);
        ASSERT_EQ(data.waypoints.size(), 1u) << c.declared;
        EXPECT_EQ(data.waypoints[0].name.View(), expected.View()) << c.declared;
        EXPECT_EQ(data.waypoints[0].position, Degrees(8.54, 47.37)) << c.declared;
        ASSERT_EQ(data.tracks.size(), 1u) << c.declared;
        EXPECT_EQ(data.tracks[0].name.View(), expected.View()) << c.declared;

        // A document cut after the first name fails at its end, counted in its own bytes.
        const std::string cut =
            c.mark + RunTool({"iconv", "-f", "UTF-8", "-t", c.iconv}, document.substr(0, document.find("</name>")));
        position = XmlErrorPosition();
        EXPECT_EQ(Read(cut), ErrorCode::Corrupt) << c.declared;
        // The index counts bytes of the input, mark included, not of a decoded copy. "Zürich Café"
        // takes 13 bytes in UTF-8, 11 in ISO-8859-1 and 22 in UTF-16, so an index into converted
        // text would miss the end of the cut document.
        EXPECT_EQ(position.byteIndex, int64_t(cut.size())) << c.declared;
    }

    // Encodings not read, names that contradict the bytes, and bytes not valid in the
    // encoding are refused rather than read as something else.
    const std::string body = "<gpx><wpt lat='1' lon='2'><name>Caf\xE9</name></wpt></gpx>";
    // The byte E9 is é in ISO-8859-1, but before '<' it is not valid UTF-8, which is also what a
    // document without a declaration is taken for. The UTF-16 strings are built with a length
    // because they contain zero bytes; the last has 15 bytes: the mark, six units and one byte
    // left over.
    const std::string refused[] = {
        "<?xml version='1.0' encoding='KOI8-R'?>" + body,
        "<?xml version='1.0' encoding='UTF-8'?>" + body,
        body,
        "<?xml version='1.0' encoding='US-ASCII'?>" + body,
        "<?xml version='1.0' encoding='UTF-16'?><gpx/>",
        "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><gpx/>",
        RunTool({"iconv", "-f", "UTF-8", "-t", "UTF-16LE"}, "<?xml version='1.0' encoding='ISO-8859-1'?><gpx/>"),
        // A lone surrogate, and a byte short of a whole unit.
        std::string("\xFF\xFE<\0g\0p\0x\0>\0\x00\xD8<\0/\0g\0p\0x\0>\0", 24),
        std::string("\xFF\xFE<\0g\0p\0x\0/\0>\0\0", 15),
    };
    for (const std::string& text : refused) EXPECT_EQ(Read(text), ErrorCode::Corrupt) << text;
}

// The objects arrive as waypoints, then tracks, then routes, although GDAL's document holds its
// route before its track. The expected table depends on that order.
TEST(LoadGpx, AddsWaypointsTracksAndRoutesToTheirLayers) {
    CTestMapDataBase db;
    db.SetProjection(DegreeProjection(16));
    const std::string gpx = OgrGpx();
    MemoryInputStream stream(gpx.data(), gpx.size());
    XmlErrorPosition position;
    LoadGpx(db, stream, position);
    ASSERT_EQ(db.objects.size(), 4u);

    // A complete value to compare with the first object below; unlike the separate checks of type
    // and level, it also catches a difference in the rest of the feature info.
    FeatureInfo waypoint(FeatureTypeFromName(Text(u"wpt")));
    waypoint.SetAttribute(FeatureInfoAttribute::Level, 4);
    const struct {
        const char16_t* layer;
        MapObjectType type;
        const char16_t* label;
        const char* featureType;
        size_t points;
    } expected[] = {
        {u"gpx/wpt", MapObjectType::Point, u"Summit", "wpt", 1},
        {u"gpx/wpt", MapObjectType::Point, u"Hütte", "wpt", 1},
        {u"gpx/trk", MapObjectType::Line, u"Walk", "trp", 5},
        {u"gpx/rte", MapObjectType::Line, u"Drive", "rut", 3},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const MapObject& object = *db.objects[i];
        EXPECT_EQ(object.LayerNameText().View(), expected[i].layer);
        EXPECT_EQ(object.Type(), expected[i].type);
        EXPECT_EQ(object.StringAttributes().View(), expected[i].label);
        EXPECT_EQ(object.GetFeatureInfo().Type(), FeatureTypeFromName(String(expected[i].featureType)));
        EXPECT_EQ(object.GetFeatureInfo().Level(), 4);
        // This holds for the object made from a GPX route as well: its layer and feature type tell
        // it apart, not this flag.
        EXPECT_FALSE(object.GetFeatureInfo().IsRoute());
        ASSERT_EQ(object.ContourCount(), 1u);
        EXPECT_FALSE(object.Contour(0).Closed());
        EXPECT_EQ(object.Contour(0).PointCount(), expected[i].points);
        EXPECT_NE(object.Id(), 0u);
    }
    EXPECT_EQ(db.objects[0]->GetFeatureInfo(), waypoint);

    // A point without a longitude after good ones: nothing is added.
    const std::string bad = Gpx("<wpt lat='1' lon='1'/><wpt lat='2'/>");
    MemoryInputStream badStream(bad.data(), bad.size());
    // The first waypoint is good, so inserting while reading would leave five objects. The whole
    // document has to be read before the first insertion.
    EXPECT_EQ(CodeOf([&] { LoadGpx(db, badStream, position); }), ErrorCode::Corrupt);
    EXPECT_EQ(db.objects.size(), 4u);

    db.writable = false;
    // The stream still belongs to the bad document, yet the expected codes here and below are not
    // Corrupt: a read-only database or a missing projection has to be reported ahead of anything
    // wrong with the document.
    EXPECT_EQ(CodeOf([&] { LoadGpx(db, badStream, position); }), ErrorCode::ReadOnlyDataBase);
    CTestMapDataBase noProjection;
    EXPECT_EQ(CodeOf([&] { LoadGpx(noProjection, badStream, position); }), ErrorCode::NoProjection);
}

namespace {

// Whether xmllint reads the bytes as a well-formed document.
bool XmllintAccepts(const std::string& bytes) {
    // The document goes in through standard input, and the shell is there to discard xmllint's
    // messages. --nonet keeps xmllint from fetching anything over the network. The answer comes
    // from whether RunTool throws.
    try {
        RunTool({"sh", "-c", "xmllint --noout --nonet - 2>/dev/null"}, bytes);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::string Iconv(const char* to, const std::string& utf8) { return RunTool({"iconv", "-f", "UTF-8", "-t", to}, utf8); }

// The name's bytes go in as given and are not converted to the declared encoding. A caller either
// passes bytes that already fit it, or fail to on purpose, or sends the whole document through
// Iconv.
std::string DeclaredGpx(const std::string& encoding, const std::string& name) {
    return "<?xml version='1.0' encoding='" + encoding + "'?>\n<gpx version='1.1'><wpt lat='1' lon='2'><name>" + name +
           "</name></wpt></gpx>";
}

}  // namespace

// The wrapping reference is 2 to the power 64 plus 0x41: added up in 64 bits without a range check
// it would come out as 'A'. Some bad references stand in an ignored element or attribute, so the
// check has to cover text that is never stored.
TEST_F(TGpxTest, DocumentsThatAreNotWhatTheySayAreRefused) {
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        // Byte order against the declaration, with and without a byte-order mark.
        {"LE bytes declared UTF-16BE", Iconv("UTF-16LE", DeclaredGpx("UTF-16BE", "x"))},
        {"BE bytes declared UTF-16LE", Iconv("UTF-16BE", DeclaredGpx("UTF-16LE", "x"))},
        {"LE mark declared UTF-16BE", "\xFF\xFE" + Iconv("UTF-16LE", DeclaredGpx("UTF-16BE", "x"))},
        {"BE mark declared UTF-16LE", "\xFE\xFF" + Iconv("UTF-16BE", DeclaredGpx("UTF-16LE", "x"))},
        // Text beyond ASCII behind a UTF-8 mark, declared US-ASCII.
        {"UTF-8 mark declared US-ASCII", "\xEF\xBB\xBF" + DeclaredGpx("US-ASCII", "Caf\xC3\xA9")},
        // Bytes that the declared code page leaves undefined.
        {"1252 0x81", DeclaredGpx("windows-1252", "x\x81")},
        {"1252 0x8D", DeclaredGpx("windows-1252", "x\x8D")},
        {"1252 0x8F", DeclaredGpx("windows-1252", "x\x8F")},
        {"1252 0x90", DeclaredGpx("windows-1252", "x\x90")},
        {"1252 0x9D", DeclaredGpx("windows-1252", "x\x9D")},
        {"1251 0x98", DeclaredGpx("windows-1251", "x\x98")},
        // References to characters that XML does not have, in text and in attributes.
        {"&#xD800;", Gpx("<wpt lat='1' lon='2'><name>x&#xD800;</name></wpt>")},
        {"&#xDFFF;", Gpx("<wpt lat='1' lon='2'><name>x&#xDFFF;</name></wpt>")},
        {"&#0;", Gpx("<wpt lat='1' lon='2'><name>x&#0;</name></wpt>")},
        {"&#1;", Gpx("<wpt lat='1' lon='2'><name>x&#1;</name></wpt>")},
        {"&#xFFFE;", Gpx("<wpt lat='1' lon='2'><name>x&#xFFFE;</name></wpt>")},
        {"&#x110000;", Gpx("<wpt lat='1' lon='2'><name>x&#x110000;</name></wpt>")},
        {"wrapping reference", Gpx("<wpt lat='1' lon='2'><name>x&#x10000000000000041;</name></wpt>")},
        {"&#6a;", Gpx("<wpt lat='1' lon='2'><name>x&#6a;</name></wpt>")},
        {"&#;", Gpx("<wpt lat='1' lon='2'><name>x&#;</name></wpt>")},
        {"&#0; in an ignored element", Gpx("<wpt lat='1' lon='2'><desc>&#0;</desc></wpt>")},
        {"&#xD800; in an attribute", Gpx("<wpt lat='1' lon='2' note='&#xD800;'/>")},
        {"&#0; in lat", Gpx("<wpt lat='1&#0;' lon='2'/>")},
        // Characters that XML does not have, written as they are.
        {"literal U+0001", Gpx("<wpt lat='1' lon='2'><name>x\x01</name></wpt>")},
        {"literal U+FFFF", Gpx("<wpt lat='1' lon='2'><name>x\xEF\xBF\xBF</name></wpt>")},
        {"literal U+001F in a comment", Gpx("<!-- \x1F --><wpt lat='1' lon='2'/>")},
        // End tags that close another element.
        {"</wptx>", Gpx("<wpt lat='1' lon='2'><name>x</name></wptx>")},
        {"</nam>", Gpx("<wpt lat='1' lon='2'><name>x</nam></wpt>")},
        {"</GPX>", "<gpx><wpt lat='1' lon='2'/></GPX>"},
    };
    for (const auto& c : refused) {
        // xmllint serves as an independent judge that the document is really malformed, so that a
        // refusal by the reader is not merely excess strictness.
        EXPECT_FALSE(XmllintAccepts(c.bytes)) << c.what;
        EXPECT_EQ(Read(c.bytes), ErrorCode::Corrupt) << c.what;
    }

    // Documents in those encodings that say what they are, and references to characters
    // XML has, still load.
    const struct {
        std::string bytes;
        std::u16string name;
    } good[] = {
        {Iconv("UTF-16LE", DeclaredGpx("UTF-16LE", "Zürich")), u"Zürich"},
        {"\xFF\xFE" + Iconv("UTF-16LE", DeclaredGpx("UTF-16LE", "Zürich")), u"Zürich"},
        {Iconv("UTF-16BE", DeclaredGpx("UTF-16BE", "Zürich")), u"Zürich"},
        {"\xFE\xFF" + Iconv("UTF-16BE", DeclaredGpx("UTF-16", "Zürich")), u"Zürich"},
        {Iconv("UTF-16BE", DeclaredGpx("UTF-16", "Zürich")), u"Zürich"},
        {"\xEF\xBB\xBF" + DeclaredGpx("US-ASCII", "Cafe"), u"Cafe"},
        {DeclaredGpx("windows-1252", "\x80\x9F\x8E"), u"€Ÿ\u017D"},
        {DeclaredGpx("windows-1251", "\x97\x99"), u"\u2014\u2122"},
        {DeclaredGpx("UTF-8", "\xC2\x85"), u"\u0085"},
        {Gpx("<wpt lat='&#49;' lon='&#x32;'><name>&#x9;&#10;&#xd;&#x85;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;"
             "&#0000065;&lt;&gt;&amp;&apos;&quot;&amp;#0;&nbsp &copy; &#x41;</name></wpt>"),
         u"\t\n\r\u0085\uD7FF\uE000\uFFFD\U00010000\U0010FFFFA<>&'\"&#0;&nbsp &copy; A"},
        {Gpx("<wpt lat='1' lon='2'><name>a<![CDATA[&#0;]]></name><desc><!-- &#0; --></desc></wpt>"), u"a"},
    };
    // References are decoded once: "&amp;#0;" gives the text "&#0;", which is not decoded again.
    // Unknown or unfinished entities stay as written, which xmllint would not accept, so it is not
    // asked here. A CDATA section adds nothing to the name, and inside it or a comment "&#0;" is
    // no reference.
    for (const auto& c : good) {
        ASSERT_EQ(Read(c.bytes), 0u) << c.bytes;
        ASSERT_EQ(data.waypoints.size(), 1u) << c.bytes;
        EXPECT_EQ(data.waypoints[0].name.View(), c.name) << c.bytes;
        // One of the documents writes its coordinates as '&#49;' and '&#x32;', so references in
        // attributes must be decoded before the numbers are read, giving latitude 1 and longitude
        // 2.
        EXPECT_EQ(data.waypoints[0].position, Degrees(2, 1)) << c.bytes;
    }
}
