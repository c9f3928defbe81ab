// Where the panel's keys and switch plate lie on the screen, and which pointer
// holds which key.
#include "touch/touch.h"

#include "graphics/graphics.h"
#include "graphics/panel.h"

namespace {
// A panel picture's place: its base address holds 80 cells of 8 pixels a row.
constexpr int kCellPixels = 8;
constexpr int Left(uint16_t base) { return kCellPixels * (base % kRowCells); }
constexpr int Top(uint16_t base) { return base / kRowCells; }

constexpr int kKeyWidth = kCellPixels * kKeyCells, kPlateWidth = kCellPixels * kPlateCells;
constexpr int kHalfPlate = kPlateWidth / 2;

// The set-1 press codes of F1..F4, and the extended codes of Left and Right.
constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E;
constexpr uint8_t kLeftArrow = 75, kRightArrow = 77;

struct Area {
  int x, y, w, h;
  TouchAction action;
};
constexpr Area kAreas[] = {
    {Left(kKeyBase[0]), Top(kKeyBase[0]), kKeyWidth, kKeyRows, {TouchAction::kHold, kF1}},
    {Left(kKeyBase[1]), Top(kKeyBase[1]), kKeyWidth, kKeyRows, {TouchAction::kHold, kF2}},
    {Left(kKeyBase[2]), Top(kKeyBase[2]), kKeyWidth, kKeyRows, {TouchAction::kHold, kF3}},
    {Left(kKeyBase[3]), Top(kKeyBase[3]), kKeyWidth, kKeyRows, {TouchAction::kHold, kF4}},
    {Left(kPlateBase), Top(kPlateBase), kHalfPlate, kPlateRows, {TouchAction::kType, kLeftArrow}},
    {Left(kPlateBase) + kHalfPlate, Top(kPlateBase), kHalfPlate, kPlateRows,
     {TouchAction::kType, kRightArrow}},
};
static_assert(Left(kKeyBase[0]) == 368 && Top(kKeyBase[0]) == 126 && Top(kKeyBase[3]) == 306);
static_assert(Left(kPlateBase) == 448 && Top(kPlateBase) == 181);

// Ten fingers and the mouse; a press beyond them is not taken.
constexpr int kPointers = 11;
struct Hold {
  bool used;
  TouchPointer pointer;
  uint8_t code;
};
Hold holds[kPointers];

bool Same(const TouchPointer& a, const TouchPointer& b) {
  return a.device == b.device && a.finger == b.finger;
}

Hold* Find(const TouchPointer& p) {
  for (Hold& h : holds)
    if (h.used && Same(h.pointer, p)) return &h;
  return nullptr;
}

Hold* FreeHold() {
  for (Hold& h : holds)
    if (!h.used) return &h;
  return nullptr;
}

bool HeldByAny(uint8_t code) {
  for (const Hold& h : holds)
    if (h.used && h.code == code) return true;
  return false;
}

const Area* AreaAt(int sx, int sy) {
  for (const Area& a : kAreas)
    if (sx >= a.x && sx < a.x + a.w && sy >= a.y && sy < a.y + a.h) return &a;
  return nullptr;
}
}  // namespace

TouchAction TouchPress(TouchPointer p, int sx, int sy) {
  constexpr TouchAction kNone = {TouchAction::kNothing, 0};
  const Area* a = AreaAt(sx, sy);
  if (a == nullptr || Find(p) != nullptr) return kNone;   // a pointer holds one key at most
  if (a->action.kind != TouchAction::kHold) return a->action;
  Hold* h = FreeHold();
  if (h == nullptr) return kNone;
  *h = {true, p, a->action.code};
  return a->action;
}

TouchAction TouchLift(TouchPointer p) {
  Hold* h = Find(p);
  if (h == nullptr) return {TouchAction::kNothing, 0};
  h->used = false;
  if (HeldByAny(h->code)) return {TouchAction::kNothing, 0};   // another finger still on it
  return {TouchAction::kLetGo, h->code};
}

void TouchForget() {
  for (Hold& h : holds) h.used = false;
}
