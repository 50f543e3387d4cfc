#pragma once
// Icons tested against a label layer that has a bitmap observer are drawn into a bitmap of
// their own, which the observer takes in place of their drawing.

#include <cstdint>
#include <functional>

#include "base/Point.h"
#include "base/Rect.h"

namespace OrvalisCore {

class CLabelGraphicsContext;
class GraphicsContext;
class MBitmapObserver;

// Draws with draw into a new transparent 32-bit colour context of the rectangle's size
// (made with the label context's engine, drawing state as new), and hands its bitmap, the
// rectangle and the position to the observer; when evenOnFailure is false only a drawing
// that returned 0 is handed on. Returns draw's code, or 15 for a rectangle beyond what a
// label bitmap may be (32767 a side, 2^26 pixels).
int32_t DrawForObserver(CLabelGraphicsContext& labels, MBitmapObserver& observer, const Rect& rect,
                        const Point& position, bool evenOnFailure, const std::function<int32_t(GraphicsContext&)>& draw);

}  // namespace OrvalisCore
