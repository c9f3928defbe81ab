// Font sheet: every glyph cell of the four fonts enlarged with its code,
// and sample texts and pictograms drawn with Text as the screens draw them,
// at 1:1 and enlarged, written as a PNG.
//
//   build/fontsheet [output.png]      (default: docs/fonts.png)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "png/png.h"
#include "ui/kamenicky.h"

namespace {

constexpr int kCanvasWidth = 1120;
constexpr int kMargin = 12;
constexpr int kZoom = 3;          // enlargement of the cells
constexpr int kLabelZoom = 2;     // enlargement of the code labels
// Palette indices, not RGB values; Rgb turns them into colours when the canvas is written.
constexpr uint8_t kPaper = 15, kInk = 0, kCellShade = 14, kFrame = 1, kHeading = 2;

// Scales palette levels of 0..63 to 0..255 in integers: 63 gives 255 and 42 gives 170. The mask
// keeps the index within 16 entries.
uint32_t Rgb(uint8_t color) {
  const uint8_t* p = PALETTE[color & 15];
  auto level = [](uint8_t v) { return static_cast<uint32_t>(v * 255 / 63); };
  return level(p[0]) << 16 | level(p[1]) << 8 | level(p[2]);
}

// A picture of fixed width that gets taller as it is drawn on. Rows lie one after another, so
// px.size() stays width * height, and adding rows at the end leaves the drawn pixels in place;
// changing width after drawing would shear them.
struct Canvas {
  int width = kCanvasWidth, height = 0;
  std::vector<uint8_t> px;   // palette indices
  void Grow(int h) {
    if (h > height) {
      px.resize(static_cast<size_t>(width) * h, kPaper);
      height = h;
    }
  }
  void Set(int x, int y, uint8_t c) {
    // Clips at the left, right and top. There is no lower limit: a pixel below the last row adds
    // rows of paper down to it.
    if (x < 0 || x >= width || y < 0) return;
    Grow(y + 1);
    px[static_cast<size_t>(y) * width + x] = c;
  }
  void Block(int x, int y, int w, int h, uint8_t c) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) Set(x + i, y + j, c);
  }
};

// Font words are stored low byte first, so the bytes 0x34 0x12 read as 0x1234.
int Word(const uint8_t* at) { return at[0] | at[1] << 8; }
const uint8_t* CellOf(const uint8_t* font, int code) { return font + code * kFontCellBytes; }
int WidthOf(const uint8_t* font, int code) { return Word(CellOf(font, code)); }
int HeightOf(const uint8_t* font, int code) { return Word(CellOf(font, code) + 2); }
// The row bitmaps start 16 bytes into the cell, one word per row, with the leftmost pixel in bit
// 15: a row word of 0x8000 lights just k = 0. k must stay within 0..15, or the shift count turns
// negative.
bool Pixel(const uint8_t* font, int code, int k, int r) {
  return Word(CellOf(font, code) + 16 + 2 * r) >> (15 - k) & 1;
}

// A glyph straight from its cell, enlarged; `shade` fills the cell's clear pixels.
int Glyph(Canvas& c, int x, int y, const uint8_t* font, int code, int zoom, uint8_t ink,
          int shade = -1) {
  int w = WidthOf(font, code), h = HeightOf(font, code);
  for (int r = 0; r < h; ++r)
    for (int k = 0; k < w; ++k) {
      bool on = Pixel(font, code, k, r);
      if (on || shade >= 0)
        c.Block(x + k * zoom, y + r * zoom, zoom, zoom, on ? ink : static_cast<uint8_t>(shade));
    }
  return x + w * zoom;
}

// Labels in the tiny character set.
int Label(Canvas& c, int x, int y, const std::string& s, int zoom, uint8_t ink) {
  for (char ch : s) {
    // Moves ASCII into the upper half of the font, where this set lies: 'A', 0x41, becomes cell
    // 0xC1.
    int code = (static_cast<uint8_t>(ch) & 0x7F) + 0x80;
    x = Glyph(c, x, y, FontSYMBOL, code, zoom, ink);
  }
  return x;
}

// Every cell of a font that has a size, enlarged on its shaded cell, with its
// code; a cell of height only shows as a thin mark.
int Table(Canvas& c, int y, const char* name, const uint8_t* font) {
  Label(c, kMargin, y, name, 3, kHeading);
  y += 7 * 3 + 10;
  constexpr int kLabelHeight = 7 * kLabelZoom + 4;
  int x = kMargin, row_height = 0;
  for (int code = 0; code < kFontCells; ++code) {
    int w = WidthOf(font, code), h = HeightOf(font, code);
    // An empty cell takes no place in the table, so the printed codes may skip.
    if (w == 0 && h == 0) continue;
    // At least as wide as the two digits of the code, 2 * 6 * 2 = 24 pixels, plus a gap of 8: a
    // glyph 5 wide gets a tile of 32, one 16 wide gets 56.
    int tile = std::max(w * kZoom, 2 * 6 * kLabelZoom) + 8;
    // Tested before the tile is drawn, while row_height still holds the tallest glyph of the row
    // being left.
    if (x + tile > c.width - kMargin) {
      x = kMargin;
      y += kLabelHeight + row_height + 10;
      row_height = 0;
    }
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", code);
    Label(c, x, y, hex, kLabelZoom, kFrame);
    // Glyph draws nothing at width 0, so the mark is what shows that the cell has a height.
    if (w == 0) c.Block(x, y + kLabelHeight, 1, h * kZoom, kFrame);
    Glyph(c, x, y + kLabelHeight, font, code, kZoom, kInk, kCellShade);
    row_height = std::max(row_height, h * kZoom);
    x += tile;
  }
  // Steps past the last row, which no wrap has accounted for, and leaves 28 pixels before the next
  // table.
  return y + kLabelHeight + row_height + 28;
}

// ---- texts drawn through the text interface, read back from the picture buffer ----

struct Sample {
  uint16_t x;
  uint8_t y;
  const char* text;
  uint8_t font, color;
};

// These strings hold font codes directly, without the _k conversion. Here a character is its ASCII
// code plus 0x80, as 'X', 0x58, is 0xD8. A hex escape swallows every hex digit after it, so a
// plain digit or a letter A to F must not follow one directly.
const char kLargeValue[] = "\xD8\xBE\x02\xAD\xB1\xB2\xB3\xAE\xB4\xB5\xB6";   // X> -123.456
const char kLargeZ[] = "\xDA\xBD\x02\xB0\xAE\xB0\xB0\xB5";                   // Z= 0.005
const char kLargeAV[] = "\xC1\xAA\x02\xB7\xB8\xB9\xAE\xB0\xCD\xD6\xBC";
const char kSystemSmall[] = "\xB1\xB0\xB0\xA5  \xAD\xB5\xA6  \xB0\xAE\xB1\xB2";   // 100% -5µ 0.12
const char kSmallSmall[] = "\xDA\xBD\xB1\xB2\xAE\xB5  \xC1\xC2\xC3\xC4\xC5\xC6 \xAD\xB9";
const char kChecks[] = "\xF0 \xF1 ZOFF";
const char kLcd[] = "\xCD\xB7\xB4\xA0\xD2\xC5\xC1\xC4\xD9\xA0\xFE\xA0\xFF\xA0\xDC\xB1\xB2";
const char kPlunge[] = "\x30\x15\x22\x23";
const char kLongitudinal[] = "\x31\x32\x15\x24\x25";
const char kGroup[] = "\x37\x38\x15\x22\x23";
const char kDressing[] = "\x36";
const char kMenu[] = "\x20\x21";
const char kMachines[] = "\x30\x15\x31\x32\x15\x33\x15\x34\x15\x35\x15\x36\x15\x37\x38";
const char kHandLabel[] = "\x81\x01";
const char kDia[] = "\x44\x7F\x41";

const Sample kSamples[] = {
    {4, 2, "Obrazovka není aktualizována"_k, SMALL, kInk},
    {4, 16, "Přídavek na broušení, Šířka kotouče, Vyjiskřování v nule"_k, SMALL, kInk},
    {4, 30, "ČčĎďĚěÍíŇňÓóŘřŠšŤťÚúŮůÝýŽžÁáÉé üäÄöÜ"_k, SMALL, kInk},
    {230, 30, "\xE1", SMALL, kInk},
    {4, 44, "0123456789 O0 Il1| ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz"_k, SMALL,
     kInk},
    {4, 58, "SYSTEM: SET OFFS GO\x03TO  Override  0123456789 O0 Il1 -+.,:;!?()[]<>=*/%&#$@\x7F",
     SYSTEM, kInk},
    {4, 72, kSystemSmall, SYSTEM, kInk},
    {120, 72, kSmallSmall, SMALL, kInk},
    {250, 70, kChecks, SMALL, kInk},
    {330, 72, kLcd, SYMBOL, kInk},
    {4, 86, "Šířka kotouče"_k, LARGE, kInk},
    {230, 86, "Vyjiskřování"_k, LARGE, kInk},
    {4, 112, "Přídavek ďťň 0123456789"_k, LARGE, kInk},
    {360, 112, kHandLabel, LARGE, kInk},
    {390, 112, kDia, LARGE, kInk},
    {450, 112, "O0Il1"_k, LARGE, kInk},
    {4, 138, kLargeValue, LARGE, kInk},
    {170, 138, kLargeZ, LARGE, kInk},
    {290, 138, kLargeAV, LARGE, kInk},
    {4, 160, kPlunge, SYMBOL, kInk},
    {80, 160, kLongitudinal, SYMBOL, kInk},
    {172, 160, kGroup, SYMBOL, kInk},
    {250, 160, kDressing, SYMBOL, kInk},
    {280, 160, kMenu, SYMBOL, kInk},
    {330, 160, kMachines, SYMBOL, kInk},
};
// Rows read back from the picture; a sample reaching below them is cut off on the sheet.
constexpr int kSampleRows = 216;

// Each byte of a cell is one colour plane for 8 pixels, so a set colour bit fills its byte: colour
// 14, binary 1110, gives 0xFFFFFF00.
void ClearPicture(uint8_t color) {
  uint32_t solid = 0;
  for (int p = 0; p < 4; ++p)
    if (color >> p & 1) solid |= 0xFFu << (8 * p);
  for (int a = kPictureBase; a < kPictureBase + kPictureRows * kRowCells; ++a) VMEM[a] = solid;
}

// Gathers one bit from each plane byte, the leftmost pixel being bit 7. For x = 10, y = 0 that is
// the second cell, bits 5, 13, 21 and 29. An x past the end of the row would read from the next
// row.
int PicturePixel(int x, int y) {
  uint32_t v = VMEM[kPictureBase + y * kRowCells + x / 8];
  int c = 0;
  for (int p = 0; p < 4; ++p) c |= (v >> (8 * p + 7 - x % 8) & 1) << p;
  return c;
}

// The hand wheel with each mark, and the help pictogram, in their colours.
void Indicators() {
  const uint16_t x0 = 4;
  // Mode 0 is the bare wheel; modes 1 to 3 add the marks 0x12 to 0x14 above it.
  for (int mode = 0; mode <= 3; ++mode) {
    uint16_t x = static_cast<uint16_t>(x0 + 24 * mode);
    Char(x, 197, 0x10, SYMBOL, 0);
    Char(x, 197, 0x11, SYMBOL, 13);
    if (mode != 0) Char(x, 190, static_cast<uint8_t>(0x11 + mode), SYMBOL, 0);
  }
  const uint16_t hx = 110;
  const uint8_t hy = 192;
  // A glyph is drawn in one colour, so the pictogram is built from layers laid over the same
  // origin.
  Text(hx, hy, "\x16\x17", SYMBOL, 0);
  Text(hx, hy, "\x18\x19", SYMBOL, 11);
  Char(hx, hy, 0x1A, SYMBOL, 7);
  Char(hx + 14, hy, 0x1B, SYMBOL, 6);
  Text(hx, hy, "\x1C\x1D", SYMBOL, 13);
  Text(hx + 31, hy + 3, "Hlavní menu"_k, SMALL, 0);
}

int Samples(Canvas& c, int y) {
  Label(c, kMargin, y, "TEXT 1:1 AND 2:1", 3, kHeading);
  y += 7 * 3 + 10;
  // The picture buffer must be cleared before the texts and read back after the last of them,
  // since they all share VMEM.
  ClearPicture(14);
  for (const Sample& s : kSamples) Text(s.x, s.y, s.text, s.font, s.color);
  Indicators();
  // Doubled, 540 columns end at 12 + 1080 = 1092, inside the canvas width of 1120; Set would drop
  // anything beyond it.
  constexpr int kWidth = 540;
  for (int py = 0; py < kSampleRows; ++py)
    for (int px = 0; px < kWidth; ++px) {
      auto color = static_cast<uint8_t>(PicturePixel(px, py));
      c.Set(kMargin + px, y + py, color);
      c.Block(kMargin + 2 * px, y + kSampleRows + 12 + 2 * py, 2, 2, color);
    }
  // The plain copy takes 216 rows and the doubled one 432, with 12 blank rows after each.
  return y + 3 * kSampleRows + 24;
}

bool WriteCanvas(const std::string& path, const Canvas& c) {
  std::vector<uint32_t> rgb(c.px.size());
  for (size_t i = 0; i < c.px.size(); ++i) rgb[i] = Rgb(c.px[i]);
  return WritePng(path, c.width, c.height, rgb.data());
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "docs/fonts.png";
  Canvas c;
  int y = kMargin;
  // Each section returns the y where the next one starts.
  y = Samples(c, y);
  y = Table(c, y, "SYSTEM", FontSYSTEM);
  y = Table(c, y, "SMALL", FontSMALL);
  y = Table(c, y, "LARGE", FontLARGE);
  y = Table(c, y, "SYMBOL", FontSYMBOL);
  // Keeps the blank space under the last table, as the canvas otherwise ends at the lowest pixel
  // drawn.
  c.Grow(y);
  if (!WriteCanvas(out, c)) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d x %d\n", out.c_str(), c.width, c.height);
  return 0;
}
