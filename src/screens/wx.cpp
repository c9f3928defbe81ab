// The position program: setting screen ScrB5 (REZIM 35) and cycle screen ScrD5
// (REZIM 34), chosen by Wx. A list of X positions referred to the axis A.
#include <iterator>

#include "screens/programs.h"
#include "ui/kamenicky.h"
#include "ui/msg.h"

uint8_t B5Pos;

const char* const PrmListB5[22] = {
    "FV="_k,  "X0="_k,  "X1="_k,  "X2="_k,  "X3="_k,  "X4="_k,  "X5="_k,  "X6="_k,
    "X7="_k,  "X8="_k,  "X9="_k,  "X10="_k, "X11="_k, "X12="_k, "X13="_k, "X14="_k,
    "X15="_k, "X16="_k, "X17="_k, "X18="_k, "X19="_k, "X20="_k,
};

// Row 0 is no parameter, 1 FV, 2 X0; rows 3 to 20 select the positions X1 to
// X18, whose values the controller does not send, so they render nothing.
const prm PrmTblB5[21] = {
    {255, 0, 0, nullptr}, {0, 3, 3, DATA1.FV}, {1, 3, 1, DATA1.X0},
    {2, 0, 1, nullptr},   {3, 0, 1, nullptr},  {4, 0, 1, nullptr},
    {5, 0, 1, nullptr},   {6, 0, 1, nullptr},  {7, 0, 1, nullptr},
    {8, 0, 1, nullptr},   {9, 0, 1, nullptr},  {10, 0, 1, nullptr},
    {11, 0, 1, nullptr},  {12, 0, 1, nullptr}, {13, 0, 1, nullptr},
    {14, 0, 1, nullptr},  {15, 0, 1, nullptr}, {16, 0, 1, nullptr},
    {17, 0, 1, nullptr},  {18, 0, 1, nullptr}, {19, 0, 1, nullptr},
};

namespace {
constexpr const char kPictogramB5[] = "\x31\x32\x15\x22\x23";
constexpr const char kPictogramD5[] = "\x31\x32\x15\x24\x25";

constexpr uint8_t kRezimD5 = 34, kRezimB5 = 35;

// The list shows FV to X18, 12 rows at a time.
constexpr uint8_t kListN = 20;

// The value column: FV and X0 from their slots; the positions stay empty
// whatever another screen left in the shared slots.
const char* const kValuesB5[kListN] = {PrmV[0], PrmV[1]};

constexpr uint8_t kMsgB5 = 35;

// The table row of the selected parameter: PARAMETR up to X0, then the
// position that the touch state counts. The sum is not taken as a byte: a touch
// state of 254 or 255 lies past the table and selects nothing, not FV or row 0.
const prm& RowB5() {
  const unsigned parametr = DATA3.PARAMETR;
  const unsigned row = parametr < 3 ? parametr : 2u + DATA3.TCH_STAV;
  return row < std::size(PrmTblB5) ? PrmTblB5[row] : kNoPrm;
}

void CaptionsB5(uint8_t sel) {
  if (DATA3.AUT_STAV != 0 || sel >= kListN) return;
  const char* name = CaptionName(PrmListB5[sel]);
  Btns[2] = "RES"_k;
  Btns[3] = name;
  Btns[4] = "SET"_k;
  Btns[5] = name;
  Btns[6] = "X/Z"_k;
}
}  // namespace

void Wx() {
  for (const char*& b : Btns) b = nullptr;
  switch (DATA3.REZIM) {
    case kRezimD5: ScrD5(); break;
    case kRezimB5: ScrB5(); break;
    default: break;
  }
}

void ScrB5() {
  const prm& row = RowB5();
  uint8_t tlac = DATA3.TLAC;
  ProgramFrame('W', kPictogramB5);
  DispXAZ(1);
  CaptionsB5(row.n);
  Buttons(Btns);
  prm2s(PrmTblB5, std::size(PrmTblB5));
  List(165, 15, 91, 12, PrmListB5, kValuesB5, kListN, row.n, &B5Pos, tlac & kTlacHighlight);
  WheelAt(kHwList, tlac & kTlacWheelMark ? row.m : kWheelPlain);
  DispZBarGraph(0);
  Msg(kMsgB5, row.n < std::size(HelpB5) ? row.n : 255);
}

void ScrD5() {
  ProgramFrame('W', kPictogramD5);
  DispXAZ(1);
  Btns[6] = "X/Z"_k;
  Buttons(Btns);
  DispZBarGraph(0);
}
