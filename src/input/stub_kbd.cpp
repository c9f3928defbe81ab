// Temporary empty definitions; replaced module by module.
#include "input/kbd.h"

void InitKbd() {}
void CloseKbd() {}
