// Pictures drawn as text, one character per pixel, one string per row, and
// turned into tables when the program is compiled.
//
// Panel pictures use four characters:   '.' light grey (14)   '-' dark grey (1)
//                                       '#' black (0)         'o' white (15)
// One-colour bitmaps use '#' for a set pixel and '.' for a clear one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace art {

constexpr uint8_t kNoColor = 0xFF;

constexpr uint8_t PanelColor(char c) {
  switch (c) {
    case '.': return 14;
    case '-': return 1;
    case '#': return 0;
    case 'o': return 15;
    default: return kNoColor;
  }
}

constexpr bool Has(const char* set, char c) {
  for (; *set != '\0'; ++set)
    if (*set == c) return true;
  return false;
}

// Every row exactly `width` characters long, every character one of `chars`.
template <size_t Rows>
constexpr bool Fits(const char* const (&rows)[Rows], int width, const char* chars) {
  for (const char* row : rows) {
    if (row == nullptr) return false;
    int n = 0;
    for (; row[n] != '\0'; ++n)
      if (!Has(chars, row[n])) return false;
    if (n != width) return false;
  }
  return true;
}

constexpr const char kPanelChars[] = ".-#o";
constexpr const char kBitmapChars[] = ".#";

// A picture as colour indices, row by row.
template <int W, int H>
struct Pixels {
  uint8_t c[H][W];
};

template <int W, int H>
constexpr Pixels<W, H> ParsePanel(const char* const (&rows)[H]) {
  Pixels<W, H> p{};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p.c[y][x] = PanelColor(rows[y][x]);
  return p;
}

// Rows of planar cells: byte p of a cell is plane p, bit 7 - k of each byte
// the pixel at position k (0 leftmost) of the cell's eight.
template <int Rows, int Cells>
struct Planar {
  uint32_t cell[Rows][Cells];
};

template <int W, int H>
constexpr Planar<H, W / 8> Pack(const Pixels<W, H>& p) {
  static_assert(W % 8 == 0, "a planar picture is a whole number of cells wide");
  Planar<H, W / 8> out{};
  for (int y = 0; y < H; ++y)
    for (int c = 0; c < W / 8; ++c) {
      uint32_t v = 0;
      for (int k = 0; k < 8; ++k)
        for (int plane = 0; plane < 4; ++plane)
          if ((p.c[y][8 * c + k] >> plane) & 1) v |= uint32_t{0x80} >> k << (8 * plane);
      out.cell[y][c] = v;
    }
  return out;
}

// One-colour bitmap rows: bit 7 of each byte is the leftmost of its pixels.
template <int Bytes, int H>
struct Bits {
  uint8_t row[H][Bytes];
};

template <int Bytes, int H>
constexpr Bits<Bytes, H> ParseBits(const char* const (&rows)[H]) {
  Bits<Bytes, H> b{};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < 8 * Bytes; ++x)
      if (rows[y][x] == '#') b.row[y][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return b;
}

}  // namespace art

// The initializer of a named table of rows of 20 values, taken row by row from
// a compile-time table `t` (a C array cannot be initialized from another one):
// M74_ROWSn(f, t, r) lists rows r .. r + n - 1, each as M74_ROW20 (a braced row
// of a two-dimensional table) or M74_FLAT20 (20 values of a flat one).
#define M74_VALUES20(t, r)                                                                      \
  t[r][0], t[r][1], t[r][2], t[r][3], t[r][4], t[r][5], t[r][6], t[r][7], t[r][8], t[r][9],     \
      t[r][10], t[r][11], t[r][12], t[r][13], t[r][14], t[r][15], t[r][16], t[r][17], t[r][18], \
      t[r][19]
#define M74_ROW20(t, r) {M74_VALUES20(t, r)},
#define M74_FLAT20(t, r) M74_VALUES20(t, r),
#define M74_ROWS1(f, t, r) f(t, r)
#define M74_ROWS2(f, t, r) M74_ROWS1(f, t, r) M74_ROWS1(f, t, (r) + 1)
#define M74_ROWS4(f, t, r) M74_ROWS2(f, t, r) M74_ROWS2(f, t, (r) + 2)
#define M74_ROWS8(f, t, r) M74_ROWS4(f, t, r) M74_ROWS4(f, t, (r) + 4)
#define M74_ROWS16(f, t, r) M74_ROWS8(f, t, r) M74_ROWS8(f, t, (r) + 8)
#define M74_ROWS32(f, t, r) M74_ROWS16(f, t, r) M74_ROWS16(f, t, (r) + 16)
#define M74_ROWS64(f, t, r) M74_ROWS32(f, t, r) M74_ROWS32(f, t, (r) + 32)
#define M74_ROWS128(f, t, r) M74_ROWS64(f, t, r) M74_ROWS64(f, t, (r) + 64)
