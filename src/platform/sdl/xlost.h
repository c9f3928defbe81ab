// The X connection's fatal error (xlost.cpp): from the first window on, a lost
// X server ends the program through the handler of platform/windowlost.h.
#pragma once

void LinuxWatchWindowLoss();

// The window that must be had cannot be opened: the program's handler saves,
// the line that says why is written and the process ends with kExitNoWindow.
[[noreturn]] void LinuxEndWithoutWindow(const char* why);
