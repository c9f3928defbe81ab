// The dispatcher: REZIM selects the screen; the diagnostic line; the start-up
// screen and the screen of a mode that has none.
#include "screens/screen.h"

#include <array>
#include <cstring>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "ui/grutil.h"
#include "ui/msg.h"

uint32_t ScreenDraws;

namespace {
struct Mode {
  uint8_t rezim;
  ScreenFn screen;
};
// Every mode the controller has a screen for; any other value shows ScrX.
constexpr Mode kModes[] = {
    {0, ScrA1},   {1, ScrE1},   {2, ScrD3},   {3, ScrC},    {4, ScrB3},   {5, ScrJ3},
    {6, ScrD7},   {8, ScrJ1},   {9, ScrD4},   {10, ScrB4},  {11, ScrJ4},  {12, ScrJ2},
    {14, ScrB10}, {16, ScrD10}, {21, ScrD6},  {22, ScrJ6},  {26, ScrB1},  {27, ScrD1},
    {28, ScrB6},  {29, ScrJ5},  {31, ScrB7},  {32, ScrD2},  {33, ScrB2},  {34, Wx},
    {35, Wx},     {38, ScrB11}, {255, ScrJ7},
};

constexpr std::array<ScreenFn, 256> MakeScreenTable() {
  std::array<ScreenFn, 256> table{};
  table.fill(ScrX);
  for (const Mode& m : kModes) table[m.rezim] = m.screen;
  return table;
}
constexpr std::array<ScreenFn, 256> kScreenTable = MakeScreenTable();

constexpr uint16_t kLcdX = 3;
constexpr uint8_t kLcdY = 213;

// Two upper-case hex digits and a blank for each byte, then the terminator.
void HexGroup(char* out, const uint8_t* const* bytes, int n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < n; ++i, out += 3) {
    out[0] = kHex[*bytes[i] >> 4];
    out[1] = kHex[*bytes[i] & 15];
    out[2] = ' ';
  }
  *out = 0;
}

// The raw status bytes across the top edge, in three groups.
struct DiagGroup {
  uint16_t x;
  int n;
  const uint8_t* bytes[3];
};
const DiagGroup kDiag[] = {
    {3, 3, {&DATA3.REZIM, &DATA3.PROGRAM, &DATA3.PARAMETR}},
    {57, 3, {&DATA3.ERROD, &DATA3.AUT_STAV, &DATA3.ZSTAV}},
    {120, 1, {&DATA3.TCH_STAV}},
};

void DiagLine() {
  OldLCD(kLcdX, kLcdY);
  for (const DiagGroup& g : kDiag) {
    HexGroup(s, g.bytes, g.n);
    Text(g.x, 0, s, SMALL, 0);
  }
}

void Draw() {
  ++ScreenDraws;
  BlinkLooked = false;
  for (const char*& b : Btns) b = nullptr;
  ScreenOf(DATA3.REZIM)();
  if (LCDOn) DiagLine();
  Refresh();
}

// Everything the screens read besides their constant tables, and everything
// they change: the six records (the cycle screens copy the running dwell into
// DATA1), the blink phase while something on the screen blinks, the link
// error and diagnostic line switches, the lists' scroll positions, the held X
// position, and the shared texts and value slots, which keep what an earlier
// pass composed. The keys and the switch are not among them: the panel beside
// the picture is drawn by DispPnl. Bytes only, so that two of them compare
// with memcmp.
constexpr size_t kRecordBytes = sizeof DATA1 + sizeof DATA2 + sizeof DATA3 + sizeof DATA4 +
                                sizeof DATA5 + sizeof DATA6;
struct Record {
  const void* bytes;
  size_t size;
};
const Record kRecordImages[] = {{&DATA1, sizeof DATA1}, {&DATA2, sizeof DATA2}, {&DATA3, sizeof DATA3},
                                {&DATA4, sizeof DATA4}, {&DATA5, sizeof DATA5}, {&DATA6, sizeof DATA6}};
uint8_t* const kScrollPositions[] = {&B1Pos, &D1Pos, &B2Pos, &D2Pos, &B5Pos,
                                     &PgmListCPos, &PPos, &B10APos, &B10BPos};
constexpr size_t kScrollCount = std::size(kScrollPositions);
struct Inputs {
  uint8_t records[kRecordBytes];
  uint8_t flags[3];   // bflag, ComErr, LCDOn
  uint8_t scroll[kScrollCount];
  uint8_t x[sizeof X];
  char slots[kPrmSlots][kPrmSlotBytes];
  char texts[kSBytes + kTBytes];
};
static_assert(sizeof(Inputs) == kRecordBytes + 3 + kScrollCount + sizeof X +
                                    kPrmSlots * kPrmSlotBytes + kSBytes + kTBytes,
              "no padding: compared byte for byte");

Inputs drawn;       // what the last redraw left
Inputs now;
bool drawn_valid;   // false: the next pass redraws whatever it finds
// The scratch cell as the last redraw left it: every screen clears the
// picture through it first, and the panel goes through it between passes.
uint32_t latch;

void Take(Inputs& in) {
  uint8_t* at = in.records;
  for (const Record& r : kRecordImages) {
    std::memcpy(at, r.bytes, r.size);
    at += r.size;
  }
  in.flags[0] = BlinkLooked ? bflag : 0;   // a picture without blinking parts ignores the phase
  in.flags[1] = ComErr;
  in.flags[2] = LCDOn;
  for (size_t i = 0; i < kScrollCount; ++i) in.scroll[i] = *kScrollPositions[i];
  std::memcpy(in.x, &X, sizeof X);
  std::memcpy(in.slots, PrmV, sizeof PrmV);
  std::memcpy(in.texts, s, kSBytes);
  std::memcpy(in.texts + kSBytes, t, kTBytes);
}
}  // namespace

void InitScr() {
  drawn_valid = false;
  LCDOn = 0;
  PgmListCPos = B10BPos = B10APos = PPos = 0;
  B1Pos = B2Pos = D1Pos = D2Pos = 0;
  ComErr = 0;
  DATA3.REZIM = 255;
  DATA3.ERROD = 0;
  DATA3.BITY = 0;
}

ScreenFn ScreenOf(uint8_t rezim) { return kScreenTable[rezim]; }

void Screen() {
  Draw();
  Take(drawn);
  drawn_valid = true;
  latch = VMEM[kScratchCell];
}

// A screen draws the same picture from the inputs it left, over the picture
// it drew, and leaves them as they are: with nothing changed since the last
// drawing, the redraw is left out.
bool ScreenPass() {
  Take(now);
  if (drawn_valid && std::memcmp(&now, &drawn, sizeof now) == 0) {
    VMEM[kScratchCell] = latch;
    return false;
  }
  Screen();
  return true;
}

void ScrJ7() {
  ScrBkgr();
  LogoBkgr();
  Logo(7, 22, LOGO);
  Buttons(Btns);
  Msg(134, 0);
}

void ScrX() {
  ScrBkgr();
  CText(135, 95, "UNKNOWN MODE", LARGE, 0);
  Buttons(Btns);
  if (!LCDOn) OldLCD(kLcdX, kLcdY);   // with LCDOn the diagnostic line draws it
}
