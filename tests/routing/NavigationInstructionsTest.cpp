// The navigator's instruction for its next turn in each state, and the turn arrow drawn
// against rsvg-convert's drawing of the same arrow.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "../support/ResultCode.h"
#include "../support/RsvgReference.h"
#include "engine/Engine.h"
#include "graphics/Bitmap.h"
#include "routing/route/Navigator.h"
#include "routing/route/TurnArrow.h"

using namespace OrvalisCore;
using OrvalisTest::CodeOf;

namespace {

// A turn off Ring Road (A2), with road type 10 on both sides unless a test says otherwise. The ref
// is set for every turn, but the expected texts show it for type 2, as in "Ring Road (A2)", and
// leave it out for type 10. An empty toName leaves the "on to" part out of the sentence.
TNavigatorTurn MakeTurn(TurnType type, double distance, FeatureType fromType = 10, const char* toName = "",
                        RoundaboutState state = RoundaboutState::None, int32_t exit = 0) {
    TNavigatorTurn t;
    t.turn.type = type;
    t.turn.continues = false;
    t.turn.roundaboutState = state;
    t.turn.exitNumber = exit;
    t.distance = distance;
    t.fromName = String("Ring Road");
    t.fromRef = String("A2");
    t.fromFeatureInfo = FeatureInfo(fromType);
    t.toName = String(toName);
    t.toFeatureInfo = FeatureInfo(FeatureType(10));
    return t;
}

// A default profile with its vehicle flags replaced. The flags decide how distances are rounded:
// 150 m is told as 200 metres with kCar but stays 150 metres with kWalk.
RouteProfile ProfileOf(uint32_t flags) {
    RouteProfile p;
    p.vehicle.flags = flags;
    return p;
}

const uint32_t kCar = TVehicle::MotorVehicle | TVehicle::ObeysOneWay;
const uint32_t kCycle = TVehicle::Bicycle | TVehicle::ObeysOneWay;
const uint32_t kWalk = TVehicle::Pedestrian;

}  // namespace

TEST(NavigationInstructions, Texts) {
    const TNavigatorTurn right = MakeTurn(TurnType::Right, 150);
    // At 20 m this turn is close enough to be joined to the first one. Its copy at 30 m is not, so
    // the pair brackets the limit. When the two are joined, the first road's name is dropped and
    // the second's is told.
    TNavigatorTurn second = MakeTurn(TurnType::Left, 20, 10, "Quay Street");
    TNavigatorTurn later = second;
    later.distance = 30;
    // Leaving a type 0 road for a type 1 road makes this an exit rather than a plain turn to the
    // right. The junction's ref and name then appear in square brackets.
    TNavigatorTurn motorwayExit = MakeTurn(TurnType::BearRight, 1500, 0);
    motorwayExit.toFeatureInfo = FeatureInfo(FeatureType(1));
    motorwayExit.turn.junctionRef = String("12");
    motorwayExit.turn.junctionName = String("Northtown");
    struct Case {
        TNavigatorTurn first;
        uint32_t flags;
        const char* locale;
        int32_t state;
        const TNavigatorTurn* second;
        double distanceLeft, timeLeft;
        const char* expected;
    };
    // States 0 and 1 give no text, while 4, 6 and 7 give fixed sentences that ignore the turn and
    // what is left to travel. States 2, 3 and 5 describe the turn. A null locale gives English,
    // and the part in brackets needs both the distance and the time left to be above zero.
    const Case cases[] = {
        {right, kCar, "en", 0, nullptr, 0, 0, ""},
        {right, kCar, "en", 1, nullptr, 0, 0, ""},
        {right, kCar, "en", 4, nullptr, 5000, 300, "Rerouting..."},
        {right, kCar, "en", 6, nullptr, 0, 0, "Turn around where possible."},
        {right, kCar, "en", 7, nullptr, 0, 0, "You have arrived."},
        {right, kCar, "de", 7, nullptr, 0, 0, "Sie haben Ihr Ziel erreicht."},
        {right, kCar, nullptr, 4, nullptr, 0, 0, "Rerouting..."},
        // Far on a trunk road: stay on it, whatever the turn.
        {MakeTurn(TurnType::Right, 3000, 2), kCar, "en", 2, nullptr, 0, 0, "Stay on Ring Road (A2) for 3 km."},
        {MakeTurn(TurnType::Right, 2100, 2), kCar, "en", 3, nullptr, 0, 0, "Stay on Ring Road (A2) for 2.1 km."},
        {MakeTurn(TurnType::None, 100, 10), kCar, "en", 2, nullptr, 0, 0, "Stay on Ring Road for 100 metres."},
        // Near: after the distance in the profile's unit; nearer than half the unit, none.
        {right, kCar, "en", 2, nullptr, 0, 0, "After 200 metres turn right."},
        {MakeTurn(TurnType::Right, 40), kCar, "en", 2, nullptr, 0, 0, "Turn right."},
        {MakeTurn(TurnType::Right, 20), kCar, "en", 2, nullptr, 0, 0, "Turn right."},
        {right, kWalk, "en", 2, nullptr, 0, 0, "After 150 metres turn right."},
        {MakeTurn(TurnType::Right, 140), kCycle, "en", 2, nullptr, 0, 0, "After 150 metres turn right."},
        {MakeTurn(TurnType::Right, 150, 10, "Mill Lane"), kCar, "en", 5, nullptr, 0, 0,
         "After 200 metres turn right on to Mill Lane."},
        {MakeTurn(TurnType::Right, 150, 10, "Main St."), kCar, "en", 2, nullptr, 0, 0,
         "After 200 metres turn right on to Main St."},
        // A second turn close behind is told with the first.
        {MakeTurn(TurnType::Right, 150, 10, "Mill Lane"), kCar, "en", 2, &second, 0, 0,
         "After 200 metres turn right then turn left on to Quay Street."},
        {MakeTurn(TurnType::Right, 150, 10, "Mill Lane"), kCar, "en", 2, &later, 0, 0,
         "After 200 metres turn right on to Mill Lane."},
        {MakeTurn(TurnType::Right, 150, 10, "", RoundaboutState::Enter, 3), kCar, "en", 2, &second, 0, 0,
         "After 200 metres enter the roundabout and take the third exit."},
        {motorwayExit, kCar, "en", 2, nullptr, 0, 0, "After 1.5 km take the next exit [12: Northtown]."},
        // What is left, in brackets; below the unit the distance is not rounded.
        {MakeTurn(TurnType::Right, 40), kCar, "en", 2, nullptr, 80, 61, "Turn right.\n\n[80 metres; 1 minute 1 second]"},
        {MakeTurn(TurnType::Right, 40), kCar, "en", 2, nullptr, 250, 61, "Turn right.\n\n[300 metres; 1 minute 1 second]"},
        {MakeTurn(TurnType::Right, 40), kCar, "en", 2, nullptr, 250, 0, "Turn right."},
        {right, kCar, "de", 2, nullptr, 12345, 3700, "Nach 200 m biegen Sie rechts.\n\n[12,3 km; 1 Stunde 1 Minute]"},
        {right, kCar, "fr", 2, nullptr, 0, 0, "Après 200 m tournez à droite."},
    };
    for (const Case& c : cases) {
        // The fifth argument selects metric units. The car's unit is 100 m with halves going up,
        // so 150 becomes 200 and 250 becomes 300, while 40 rounds to nothing and the sentence
        // starts at the turn itself.
        const String text = TNavigationState::GetInstructionText(c.first, nullptr, ProfileOf(c.flags), c.locale, true,
                                                                 false, c.state, c.second, c.distanceLeft, c.timeLeft);
        EXPECT_EQ(text.ToUtf8(), c.expected) << "state " << c.state << ", " << c.first.distance << " m";
    }

    // Imperial units keep the rounding unit as a number of yards.
    const String yards = TNavigationState::GetInstructionText(MakeTurn(TurnType::Left, 150), nullptr, ProfileOf(kCar),
                                                              "en", false, false, 2, nullptr, 0, 0);
    // 150 m is about 164 yards, which rounds to 200 in units of 100 yards. Rounding in metres
    // first and converting afterwards would give about 219.
    EXPECT_EQ(yards.ToUtf8(), "After 200 yards turn left.");
    // Numbers that cannot be written are bad arguments.
    EXPECT_EQ(CodeOf([&] {
                  // The distance left is above zero here, so the text in brackets is wanted and
                  // the infinite time has to be written.
                  TNavigationState::GetInstructionText(right, nullptr, ProfileOf(kCar), "en", true, false, 2, nullptr,
                                                       100, INFINITY);
              }),
              15u);

    TNavigatorTurn reported = MakeTurn(TurnType::Right, 150, 10, "Mill Lane");
    // Stores the text in the turn itself. No state, second turn or remaining distance is passed,
    // and the result matches the state 5 case above for the same turn.
    reported.SetInstructionText(nullptr, ProfileOf(kCar), "en", true, false);
    EXPECT_EQ(reported.instruction.ToUtf8(), "After 200 metres turn right on to Mill Lane.");
}

namespace {

// The same arrow as an SVG document in pixels: the stem (round a circle for a roundabout)
// stroked with butt ends and round joins, the head filled.
std::string ArrowSvg(int d, double angle, bool roundabout, const char* colour) {
    // Lengths are whole numbers of 1/64 pixel: D is the side, m its middle, l a sixth of the side
    // and o the distance from the centre at which the stem stops. For d = 48 these are 48, 24, 8
    // and 16 pixels. The integer divisions drop any remainder, which keeps every length on that
    // grid.
    const int D = 64 * d, m = D / 2, l = D / 6, o = m - l;
    // The angle runs clockwise from straight up: x takes the sine and y, which grows downwards,
    // subtracts the cosine. At 90 degrees the arrow points right.
    const double t = angle * std::numbers::pi / 180, s = std::sin(t), c = std::cos(t);
    // Rotated points are rounded to the same 1/64 pixel grid before they are turned into pixels.
    const auto px = [](double v) { return std::round(v) / 64; };
    std::string stem;
    // The stroke width is a whole number of pixels by integer division: 5, 6 and 8 for the sizes
    // 40, 48 and 64 drawn below.
    const std::string pen = fmt::format(" fill='none' stroke='{}' stroke-width='{}' stroke-linecap='butt' "
                                        "stroke-linejoin='round'/>",
                                        colour, d / 8);
    if (roundabout) {
        // The ring's radius is a fifth of the side. The stem comes in two pieces, from the bottom
        // edge up to the ring and from the ring out to the head, so the inside of the ring stays
        // empty.
        const int r = D / 5;
        stem = fmt::format("<circle cx='{}' cy='{}' r='{}'{}", m / 64.0, m / 64.0, r / 64.0, pen) +
               fmt::format("<polyline points='{},{} {},{}'{}", m / 64.0, D / 64.0, m / 64.0, (m + r) / 64.0, pen) +
               fmt::format("<polyline points='{},{} {},{}'{}", px(m + r * s), px(m - r * c), px(m + o * s),
                           px(m - o * c), pen);
    } else {
        // One polyline with its corner at the centre, so that the round join applies where the
        // arrow bends. Two separate lines with butt ends would leave a notch there.
        stem = fmt::format("<polyline points='{},{} {},{} {},{}'{}", m / 64.0, D / 64.0, m / 64.0, m / 64.0,
                           px(m + o * s), px(m - o * c), pen);
    }
    // The head's base lies 64 units, one pixel, nearer the centre than the end of the stem. The
    // overlap hides the seam that anti-aliasing would otherwise show between the two shapes. The
    // tip touches the circle of radius m, and the base reaches l to either side.
    const double bx = m + (o - 64) * s, by = m - (o - 64) * c;
    const std::string head =
        fmt::format("<polygon fill='{}' points='{},{} {},{} {},{}'/>", colour, px(bx + l * c), px(by + l * s),
                    px(bx - l * c), px(by - l * s), px(m + m * s), px(m - m * c));
    // The view box equals the size in pixels, so one SVG unit is one pixel.
    return fmt::format("<svg xmlns='http://www.w3.org/2000/svg' width='{0}' height='{0}' viewBox='0 0 {0} {0}'>{1}{2}</svg>",
                       d, stem, head);
}

}  // namespace

// Our arrows against rsvg-convert's: channels within 32 of the reference or of its 3 x 3
// neighbourhood (anti-aliasing differs), a mean difference below 3 and the ink's centre
// within a fifth of a pixel.
TEST(TurnArrow, AgainstRsvg) {
    auto engine = std::make_shared<CEngine>();
    struct Case {
        int size;
        double angle;
        RoundaboutState state;
        uint32_t flags;
    };
    const Case cases[] = {
        {48, 0, RoundaboutState::None, kCar},     {48, 90, RoundaboutState::None, kCar},
        {64, -135, RoundaboutState::None, kCar},  {40, 30, RoundaboutState::None, kWalk},
        {48, 45, RoundaboutState::Enter, kCar},   {64, -100, RoundaboutState::Enter, kCar},
    };
    // The same colour as the "#c05020" given to the SVG, with the bytes in the opposite order: red
    // is C0, green 50 and blue 20. Change both together.
    const TColor colour(0xFF2050C0);  // alpha, blue, green, red
    for (const Case& c : cases) {
        // The type stays Right even for the negative angles, because the drawing has to follow
        // turn.angle.
        TNavigatorTurn turn = MakeTurn(TurnType::Right, 100, 10, "", c.state);
        turn.turn.angle = c.angle;
        const Bitmap arrow = DrawTurnArrow(turn, engine, ProfileOf(c.flags), c.size, colour);
        ASSERT_EQ(arrow.Width(), c.size);
        ASSERT_EQ(arrow.Height(), c.size);
        SCOPED_TRACE(fmt::format("size {}, angle {}, roundabout {}", c.size, c.angle, int(c.state)));
        OrvalisTest::CompareWithRsvg(arrow, ArrowSvg(c.size, c.angle, c.state == RoundaboutState::Enter, "#c05020"),
                                     c.size, c.size, 3, 0.2);
    }
}

TEST(TurnArrow, SizesTrimmingAndRoundaboutsForWalkers) {
    auto engine = std::make_shared<CEngine>();
    const TColor black(0xFF000000);
    TNavigatorTurn ahead = MakeTurn(TurnType::Ahead, 100);

    // Size 8 draws in 12 x 12; straight ahead reaches from the top edge to the bottom, and
    // the head is a third of the side wide.
    EXPECT_EQ(DrawTurnArrow(ahead, engine, ProfileOf(kCar), 8, black).Width(), 12);
    // CreateTurnBitmap trims the empty columns beside the arrow, whereas DrawTurnArrow returns the
    // full square. At 12 pixels the head is 2 x 12 / 6 = 4 wide, and the bound of 6 leaves room
    // for anti-aliased edges.
    const Bitmap small = TNavigationState::CreateTurnBitmap(ahead, engine, ProfileOf(kCar), 8, black);
    EXPECT_EQ(small.Height(), 12);
    EXPECT_LE(small.Width(), 6);
    const Bitmap big = TNavigationState::CreateTurnBitmap(ahead, engine, ProfileOf(kCar), 96, black);
    EXPECT_EQ(big.Height(), 96);
    // The head is 2 x 96 / 6 = 32 pixels wide against 12 for the stem, so the head sets the
    // trimmed width.
    EXPECT_NEAR(big.Width(), 32, 1);
    // A negative size is raised to the smallest one rather than refused.
    EXPECT_EQ(DrawTurnArrow(ahead, engine, ProfileOf(kCar), -5, black).Height(), 12);

    // Sizes that are too large are refused as bad arguments. The largest int32 must give the same
    // answer, so no calculation on the size may overflow into an accepted value before the check.
    EXPECT_EQ(CodeOf([&] { TNavigationState::CreateTurnBitmap(ahead, engine, ProfileOf(kCar), 32768, black); }), 15u);
    EXPECT_EQ(CodeOf([&] { TNavigationState::CreateTurnBitmap(ahead, engine, ProfileOf(kCar), INT32_MAX, black); }),
              15u);

    // Entering a roundabout on foot draws the plain arrow.
    TNavigatorTurn enter = MakeTurn(TurnType::Right, 100, 10, "", RoundaboutState::Enter, 2);
    enter.turn.angle = 60;
    // Copied after the angle is set, so the two turns differ in their roundabout state alone.
    TNavigatorTurn plain = enter;
    plain.turn.roundaboutState = RoundaboutState::None;
    const Bitmap walking = DrawTurnArrow(enter, engine, ProfileOf(kWalk), 48, black);
    const Bitmap driving = DrawTurnArrow(enter, engine, ProfileOf(kCar), 48, black);
    const Bitmap reference = DrawTurnArrow(plain, engine, ProfileOf(kCar), 48, black);
    const auto pixels = [](const Bitmap& b) { return OrvalisTest::PixelsOf(b, b.Width(), b.Height()); };
    // Compares exactly, channel by channel, with no tolerance for anti-aliasing, as both bitmaps
    // come from the same drawing code. The sizes are compared first because the loop indexes both
    // by the length of one.
    const auto same = [&](const Bitmap& a, const Bitmap& b) {
        const auto pa = pixels(a), pb = pixels(b);
        if (pa.size() != pb.size()) return false;
        for (size_t i = 0; i < pa.size(); i++)
            for (int k = 0; k < 4; k++)
                if (pa[i].c[k] != pb[i].c[k]) return false;
        return true;
    };
    EXPECT_TRUE(same(walking, reference));
    // Shows that the comparison can fail: with the car's flags the same turn does draw the ring,
    // so the match above comes from walking.
    EXPECT_FALSE(same(driving, reference));
}
