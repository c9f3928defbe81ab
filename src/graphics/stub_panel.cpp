// Temporary empty definitions; replaced module by module.
#include "graphics/graphapi.h"
#include "graphics/panel.h"

const uint32_t FnSw[kPlateRows][kPlateCells] = {};
int16_t Fn1F = -1, Fn2F = -1, Fn3F = -1, Fn4F = -1, FnSwF = -1;
void DispPnl(int16_t, int16_t, int16_t, int16_t, int16_t) {}
void Logo(uint8_t, uint8_t, const uint8_t*) {}
const uint8_t LOGO[3203] = {20, 160, 9};
