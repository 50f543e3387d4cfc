/*
 * Answers variable lookups from a fixed table filled by the constructor, which `Set` can extend or
 * overwrite. Both find methods note their arguments before looking anything up, so a failed lookup
 * is recorded too. The records are mutable because the lookups are const.
 */
#pragma once
// A dictionary of named test variables that records the subscripts it is given.

#include <map>
#include <string>
#include <vector>

#include "mapdata/ExpressionValue.h"

namespace OrvalisCore {

class TTestDictionary : public MVariableDictionary {
public:
    TTestDictionary() {
        Set(u"name", u"Main Street");
        Set(u"lower", u"main street");
        Set(u"s42", u"42");
        Set(u"zero", u"0");
        Set(u"cafe", u"Caf\u00e9");
        iVariables[u"n"] = TExpressionValue(42.0);
        iVariables[u"ft"] = TExpressionValue(3380.0);
        iVariables[u"@feature_type"] = TExpressionValue(3380.0);
    }
    void Set(const std::u16string& name, const char16_t* text) {
        iVariables[name] = TExpressionValue(Text(text), false);
    }

    // Only identifier 0 succeeds, with the same 3380 that "ft" and "@feature_type" hold; the
    // subscripts are neither used nor recorded here.
    bool FindById(int32_t id, TExpressionValue& value, const int64_t*, size_t) const override {
        lastId = id;
        if (id != 0) return false;
        value = TExpressionValue(3380.0);
        return true;
    }
    // "arr" answers 1000 x the subscript count + 10 x the first + the second.
    bool FindByName(const MString& name, TExpressionValue& value, const int64_t* indices,
                    size_t indexCount) const override {
        lastIndices.assign(indices, indices + indexCount);
        if (name.View() == u"arr") {
            // Subscripts 3 and 4 give 2000 + 30 + 4 = 2034, so a wrong count or order changes the
            // value.
            value = TExpressionValue(1000.0 * double(indexCount) + (indexCount > 0 ? 10.0 * double(indices[0]) : 0) +
                                     (indexCount > 1 ? double(indices[1]) : 0));
            return true;
        }
        auto it = iVariables.find(std::u16string(name.View()));
        if (it == iVariables.end()) return false;
        value = it->second;
        return true;
    }

    mutable std::vector<int64_t> lastIndices;
    mutable int32_t lastId = -1;

private:
    std::map<std::u16string, TExpressionValue> iVariables;
};

}  // namespace OrvalisCore
