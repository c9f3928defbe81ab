// The machine-state block most screens show: axis windows, override and offset,
// the Z bar graph with the dwell times at the reversal points.
#include <cstdint>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "ui/util.h"

// Labels in the LARGE font's second glyph set: the value's letter, then a mark
// for HYDR bits 1..0 (greater-than, cross, equals, cross).
#define M74_AVX_ROW(letter) \
  {{letter, '\xBE', 0}, {letter, '\xAA', 0}, {letter, '\xBD', 0}, {letter, '\xAA', 0}}
const char AVX[3][4][3] = {M74_AVX_ROW('\xC1'), M74_AVX_ROW('\xD6'), M74_AVX_ROW('\xD8')};
#undef M74_AVX_ROW

const HwPlace HWPos[9] = {
    {141, 63}, {141, 153}, {141, 123}, {141, 93}, {148, 16},
    {8, 64},   {8, 172},   {8, 64},    {158, 64},
};

const char GoTo[] = {'G', 'O', 3, 'T', 'O', 0};   // 3: a three-pixel space of SYSTEM

namespace {
constexpr uint8_t kBig = 0x80;             // offset of the fonts' second digit set
constexpr char kPercent[] = "\xA5";        // per-cent sign of SYSTEM's second set
constexpr char kMicro[] = "\xA6";          // micro sign of SYSTEM's second set
constexpr char kZLabel[] = "\xDA\xBD";     // "Z=" in LARGE's second set
constexpr int16_t kBarMiddle = 116;        // the current Z position's place on the bar
constexpr int32_t kBarSpan = 233;          // bar pixels for one stroke length

// A reversal point's place on the bar. Points far outside the stroke land far
// outside the bar: computed wide and held at the 16-bit ends, so that they can
// never wrap back into the bar's range.
int16_t BarPos(int32_t offset, int32_t len) {
  int64_t v = static_cast<int64_t>(offset) * kBarSpan / len + kBarMiddle;
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

// UVRATE bits that switch a bar-graph status bit on.
struct StsBit {
  uint8_t uvrate;
  uint8_t sts;
};
constexpr StsBit kSts[] = {
    {0x08, 0x44},   // lx and px posts short
    {0x30, 0x01},   // lx post active
    {0x20, 0x02},   // lx post blinks
    {0xC0, 0x10},   // px post active
    {0x40, 0x20},   // px post blinks
};

// The dwell windows: the right one for the left reversal point's time, the
// left one for the right's.
struct Dwell {
  uint8_t uvrate;
  const uint8_t* time;
  uint16_t x;
};
const Dwell kDwells[] = {
    {0x80, &DATA3.TIMEUVL, 210},
    {0x10, &DATA3.TIMEUVP, 8},
};
constexpr uint8_t kDwellY = 180;
}  // namespace

void DispXAZ(uint8_t mode) {
  const uint8_t col = DATA3.HYDR & 3;
  if (!(DATA3.HYDR & 1)) X = ldt(DATA3.XOSA);
  if (mode & 4) {
    f2s(s, DATA3.VAR, kBig);
    WinL(8, 62, "", s);
  } else {
    l2s(s, X, kBig);
    WinL(8, 62, AVX[2][col], s);
  }
  if (mode & 1) {
    b2s(s, &DATA3.OVRD, kBig);
    strcat_(s, kPercent);
    WinS(8, 100, "Override", s);
  }
  if (mode & 2) {
    t2s(s, DATA1.OFFS, kBig);
    strcat_(s, kMicro);
    WinS(88, 100, "Offset", s);
  }
  const bool v = DATA3.TLAC & 0x40;
  l2s(s, ldt(DATA3.XOSX) - ldt(v ? DATA3.VABS : DATA3.XABS), kBig);
  WinL(8, 122, AVX[v ? 1 : 0][col], s);
  f2s(s, DATA3.ZOSA, kBig);
  WinL(8, 152, kZLabel, s);
}

void DispZBarGraph(uint8_t mode) {
  const int32_t len = ldt(DATA3.LKON) - ldt(DATA3.PKON);
  if (len != 0) {
    const bool dressing = mode & 1;
    const int32_t x = ldt(DATA3.ZOSX);
    const int32_t p = ldt(dressing ? DATA3.LUOROV : DATA3.LUSTUL);
    const int32_t l = ldt(dressing ? DATA3.PUOROV : DATA3.PUSTUL);
    uint8_t sts = mode & 0x80;
    for (const StsBit& b : kSts)
      if (DATA3.UVRATE & b.uvrate) sts |= b.sts;
    ZBarGraph(kBarMiddle, BarPos(l - x, len), BarPos(p - x, len), sts);
  }
  if (DATA6.ZPUVR != 1) return;
  const bool forced = (DATA3.TLAC & 1) && (mode & 2);
  for (const Dwell& d : kDwells) {
    if (!(DATA3.UVRATE & d.uvrate) || !(*d.time || forced)) continue;
    b2s(s, d.time, kBig);
    strcat_(s, "sec");
    WinS(d.x, kDwellY, "", s);
  }
}

void DispTlacT() {
  if (DATA6.ZPUVR == 1 && (DATA3.UVRATE & 0x90)) {
    Btns[4] = "SET";
    Btns[5] = "T";
  }
}
