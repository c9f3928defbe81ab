// What the service files of the linux backend share: the clock, and the parts
// of each service that ServiceInterrupts and WaitForEvents drive.
#pragma once
#include <cstdint>

union SDL_Event;

// CLOCK_MONOTONIC in nanoseconds (tick.cpp).
int64_t LinuxNow();
// Tests only: moves the clock forward, as if the process had not run meanwhile.
void LinuxShiftClock(int64_t ns);

// Tick (tick.cpp): delivers the ticks due by `now` (true when one of them was
// not quiet, tick.h); when the next one is due, and when the next that is not
// quiet is.
bool LinuxServiceTicks(int64_t now);
int64_t LinuxNextTick();
int64_t LinuxNextLoudTick();

// Serial line (serial.cpp): delivers what arrived (read only when `readable`:
// the wait saw the descriptor ready, or no wait came before) and reopens a
// lost device;
// the descriptor to wait on (-1: closed) and when the next reopen is due
// (INT64_MAX: none).
void LinuxServiceSerial(int64_t now, bool readable);
// The descriptor to wait on: -1 while closed, or while the rest of a frame
// under way cannot have come yet; until when that is (INT64_MAX: no such wait).
int LinuxSerialFd();
int64_t LinuxSerialQuietUntil();
int64_t LinuxSerialNextAttempt();

// Window (display.cpp): delivers the window's events (true when there were
// any; the connection is read only when `readable` says it holds something,
// or events wait already read); whether the window is
// open; the X connection to wait on (-1: none, or not X11); whether events
// wait that were read from the connection already (nothing is read for it).
bool LinuxServiceWindow(bool readable);
bool LinuxWindowOpen();
int LinuxWindowFd();
bool LinuxWindowEventsPending();

// Keyboard (keyboard.cpp): one key or text event of the window; the window
// lost the keyboard focus (or closed): every held key is released, those held
// by touch too.
void LinuxKeyboardEvent(const SDL_Event& e);
void LinuxKeyboardFocusLost();
// A panel key (its set-1 press code) held or let go by touch; it is released
// to the hook only when neither the keyboard nor a touch holds it. A key typed
// by touch: its extended code goes into the typed-key queue.
void LinuxTouchHold(uint8_t set1, bool down);
void LinuxTouchType(uint8_t extcode);

// Mouse and touch (pointer.cpp): one button or finger press or lift.
void LinuxPointerEvent(const SDL_Event& e);

// Quit (wait.cpp): the window was closed. LinuxWatchSignals catches SIGINT,
// SIGTERM and SIGHUP from its first call on.
void LinuxRequestQuit();
void LinuxWatchSignals();
