// Temporary empty definitions; replaced module by module.
#include "link/com.h"

void InitCOM(int) {}
void CloseCOM() {}
void RecvSts(const uint8_t*) {}
void SendSts() {}
bool ReportDue() { return false; }
