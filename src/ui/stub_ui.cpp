// Temporary empty definitions; replaced module by module.
#include "ui/grutil.h"
#include "ui/msg.h"

// Gives the screen elements and Msg bodies that draw nothing, so that callers link and run with
// the picture untouched. Btns has static storage and starts as null pointers, meaning no captions.
// A function that gains a real definition elsewhere has to leave here, since two definitions do
// not link together.
const char* Btns[kBtns];
void CText(uint16_t, uint8_t, const char*, uint8_t, uint8_t) {}
void RText(uint16_t, uint8_t, const char*, uint8_t, uint8_t) {}
void ScrBkgr() {}
void LogoBkgr() {}
void Sunken(uint16_t, uint8_t, uint16_t, uint8_t) {}
void FZone1(uint16_t, uint8_t, uint16_t, uint8_t, uint8_t) {}
void FZone1S(uint16_t, uint8_t, uint16_t, uint8_t, uint8_t) {}
void Box(uint16_t, uint8_t, uint16_t, uint8_t) {}
void Label(const char*) {}
void PgmLabel(const char*) {}
void Buttons(const char* const*) {}
void WinL(uint16_t, uint8_t, const char*, const char*) {}
void WinS(uint16_t, uint8_t, const char*, const char*) {}
void PgmInfo(uint16_t, uint8_t, uint16_t, const char*) {}
void List(uint16_t, uint8_t, uint16_t, uint8_t, const char* const*, const char* const*, uint8_t,
          uint8_t, uint8_t*, uint8_t) {}
void HandWheel(uint16_t, uint8_t, uint8_t) {}
void ZBarGraph(int16_t, int16_t, int16_t, uint8_t) {}
void OldLCD(uint16_t, uint8_t) {}
void Msg(uint8_t, uint8_t) {}
