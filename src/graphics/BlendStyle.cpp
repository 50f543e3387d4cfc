/*
 * Finds the blend style for a layer by trying the name patterns of the entries in list order, so
 * earlier entries win over later ones.
 */
#include "graphics/BlendStyle.h"

#include "base/Tokenizer.h"

namespace OrvalisCore {

const TBlendStyle* TBlendStyleSet::Find(const MString& layerName) const {
    for (const TBlendStyle& entry : *this) {
        TTokenizer names(entry.layers, u" ,");
        while (names.More()) {
            const Text name = names.Next();
            if (!name.IsEmpty() && layerName.WildMatchPath(name)) return &entry;
        }
    }
    return nullptr;
}

}  // namespace OrvalisCore
