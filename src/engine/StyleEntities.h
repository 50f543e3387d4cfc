#pragma once
// The style variables as XML general entities, the text a map gives each style sheet's
// reader as its external DTD, so that a sheet can write &scale; or &night;.

#include <string>

#include "base/String.h"

namespace OrvalisCore {

class VariableDictionary;

// Whether the parser of style sheets takes the text as an XML Name.
bool IsXmlName(const MString& name);

// One declaration per variable in key order, nothing between them:
// <!ENTITY name "value">, UTF-8. Values are escaped so that a reference always gives the
// value as character data ('&', '<', '>', '"' and '%' as character references). A variable
// whose name is not an XML Name, or whose value holds a character XML cannot carry, is
// left out; it stays an expression variable.
std::string StyleEntityText(const VariableDictionary& variables);

}  // namespace OrvalisCore
