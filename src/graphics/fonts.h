// The four bitmap fonts.
//
// A font is 256 cells of 64 bytes, cell c for character code c: bytes 0..1
// width (little-endian, 0..16, also the advance), 2..3 height (0..24), 4..15
// zero, 16..63 the 24 rows as little-endian words, bit 15 the leftmost column.
#pragma once
#include <cstdint>

constexpr int kFontCells = 256;
constexpr int kFontCellBytes = 64;
constexpr int kFontBytes = kFontCells * kFontCellBytes;

extern const uint8_t FontSYSTEM[kFontBytes];
extern const uint8_t FontSMALL[kFontBytes];
extern const uint8_t FontLARGE[kFontBytes];
extern const uint8_t FontSYMBOL[kFontBytes];

// The font of a font id (graphapi.h); any other id gives SYSTEM.
const uint8_t* FontData(uint8_t font);

// Glyph masks of a glyph row: for width w (1..16) at x, index (w - 1) * 8 + x mod 8,
// the glyph's columns that fall into the first, second and third cell.
extern const uint8_t MASK1[128];
extern const uint8_t MASK2[128];
extern const uint8_t MASK3[128];
