#pragma once
// Label-and-attributes text: an object's label followed by its named attributes, each a
// zero unit, the key, '=' and the value. The MString members Attribute, NextAttribute and
// SetAttribute are declared in base/String.h.

#include <cstddef>

#include "base/String.h"

namespace OrvalisCore {

// Appends ", " (after the first item), key and '=' (for a non-empty key) and value to a
// comma-separated list, and counts the item; does nothing for an empty value or when
// count has reached maxCount. Returns count.
size_t AppendKeyValue(String& list, const MString& key, const MString& value, size_t& count, size_t maxCount);

}  // namespace OrvalisCore
