// The mode and service screens: manual operation (ScrA1), wheel dressing
// (ScrE1), the running plunge, longitudinal and group cycles (ScrD6, ScrD7,
// ScrD10), and the service and start screens ScrJ1..ScrJ6.
#include <iterator>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "ui/msg.h"
#include "ui/util.h"

namespace {
constexpr uint8_t kNone = 255;
constexpr uint8_t kTableRows = 16;

// The bits of TLAC these screens test.
constexpr uint8_t kTlacSecondX = 0x01;   // the hand wheel moves the second X value
constexpr uint8_t kTlacWheelZ = 0x08;    // the hand wheel moves Z
constexpr uint8_t kTlacMark = 0x10;      // the hand wheel's step multiplier is shown
constexpr uint8_t kTlacZ20 = 0x20;       // Z moves at the 20x step
constexpr uint8_t kTlacV = 0x40;         // the second X window shows V

// The bits of UVRATE that say an increment is made at a reversal point.
constexpr uint8_t kUvrLeft = 0x80, kUvrRight = 0x10;

// Places of the hand-wheel symbol (HWPos) and its marks.
constexpr uint8_t kWheelX = 0, kWheelZ = 1, kWheelSecondX = 2, kWheelList = 4;
constexpr uint8_t kPlain = 0, kMark10 = 1, kMark20 = 2, kMark100 = 3;

constexpr uint8_t kAutIdle = 0, kAutSparkOut = 4;

constexpr char kHand[] = "\x81\x01";       // the hand sign of LARGE and a two-pixel space
constexpr char kDia[] = "D\x7F" "A";       // DIA with the narrow I of LARGE

void Frame(const char* label, const char* pictogram) {
  ScrBkgr();
  Label(label);
  Text(65, 20, pictogram, SYMBOL, 0);
}

void WheelAt(uint8_t place, uint8_t mode) {
  HandWheel(HWPos[place].x, static_cast<uint8_t>(HWPos[place].y), mode);
}

// `mark` while the multiplier bit `bit` of TLAC is set, else the plain wheel.
uint8_t Mark(uint8_t bit, uint8_t mark) { return DATA3.TLAC & bit ? mark : kPlain; }

// While the hand wheel moves Z its symbol stands at the Z window. False, and
// nothing drawn, otherwise.
bool WheelOnZ() {
  if (!(DATA3.TLAC & kTlacWheelZ)) return false;
  WheelAt(kWheelZ, Mark(kTlacZ20, kMark20));
  return true;
}

// A running cycle: the plunge (ScrD6) or longitudinal (ScrD7) cycle.
struct Cycle {
  const char* label;
  const char* pictogram;
  const prm* table;
  const char* const* names;
  uint8_t rows;
  uint8_t dwellRow;      // the row that shows T1, the spark-out at zero
  bool increments;       // the cycle increments at the reversal points
  uint8_t msg;
};
const Cycle kD6 = {"P", "\x30\x15\x24\x25", PrmTblB6, PrmListB6, std::size(PrmListB6), 1, false, 53};
const Cycle kD7 = {"A", "\x31\x32\x15\x24\x25", PrmTblB7, PrmListB7, std::size(PrmListB7), 2, true, 54};

// The row the running cycle is at; in the spark-out the running dwell value
// takes T1's place until the controller sends the program again.
uint8_t CycleRow(const Cycle& c) {
  const uint8_t aut = DATA3.AUT_STAV;
  uint8_t sel = kNone;
  if (aut == kAutSparkOut) {
    DATA1.T1 = DATA3.TCH_STAV;
    sel = c.dwellRow;
  }
  if (c.increments && aut != kAutIdle) {
    if (DATA3.UVRATE & kUvrLeft)
      sel = 0;   // "INCL="
    else if (DATA3.UVRATE & kUvrRight)
      sel = 1;   // "INCR="
  }
  return sel;
}

void RunCycle(const Cycle& c) {
  const uint8_t aut = DATA3.AUT_STAV;
  Frame(c.label, c.pictogram);
  DispXAZ(1);
  if (aut == kAutIdle) {
    Btns[0] = "WSP";
    Btns[2] = "RES";
    Btns[3] = DATA3.TLAC & kTlacWheelZ ? "Z" : "X";
  }
  Btns[6] = "X/Z";
  DispTlacT();
  Buttons(Btns);
  const uint8_t sel = CycleRow(c);
  prm2s(c.table, kTableRows);
  List(165, 15, 91, c.rows, c.names, PrmP, c.rows, sel, nullptr, 1);
  if (!WheelOnZ() && (c.increments || aut == kAutIdle)) {
    const uint8_t mode = Mark(kTlacMark, kMark10);
    WheelAt(kWheelX, mode);
    if (c.increments && (DATA3.UVRATE & (kUvrLeft | kUvrRight)) && aut != kAutIdle)
      WheelAt(kWheelList, mode);
  }
  DispZBarGraph(2);
  Msg(c.msg, 0);
}

// The set-up counters: a caption and the count in the high four bits of the
// last byte of VAR.
void Counter(const char* caption, uint8_t msg) {
  const uint8_t count = DATA3.VAR[2] >> 4;
  ScrBkgr();
  strcpy_(s, caption);
  b2s(t, &count, 0);
  strcat_(s, t);
  CText(140, 95, s, LARGE, 0);
  Btns[2] = "RES";
  Buttons(Btns);
  Msg(msg, 0);
}

void LogoScreen() {
  ScrBkgr();
  LogoBkgr();
  Logo(7, 22, LOGO);
}

// Warnings of the start screen: waiting for the controller, and the question
// whether the wheel was changed.
constexpr uint8_t kWarnWait1 = 104, kWarnWait2 = 105, kWarnWheelChanged = 115;
}  // namespace

void ScrA1() {
  const uint8_t tlac = DATA3.TLAC;
  ScrBkgr();
  Label(kHand);
  DispXAZ(1);
  Btns[2] = "RES";
  Btns[6] = "X/Z";
  if (tlac & kTlacWheelZ) {
    Btns[3] = "Z";
  } else {
    Btns[0] = GoTo;
    Btns[1] = "0";
    Btns[3] = "X";
    Btns[4] = "SET";
    Btns[5] = tlac & kTlacV ? "V" : "A";
  }
  DispTlacT();
  Buttons(Btns);
  if (!WheelOnZ()) {
    if (tlac & kTlacSecondX)
      WheelAt(kWheelSecondX, Mark(kTlacMark, kMark100));
    else
      WheelAt(kWheelX, Mark(kTlacMark, kMark10));
  }
  DispZBarGraph(2);
  Msg(0, 0);
}

void ScrE1() {
  Frame(kDia, "\x36");
  DispXAZ(0);
  Btns[0] = GoTo;
  Btns[1] = "DIA";
  Btns[2] = "RES";
  Btns[3] = "DIA";
  Buttons(Btns);
  DispZBarGraph(1);   // the dressing pair of reversal points
  Msg(64, 0);
}

void ScrD6() { RunCycle(kD6); }
void ScrD7() { RunCycle(kD7); }

void ScrD10() {
  Frame("G", "\x37\x38\x15\x24\x25");
  DispXAZ(1);
  Buttons(Btns);
  WheelOnZ();
  Msg(57, 0);
}

void ScrJ1() {
  ScrBkgr();
  DispXAZ(4);   // VAR in the first window
  Btns[0] = "SET";
  Buttons(Btns);
  DispZBarGraph(0);
  Msg(128, 0);
}

void ScrJ2() {
  const uint8_t err = DATA3.ERROD;
  LogoScreen();
  if (err != kWarnWait1 && err != kWarnWait2) Btns[2] = "GO";
  if (err == kWarnWheelChanged) {
    Btns[0] = "ANO";
    Btns[2] = "NE";
  }
  Buttons(Btns);
  Msg(129, 0);
}

void ScrJ3() { Counter("SETUP ", 130); }
void ScrJ4() { Counter("ADJ DIA ", 131); }

void ScrJ5() {
  LogoScreen();
  Btns[2] = "GO";
  Buttons(Btns);
  Msg(132, 0);
}

void ScrJ6() {
  ScrBkgr();
  CText(135, 95, "DIAGNOSTIC MODE", LARGE, 0);
  if (DATA3.PROGRAM > 7) Btns[4] = "SET";
  Buttons(Btns);
  if (!LCDOn) OldLCD(6, 210);
}
