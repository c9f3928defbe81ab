// The longitudinal program: setting screen ScrB2 (REZIM 33) and cycle screen
// ScrD2 (REZIM 32). Table strokes along Z with X increments at the reversals.
#include <iterator>

#include "screens/programs.h"
#include "ui/kamenicky.h"
#include "ui/msg.h"

uint8_t B2Pos, D2Pos;

const char* const PrmListB2[17] = {
    "FV="_k,  "X0="_k,  "X1="_k,  "X2="_k,  "RIN="_k, "MIN="_k,  "FIN="_k, "FINC="_k, "DW1="_k,
    "DW2="_k, "DW3="_k, "UVR="_k, "OZ1="_k, "OZ2="_k, "OZ3="_k, "ZOFF="_k, "OZ4="_k,
};

// The cycle's list leaves out the reversal choice and the three overrides.
const char* const PrmListD2[13] = {
    "FV="_k,  "X0="_k,  "X1="_k,  "X2="_k,  "RIN="_k,  "MIN="_k, "FIN="_k,
    "FINC="_k, "DW1="_k, "DW2="_k, "DW3="_k, "ZOFF="_k, "OZ4="_k,
};

// Indexed by PARAMETR. Row 21 selects FV without rendering anything.
const prm PrmTblB2[22] = {
    {255, 0, 0, nullptr},    {0, 3, 3, DATA1.FV},     {1, 3, 1, DATA1.X0},
    {2, 3, 1, DATA1.X1},     {3, 3, 1, DATA1.X2},     {255, 0, 0, nullptr},
    {4, 2, 1, DATA1.F1},     {5, 2, 1, DATA1.F2},     {6, 2, 1, DATA1.F3},
    {7, 2, 1, DATA1.F4},     {8, 1, 0, &DATA1.T1},    {9, 1, 0, &DATA1.T2},
    {10, 1, 0, &DATA1.T3},   {255, 0, 0, nullptr},    {11, 1, 0, &DATA1.UVR},
    {255, 0, 0, nullptr},    {12, 1, 0, &DATA1.ORZ1}, {13, 1, 0, &DATA1.ORZ2},
    {14, 1, 0, &DATA1.ORZ3}, {15, 3, 1, DATA1.LUNP2}, {16, 1, 0, &DATA1.OOT2},
    {0, 0, 0, nullptr},
};

const prm PrmTblD2[22] = {
    {255, 0, 0, nullptr},    {0, 3, 3, DATA1.FV},     {1, 3, 1, DATA1.X0},
    {2, 3, 1, DATA1.X1},     {3, 3, 1, DATA1.X2},     {255, 0, 0, nullptr},
    {4, 2, 1, DATA1.F1},     {5, 2, 1, DATA1.F2},     {6, 2, 1, DATA1.F3},
    {7, 2, 1, DATA1.F4},     {8, 1, 0, &DATA1.T1},    {9, 1, 0, &DATA1.T2},
    {10, 1, 0, &DATA1.T3},   {255, 0, 0, nullptr},    {255, 0, 0, nullptr},
    {255, 0, 0, nullptr},    {255, 0, 0, nullptr},    {255, 0, 0, nullptr},
    {255, 0, 0, nullptr},    {11, 3, 1, DATA1.LUNP2}, {12, 1, 0, &DATA1.OOT2},
    {0, 0, 0, nullptr},
};

namespace {
constexpr const char kPictogramB2[] = "\x31\x32\x15\x22\x23";
constexpr const char kPictogramD2[] = "\x31\x32\x15\x24\x25";

// Both lists show 12 rows.
constexpr uint16_t kListX = 165, kListW = 91;
constexpr uint8_t kListY = 15, kListRows = 12;
constexpr uint8_t kListNB2 = std::size(PrmListB2), kListND2 = std::size(PrmListD2);

constexpr uint8_t kMsgB2 = 17, kMsgD2 = 49;

// Upper caption of F2 by the selected list row (the lower one names the row):
// increments, dwells and the axial shift are reset, the overrides set to 100%,
// the axial override to 50%; the positions, FINC and UVR have no F2.
const char* const kF2B2[kListNB2] = {
    nullptr, nullptr, nullptr, nullptr,  "RES"_k,  "RES"_k,  "RES"_k, nullptr, "RES"_k,
    "RES"_k, "RES"_k, nullptr, "100%"_k, "100%"_k, "100%"_k, "RES"_k, "50%"_k,
};

// The phases of the longitudinal cycle; 15 makes the bar graph's marker blink.
const CyclePhase kPhasesD2[] = {
    {2, 11, nullptr, 2},  {3, 4, nullptr, 2},    {4, 4, nullptr, 2},    {5, 4, nullptr, 2},
    {7, 4, nullptr, 2},   {6, 8, &DATA1.T1, 2},  {9, 6, nullptr, 2},    {10, 6, nullptr, 2},
    {11, 6, nullptr, 2},  {13, 10, &DATA1.T3, 2}, {15, 255, nullptr, 0x80},
    {20, 5, nullptr, 2},  {21, 5, nullptr, 2},   {23, 5, nullptr, 2},   {22, 9, &DATA1.T2, 2},
};

void CaptionsB2(uint8_t sel) {
  Btns[6] = "X/Z"_k;
  if (sel >= kListNB2) return;
  Btns[4] = "SET"_k;
  Btns[5] = CaptionName(PrmListB2[sel]);
  if (kF2B2[sel]) {
    Btns[2] = kF2B2[sel];
    Btns[3] = s;
  }
}

// F1 offers GO-TO while the offset may be set and the hand wheel moves Z
// before the cycle starts; otherwise the offset setting.
void CaptionsD2() {
  constexpr uint8_t kGoTo = kTlacOffset | kTlacWheelZ;
  bool go = (DATA3.TLAC & kGoTo) == kGoTo && DATA3.AUT_STAV == 0;
  Btns[0] = go ? GoTo : "SET"_k;
  Btns[1] = go ? "WSP"_k : "OFFS"_k;
  Btns[6] = "X/Z"_k;
}
}  // namespace

void ScrB2() {
  const prm& row = PrmRow(PrmTblB2, std::size(PrmTblB2), DATA3.PARAMETR);
  uint8_t tlac = DATA3.TLAC;
  ProgramFrame('A', kPictogramB2);
  DispXAZ(3);
  CaptionsB2(row.n);
  Buttons(Btns);
  prm2s(PrmTblB2, std::size(PrmTblB2));
  uint8_t hlt = tlac & kTlacWheelZ ? 0 : tlac & kTlacHighlight;
  List(kListX, kListY, kListW, kListRows, PrmListB2, PrmP, kListNB2, row.n, &B2Pos, hlt);
  if (!ZWheel()) WheelAt(kHwList, tlac & kTlacWheelMark ? row.m : kWheelPlain);
  DispZBarGraph(0);
  Msg(kMsgB2, row.n);
}

void ScrD2() {
  ProgramFrame('A', kPictogramD2);
  DispXAZ(3);
  CaptionsD2();
  DispTlacT();
  Buttons(Btns);
  CyclePhase phase = FindPhase(kPhasesD2, std::size(kPhasesD2));
  CopyDwell(phase);
  prm2s(PrmTblD2, std::size(PrmTblD2));
  List(kListX, kListY, kListW, kListRows, PrmListD2, PrmP, kListND2, phase.sel, &D2Pos, 1);
  if (!ZWheel() && (DATA3.TLAC & kTlacOffset) && DATA3.AUT_STAV == 0)
    WheelAt(kHwOffset, kWheelPlain);
  DispZBarGraph(phase.bar);
  Msg(kMsgD2, 0);
}
