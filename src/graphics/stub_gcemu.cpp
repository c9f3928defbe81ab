// Temporary empty definitions; replaced module by module.
#include "graphics/gcemu.h"

int InitGC() { return 0; }
void CloseGC() {}
