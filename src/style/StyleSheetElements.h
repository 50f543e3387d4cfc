#pragma once
// The element families of a style sheet, called by CStyleSheetHandler's dispatch. Each
// reads its element's attributes in document order and changes the reader's state (the
// current style, the pending icon, the gradient in progress, the map style). Rejections
// throw StyleSheetError.

#include <memory>

#include "base/String.h"
#include "base/XmlReader.h"

namespace OrvalisCore {

class CIcon;
class CStyleSheetHandler;

namespace StyleSheet {

// Drawing elements (StyleSheetDrawing.cpp).
void StartShape(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartLine(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartHighlight(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartBridge(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartTunnel(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void EndBridge(CStyleSheetHandler& reader);
void EndTunnel(CStyleSheetHandler& reader);
void StartOneWayArrow(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartRepeatedSymbol(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartStartSymbol(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartEndSymbol(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);

// Label elements (StyleSheetLabels.cpp).
void StartLabel(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartExtraLabel(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);

// Icons and paint servers (StyleSheetIcons.cpp).
void StartIcon(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void EndIcon(CStyleSheetHandler& reader);
// An svg element while a pending icon has no svg open: its size, where it starts, depth 1.
void StartSvg(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
// The end of the pending icon's svg (its depth back at 0): the bitmap icon from the
// recorded text. The reader drops the pending icon afterwards.
void EndSvg(CStyleSheetHandler& reader);
void StartHachure(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartPattern(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
// kind: Svg::TGradientDef::Linear, Radial or Ramp.
void StartGradient(CStyleSheetHandler& reader, const Sax::MAttributes& attributes, int32_t kind);
void EndGradient(CStyleSheetHandler& reader);
void StartStop(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
void StartRange(CStyleSheetHandler& reader, const Sax::MAttributes& attributes);
// The icon of that name: the map's shared icons first, then the style's own; or null.
std::shared_ptr<CIcon> FindIcon(const CStyleSheetHandler& reader, const MString& name);

}  // namespace StyleSheet
}  // namespace OrvalisCore
