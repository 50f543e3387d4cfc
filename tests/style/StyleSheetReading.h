#pragma once
// Reading style sheets in tests: a sheet given as UTF-8 text goes into a style over a stub
// map (with the map's shared icons), and the Result code (0 when read) comes back.

#include <initializer_list>
#include <string>
#include <vector>

#include "StubMapView.h"
#include "base/InputStream.h"
#include "base/Result.h"
#include "base/XmlReader.h"
#include "style/MapStyle.h"
#include "style/StyleSheetHandler.h"

namespace OrvalisTest {

inline uint32_t ReadSheet(const std::string& xml, OrvalisCore::CMapStyle& style, const TStubMapView& map) {
    OrvalisCore::MemoryInputStream stream(xml.data(), xml.size());
    try {
        OrvalisCore::Sax::CXmlReader reader;
        OrvalisCore::CStyleSheetHandler handler(map, map.IconList().get(), style, reader, stream, nullptr, 0);
        reader.SetContentHandler(&handler);
        reader.Parse(stream);
        return 0;
    } catch (const OrvalisCore::Result& result) {
        return result.Code();
    }
}

// The reader's own rejections may carry their place in the low 24 bits.
inline uint32_t WithoutPlace(uint32_t code) {
    return code >= OrvalisCore::ErrorCode::XmlFirst && code <= OrvalisCore::ErrorCode::XmlLast ? code & 0xFF000000u
                                                                                               : code;
}

// A locator for handlers driven without a reader.
class TNoLocator : public OrvalisCore::Sax::MLocator {
public:
    int32_t ColumnNumber() const override { return 0; }
    int32_t LineNumber() const override { return 1; }
    int64_t ByteIndex() const override { return -1; }
};

// Hands the handler one start tag with attribute names and values, alternating.
inline void StartElement(OrvalisCore::Sax::MContentHandler& handler, const char16_t* name,
                         std::initializer_list<const char16_t*> attributes) {
    std::vector<const uint16_t*> list;
    for (const char16_t* text : attributes) list.push_back(reinterpret_cast<const uint16_t*>(text));
    list.push_back(nullptr);
    const OrvalisCore::Sax::TAttributes view(list.data(), false);
    const OrvalisCore::Text qualified(name);
    handler.StartElement(OrvalisCore::Text(), OrvalisCore::Text(), qualified, view);
}

}  // namespace OrvalisTest
