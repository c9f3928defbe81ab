// The program screens: plunge (px.cpp), longitudinal (ax.cpp), touch cycle
// (tch.cpp) and position program (wx.cpp). Their parameter tables, and the
// steps that all of them share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "ui/util.h"

// Plunge program.
extern const char* const PrmListB1[14];
extern const prm PrmTblB1[23];

// Longitudinal program.
extern const char* const PrmListB2[17];
extern const char* const PrmListD2[13];
extern const prm PrmTblB2[22];
extern const prm PrmTblD2[22];

// Touch cycle.
extern const char* const PrmListB3[2];
extern const prm PrmTblB3[3];

// Position program.
extern const char* const PrmListB5[22];
extern const prm PrmTblB5[21];

// The bits of TLAC that the program screens test.
constexpr uint8_t kTlacHighlight = 0x01;   // the list's selection in the setting colours
constexpr uint8_t kTlacOffsWheel = 0x04;   // the hand wheel sets the offset (plunge cycle)
constexpr uint8_t kTlacWheelZ = 0x08;      // the hand wheel moves Z
constexpr uint8_t kTlacWheelMark = 0x10;   // the hand wheel's step multiplier is shown
constexpr uint8_t kTlacWheelZ20 = 0x20;    // Z moves at the 20x step
constexpr uint8_t kTlacOffset = 0x80;      // the offset may be set

// Places of the hand-wheel symbol (HWPos).
constexpr uint8_t kHwX = 0, kHwZ = 1, kHwOffset = 3, kHwList = 4;
// Hand-wheel marks.
constexpr uint8_t kWheelPlain = 0, kWheel10 = 1, kWheel20 = 2;

// Background, the mode label (the letter and the program digit, composed in
// s) and the pictogram.
inline void ProgramFrame(char letter, const char* pictogram) {
  ScrBkgr();
  s[0] = letter;
  s[1] = static_cast<char>(0x30 + DATA3.PROGRAM);
  s[2] = 0;
  Label(s);
  Text(65, 20, pictogram, SYMBOL, 0);
}

// The soft-key caption of a list row: its name up to the "=", composed in s.
inline const char* CaptionName(const char* name) {
  strccpy(s, name, '=');
  return s;
}

inline void WheelAt(uint8_t place, uint8_t mode) {
  HandWheel(HWPos[place].x, static_cast<uint8_t>(HWPos[place].y), mode);
}

// While the hand wheel moves Z its symbol stands at the Z window, with the
// 20x mark at the fast step. False, and nothing drawn, otherwise.
inline bool ZWheel() {
  uint8_t tlac = DATA3.TLAC;
  if (!(tlac & kTlacWheelZ)) return false;
  WheelAt(kHwZ, tlac & kTlacWheelZ20 ? kWheel20 : kWheelPlain);
  return true;
}

// What a cycle screen shows in one state of the automatic cycle: the list row
// of the governing parameter, the record byte that takes the running dwell
// value TCH_STAV (none outside the spark-out phases), the bar-graph mode.
struct CyclePhase {
  uint8_t aut;
  uint8_t sel;
  uint8_t* copy;
  uint8_t bar;
};

// The phase of AUT_STAV in `tbl`; a state the table does not name selects
// nothing, with the bar graph in mode 2 as in most phases.
inline CyclePhase FindPhase(const CyclePhase* tbl, size_t rows) {
  uint8_t aut = DATA3.AUT_STAV;
  for (size_t i = 0; i < rows; ++i)
    if (tbl[i].aut == aut) return tbl[i];
  return {aut, 255, nullptr, 2};
}

// Takes the cycle phase in: the running dwell value into its record byte.
inline void CopyDwell(const CyclePhase& phase) {
  if (phase.copy) *phase.copy = DATA3.TCH_STAV;
}
