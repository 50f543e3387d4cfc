/*
 * Carries a map from bytes to comparable text: the bytes go into a temporary file, a stream reads
 * that file, and a database over the stream answers queries through a new context each time.
 * Describe renders an object that was read and Expected renders the one that was written. Both
 * must produce the same wording, order and spacing, so a change to one format needs the same
 * change in the other.
 */
#pragma once
// Opening test maps written by the test writer, running queries on them, and describing
// objects as text so that what was written and what was read compare directly.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "Ovm1ObjectWriter.h"
#include "Ovm1TestMap.h"
#include "base/FileInputStream.h"
#include "formats/ovm1/Database.h"
#include "mapdata/MapObject.h"

namespace Ovm1Test {

using namespace OrvalisCore;
using OrvalisTest::Bytes;
using OrvalisTest::Ovm1Object;
using OrvalisTest::Ovm1Point;

struct OpenedMap {
    explicit OpenedMap(const Bytes& bytes, int64_t blockSize = 65536, int32_t blockCount = 32, int32_t eager = 6)
        : file(bytes),
          stream(std::make_unique<FileInputStream>(file.Path(), blockSize, blockCount)),
          db(std::make_unique<CType1MapDataBase>(*stream, eager)) {}

    // The objects of a layer inside the clip (empty: everything) at a resolution.
    std::vector<std::unique_ptr<MapObject>> Query(const std::string& layer, Rect clip = Rect(),
                                                  const TAttributeTestTree* condition = nullptr,
                                                  int32_t resolution = 0, bool ignoreThreshold = true,
                                                  int32_t clipMode = 0) {
        // The query holds only a pointer to this name, so it has to be a local that lives until
        // the context is done.
        const String name(layer);
        TMapDataQuery query;
        query.layer = &name;
        query.clip = TClipRegion(clip);
        query.clipMode = clipMode;
        query.detailSelector = resolution;
        query.nearestDetailAccepted = ignoreThreshold;
        query.conditionTree = condition;
        std::vector<std::unique_ptr<MapObject>> objects;
        std::unique_ptr<CMapDataContext> context = db->CreateContext();
        // A query that cannot start gives an empty list, the same result as one that matches
        // nothing.
        if (!context->StartQuery(query)) return objects;
        while (auto object = context->Next()) objects.push_back(std::move(object));
        return objects;
    }

    // Member order matters: the stream needs the file's path and the database refers to the
    // stream. They are built in this order and destroyed in reverse, so the database goes first
    // and the file last.
    OrvalisTest::TempFile file;
    std::unique_ptr<FileInputStream> stream;
    std::unique_ptr<CType1MapDataBase> db;
};

// Units 32 to 126 appear as characters and others as their number in angle brackets, so "L", a
// zero unit and "ka=0" become "L<0>ka=0". This keeps separators visible in failure messages.
inline std::string Units(const MString& text) {
    std::string s;
    for (size_t i = 0; i < text.Length(); i++) s += text[i] >= 32 && text[i] < 127 ? std::string(1, char(text[i])) : fmt::format("<{}>", text[i]);
    return s;
}

inline std::string Units(const std::u16string& text) { return Units(Text(text)); }

// Kind, id, feature info, attributes and every contour with its points.
inline std::string Describe(const MapObject& o) {
    std::string s = fmt::format("kind {} id {} fi {} [{}]", int(o.Type()), o.Id(), o.GetFeatureInfo().Value(),
                                Units(o.StringAttributes()));
    for (size_t i = 0; i < o.ContourCount(); i++) {
        ContourView c = o.Contour(i);
        s += c.Closed() ? " closed" : " open";
        for (size_t j = 0; j < c.PointCount(); j++) {
            OutlinePoint p = c.Point(j);
            s += fmt::format(" {},{}", p.x, p.y);
        }
    }
    return s;
}

// What a reader must make of a written object at that position; scale 32 for metre files.
inline std::string Expected(const Ovm1Object& o, uint64_t id, uint32_t featureInfo, const std::u16string& attributes,
                            int32_t scale = 1) {
    std::string s = fmt::format("kind {} id {} fi {} [{}]", o.kind, id, featureInfo, Units(attributes));
    auto add = [&](const std::vector<Ovm1Point>& points, bool closed) {
        s += closed ? " closed" : " open";
        // Widening before the multiplication keeps large coordinates exact: 100000000 at scale 32
        // is 3200000000, more than a signed 32-bit number holds.
        for (const auto& p : points) s += fmt::format(" {},{}", int64_t(p.x) * scale, int64_t(p.y) * scale);
    };
    // A single object of kind 0 shows just its first point. With several points, kind 0 still
    // forms one open contour, while other kinds list each contour separately. Only kind 2 is
    // closed.
    if (o.kind == 0 && !o.several) {
        add({o.contours[0][0]}, false);
    } else if (o.kind == 0 || !o.several) {
        add(o.contours[0], o.kind == 2);
    } else {
        for (const auto& c : o.contours) add(c, o.kind == 2);
    }
    return s;
}

// An object written without a feature word must read back as 2048, and one without attributes as
// empty text. Kind 0 at 3,4 with id 7 gives "kind 0 id 7 fi 2048 [] open 3,4".
inline std::string Expected(const Ovm1Object& o, uint64_t id, int32_t scale = 1) {
    return Expected(o, id, o.featureWord.value_or(2048), o.attributes.value_or(u""), scale);
}

}  // namespace Ovm1Test
