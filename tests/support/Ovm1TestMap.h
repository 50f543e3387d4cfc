#pragma once
// A whole test map from the writer's parts: header, global information, projection,
// layers whose objects are placed in tile trees, and optional strings and further tables.
// Tests describe the objects; the map remembers where each record went.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ovm1ObjectWriter.h"
#include "Ovm1Writer.h"

namespace OrvalisTest {

struct Ovm1TestLayer {
    std::string name;
    std::vector<Ovm1Object> objects;
};

struct Ovm1TestMap {
    Ovm1TestMap();

    Ovm1Header header;
    Ovm1GlobalInfo info;  // extent (0, 0)-(3200000, 3200000) around the equator, Web Mercator
    std::optional<Ovm1Projection> projection = Ovm1Projection::Type(6);
    std::vector<Ovm1TestLayer> layers;
    Ovm1TreeOptions tree;  // aspectSplit follows the header's version
    std::optional<Ovm1StringTable> strings;
    // Adds further tables after the ones above.
    std::function<void(Ovm1Builder&)> extra;

    Bytes Build();
    // Absolute position of an object's record in the last built file.
    uint64_t Position(size_t layer, size_t object) const;

    std::vector<Ovm1Tree> trees;  // per layer, from the last Build
};

// A temporary file that is removed again.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes, const std::string& suffix = ".ovm1");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return iPath; }

private:
    std::string iPath;
};

}  // namespace OrvalisTest
