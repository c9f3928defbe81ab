// The low drawing layer: video memory and the primitives that work on it.
//
// Every primitive works a whole cell (8 pixels) at a time: a row of a line or
// a rectangle is a partial first cell, whole cells and a partial last cell.
// All address arithmetic is 16-bit and wraps, so a drawing far off the
// picture lands somewhere in the 65536 cells and never outside them.
#include "graphics/graphics.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "graphics/dirty.h"
#include "platform/common/region.h"
#include "platform/display.h"

uint32_t VMEM[kVideoCells];

namespace {
// One plane byte spread into all four planes.
constexpr uint32_t Planes(uint8_t bits) { return bits * 0x01010101u; }
constexpr int kCellPixels = 8;   // one bit of each plane byte a pixel

constexpr uint32_t Solid(unsigned c) {
  return (c & 1 ? 0x000000FFu : 0) | (c & 2 ? 0x0000FF00u : 0) | (c & 4 ? 0x00FF0000u : 0) |
         (c & 8 ? 0xFF000000u : 0);
}

// kSpan[s][n]: the pixels of a span that starts at position s and is n pixels
// long, cut at the end of the cell, in all four planes.
struct SpanTable {
  uint32_t m[8][9];
};
constexpr SpanTable MakeSpans() {
  SpanTable t{};
  for (int s = 0; s < 8; ++s)
    for (int n = 0; n <= 8; ++n) {
      uint8_t bits = 0;
      for (int k = s; k < s + n && k < 8; ++k) bits = static_cast<uint8_t>(bits | 0x80 >> k);
      t.m[s][n] = Planes(bits);
    }
  return t;
}
constexpr SpanTable kSpan = MakeSpans();

// Dotted horizontal lines: the even or the odd columns of a cell.
constexpr uint32_t kEvenColumns = Planes(0xAA), kOddColumns = Planes(0x55);

[[gnu::always_inline]] inline void Store(uint16_t a, uint32_t v) {
  if (a < kScreenCellCount && VMEM[a] != v) {
    ScreenDirty = true;
    DirtyMarkCell(a);
  }
  VMEM[a] = v;
}

// The pixels of `mask` take the colour's solid value, the others stay.
inline void Blend(uint16_t a, uint32_t mask, uint32_t solid) {
  Store(a, (VMEM[a] & ~mask) | (solid & mask));
}

inline uint16_t PictureCell(uint32_t x, uint32_t y) {
  return static_cast<uint16_t>(kPictureBase + y * kRowCells + (x >> 3));
}

// Paints n pixels of the row whose pixel x0 lies in cell a, those of `pattern`
// only, cell by cell: a partial first cell, whole cells, a partial last one.
void Span(uint16_t a, uint32_t x0, uint32_t n, uint32_t solid, uint32_t pattern) {
  uint32_t s = x0 & 7;
  if (s != 0) {
    Blend(a++, kSpan.m[s][n < 8 ? n : 8] & pattern, solid);
    uint32_t done = 8 - s;
    n = n > done ? n - done : 0;
  }
  for (; n >= 8; n -= 8, ++a) {
    if (pattern == Planes(0xFF)) {
      Store(a, solid);
    } else {
      Blend(a, pattern, solid);
    }
  }
  if (n > 0) Blend(a, kSpan.m[0][n] & pattern, solid);
}

// Paints the pixels of column x for n rows from row y on, every `stride`-th row.
void Column(uint32_t x, uint32_t y, uint32_t n, uint32_t stride, uint32_t solid) {
  uint16_t a = PictureCell(x, y);
  uint32_t mask = kSpan.m[x & 7][1];
  uint16_t step = static_cast<uint16_t>(stride * kRowCells);
  for (uint32_t i = 0; i < n; i += stride, a = static_cast<uint16_t>(a + step)) Blend(a, mask, solid);
}

struct Range {
  uint32_t lo, n;   // first coordinate and count, ends inclusive
};
inline Range Order(uint16_t a, uint16_t b) {
  return a <= b ? Range{a, uint32_t{b} - a + 1u} : Range{b, uint32_t{a} - b + 1u};
}

void HRun(uint32_t x, uint32_t y, uint32_t n, uint32_t solid) {
  Span(PictureCell(x, y), x, n, solid, Planes(0xFF));
}

// Run-slice line of more columns than rows: one horizontal run per row.
// (xs, ys) is the left end; `step` is +1 or -1 row.
void SliceRows(uint32_t xs, uint32_t ys, uint32_t dx, uint32_t ady, int step, uint32_t solid) {
  uint32_t q = dx / ady, r = dx % ady;
  int32_t e = static_cast<int32_t>(ady / 2) - static_cast<int32_t>(r);
  uint32_t x = xs, y = ys, left = dx + 1;   // pixels up to and with xe
  uint32_t run = q / 2 + 1;
  for (uint32_t row = 0; row <= ady && left > 0; ++row) {
    if (row > 0) {
      y = static_cast<uint16_t>(y + step);
      run = q;
      e -= static_cast<int32_t>(r);
      if (e < 0) {
        e += static_cast<int32_t>(ady);
        run = q + 1;
      }
    }
    if (run > left) run = left;
    HRun(x, y, run, solid);
    x += run;
    left -= run;
  }
}

// The same with the axes exchanged: one vertical run per column.
void SliceColumns(uint32_t xs, uint32_t ys, uint32_t dx, uint32_t ady, int step, uint32_t solid) {
  uint32_t q = ady / dx, r = ady % dx;
  int32_t e = static_cast<int32_t>(dx / 2) - static_cast<int32_t>(r);
  uint32_t x = xs, y = ys, left = ady + 1;   // pixels up to and with ye
  uint32_t run = q / 2 + 1;
  for (uint32_t col = 0; col <= dx && left > 0; ++col) {
    if (col > 0) {
      ++x;
      run = q;
      e -= static_cast<int32_t>(r);
      if (e < 0) {
        e += static_cast<int32_t>(dx);
        run = q + 1;
      }
    }
    if (run > left) run = left;
    uint16_t a = PictureCell(x, y);
    uint32_t mask = kSpan.m[x & 7][1];
    uint16_t cells = static_cast<uint16_t>(step * kRowCells);
    for (uint32_t i = 0; i < run; ++i, a = static_cast<uint16_t>(a + cells)) Blend(a, mask, solid);
    y = static_cast<uint16_t>(y + static_cast<int32_t>(run) * step);
    left -= run;
  }
}
}  // namespace

// Solid value of each colour: byte p is 0xFF where bit p of the colour is set.
const uint32_t cmask[16] = {Solid(0),  Solid(1),  Solid(2),  Solid(3), Solid(4),  Solid(5),
                            Solid(6),  Solid(7),  Solid(8),  Solid(9), Solid(10), Solid(11),
                            Solid(12), Solid(13), Solid(14), Solid(15)};

bool ScreenDirty;

void PutPixel_(uint16_t x, uint16_t y, uint16_t color) {
  Blend(PictureCell(x, y), kSpan.m[x & 7][1], cmask[color & 15]);
}

// The pixels only take the colour, so one blend leaves what eight would.
void PutPixelByte_(uint16_t x, uint16_t y, uint8_t bits, uint16_t color) {
  if (bits != 0) Blend(PictureCell(x, y), Planes(bits), cmask[color & 15]);
}

namespace {
// The eight bits of a plane byte, bit j moved to bit 4j: to the low bit of
// its pixel's four, the leftmost pixel (bit 7) highest. Shifts, not a table:
// no load for the address checker to check.
constexpr uint32_t Nibbles(uint32_t b) {
  b = (b | b << 12) & 0x000F000Fu;   // bits 4..7 to 16..19
  b = (b | b << 6) & 0x03030303u;    // then the upper pair of each four
  return (b | b << 3) & 0x11111111u;
}
static_assert(Nibbles(0x80) == 0x10000000u && Nibbles(0x01) == 1 && Nibbles(0xA5) == 0x10100101u);

// The eight pixels of cell a as eight 4-bit colour indices, the leftmost in
// the high four bits.
[[gnu::always_inline]] inline uint32_t CellPixels(uint16_t a) {
  uint32_t v = VMEM[a];
  return Nibbles(v & 0xFF) | Nibbles(v >> 8 & 0xFF) << 1 | Nibbles(v >> 16 & 0xFF) << 2 |
         Nibbles(v >> 24) << 3;
}

// The four bytes of v at out, the high one first, in one store.
[[gnu::always_inline]] inline void PutHighFirst(uint8_t* out, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(out, &v, sizeof v);
}
}  // namespace

uint16_t GetPixel_(uint16_t x, uint16_t y) {
  uint32_t pixels = CellPixels(static_cast<uint16_t>(y * kRowCells + (x >> 3)));
  return static_cast<uint16_t>(pixels >> (28 - 4 * (x & 7)) & 15);
}

// A cell's pixels are its four bytes of the row as they stand, high first;
// each cell is read once.
void GetPixelPairs_(uint16_t x, uint16_t y, uint16_t n, uint8_t* out) {
  uint16_t row = static_cast<uint16_t>(y * kRowCells);
  for (uint16_t i = 0; i < n;) {
    auto px = static_cast<uint16_t>(x + i);
    uint32_t pixels = CellPixels(static_cast<uint16_t>(row + (px >> 3)));
    if ((px & 7) == 0 && n - i >= kCellPixels) {   // a whole cell
      PutHighFirst(out, pixels);
      out += 4;
      i = static_cast<uint16_t>(i + kCellPixels);
      continue;
    }
    for (unsigned k = px & 6u; k < 8 && i < n; k += 2, i = static_cast<uint16_t>(i + 2))
      *out++ = static_cast<uint8_t>(pixels >> (24 - 4 * k));
  }
}

void VLine_(uint16_t x, uint16_t ys, uint16_t ye, uint16_t color) {
  Range r = Order(ys, ye);
  Column(x, r.lo, r.n, 1, cmask[color & 15]);
}

void HLine_(uint16_t xs, uint16_t xe, uint16_t y, uint16_t color) {
  Range r = Order(xs, xe);
  HRun(r.lo, y, r.n, cmask[color & 15]);
}

// mask not 0: the even rows; 0: the odd rows. The parity is that of the row
// itself, so lines from different start rows stay in step.
void DVLine_(uint16_t x, uint16_t ys, uint16_t ye, uint16_t mask, uint16_t color) {
  Range r = Order(ys, ye);
  uint32_t want = mask != 0 ? 0 : 1;
  if ((r.lo & 1) != want) {
    ++r.lo;
    --r.n;
  }
  Column(x, r.lo, r.n, 2, cmask[color & 15]);
}

// mask 0: the even columns; not 0: the odd columns. A cell starts at an even
// column, so the pattern is the same in every cell.
void DHLine_(uint16_t xs, uint16_t xe, uint16_t y, uint16_t mask, uint16_t color) {
  Range r = Order(xs, xe);
  Span(PictureCell(r.lo, y), r.lo, r.n, cmask[color & 15], mask == 0 ? kEvenColumns : kOddColumns);
}

void Line_(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye, uint16_t color) {
  if (ys == ye) return HLine_(xs, xe, ys, color);
  if (xs == xe) return VLine_(xs, ys, ye, color);
  if (xe < xs) {
    uint16_t tx = xs, ty = ys;
    xs = xe;
    ys = ye;
    xe = tx;
    ye = ty;
  }
  uint32_t dx = uint32_t{xe} - xs;
  uint32_t ady = static_cast<uint32_t>(std::abs(int32_t{ye} - int32_t{ys}));
  int step = ye > ys ? 1 : -1;
  uint32_t solid = cmask[color & 15];
  if (dx == ady) {
    uint16_t y = ys;
    for (uint32_t i = 0; i <= dx; ++i, y = static_cast<uint16_t>(y + step)) {
      uint32_t x = xs + i;
      Blend(PictureCell(x, y), kSpan.m[x & 7][1], solid);
    }
  } else if (dx > ady) {
    SliceRows(xs, ys, dx, ady, step, solid);
  } else {
    SliceColumns(xs, ys, dx, ady, step, solid);
  }
}

void FillWin_(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint16_t color) {
  Range cols = Order(left, right), rows = Order(top, bottom);
  uint32_t solid = cmask[color & 15];
  for (uint32_t i = 0; i < rows.n; ++i) HRun(cols.lo, rows.lo + i, cols.n, solid);
}

uint32_t Read_(uint16_t address) { return VMEM[address]; }

// The value travels through the scratch cell, as it did through the VGA
// latches.
void Write_(uint16_t address, uint32_t value) {
  VMEM[kScratchCell] = value;
  Store(address, value);
}

namespace {
// Cells first..last of the screen row that starts at `row` changed: what
// storing each of them would have noted.
void NoteChanged(uint16_t row, int first, int last) {
  ScreenDirty = true;
  DirtyMarkCell(static_cast<uint16_t>(row + first));
  DirtyMarkCell(static_cast<uint16_t>(row + last));
}

// n cells from d on lie in one screen row.
bool InOneScreenRow(uint16_t d, int n) {
  return d + n <= kScreenCellCount && d / kRowCells == (d + n - 1) / kRowCells;
}

// The cells from d on, all in one screen row, take value(0)..value(n - 1),
// and are noted changed the way n stores would note them: only from the first
// to the last cell that differs. value(i) reads none of those cells.
template <class Value>
[[gnu::always_inline]] inline void WriteRowOf(uint16_t d, int n, Value value) {
  uint32_t* cells = &VMEM[d];
  int first = 0;
  while (first < n && cells[first] == value(first)) ++first;
  if (first == n) return;
  int last = n - 1;
  while (cells[last] == value(last)) --last;
  NoteChanged(d, first, last);
  for (int c = first; c <= last; ++c) cells[c] = value(c);
}

void WriteRow(uint16_t d, const uint32_t* values, int n) {
  WriteRowOf(d, n, [values](int i) { return values[i]; });
}

void FillRow(uint16_t d, uint32_t v, int n) {
  WriteRowOf(d, n, [v](int) { return v; });
}

// n cells from s to d: a row at a time where they allow it.
void CopyRow(uint16_t d, uint16_t s, int n) {
  bool plain = InOneScreenRow(d, n) && s + n <= static_cast<int>(kVideoCells) && (s + n <= d || d + n <= s);
  if (!plain) {   // wraps, overlaps or leaves the screen: cell by cell
    for (int c = 0; c < n; ++c) Store(static_cast<uint16_t>(d + c), VMEM[static_cast<uint16_t>(s + c)]);
    return;
  }
  WriteRow(d, &VMEM[s], n);
}
}  // namespace

// The callers' values never lie in video memory.
void WriteCells_(uint16_t a, const uint32_t* values, uint16_t n) {
  if (n == 0) return;
  VMEM[kScratchCell] = values[n - 1];
  if (a >= kScreenCellCount && a + n <= static_cast<int>(kVideoCells)) {   // off the screen: nothing to note
    std::memcpy(&VMEM[a], values, sizeof VMEM[0] * n);
  } else if (InOneScreenRow(a, n)) {
    WriteRow(a, values, n);
  } else {
    for (uint16_t i = 0; i < n; ++i) Store(static_cast<uint16_t>(a + i), values[i]);
  }
}

void Refresh_(uint16_t destination, uint16_t source) {
  constexpr int kRows = 240, kCells = 40;
  for (int r = 0; r < kRows; ++r)
    CopyRow(static_cast<uint16_t>(destination + r * kRowCells), static_cast<uint16_t>(source + r * kRowCells),
            kCells);
}

// A row at a time, each noted changed as FillRow notes it.
void CLRSCR_() {
  for (uint16_t a = 0; a < kScreenCellCount; a = static_cast<uint16_t>(a + kRowCells))
    FillRow(a, cmask[0], kRowCells);
}

void PresentScreen() {
  if (!ScreenDirty) return;
  ScreenRect rects[kMaxPresentRects];
  int n = DirtyRects(rects, kMaxPresentRects);
  DisplayPresent(VMEM, rects, n);
  DirtyClear();
  ScreenDirty = false;
}
