#pragma once
// A map file in memory opened as an OVM1 database, for the routing tests.

#include <utility>

#include "ByteWriter.h"
#include "base/InputStream.h"
#include "formats/ovm1/Database.h"

namespace RoutingTest {

struct TOpenedMap {
    explicit TOpenedMap(OrvalisTest::Bytes b) : bytes(std::move(b)), stream(bytes.data(), bytes.size()), db(stream, 1) {}
    OrvalisTest::Bytes bytes;
    OrvalisCore::MemoryInputStream stream;
    OrvalisCore::CType1MapDataBase db;
};

}  // namespace RoutingTest
