#pragma once
// Where an XML reader found a document malformed; -1 where a value is not given.

#include <cstdint>

namespace OrvalisCore {

struct XmlErrorPosition {
    int64_t columnNumber = -1;  // 0-based
    int64_t lineNumber = -1;    // 1-based
    int64_t byteIndex = -1;     // from the start of the document
};
using TXmlErrorPosition = XmlErrorPosition;

}  // namespace OrvalisCore
