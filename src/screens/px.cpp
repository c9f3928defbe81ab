// The plunge program: setting screen ScrB1 (REZIM 26) and cycle screen ScrD1
// (REZIM 27). Roughing, grinding and finishing in X, each with its feed rate
// and a spark-out at its end.
#include <iterator>

#include "screens/programs.h"
#include "ui/kamenicky.h"
#include "ui/msg.h"

uint8_t B1Pos, D1Pos;

const char* const PrmListB1[14] = {
    "FV="_k, "X0="_k, "X1="_k, "X2="_k,  "F1="_k,  "F2="_k,  "F3="_k,
    "T1="_k, "T2="_k, "T3="_k, "Oz1="_k, "Oz2="_k, "Oz3="_k, "ZOFF="_k,
};

// Indexed by PARAMETR; rows without a parameter select nothing.
const prm PrmTblB1[23] = {
    {255, 0, 0, nullptr},      {0, 3, 3, DATA1.FV},       {1, 3, 1, DATA1.X0},
    {2, 3, 1, DATA1.X1},       {3, 3, 1, DATA1.X2},       {255, 0, 0, nullptr},
    {4, 2, 1, DATA1.F1},       {5, 2, 1, DATA1.F2},       {6, 2, 1, DATA1.F3},
    {255, 0, 0, nullptr},      {7, 1, 0, &DATA1.T1},      {8, 1, 0, &DATA1.T2},
    {9, 1, 0, &DATA1.T3},      {255, 0, 0, nullptr},      {255, 0, 0, nullptr},
    {255, 0, 0, nullptr},      {10, 1, 0, &DATA1.ORZ1},   {11, 1, 0, &DATA1.ORZ2},
    {12, 1, 0, &DATA1.ORZ3},   {255, 0, 0, nullptr},      {255, 0, 0, nullptr},
    {255, 0, 0, nullptr},      {13, 1, 0, &DATA1.LUNP2[2]},   // ZOFF: 0 off, 1 on
};

namespace {
constexpr const char kPictogramB1[] = "\x30\x15\x22\x23";
constexpr const char kPictogramD1[] = "\x30\x15\x24\x25";

// The list: 13 of its 14 rows visible.
constexpr uint16_t kListX = 165, kListW = 91;
constexpr uint8_t kListY = 10, kListRows = 13;
constexpr uint8_t kListN = std::size(PrmListB1);

// Message-strip modes: the setting screen's help, none on the cycle screen.
constexpr uint8_t kMsgB1 = 16, kMsgD1 = 48;

// Upper caption of F2 by the selected list row (the lower one names the row):
// the feeds, dwells and the axial shift are reset, the overrides set to 100%.
const char* const kF2B1[kListN] = {
    nullptr,  nullptr,  nullptr,  nullptr,  "RES"_k,  "RES"_k,  "RES"_k,
    "RES"_k,  "RES"_k,  "RES"_k,  "100%"_k, "100%"_k, "100%"_k, "RES"_k,
};

// The phases of the plunge cycle; 13 and 14 make the bar graph's marker blink.
const CyclePhase kPhasesD1[] = {
    {2, 4, nullptr, 2},   {3, 7, &DATA1.T1, 2},  {4, 5, nullptr, 2},    {6, 8, &DATA1.T2, 2},
    {7, 6, nullptr, 2},   {8, 9, &DATA1.T3, 2},  {10, 13, nullptr, 2},  {20, 13, nullptr, 2},
    {12, 0, nullptr, 2},  {13, 255, nullptr, 0x80}, {14, 255, nullptr, 0x80},
};

void CaptionsB1(uint8_t sel) {
  Btns[6] = "X/Z"_k;
  if (sel >= kListN) return;
  Btns[4] = "SET"_k;
  Btns[5] = CaptionName(PrmListB1[sel]);
  if (kF2B1[sel]) {
    Btns[2] = kF2B1[sel];
    Btns[3] = s;
  }
}

void CaptionsD1() {
  bool offset = (DATA3.TLAC & kTlacOffset) && DATA3.AUT_STAV == 0;
  Btns[0] = offset ? "SET"_k : GoTo;
  Btns[1] = offset ? "OFFS"_k : "WSP"_k;
  Btns[6] = "X/Z"_k;
}
}  // namespace

void ScrB1() {
  const prm& row = PrmRow(PrmTblB1, std::size(PrmTblB1), DATA3.PARAMETR);
  uint8_t tlac = DATA3.TLAC;
  ProgramFrame('P', kPictogramB1);
  DispXAZ(3);
  CaptionsB1(row.n);
  Buttons(Btns);
  prm2s(PrmTblB1, std::size(PrmTblB1));
  List(kListX, kListY, kListW, kListRows, PrmListB1, PrmP, kListN, row.n, &B1Pos,
       tlac & kTlacHighlight);
  if (!ZWheel()) WheelAt(kHwList, tlac & kTlacWheelMark ? row.m : kWheelPlain);
  DispZBarGraph(0);
  Msg(kMsgB1, row.n);
}

void ScrD1() {
  ProgramFrame('P', kPictogramD1);
  DispXAZ(3);
  CaptionsD1();
  DispTlacT();
  Buttons(Btns);
  CyclePhase phase = FindPhase(kPhasesD1, std::size(kPhasesD1));
  CopyDwell(phase);
  prm2s(PrmTblB1, std::size(PrmTblB1));
  List(kListX, kListY, kListW, kListRows, PrmListB1, PrmP, kListN, phase.sel, &D1Pos, 1);
  if (!ZWheel() && (DATA3.TLAC & (kTlacOffset | kTlacOffsWheel)) && DATA3.AUT_STAV == 0)
    WheelAt(kHwOffset, kWheelPlain);
  DispZBarGraph(phase.bar);
  Msg(kMsgD1, 0);
}
