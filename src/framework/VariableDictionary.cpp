// The style variables of a map.

#include "framework/VariableDictionary.h"

namespace OrvalisCore {

void VariableDictionary::SetVariable(const String& name, const MString& value) {
    if (value.IsEmpty()) {
        iVariables.erase(name);
        return;
    }
    iVariables.insert_or_assign(name, String(value));
}

const String* VariableDictionary::Find(const MString& name) const {
    const auto found = iVariables.find(name);
    return found == iVariables.end() ? nullptr : &found->second;
}

bool VariableDictionary::FindById(int32_t, TExpressionValue&, const int64_t*, size_t) const { return false; }

bool VariableDictionary::FindByName(const MString& name, TExpressionValue& value, const int64_t*, size_t) const {
    const String* text = Find(name);
    if (!text) return false;
    // The empty text gives NaN without text, as every expression string does.
    value = TExpressionValue(*text, true);
    return true;
}

}  // namespace OrvalisCore
