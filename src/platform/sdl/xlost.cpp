// A lost X server. Xlib calls its I/O error handler when the connection breaks
// and ends the process itself if the handler returns (with status 1, which
// is the bad argument's); here the handler never returns: the program's
// handler saves, one line is written, and the process ends at once, leaving
// the window library, now unusable, alone.
#include "platform/windowlost.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/sdl/xlost.h"

namespace {
WindowLostHandler lost_handler;

[[noreturn]] void EndForLostServer() {
  if (lost_handler) lost_handler();
  ConsoleErr("m74clcd: the connection to the X server is lost; settings saved, ending");
  _exit(kExitWindowLost);
}

int OnIoError(Display*) { EndForLostServer(); }
}  // namespace

WindowLostHandler DisplaySetLostHandler(WindowLostHandler handler) {
  WindowLostHandler old = lost_handler;
  lost_handler = handler;
  return old;
}

void LinuxEndWithoutWindow(const char* why) {
  if (lost_handler) lost_handler();
  ConsoleErr(why);
  _exit(kExitNoWindow);
}

// After the window library set its own handler (at its start), so that this
// one is the handler in force.
void LinuxWatchWindowLoss() { XSetIOErrorHandler(OnIoError); }
