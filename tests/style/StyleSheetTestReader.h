#pragma once
// Reading style sheets in tests: a sheet given as UTF-8 text goes into a style over a stub
// map, and the Result code (0 when read) comes back.

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/InputStream.h"
#include "base/Result.h"
#include "base/XmlReader.h"
#include "mapdata/ExpressionValue.h"
#include "style/MapStyle.h"
#include "style/StyleSheetHandler.h"
#include "ResultCode.h"
#include "StubMapView.h"

namespace OrvalisTest {

// Variables of if tests, numbers by name.
class TSheetVariables : public OrvalisCore::MVariableDictionary {
public:
    std::map<std::u16string, double> values;

    bool FindById(int32_t, OrvalisCore::TExpressionValue&, const int64_t*, size_t) const override { return false; }
    bool FindByName(const OrvalisCore::MString& name, OrvalisCore::TExpressionValue& value, const int64_t*,
                    size_t) const override {
        auto it = values.find(std::u16string(name.View()));
        if (it == values.end()) return false;
        value = OrvalisCore::TExpressionValue(it->second);
        return true;
    }
};

inline uint32_t ReadSheet(const std::string& xml, OrvalisCore::CMapStyle& style, const TStubMapView& map,
                          const OrvalisCore::TStyleSheetOptions& options = {},
                          OrvalisCore::XmlErrorPosition* position = nullptr) {
    OrvalisCore::MemoryInputStream stream(xml.data(), xml.size());
    return CodeOf([&] { OrvalisCore::ReadStyleSheet(map, style, stream, options, position); });
}

// A sheet of the given content and root attributes.
inline std::string Sheet(const std::string& body, const std::string& rootAttributes = "") {
    return "<?xml version=\"1.0\"?>\n<OrvalisStyleSheet" + rootAttributes + ">" + body + "</OrvalisStyleSheet>";
}

inline std::vector<std::string> LayerNames(const OrvalisCore::CMapStyle& style) {
    std::vector<std::string> names;
    for (const auto& layer : style.layers) names.push_back(layer->name.ToUtf8());
    return names;
}

// The reader's own rejections carry their place in the low 24 bits.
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
    handler.StartElement(OrvalisCore::Text(), OrvalisCore::Text(), OrvalisCore::Text(name), view);
}

}  // namespace OrvalisTest
