#pragma once
// Plays one macro of a style sheet: the macro's recorded text, read again with the
// caller's parameters put in, goes through an XML reader of its own whose events reach the
// sheet's reader as if the text stood at the place of the call.

#include "base/XmlReader.h"

namespace OrvalisCore {

class CStyleSheetHandler;

class CMacroInterpreter final : public Sax::TDefaultHandler {
public:
    explicit CMacroInterpreter(CStyleSheetHandler& handler) : iHandler(handler), iReader(this) {}

    // The macro's own start tag is swallowed; every later start and every end go on.
    void StartElement(const MString& uri, const MString& localName, const MString& qualifiedName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const MString& uri, const MString& localName, const MString& qualifiedName) override;

    Sax::CXmlReader& Reader() { return iReader; }

private:
    CStyleSheetHandler& iHandler;
    Sax::CXmlReader iReader;
    bool iStarted = false;
};

}  // namespace OrvalisCore
