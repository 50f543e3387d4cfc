// Label elements of a style sheet: label and extraLabel, changing the current style's
// label (or that of its bridge or tunnel).

#include "base/Result.h"
#include "style/StyleSheetElements.h"
#include "style/StyleSheetHandler.h"

namespace OrvalisCore::StyleSheet {

void StartLabel(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartExtraLabel(CStyleSheetHandler&, const Sax::MAttributes&) {}

}  // namespace OrvalisCore::StyleSheet
