// Temporary empty definitions; replaced module by module.
#include "screens/screen.h"

uint8_t PgmListCPos, PPos, B10APos, B10BPos;
void ScrC() {}
void ScrB6() {}
void ScrB7() {}
void ScrB10() {}
void ScrB11() {}
void ScrA1() {}
void ScrE1() {}
void ScrD6() {}
void ScrD7() {}
void ScrD10() {}
void ScrJ1() {}
void ScrJ2() {}
void ScrJ3() {}
void ScrJ4() {}
void ScrJ5() {}
void ScrJ6() {}
