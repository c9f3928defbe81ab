// Temporary empty definitions; replaced module by module.
#include "graphics/fonts.h"
#include "graphics/gcemu.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"
#include "graphics/panel.h"

// Only Read_ and Write_ touch video memory here; the drawing, clearing and presenting calls do
// nothing, and pixel reads return 0 whatever the cells hold. Start-up saves neither mode nor
// palette, so closing has nothing to restore and the calls need no set order.
uint32_t VMEM[kVideoCells];
const uint32_t cmask[16] = {};
bool ScreenDirty;
void PutPixel_(uint16_t, uint16_t, uint16_t) {}
uint16_t GetPixel_(uint16_t, uint16_t) { return 0; }
void VLine_(uint16_t, uint16_t, uint16_t, uint16_t) {}
void HLine_(uint16_t, uint16_t, uint16_t, uint16_t) {}
void DVLine_(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
void DHLine_(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
void Line_(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
void FillWin_(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
// The address is not checked, so VMEM must have a cell for each 16-bit value up to 65535.
uint32_t Read_(uint16_t a) { return VMEM[a]; }
// Replaces the whole cell, all planes at once, and leaves ScreenDirty as it was.
void Write_(uint16_t a, uint32_t v) { VMEM[a] = v; }
void Refresh_(uint16_t, uint16_t) {}
void CLRSCR_() {}
// 0 means success; the palette pointer is never read.
int InitGraph_(const uint8_t*) { return 0; }
void CloseGraph_() {}
const uint8_t PALETTE[16][3] = {};
uint8_t OLDPALETTE[16][3];
uint8_t VIDEOMODE;
void PresentScreen() {}
void Pixel(uint16_t, uint8_t, uint8_t) {}
uint8_t GetPixel(uint16_t, uint16_t) { return 0; }
void VLine(uint16_t, uint8_t, uint8_t, uint8_t) {}
void HLine(uint16_t, uint16_t, uint8_t, uint8_t) {}
void DotVLine(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void DotHLine(uint16_t, uint16_t, uint8_t, uint8_t, uint8_t) {}
void Line(uint16_t, uint8_t, uint16_t, uint8_t, uint8_t) {}
void FillWin(uint16_t, uint8_t, uint16_t, uint8_t, uint8_t) {}
void ClrScr(uint8_t) {}
void Refresh() {}
int InitGraph() { return 0; }
void CloseGraph() {}
