// The X connection's fatal error (xlost.cpp): from the first window on, a lost
// X server ends the program through the handler of platform/windowlost.h.
#pragma once

void LinuxWatchWindowLoss();
