// Object records of OVM1 files: every kind and flag combination, written by the test writer
// and read back through queries and loads by id; lying records; the feature word of older
// files; files that store metres.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Ovm1TestSupport.h"
#include "base/Result.h"
#include "mapdata/FeatureInfo.h"

using namespace Ovm1Test;
using OrvalisTest::Ovm1TestMap;
using namespace std::literals;

namespace {

// Points that climb in x without end while y is a sawtooth with a period of seven, so runs of more
// than seven points also hold steps that go down. With x = y = 5000 and step 3, point 6 is (5018,
// 5018) and point 7 is (5021, 5000).
std::vector<Ovm1Point> Run(size_t n, int32_t x, int32_t y, int32_t step) {
    std::vector<Ovm1Point> points;
    for (size_t i = 0; i < n; i++) points.push_back({x + int32_t(i) * step, y + int32_t(i % 7) * step});
    return points;
}

// The order matters to the callers: an object's index here is the index given to Position() to get
// its id.
std::vector<Ovm1Object> EveryKind() {
    std::vector<Ovm1Object> objects;
    objects.push_back(Ovm1Object::Point(1000, 2000));
    objects.push_back(Ovm1Object::Point(1500, 2500).WithFeature(0x12345678));
    objects.push_back(Ovm1Object::Point(1600, 2600).WithLabel(u"Harbour"));
    // The s suffix keeps the text after the first NUL; as a plain literal the string would end at
    // "Mill".
    objects.push_back(Ovm1Object::Point(1700, 2700).WithAttributes(u"Mill\0ref=12\0name:de=M\u00fchle"s));
    objects.push_back(Ovm1Object::Multi(0, {{{10, 10}, {20, 5}, {30, 40}}}).Delta());
    // The jump of 1999990 in x is kept as plain coordinates, while the short steps of the object
    // before it are stored as deltas.
    objects.push_back(Ovm1Object::Multi(0, {{{10, 10}, {2000000, 5}}}));
    objects.push_back(Ovm1Object::Line({{1000, 2000}, {1005, 1997}}).Delta());
    objects.push_back(Ovm1Object::Line(Run(300, 5000, 5000, 3)).WithFeature(77));
    // Five points do not call for a wide count. The width is forced so that the reader must follow
    // the stored width and cannot infer it from the number of points.
    Ovm1Object wide = Ovm1Object::Line(Run(5, 9000, 9000, 100));
    wide.countWidth = 4;
    objects.push_back(wide);
    Ovm1Object medium = Ovm1Object::Polygon(Run(4, 9000, 9000, 100)).WithLabel(u"Field").Delta();
    medium.countWidth = 2;
    objects.push_back(medium);
    objects.push_back(Ovm1Object::Line({{100, 500}, {100, 900}}));  // a box without width
    objects.push_back(Ovm1Object::Line({{100, 500}, {700, 500}}));  // ... and without height
    objects.push_back(Ovm1Object::Multi(1, {{{0, 0}, {10, 10}}, {{20, 20}, {30, 30}, {40, 45}}}));
    objects.push_back(Ovm1Object::Multi(2, {{{0, 0}, {0, 90}, {90, 0}}, {{10, 10}, {10, 20}, {20, 10}}}).Delta());
    // Seventy contours of 2, 3 or 4 points in turn, 209 points in all. Each contour starts 100
    // further along the diagonal, so the steps between contours are larger than those inside them.
    std::vector<std::vector<Ovm1Point>> many;
    for (int i = 0; i < 70; i++) many.push_back(Run(2 + i % 3, 100 * i, 100 * i, 7));
    objects.push_back(Ovm1Object::Multi(1, many).Delta().WithFeature(5));
    // Without any point there is nothing to derive a box from, so this object and the empty line
    // below get one by hand. The two boxes differ and do not overlap.
    Ovm1Object none = Ovm1Object::Multi(2, {});
    none.box = OrvalisTest::Ovm1Box{50, 50, 60, 60};
    objects.push_back(none);
    Ovm1Object emptyLine = Ovm1Object::Line({});
    emptyLine.box = OrvalisTest::Ovm1Box{70, 70, 80, 80};
    objects.push_back(emptyLine);
    return objects;
}

}  // namespace

TEST(Ovm1Records, EveryKindAndFlagDecodesByQueryAndById) {
    struct Layout {
        bool utf8;
        uint8_t width;
        int64_t blockSize;  // small blocks put runs across block edges
    };
    // The 300-point line is far larger than a block of 64 or 17 bytes, so its points have to be
    // put together from many blocks.
    for (Layout layout : {Layout{true, 4, 65536}, Layout{false, 5, 64}, Layout{true, 4, 17}}) {
        SCOPED_TRACE(fmt::format("utf8 {} width {} block {}", layout.utf8, layout.width, layout.blockSize));
        Ovm1TestMap map;
        map.header.positionWidth = layout.width;
        map.info.stringFormat = layout.utf8;
        map.layers.push_back({"test", EveryKind()});
        OpenedMap opened(map.Build(), layout.blockSize, 3);
        const auto& objects = map.layers[0].objects;

        // Filled in index order and checked by id first. The sort further down would break the
        // link between index and text, so it has to come after this loop.
        std::vector<std::string> expected;
        for (size_t i = 0; i < objects.size(); i++) {
            expected.push_back(Expected(objects[i], map.Position(0, i)));
            EXPECT_EQ(Describe(*opened.db->LoadObject(map.Position(0, i))), expected.back());
        }
        std::vector<std::string> found;
        for (const auto& object : opened.Query("test")) found.push_back(Describe(*object));
        // The query yields file order, which the tile tree may make different from the order of
        // the vector. Sorting both sides removes that difference, and as they stay vectors, an
        // object that is missing or found twice still shows.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
}

TEST(Ovm1Records, RandomObjectsReadBackUnchanged) {
    // The fixed seed gives the same engine output on each run, so a failure can be repeated with
    // the same standard library.
    std::mt19937 random(17);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    std::vector<Ovm1Object> objects;
    for (int i = 0; i < 400; i++) {
        const int kind = pick(0, 2);
        const bool several = pick(0, 1);
        std::vector<std::vector<Ovm1Point>> contours;
        // Only lines and polygons with several contours get 1 to 4 of them. A multi-point object
        // has one contour, which holds all its points.
        const int count = kind == 0 && !several ? 1 : several && kind ? pick(1, 4) : 1;
        // The walk is not restarted between contours: the next one begins at most 3000 per axis
        // from the last point of the one before. The clamp keeps all coordinates within 0 to
        // 3200000.
        Ovm1Point p{pick(0, 3100000), pick(0, 3100000)};
        for (int c = 0; c < count; c++) {
            std::vector<Ovm1Point> points;
            const int n = kind == 0 && !several ? 1 : pick(1, 40);
            for (int k = 0; k < n; k++) {
                points.push_back(p);
                p = {std::clamp(p.x + pick(-3000, 3000), 0, 3200000), std::clamp(p.y + pick(-3000, 3000), 0, 3200000)};
            }
            contours.push_back(points);
        }
        Ovm1Object o = several ? Ovm1Object::Multi(kind, contours) : kind == 0 ? Ovm1Object::Point(contours[0][0].x, contours[0][0].y)
                                                                            : Ovm1Object::Line(contours[0]);
        // A single polygon is built as a line above and becomes one only by this change of kind.
        if (kind == 2 && !several) o.kind = 2;
        // A plain point has no second point to store as a difference, so it never gets the flag.
        o.delta = kind != 0 || several ? pick(0, 1) : false;
        if (pick(0, 1)) o.featureWord = uint32_t(pick(0, INT32_MAX));
        // The label has 5 to 305 characters. The s suffix on the last part is needed: without it
        // the literal would count as empty at its leading NUL and the attribute would be lost.
        if (pick(0, 1)) o.attributes = u"name " + std::u16string(size_t(pick(0, 300)), u'x') + u"\0a=b"s;
        if (pick(0, 3) == 0) o.countWidth = pick(0, 1) ? 2 : 4;
        objects.push_back(o);
    }
    Ovm1TestMap map;
    map.tree.leafCapacity = 3;
    map.layers.push_back({"random", objects});
    OpenedMap opened(map.Build(), 256, 2);
    std::vector<std::string> expected, found;
    for (size_t i = 0; i < objects.size(); i++) expected.push_back(Expected(objects[i], map.Position(0, i)));
    for (const auto& object : opened.Query("random")) found.push_back(Describe(*object));
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

// Each case starts from a well-formed object and overrides one stored value, while the geometry
// written stays as it was. The count cases, for instance, claim 4 or 5 points where three are
// present.
TEST(Ovm1Records, RecordsThatLieAreCorrupt) {
    auto line = [] { return Ovm1Object::Line({{10, 10}, {20, 20}, {30, 10}}); };
    std::vector<std::pair<const char*, Ovm1Object>> cases;
    Ovm1Object o = line();
    // One byte less than the 13 bytes of the header, the nearest length that is too short.
    o.recordLength = 12;
    cases.emplace_back("length below the header", o);
    o = line();
    o.recordLength = 100000;
    cases.emplace_back("length beyond the layer's data", o);
    o = line();
    o.count = 4;
    cases.emplace_back("point count beyond the record", o);
    o = line().Delta();
    o.count = 5;
    cases.emplace_back("delta run beyond the record", o);
    o = line();
    // Multiplied by the size of a point in 32 bits, this count would wrap round, so a bounds check
    // has to survive the largest value and not just a slightly wrong one.
    o.count = 0xFFFFFFFF;
    o.countWidth = 4;
    cases.emplace_back("huge point count", o);
    o = Ovm1Object::Multi(1, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
    // The second contour would end before the first does, which gives it a negative length,
    // although both indices lie within the four points present.
    o.endIndices = {3, 2};
    cases.emplace_back("falling end indices", o);
    o = Ovm1Object::Multi(1, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
    o.endIndices = {2, 9};
    cases.emplace_back("end index beyond the record", o);
    o = Ovm1Object::Multi(2, {{{0, 0}, {1, 1}, {2, 0}}});
    o.count = 0x7FFFFFFF;
    o.countWidth = 4;
    cases.emplace_back("huge contour count", o);
    o = line().WithLabel(u"abc");
    // 13 + 8 + 2 = 23: the record ends ten bytes after its header, before the attributes are
    // complete.
    o.recordLength = 13 + 8 + 2;
    cases.emplace_back("attributes beyond the record", o);
    o = line();
    o.recordLength = 13 + 4;
    cases.emplace_back("box beyond the record", o);
    for (const auto& [name, object] : cases) {
        SCOPED_TRACE(name);
        Ovm1TestMap map;
        map.layers.push_back({"bad", {object}});
        // Opening stays outside the try block: a bad record must not stop the file from opening,
        // and only the query that reads it may fail.
        OpenedMap opened(map.Build());
        try {
            opened.Query("bad");
            ADD_FAILURE() << "no Result";
        } catch (const Result& r) {
            EXPECT_EQ(r.Code(), ErrorCode::Corrupt);
        }
    }
}

TEST(Ovm1Records, RecordLengthDecidesWhereTheNextRecordStarts) {
    // Bytes after the geometry are passed over whether the record is taken or not.
    Ovm1Object padded = Ovm1Object::Line({{10, 10}, {20, 20}});
    padded.trailing = {0xFF, 0xFF, 0xFF};
    Ovm1TestMap map;
    // Room for ten keeps both records in one tile, so the point directly follows the padding. A
    // reader going on from the end of the geometry would take the 0xFF bytes for the next record.
    map.tree.leafCapacity = 10;
    map.layers.push_back({"layer", {padded, Ovm1Object::Point(40, 40)}});
    OpenedMap opened(map.Build());
    EXPECT_EQ(opened.Query("layer").size(), 2u);
    // This clip refuses the line, whose box ends at 20, so here the padding is skipped without the
    // geometry being decoded.
    EXPECT_EQ(opened.Query("layer", Rect(30, 30, 50, 50)).size(), 1u);
}

TEST(Ovm1Records, FeatureWordOfOlderFilesIsTranslated) {
    // The parts do not overlap and add up to 0x1A280031.
    const uint32_t word = (3u << 27) | (8u << 22) | (20u << 17) | 0x31;
    const std::u16string speed = u"Main Road\0_s=50"s;
    for (uint16_t major : {7, 8}) {
        Ovm1TestMap map;
        map.header.major = major;
        map.layers.push_back({"road/primary", {Ovm1Object::Line({{0, 0}, {100, 0}}).WithFeature(word).WithAttributes(speed),
                                               Ovm1Object::Point(5, 5).WithFeature(word)}});
        // The word of this layer is expected unchanged in both versions, unlike that of the road
        // layer, which version 7 translates.
        map.layers.push_back({"_route", {Ovm1Object::Point(5, 5).WithFeature(word)}});
        OpenedMap opened(map.Build());
        const uint32_t code = LayerTypeCode(Text(u"road/primary"));
        const uint32_t withAttributes = major == 8 ? word : FeatureInfo::FromTypeCode(code, Text(speed), word).Value();
        const uint32_t without = major == 8 ? word : FeatureInfo::FromTypeCode(code, Text(), word).Value();
        EXPECT_EQ(opened.db->LoadObject(map.Position(0, 0))->GetFeatureInfo().Value(), withAttributes);
        EXPECT_EQ(opened.db->LoadObject(map.Position(0, 1))->GetFeatureInfo().Value(), without);
        EXPECT_EQ(opened.db->LoadObject(map.Position(1, 0))->GetFeatureInfo().Value(), word);
        if (major == 7) {
            // Makes sure the attributes affect the translation; if both values were equal, a
            // reader that ignored the attributes would pass the checks above.
            EXPECT_NE(withAttributes, without);
        }
    }
}

// Coordinates are handed out times 32: the point (100, 200) reads as (3200, 6400), and the extent
// of 100000 becomes 3200000. The metadata keeps the extent in the file's own metres.
TEST(Ovm1Records, MetreFilesScaleBy32) {
    Ovm1TestMap map;
    map.info.pointFormat = 2;
    map.info.extent = {0, 0, 100000, 100000};
    const std::vector<Ovm1Object> objects = {Ovm1Object::Point(100, 200), Ovm1Object::Multi(0, {{{1, 2}, {3, 4}}}),
                                             Ovm1Object::Line({{10, 10}, {20, 30}}).Delta(),
                                             Ovm1Object::Multi(2, {{{0, 0}, {0, 9}, {9, 0}}, {{1, 1}, {1, 2}, {2, 1}}})};
    map.layers.push_back({"metres", objects});
    OpenedMap opened(map.Build());
    EXPECT_EQ(opened.db->Extent(), Rect(0, 0, 3200000, 3200000));
    EXPECT_EQ(opened.db->MetaData()->extent, Rect(0, 0, 100000, 100000));
    EXPECT_TRUE(opened.db->CoordinatesScaledBy32());
    for (size_t i = 0; i < objects.size(); i++)
        EXPECT_EQ(Describe(*opened.db->LoadObject(map.Position(0, i))), Expected(objects[i], map.Position(0, i), 32));
}
