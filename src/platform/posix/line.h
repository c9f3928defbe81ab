// The controller's line settings: 115200 baud, 8 data bits, even parity, 1 stop
// bit, raw bytes both ways, no flow control, modem lines ignored.
#pragma once
#include <termios.h>

// The settings to write, built from those the device has now (what the line
// does not care about is kept).
termios LineSettings(const termios& current);

// Whether the settings read back from the device carry the line: the speed,
// 8 data bits, 1 stop bit, no flow control and raw mode. Parity is not looked
// at: a pseudo-terminal drops its flags.
bool LineSettingsTaken(const termios& got);
