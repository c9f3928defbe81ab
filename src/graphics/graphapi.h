// The drawing interface that widgets and screens call.
//
// Picture coordinates: x 0..319 (unsigned 16-bit), y 0..239 (unsigned 8-bit),
// origin top left, ends inclusive, nothing clipped. What is drawn at x 320..639
// or y 240..255 stays in the picture buffer and is never shown.
#pragma once
#include <cstdint>

// Font ids; any other id means SYSTEM.
constexpr uint8_t SYSTEM = 0;   // 12 rows, ASCII
constexpr uint8_t SMALL = 1;    // 12 rows, Czech letters
constexpr uint8_t LARGE = 2;    // 24 rows
constexpr uint8_t SYMBOL = 3;   // pictograms and a tiny 6 x 7 character set

void Pixel(uint16_t x, uint8_t y, uint8_t color);
uint8_t GetPixel(uint16_t x, uint16_t y);   // screen coordinates, as last presented
void VLine(uint16_t x, uint8_t ys, uint8_t ye, uint8_t color);
void HLine(uint16_t xs, uint16_t xe, uint8_t y, uint8_t color);
void DotVLine(uint16_t x, uint8_t ys, uint8_t ye, uint8_t color, uint8_t mask);
void DotHLine(uint16_t xs, uint16_t xe, uint8_t y, uint8_t color, uint8_t mask);
void Line(uint16_t xs, uint8_t ys, uint16_t xe, uint8_t ye, uint8_t color);
void FillWin(uint16_t left, uint8_t top, uint16_t right, uint8_t bottom, uint8_t color);
void ClrScr(uint8_t color);
void Refresh();

// Text: strings are NUL-terminated Kamenicky bytes, at most 256 of them count.
uint16_t Char(uint16_t x, uint8_t y, uint8_t c, uint8_t font, uint8_t color);
uint16_t Text(uint16_t x, uint8_t y, const char* str, uint8_t font, uint8_t color);
uint16_t GetTextWidth(const char* str, uint8_t font);
uint16_t GetTextHeight(const char* str, uint8_t font);
uint8_t GetCharWidth(uint8_t c, uint8_t font);
uint8_t GetCharHeight(uint8_t c, uint8_t font);

// Display start-up: 0 when the display is open, 1 when the memory of the
// graphics-controller emulation could not be had.
int InitGraph();
void CloseGraph();

// The operator panel beside the picture: keys 0 or 1, switch position 0..4.
void DispPnl(int16_t fn1, int16_t fn2, int16_t fn3, int16_t fn4, int16_t fnsw);

// A one-colour bitmap: byte 0 width in bytes, byte 1 height, byte 2 colour,
// then the rows. x is in units of 8 pixels.
void Logo(uint8_t x, uint8_t y, const uint8_t* logo);
extern const uint8_t LOGO[3203];
