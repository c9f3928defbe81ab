// Glyph art: one glyph as rows of text, one character per pixel ('#' set,
// '.' clear), top row first. Each row is as long as the cell is wide and there
// are as many rows as the cell is high, so the art shows the whole cell,
// including the gap to the next character. fonts.cpp turns the art into cells
// at compile time and checks it against the font's metrics.
#pragma once
#include <cstdint>

namespace fontart {

constexpr int kMaxRows = 24;

struct Glyph {
  uint8_t code;
  const char* rows[kMaxRows];
};

}  // namespace fontart
