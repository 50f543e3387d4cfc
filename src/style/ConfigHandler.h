#pragma once
// Reading an engine configuration document (an XML document rooted at "OrvalisConfig").
// Its one kind of content is abbreviations: "abbreviations" elements, which may empty the
// dictionary first (clear="yes"), and "abbrev" elements with the attributes "long",
// "short" and "type" ("start": first word only, "end": last word only). The handler fills
// the engine's abbreviation dictionary, to which it is bound, so that it needs nothing of
// the engine itself.

#include "base/Abbreviation.h"
#include "base/XmlReader.h"

namespace OrvalisCore {

class CConfigHandler final : public Sax::TDefaultHandler {
public:
    explicit CConfigHandler(TAbbreviationDictionary& abbreviations) : iAbbreviations(abbreviations) {}

    // A second root element, or an "abbreviations" element outside the root or inside
    // another one, throws Result 10 (the XML reader packs it with the place). An "abbrev"
    // is taken wherever it stands; one whose short form is not shorter adds nothing. A
    // form longer than 65535 units throws the dictionary's Result 15. What was added
    // before a failure stays.
    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override;

private:
    TAbbreviationDictionary& iAbbreviations;
    bool iInRoot = false;
    bool iInAbbreviations = false;
};

}  // namespace OrvalisCore
