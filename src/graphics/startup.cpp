// Display start-up and close on the low layer: the mode switch, the palette
// and the blanking around them.
#include "graphics/graphics.h"
#include "platform/display.h"
#include "platform/wait.h"

// 6-bit red, green, blue of each colour index.
const uint8_t PALETTE[16][3] = {
    {0, 0, 0},    {32, 32, 32}, {0, 0, 40},  {0, 29, 63},   // black, dark grey, dark blue, light blue
    {0, 40, 0},   {0, 63, 0},   {0, 40, 40}, {0, 63, 63},   // dark green, green, dark cyan, cyan
    {40, 0, 0},   {63, 0, 0},   {40, 0, 40}, {63, 0, 63},   // dark red, red, dark magenta, magenta
    {40, 40, 0},  {63, 63, 0},  {48, 48, 48}, {63, 63, 63}, // olive, yellow, light grey, white
};
uint8_t OLDPALETTE[16][3];
uint8_t VIDEOMODE;

namespace {
// The monitor needs its time to settle on a new mode; it stays blanked meanwhile.
constexpr unsigned kSettleMs = 400;

void ReadPalette(uint8_t palette[16][3]) {
  for (int k = 0; k < 16; ++k) DisplayReadDac(kAttributeEntry[k], palette[k]);
}

void WritePalette(const uint8_t* palette) {
  for (int k = 0; k < 16; ++k) DisplayWriteDac(kAttributeEntry[k], palette + 3 * k);
}

void SwitchMode(uint8_t mode) {
  DisplaySetMode(mode);
  DisplayBlank(true);   // the switch unblanks
}

void Settle() {
  Delay(kSettleMs);
  DisplayBlank(false);
}
}  // namespace

int InitGraph_(const uint8_t* palette) {
  DisplayBlank(true);
  VIDEOMODE = DisplayGetMode();
  SwitchMode(kMode640x480x16);
  CLRSCR_();   // the PC's mode switch clears video memory
  if (DisplayGetMode() != kMode640x480x16) {
    SwitchMode(VIDEOMODE);
    // The entries the old mode shows are what CloseGraph_ puts back.
    ReadPalette(OLDPALETTE);
    Settle();
    return 1;
  }
  ReadPalette(OLDPALETTE);
  WritePalette(palette);
  Settle();
  return 0;
}

void CloseGraph_() {
  CLRSCR_();
  DisplayBlank(true);
  SwitchMode(VIDEOMODE);
  WritePalette(&OLDPALETTE[0][0]);
  Settle();
}
