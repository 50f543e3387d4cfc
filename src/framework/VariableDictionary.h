#pragma once
// The named text variables of a map's style sheets. Style sheets read them as XML
// entities and conditions read them as expression variables; the map keeps one
// dictionary and guards it with its style mutex.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "base/String.h"
#include "mapdata/ExpressionValue.h"

namespace OrvalisCore {

class VariableDictionary final : public MVariableDictionary {
public:
    // Names ordered by UTF-16 code units (a prefix first); look-ups are exact.
    using Map = std::map<String, String, std::less<>>;

    // An empty value removes the variable; otherwise the value is inserted or replaced.
    void SetVariable(const String& name, const MString& value);
    // The value of a variable, null when there is none.
    const String* Find(const MString& name) const;

    // No numbered variables: always false.
    bool FindById(int32_t id, TExpressionValue& value, const int64_t* indices, size_t indexCount) const override;
    // The text with its lenient numeric reading; an empty text is NaN without text.
    bool FindByName(const MString& name, TExpressionValue& value, const int64_t* indices,
                    size_t indexCount) const override;

    const Map& Variables() const { return iVariables; }
    bool operator==(const VariableDictionary& other) const { return iVariables == other.iVariables; }

private:
    Map iVariables;
};

}  // namespace OrvalisCore
