// The screens: dispatcher, shared displays, parameter tables, screen functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/shared.h"   // the scratch texts s and t, the held X position

// A parameter-table row: the list row (and value slot) it selects (255 none),
// the value's format code, the hand-wheel mode, and the value's first byte.
struct prm {
  uint8_t n;
  uint8_t b;
  uint8_t m;
  const uint8_t* p;
};

constexpr int kPrmSlots = 64, kPrmSlotBytes = 16;
extern char PrmV[kPrmSlots][kPrmSlotBytes];
extern const char* const PrmP[kPrmSlots];

void prm2s(const prm* tbl, uint8_t n);

// The row of `tbl` (with `rows` rows) for a parameter number; a number beyond
// the table gives the empty row (n 255, b 0, m 0, no value).
const prm& PrmRow(const prm* tbl, size_t rows, uint8_t number);
extern const prm kNoPrm;

// Tables of the parameter-editing, program and mode screens.
extern const prm PrmTblB6[16];
extern const prm PrmTblB7[16];
extern const prm PrmTblB10A[16];
extern const prm PrmTblB10B[16];
extern const prm PrmTblB11[16];
extern const prm PrmTblP[64];
extern const char* const PrmListB6[2];
extern const char* const PrmListB7[3];
extern const char* const PrmListB10A[12];
extern const char* const PrmListB10B[13];
extern const char* const PrmListB11[9];
extern const char* const PrmListP[59];
extern const char* const TxtB10[2];

// Axis, bar-graph and dwell displays.
extern const char AVX[3][4][3];         // X-window labels [row][HYDR bits 1..0]
struct HwPlace {
  uint16_t x, y;
};
extern const HwPlace HWPos[9];
void DispXAZ(uint8_t mode);
void DispZBarGraph(uint8_t mode);
void DispTlacT();

// The GO-TO caption: "GO", a three-pixel space, "TO".
extern const char GoTo[];

// Scroll positions of the lists.
extern uint8_t B1Pos, D1Pos, B2Pos, D2Pos, B5Pos;
extern uint8_t PgmListCPos, PPos, B10APos, B10BPos;

// Dispatcher. Screen draws the screen of REZIM into the picture and shows it;
// ScreenPass does the same only when something the screens read has changed
// since the last drawing (true when it drew). InitScr makes the next
// ScreenPass draw.
void InitScr();
void Screen();
bool ScreenPass();
extern uint32_t ScreenDraws;   // drawings since start (tests and tools)
// The screen function of a mode, from the screen table; ScrX for a mode without one.
using ScreenFn = void (*)();
ScreenFn ScreenOf(uint8_t rezim);

// Screen functions, by REZIM (see the screen table in screen.cpp).
void ScrA1();
void ScrE1();
void ScrD3();
void ScrC();
void ScrB3();
void ScrJ3();
void ScrD7();
void ScrJ1();
void ScrD4();
void ScrB4();
void ScrJ4();
void ScrJ2();
void ScrB10();
void ScrD10();
void ScrD6();
void ScrJ6();
void ScrB1();
void ScrD1();
void ScrB6();
void ScrJ5();
void ScrB7();
void ScrD2();
void ScrB2();
void Wx();
void ScrB5();
void ScrD5();
void ScrB11();
void ScrJ7();
void ScrX();
