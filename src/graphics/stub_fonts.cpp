// Temporary empty definitions; replaced module by module.
#include "graphics/fonts.h"
#include "graphics/graphapi.h"
#include "graphics/graphics.h"

// Text takes no room and paints nothing here: the glyph data and masks are zero-filled, drawing
// calls hand back the x they were given, and the measuring calls return 0.
const uint8_t FontSYSTEM[kFontBytes] = {};
const uint8_t FontSMALL[kFontBytes] = {};
const uint8_t FontLARGE[kFontBytes] = {};
const uint8_t FontSYMBOL[kFontBytes] = {};
// The font number is ignored, so an out-of-range one also yields a pointer to static storage.
const uint8_t* FontData(uint8_t) { return FontSYSTEM; }
// Indexed by (width - 1) * 8 + x % 8: width 16 at offset 7 gives 127, the last entry.
const uint8_t MASK1[128] = {};
const uint8_t MASK2[128] = {};
const uint8_t MASK3[128] = {};
uint16_t Char_(uint16_t x, uint16_t, uint16_t, const uint8_t*, uint16_t, int16_t) { return x; }
uint16_t Text_(uint16_t x, uint16_t, const char*, const uint8_t*, uint16_t, int16_t) { return x; }
uint16_t GetTextWidth_(const char*, const uint8_t*) { return 0; }
uint16_t GetTextHeight_(const char*, const uint8_t*) { return 0; }
uint16_t GetCharWidth_(uint16_t, const uint8_t*) { return 0; }
uint16_t GetCharHeight_(uint16_t, const uint8_t*) { return 0; }
uint16_t Char(uint16_t x, uint8_t, uint8_t, uint8_t, uint8_t) { return x; }
uint16_t Text(uint16_t x, uint8_t, const char*, uint8_t, uint8_t) { return x; }
uint16_t GetTextWidth(const char*, uint8_t) { return 0; }
uint16_t GetTextHeight(const char*, uint8_t) { return 0; }
uint8_t GetCharWidth(uint8_t, uint8_t) { return 0; }
uint8_t GetCharHeight(uint8_t, uint8_t) { return 0; }
