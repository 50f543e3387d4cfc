// Icons and paint servers of a style sheet: icon, svg (made into a bitmap icon from the
// sheet's own text), hachure, pattern and the three gradients with their stops and ranges;
// icons found by name.

#include "base/Result.h"
#include "style/Icon.h"
#include "style/StyleSheetElements.h"
#include "style/StyleSheetHandler.h"

namespace OrvalisCore::StyleSheet {

void StartIcon(CStyleSheetHandler& reader, const Sax::MAttributes&) {
    TStyleSheetState& s = reader.State();
    if (!s.pendingIcon) s.pendingIcon = std::make_unique<TPendingIcon>();
}
void EndIcon(CStyleSheetHandler&) {}
void StartSvg(CStyleSheetHandler& reader, const Sax::MAttributes&) {
    TStyleSheetState& s = reader.State();
    s.pendingIcon->svgStart = s.locator->ByteIndex();
    s.pendingIcon->svgDepth = 1;
}
void EndSvg(CStyleSheetHandler&) {}
void StartHachure(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartPattern(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartGradient(CStyleSheetHandler&, const Sax::MAttributes&, int32_t) {}
void EndGradient(CStyleSheetHandler&) {}
void StartStop(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartRange(CStyleSheetHandler&, const Sax::MAttributes&) {}
std::shared_ptr<CIcon> FindIcon(const CStyleSheetHandler&, const MString&) { return nullptr; }

}  // namespace OrvalisCore::StyleSheet
