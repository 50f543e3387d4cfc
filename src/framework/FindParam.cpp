// The parameters of a find: the match marker a user puts at the end of a text.

#include "framework/MapDataBaseArray.h"

namespace OrvalisCore {

void TFindParam::TakeMatchMarker() {
    flags = TCompareFlags(TCompareFlags::Fold);
    const size_t length = text.Length();
    if (length == 0) return;
    const uint16_t last = text[length - 1];
    if (last == u'*')
        flags = TCompareFlags(TCompareFlags::Fold, TCompareFlags::Prefix);
    else if (last == u'~')
        flags = TCompareFlags(TCompareFlags::Fuzzy);
    else
        return;
    text.ResizeBuffer(length - 1);
}

}  // namespace OrvalisCore
