// The low drawing layer: video memory and the primitives that work on it.
//
// Video memory is 65536 cells, each 8 horizontally adjacent pixels of 4 bits
// in planar form: byte p of the cell is plane p, bit 7 - k of each plane byte
// belongs to the pixel at position k (0 leftmost). The screen (640 x 480) lies
// at cell 0, the picture buffer (640 x 279, of which the top-left 320 x 240 is
// the picture every screen draws) at kPictureBase, and kScratchCell is the
// scratch cell of Write_. Every address is a 16-bit number and wraps, as the
// video segment did: no drawing, however far off, touches anything else.
//
// Coordinates, colours and masks are 16-bit words; only the low 4 bits of a
// colour count. Ends of lines and rectangles are inclusive, in either order.
#pragma once
#include <cstdint>

constexpr uint32_t kVideoCells = 65536;
constexpr uint16_t kRowCells = 80;          // cells per row, screen and picture buffer
constexpr uint16_t kPictureBase = 40000;
constexpr uint16_t kPictureRows = 279;
constexpr uint16_t kScratchCell = 65535;
constexpr uint16_t kScreenCellCount = 38400;
constexpr uint16_t kRefreshTarget = 9602;   // the picture shows at screen x 16, y 120

extern uint32_t VMEM[kVideoCells];
extern const uint32_t cmask[16];            // solid planar value of each colour

// Set whenever a screen cell changes (which ones: graphics/dirty.h);
// PresentScreen clears it.
extern bool ScreenDirty;

void PutPixel_(uint16_t x, uint16_t y, uint16_t color);
// PutPixel_ of the pixels of x..x+7 whose bits are set in `bits`, the
// leftmost highest (x a multiple of 8): a byte of a one-colour bitmap.
void PutPixelByte_(uint16_t x, uint16_t y, uint8_t bits, uint16_t color);
uint16_t GetPixel_(uint16_t x, uint16_t y);   // screen coordinates
// GetPixel_ of the n pixels of row y from x on, two a byte, the left one in
// the high four bits (x and n even): a row of a 4-bit bitmap.
void GetPixelPairs_(uint16_t x, uint16_t y, uint16_t n, uint8_t* out);
// n cells from a take the n values, as n Write_ calls would leave them.
void WriteCells_(uint16_t a, const uint32_t* values, uint16_t n);
void VLine_(uint16_t x, uint16_t ys, uint16_t ye, uint16_t color);
void HLine_(uint16_t xs, uint16_t xe, uint16_t y, uint16_t color);
void DVLine_(uint16_t x, uint16_t ys, uint16_t ye, uint16_t mask, uint16_t color);
void DHLine_(uint16_t xs, uint16_t xe, uint16_t y, uint16_t mask, uint16_t color);
void Line_(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye, uint16_t color);
void FillWin_(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint16_t color);
uint32_t Read_(uint16_t address);
void Write_(uint16_t address, uint32_t value);
void Refresh_(uint16_t destination, uint16_t source);
void CLRSCR_();

// Text on the low layer: `font` is a font's data (fonts.h); bkcolor < 0 is
// transparent.
uint16_t Char_(uint16_t x, uint16_t y, uint16_t c, const uint8_t* font, uint16_t color,
               int16_t bkcolor);
uint16_t Text_(uint16_t x, uint16_t y, const char* str, const uint8_t* font, uint16_t color,
               int16_t bkcolor);
uint16_t GetTextWidth_(const char* str, const uint8_t* font);
uint16_t GetTextHeight_(const char* str, const uint8_t* font);
uint16_t GetCharWidth_(uint16_t c, const uint8_t* font);
uint16_t GetCharHeight_(uint16_t c, const uint8_t* font);

// Display start-up and close on the low layer: 0, or 1 when the 640 x 480,
// 16-colour mode is not available (the previous mode is then kept).
int InitGraph_(const uint8_t* palette);
void CloseGraph_();

// The program's palette: 16 entries of red, green, blue, 6-bit levels.
extern const uint8_t PALETTE[16][3];
extern uint8_t OLDPALETTE[16][3];
extern uint8_t VIDEOMODE;

// Shows the screen through the display service if it changed since it was
// last shown, with the rectangles that changed. The main loop calls it once
// per pass.
void PresentScreen();
