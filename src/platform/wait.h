// Waiting and the event loop.
//
// What were interrupts on the PC (serial receive, tick, keyboard) run on the
// main thread: ServiceInterrupts delivers everything that has arrived, in
// arrival order, to the installed handlers; WaitForEvents sleeps until a byte,
// a tick, a key or a window event is due (and never busy-waits).
#pragma once

// True when anything but serial bytes was delivered: a tick, a key, a pointer
// or window event, a quit. Bytes go to the receiver as they arrive; whether
// they completed a frame the receiver knows.
bool ServiceInterrupts();
void WaitForEvents();

// Sleeps the given number of milliseconds (the display start-up's 400 ms).
void Delay(unsigned ms);

// True once the window was closed or SIGINT, SIGTERM or SIGHUP arrived: the
// program then ends the way Esc ends it.
bool QuitRequested();
