// Waiting and the event loop.
//
// What were interrupts on the PC (serial receive, tick, keyboard) run on the
// main thread: ServiceInterrupts delivers everything that has arrived, in
// arrival order, to the installed handlers; WaitForEvents sleeps until
// something arrives or is due (a byte, a tick, traffic on the window's
// connection) and never busy-waits. Whether what arrived calls for a pass of
// the main loop, ServiceInterrupts and the receiver tell.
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
