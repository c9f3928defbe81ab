// Text on the low layer: glyph cells of a font (fonts.h) painted into the
// picture buffer a glyph row at a time, as up to three masked cell writes.
#include "graphics/dirty.h"
#include "graphics/fonts.h"
#include "graphics/graphics.h"

namespace {

constexpr int kMaxTextBytes = 256;   // a text counts up to its NUL, but no further
constexpr int kMaxGlyphWidth = 16;
constexpr int kMaxGlyphRows = 24;
constexpr int kRowsOffset = 16;      // the row words within a cell

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
// Codes are bytes: only the low byte of a 16-bit code chooses the cell.
const uint8_t* Cell(const uint8_t* font, uint16_t c) { return font + (c & 0xFF) * kFontCellBytes; }
uint16_t Width(const uint8_t* cell) { return Word(cell); }
uint16_t Height(const uint8_t* cell) { return Word(cell + 2); }

// The planar value with every plane byte equal to `bits`.
uint32_t AllPlanes(uint8_t bits) { return bits * 0x01010101u; }

// The solid planar value of a colour: plane p is 0xFF where bit p is set.
uint32_t Solid(uint16_t color) {
  uint32_t v = 0;
  for (int p = 0; p < 4; ++p)
    if (color & (1u << p)) v |= 0xFFu << (8 * p);
  return v;
}

// Paints the pixels of `bits` in `solid` at cell `address`; the others keep
// their colour.
void PaintCell(uint16_t address, uint8_t bits, uint32_t solid) {
  if (bits == 0) return;
  uint32_t planes = AllPlanes(bits);
  uint32_t value = (VMEM[address] & ~planes) | (solid & planes);
  if (address < kScreenCellCount && VMEM[address] != value) {
    ScreenDirty = true;
    DirtyMarkCell(address);
  }
  VMEM[address] = value;
}

}  // namespace

uint16_t Char_(uint16_t x, uint16_t y, uint16_t c, const uint8_t* font, uint16_t color,
               int16_t bkcolor) {
  const uint8_t* cell = Cell(font, c);
  uint16_t width = Width(cell), height = Height(cell);
  if (width == 0 || height == 0) return static_cast<uint16_t>(x + width);
  // The fonts keep to 16 x 24; the limits only keep the masks' index in range.
  int w = width < kMaxGlyphWidth ? width : kMaxGlyphWidth;
  int h = height < kMaxGlyphRows ? height : kMaxGlyphRows;
  int s = x % 8;
  int m = (w - 1) * 8 + s;
  const uint8_t masks[3] = {MASK1[m], MASK2[m], MASK3[m]};
  uint32_t fg = Solid(color);
  uint32_t bg = Solid(static_cast<uint16_t>(bkcolor));
  for (int r = 0; r < h; ++r) {
    // The row as a 24-bit run over the three cells it may touch.
    uint32_t run = static_cast<uint32_t>(Word(cell + kRowsOffset + 2 * r)) << 8 >> s;
    // Addresses are 16-bit and wrap, as in the video segment.
    auto first = static_cast<uint16_t>(kPictureBase + (y + r) * kRowCells + x / 8);
    for (int k = 0; k < 3; ++k) {
      auto address = static_cast<uint16_t>(first + k);
      auto set = static_cast<uint8_t>(run >> (16 - 8 * k) & masks[k]);
      PaintCell(address, set, fg);
      if (bkcolor >= 0) PaintCell(address, static_cast<uint8_t>(masks[k] & ~set), bg);
    }
  }
  return static_cast<uint16_t>(x + width);
}

uint16_t Text_(uint16_t x, uint16_t y, const char* str, const uint8_t* font, uint16_t color,
               int16_t bkcolor) {
  for (int i = 0; i < kMaxTextBytes && str[i] != 0; ++i)
    x = Char_(x, y, static_cast<uint8_t>(str[i]), font, color, bkcolor);
  return x;
}

uint16_t GetTextWidth_(const char* str, const uint8_t* font) {
  uint16_t sum = 0;
  for (int i = 0; i < kMaxTextBytes && str[i] != 0; ++i)
    sum = static_cast<uint16_t>(sum + Width(Cell(font, static_cast<uint8_t>(str[i]))));
  return sum != 0 ? static_cast<uint16_t>(sum - 1) : 0;
}

uint16_t GetTextHeight_(const char* str, const uint8_t* font) {
  uint16_t height = 0;
  for (int i = 0; i < kMaxTextBytes && str[i] != 0; ++i) {
    uint16_t h = Height(Cell(font, static_cast<uint8_t>(str[i])));
    if (h > height) height = h;
  }
  return height;
}

uint16_t GetCharWidth_(uint16_t c, const uint8_t* font) { return Width(Cell(font, c)); }
uint16_t GetCharHeight_(uint16_t c, const uint8_t* font) { return Height(Cell(font, c)); }
