// Temporary empty definitions; replaced module by module.
#include "screens/screen.h"

char s[kSBytes];
char t[kTBytes];
void InitScr() {}
void Screen() {}
void ScrJ7() {}
void ScrX() {}
