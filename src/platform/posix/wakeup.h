// What the wait sleeps on for the window's keys when there is no X connection.
// Under the console driver (kmsdrm) SDL reads the input devices itself; the
// wait watches its own descriptors of the same devices, which become readable
// with the same events, and drains them. The dummy and offscreen drivers
// deliver no keys at all, so there is nothing to watch and nothing to poll.
#pragma once
#include <poll.h>

constexpr int kMaxWakeDevices = 16;

// True when the window's driver offers nothing to sleep on but may still
// deliver events: the wait then looks at the window every few milliseconds.
bool LinuxWakeNeedsPolling();

// Adds the input devices to watch to `fds` (at most `cap`); how many.
int LinuxWakeFds(pollfd* fds, int cap);

// After a poll: reads away what arrived on the watched devices among `fds`
// and lets go of devices that were unplugged. True when any had input.
bool LinuxWakeDrain(const pollfd* fds, int n);

// Closes every watched device (the window closed).
void LinuxWakeClose();

// Tests only: the folder the input devices are looked for in (/dev/input).
void LinuxWakeUseFolder(const char* folder);
