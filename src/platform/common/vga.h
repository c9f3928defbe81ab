// What every display backend shares: the VGA palette after a mode switch and
// the conversion of planar screen cells to colours.
#pragma once
#include <cstdint>

struct ScreenRect;

// The palette a mode switch loads: entries 0..63 the EGA colours (bits 0..2
// blue, green, red at two thirds; bits 3..5 at one third), the rest black.
void VgaDefaultDac(uint8_t dac[256][3]);

// The 0xRRGGBB value of each of the 16 colour indices through the attribute
// map and the palette, 6-bit levels expanded to 8 bits; all black when `blank`.
void VgaColours(const uint8_t dac[256][3], bool blank, uint32_t colour[16]);

// Converts the cells of one rectangle of the screen (x and width whole cells,
// multiples of 8; kept inside the screen) to colour indices (when `index` is
// not null) and 0xRRGGBB values through `colour` (when `rgb` is not null). `index` and `rgb` are whole
// 640 x 480 pictures; only the rectangle's pixels are written.
void VgaConvertRect(const uint32_t* cells, const uint32_t colour[16], const ScreenRect& r,
                    uint8_t* index, uint32_t* rgb);

// Converts all kScreenCells planar cells to 640 x 480 colour indices (when
// `index` is not null) and 0xRRGGBB values through the attribute map and the
// palette. `blank` gives black everywhere.
void VgaConvert(const uint32_t* cells, const uint8_t dac[256][3], bool blank, uint8_t* index,
                uint32_t* rgb);

// One 6-bit level as 8 bits (0 -> 0, 63 -> 255).
constexpr uint8_t VgaLevel8(uint8_t level6) {
  return static_cast<uint8_t>((level6 & 63) << 2 | (level6 & 63) >> 4);
}
