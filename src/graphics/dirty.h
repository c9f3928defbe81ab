// What changed on the screen since it was last shown: per screen row the first
// and last changed cell, gathered by every store into a screen cell, and
// turned into a short list of rectangles when the screen is presented.
#pragma once
#include <array>
#include <cstdint>

struct ScreenRect;

constexpr int kDirtyRows = 480;          // screen rows
constexpr int kDirtyRowCells = 80;       // cells per screen row
constexpr int kMaxPresentRects = 32;     // more changed areas than this are joined

// first > last: nothing changed in the row (clear: first 255, last 0).
struct DirtySpan {
  uint8_t first, last;
};
extern std::array<DirtySpan, kDirtyRows> ScreenDirtyRows;

// Notes a change of screen cell a (a < kDirtyRows * kDirtyRowCells).
inline void DirtyMarkCell(uint16_t a) {
  DirtySpan& s = ScreenDirtyRows[a / kDirtyRowCells];
  auto c = static_cast<uint8_t>(a % kDirtyRowCells);
  if (c < s.first) s.first = c;
  if (c > s.last) s.last = c;
}

// The changed area as at most `max` rectangles of screen pixels, rows that
// touch joined into one; the number written.
int DirtyRects(ScreenRect* out, int max);
// Nothing changed.
void DirtyClear();
