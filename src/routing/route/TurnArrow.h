#pragma once
// The picture of a turn as drawing code shows it: an arrow from the bottom centre of a
// square turning into the turn's direction, round a circle for a roundabout entered.

#include <cstdint>
#include <memory>

namespace OrvalisCore {

class Bitmap;
class CEngine;
class RouteProfile;
class TColor;
struct TNavigatorTurn;

// The arrow of the turn in a square of max(size, 12) pixels, not trimmed. Result 15 for a
// size beyond 32767. TNavigationState::CreateTurnBitmap trims it.
Bitmap DrawTurnArrow(const TNavigatorTurn& turn, std::shared_ptr<CEngine> engine, const RouteProfile& profile,
                     int32_t size, TColor color);

}  // namespace OrvalisCore
