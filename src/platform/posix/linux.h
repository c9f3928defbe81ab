// What the service files of the linux backend share: the clock, and the parts
// of each service that ServiceInterrupts and WaitForEvents drive.
#pragma once
#include <cstdint>

union SDL_Event;
struct pollfd;
struct TouchAction;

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

// The display's output (output/display.cpp): delivers the output's events
// (true when there were any; what it reads is read only when `readable` says
// it holds something, or events wait already read); whether an output is
// open; whether events wait that were read already (nothing is read for
// them). The window's X connection (sdl/window.cpp; -1: none, or not X11).
bool LinuxServiceWindow(bool readable);
bool LinuxWindowOpen();
int LinuxWindowFd();
bool LinuxWindowEventsPending();
// The open output's descriptors to sleep on (at most `cap`; how many), whether
// those the poll found ready call for the service, and whether the output
// must be looked at every few milliseconds, having nothing to sleep on
// (output/output.h).
int LinuxDisplayFds(pollfd* fds, int cap);
bool LinuxDisplayWoken(const pollfd* fds, int n);
bool LinuxDisplayNeedsPolling();
// The picture as last shown, shown whole again.
void LinuxRedrawDisplay();

// Keyboard (output/keyboard.cpp): one key or text event of the window; the window
// lost the keyboard focus (or closed): every held key is released, those held
// by touch too.
void LinuxKeyboardEvent(const SDL_Event& e);
void LinuxKeyboardFocusLost();
// A panel key (its set-1 press code) held or let go by touch; it is released
// to the hook only when neither the keyboard nor a touch holds it. A key typed
// by touch: its extended code goes into the typed-key queue.
void LinuxTouchHold(uint8_t set1, bool down);
void LinuxTouchType(uint8_t extcode);
// What a press or lift of the touch module asks for, done.
void LinuxTouchAct(const TouchAction& a);
// One key of an input device read directly (KMS): its code of
// linux/input-event-codes.h, pressed or let go.
void LinuxDeviceKey(uint16_t code, bool down);

// Mouse and touch (pointer.cpp): one button or finger press or lift.
void LinuxPointerEvent(const SDL_Event& e);

// Quit (wait.cpp): the window was closed. LinuxWatchSignals catches SIGINT,
// SIGTERM and SIGHUP from its first call on.
void LinuxRequestQuit();
void LinuxWatchSignals();
