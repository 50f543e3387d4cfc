// Drawing elements of a style sheet: shape, line, highlight, bridge, tunnel and the line
// symbols, each changing the reader's current style.

#include "base/Result.h"
#include "style/StyleSheetElements.h"
#include "style/StyleSheetHandler.h"

namespace OrvalisCore::StyleSheet {

void StartShape(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartLine(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartHighlight(CStyleSheetHandler& reader, const Sax::MAttributes&) { ++reader.State().highlightDepth; }
void StartBridge(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartTunnel(CStyleSheetHandler&, const Sax::MAttributes&) {}
void EndBridge(CStyleSheetHandler&) {}
void EndTunnel(CStyleSheetHandler&) {}
void StartOneWayArrow(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartRepeatedSymbol(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartStartSymbol(CStyleSheetHandler&, const Sax::MAttributes&) {}
void StartEndSymbol(CStyleSheetHandler&, const Sax::MAttributes&) {}

}  // namespace OrvalisCore::StyleSheet
