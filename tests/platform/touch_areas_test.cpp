// Where the drawn keys and the switch plate answer a press, to the pixel, and
// which pointer holds which key.
#include <gtest/gtest.h>

#include "touch/touch.h"

namespace {
// The fingers below carry 1 as their first number, so none of them equals the mouse.
constexpr TouchPointer kMouse = {-2, 0};

// The table lists a picture's first and last pixels as hits: 368 + 48 - 1 = 415 and 126 + 49 - 1 =
// 174 still answer, while 416 and 175 do not.
struct Edge {
  int x, y;
  TouchAction::Kind kind;
  uint8_t code;
};
// Keys 48 x 49 from (368, 126), (368, 186), (368, 246), (368, 306); the plate
// 160 x 136 from (448, 181), its halves split at x 528.
const Edge kEdges[] = {
    {368, 126, TouchAction::kHold, 0x3B}, {415, 174, TouchAction::kHold, 0x3B},
    {367, 150, TouchAction::kNothing, 0}, {416, 150, TouchAction::kNothing, 0},
    {392, 125, TouchAction::kNothing, 0}, {392, 175, TouchAction::kNothing, 0},
    {368, 186, TouchAction::kHold, 0x3C}, {415, 294, TouchAction::kHold, 0x3D},
    {368, 306, TouchAction::kHold, 0x3E}, {415, 354, TouchAction::kHold, 0x3E},
    {392, 355, TouchAction::kNothing, 0},
    {448, 181, TouchAction::kType, 75},   {527, 316, TouchAction::kType, 75},
    {528, 181, TouchAction::kType, 77},   {607, 316, TouchAction::kType, 77},
    {447, 250, TouchAction::kNothing, 0}, {608, 250, TouchAction::kNothing, 0},
    {500, 180, TouchAction::kNothing, 0}, {500, 317, TouchAction::kNothing, 0},
    {-1, -1, TouchAction::kNothing, 0},   {100000, 100000, TouchAction::kNothing, 0},
};

TEST(TouchAreas, APressAnswersInsideTheDrawnPicturesOnly) {
  for (const Edge& e : kEdges) {
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y);
    // Each row starts without holds, since a pointer that still holds a key gets nothing from
    // another press.
    TouchForget();
    TouchAction a = TouchPress(kMouse, e.x, e.y);
    EXPECT_EQ(a.kind, e.kind);
    EXPECT_EQ(a.code, e.code);
    // The lift takes no position: a held key is found by its pointer alone. A plate half did its
    // work at the press, so its lift answers kNothing.
    a = TouchLift(kMouse);
    EXPECT_EQ(a.kind, e.kind == TouchAction::kHold ? TouchAction::kLetGo : TouchAction::kNothing);
  }
}

TEST(TouchAreas, ManyFingersAreTakenUpToTheLimitAndLetGoInAnyOrder) {
  TouchForget();
  int taken = 0;
  for (int f = 0; f < 20; ++f)
    if (TouchPress({1, f}, 392, 150).kind == TouchAction::kHold) ++taken;
  EXPECT_EQ(taken, 11) << "ten fingers and the mouse";
  int let_go = 0;
  // Fingers turned away at the limit have nothing to let go, and the other taken ones leave the
  // key held, so twenty lifts give a single kLetGo.
  for (int f = 19; f >= 0; --f)
    if (TouchLift({1, f}).kind == TouchAction::kLetGo) ++let_go;
  EXPECT_EQ(let_go, 1) << "the key goes up with the last finger on it";
  EXPECT_EQ(TouchPress({1, 3}, 392, 150).kind, TouchAction::kHold) << "room again";
  // The point (392, 210) lies in the second key, which would answer a free pointer.
  EXPECT_EQ(TouchPress({1, 3}, 392, 210).kind, TouchAction::kNothing) << "one key per pointer";
  TouchForget();
  EXPECT_EQ(TouchLift({1, 3}).kind, TouchAction::kNothing);
}
}  // namespace
