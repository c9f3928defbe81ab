// Text on the drawing interface: the font id chooses the font data, and text
// is always drawn transparent (the pixels between the strokes keep their colour).
#include "graphics/fonts.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"

namespace {

constexpr int16_t kTransparent = -1;

// Colours travel to the low layer sign-extended, which uses their low 4 bits.
uint16_t Colour(uint8_t color) { return static_cast<uint16_t>(static_cast<int8_t>(color)); }

}  // namespace

uint16_t Char(uint16_t x, uint8_t y, uint8_t c, uint8_t font, uint8_t color) {
  return Char_(x, y, c, FontData(font), Colour(color), kTransparent);
}

uint16_t Text(uint16_t x, uint8_t y, const char* str, uint8_t font, uint8_t color) {
  return Text_(x, y, str, FontData(font), Colour(color), kTransparent);
}

uint16_t GetTextWidth(const char* str, uint8_t font) { return GetTextWidth_(str, FontData(font)); }
uint16_t GetTextHeight(const char* str, uint8_t font) { return GetTextHeight_(str, FontData(font)); }

uint8_t GetCharWidth(uint8_t c, uint8_t font) {
  return static_cast<uint8_t>(GetCharWidth_(c, FontData(font)));
}
uint8_t GetCharHeight(uint8_t c, uint8_t font) {
  return static_cast<uint8_t>(GetCharHeight_(c, FontData(font)));
}
