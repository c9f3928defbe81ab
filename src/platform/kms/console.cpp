// The virtual terminal the display runs on (its standard input, the unit's
// TTYPath). While the display shows the picture the terminal is in graphics
// mode, so that nothing the kernel or a getty writes reaches the card, and
// its keyboard is off, so that no key echoes; both come back at every end.
#include "platform/kms/kms.h"

void KmsConsoleOpen() {}
void KmsConsoleClose() {}
int KmsConsoleFd() { return -1; }
bool KmsConsoleService() { return false; }
