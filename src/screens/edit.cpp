// The parameter-editing screens: plunge (ScrB6, REZIM 28), longitudinal
// (ScrB7, 31), group program (ScrB10, 14) and dressing (ScrB11, 38). The
// controller reports the selected parameter in PARAMETR and, in bit 0 of TLAC,
// that the operator is changing it with the hand wheel.
#include <iterator>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "ui/msg.h"
#include "ui/util.h"

uint8_t B10APos, B10BPos;

namespace {
constexpr uint8_t kNone = 255;
constexpr uint8_t kTableRows = 16;         // rows of every table of these screens
constexpr uint8_t kTlacEditing = 0x01;     // the selected value is being changed
constexpr uint8_t kTlacWheelMark = 0x10;   // the hand wheel's step multiplier is shown

// Places of the hand-wheel symbol (HWPos).
constexpr uint8_t kWheelAtList = 4, kWheelAtSteps = 7, kWheelBetweenLists = 8;

// The small list at the top right, all rows visible.
constexpr uint16_t kListX = 165, kListW = 91;
constexpr uint8_t kListY = 15;

// One of the three small screens.
struct EditScreen {
  const char* label;
  const char* pictogram;
  const prm* table;
  const char* const* names;
  uint8_t rows;       // list rows shown
  uint8_t xaz;        // DispXAZ mode
  uint8_t bar;        // DispZBarGraph mode
  uint8_t help;       // message-strip mode of the help texts
  bool idleOnly;      // captions only while no cycle runs (AUT_STAV 0)
  bool axisKey;       // F4 switches the hand wheel between X and Z
  bool wheelMarks;    // the hand wheel shows the parameter's step multiplier
};

const EditScreen kB6 = {"P", "\x30\x15\x22\x23", PrmTblB6, PrmListB6, std::size(PrmListB6),
                        1, 0, 21, true, true, true};
const EditScreen kB7 = {"A", "\x31\x32\x15\x22\x23", PrmTblB7, PrmListB7, std::size(PrmListB7),
                        1, 0, 22, true, false, true};
// Only the first three of the dressing names are shown.
const EditScreen kB11 = {"D\x7F" "A", "\x36\x15\x22\x23", PrmTblB11, PrmListB11, 3,
                         0, 1, 26, false, false, false};

void WheelAt(uint8_t place, uint8_t mode) {
  HandWheel(HWPos[place].x, static_cast<uint8_t>(HWPos[place].y), mode);
}

// The list row that parameter `number` selects in `table`, kNone when it
// selects none of the `rows` rows shown.
uint8_t Selected(const prm* table, uint8_t number, uint8_t rows) {
  const uint8_t n = PrmRow(table, kTableRows, number).n;
  return n < rows ? n : kNone;
}

// The soft-key caption of a list row: its name up to the "=", composed in s.
const char* CaptionName(const char* name) {
  strccpy(s, name, '=');
  return s;
}

void Edit(const EditScreen& e) {
  const uint8_t number = DATA3.PARAMETR;
  const uint8_t tlac = DATA3.TLAC;
  const uint8_t sel = Selected(e.table, number, e.rows);
  ScrBkgr();
  Label(e.label);
  Text(65, 20, e.pictogram, SYMBOL, 0);
  DispXAZ(e.xaz);
  if (sel != kNone && (!e.idleOnly || DATA3.AUT_STAV == 0)) {
    Btns[2] = "RES";
    Btns[3] = CaptionName(e.names[sel]);
    Btns[4] = "SET";
    Btns[5] = s;
    if (e.axisKey) Btns[6] = "X/Z";
  }
  Buttons(Btns);
  prm2s(e.table, kTableRows);
  List(kListX, kListY, kListW, e.rows, e.names, PrmP, e.rows, sel, nullptr, tlac & kTlacEditing);
  const uint8_t mark = PrmRow(e.table, kTableRows, number).m;
  WheelAt(kWheelAtList, e.wheelMarks && (tlac & kTlacWheelMark) ? mark : 0);
  DispZBarGraph(e.bar);
  Msg(e.help, sel);
}

// The group program: a list of its ten steps, the detour and the transfer
// speed, and beside it the list of the choices a step can take.
constexpr uint16_t kStepsX = 25, kStepsW = 116, kChoicesX = 175, kChoicesW = 81;
constexpr uint8_t kListsY = 63, kListsRows = 9;
constexpr uint8_t kSteps = 10;                                // THRDL: the program's steps
constexpr uint8_t kStepRows = std::size(PrmListB10A);
constexpr uint8_t kChoices = std::size(PrmListB10B);
constexpr uint8_t kDetourRow = 10;                            // "TP="
constexpr uint8_t kMsgB10 = 25;

// The choice the step being changed holds now, kNone unless one is.
uint8_t CurrentChoice(uint8_t sel) {
  if (!(DATA3.TLAC & kTlacEditing) || sel >= kSteps) return kNone;
  const uint8_t n = PrmRow(PrmTblB10B, kTableRows, DATA4.THRDL[sel]).n;
  return n < kChoices ? n : kNone;
}
}  // namespace

void ScrB6() { Edit(kB6); }
void ScrB7() { Edit(kB7); }
void ScrB11() { Edit(kB11); }

void ScrB10() {
  const uint8_t tlac = DATA3.TLAC;
  const uint8_t sel = Selected(PrmTblB10A, DATA3.PARAMETR, kStepRows);
  const bool stepping = (tlac & kTlacEditing) && sel < kSteps;
  ScrBkgr();
  Label("G");
  Text(65, 20, "\x37\x38\x15\x22\x23", SYMBOL, 0);
  Btns[2] = "RES";
  Btns[3] = "ALL";
  Btns[4] = "SET";
  Btns[5] = sel != kNone && PrmListB10A[sel] ? CaptionName(PrmListB10A[sel]) : "PGM";
  Buttons(Btns);
  prm2s(PrmTblB10A, kTableRows);
  List(kStepsX, kListsY, kStepsW, kListsRows, PrmListB10A, PrmP, kStepRows, sel, &B10APos,
       tlac & kTlacEditing);
  List(kChoicesX, kListsY, kChoicesW, kListsRows, PrmListB10B, nullptr, kChoices,
       CurrentChoice(sel), &B10BPos, 0);
  if (stepping)
    WheelAt(kWheelBetweenLists, 0);
  else
    WheelAt(kWheelAtSteps, sel == kDetourRow && (tlac & kTlacWheelMark) ? 3 : 0);
  Msg(kMsgB10, sel);
}
