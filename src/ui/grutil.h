// Screen elements: frame, labels, buttons, value windows, lists, indicators.
// All draw into the picture (graphapi.h) and keep no state of their own.
#pragma once
#include <cstdint>

// The soft-key captions: entry 2k-2 the upper, 2k-1 the lower caption of key
// Fk; nullptr is no caption. Emptied by the dispatcher on every pass.
constexpr int kBtns = 8;
extern const char* Btns[kBtns];

// Set by every element whose colour the blink phase decided; the dispatcher
// clears it before a screen draws, so that it tells whether the picture blinks.
extern bool BlinkLooked;

void CText(uint16_t x, uint8_t y, const char* str, uint8_t font, uint8_t color);
void RText(uint16_t x, uint8_t y, const char* str, uint8_t font, uint8_t color);
void ScrBkgr();
void LogoBkgr();
void Sunken(uint16_t x0, uint8_t y0, uint16_t x1, uint8_t y1);   // the sunken frame
void FZone1(uint16_t xl, uint8_t yl, uint16_t xh, uint8_t yh, uint8_t color);
void FZone1S(uint16_t xl, uint8_t yl, uint16_t xh, uint8_t yh, uint8_t color);
void Box(uint16_t xl, uint8_t yl, uint16_t xh, uint8_t yh);
void Label(const char* L);
void PgmLabel(const char* P);
void Buttons(const char* const* BTxt);

void WinL(uint16_t x, uint8_t y, const char* ltxt, const char* rtxt);
void WinS(uint16_t x, uint8_t y, const char* lbl, const char* txt);
void PgmInfo(uint16_t x, uint8_t y, uint16_t w, const char* txt);
// ltxt/rtxt may be nullptr (no column), as may their entries; pos may be
// nullptr when all rows fit.
void List(uint16_t x, uint8_t y, uint16_t w, uint8_t h, const char* const* ltxt,
          const char* const* rtxt, uint8_t n, uint8_t sel, uint8_t* pos, uint8_t hlt);

void HandWheel(uint16_t x, uint8_t y, uint8_t mode);
void ZBarGraph(int16_t x, int16_t lx, int16_t px, uint8_t sts);
void OldLCD(uint16_t x, uint8_t y);
