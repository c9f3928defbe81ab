// Temporary empty definitions; replaced module by module.
#include "screens/screen.h"

uint8_t B1Pos, D1Pos, B2Pos, D2Pos, B5Pos;
void ScrB1() {}
void ScrD1() {}
void ScrB2() {}
void ScrD2() {}
void ScrB3() {}
void ScrB4() {}
void ScrD3() {}
void ScrD4() {}
void Wx() {}
void ScrB5() {}
void ScrD5() {}
