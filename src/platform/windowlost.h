// Loss of the window system: the X server ended under the open window.
//
// The window can never be drawn or read again, and the window library does not
// let the program go on, so the program ends where it stands: the handler it
// registered runs (it saves what must outlive the run), one line on standard
// error says why, and the process exits with kExitWindowLost, a status of its
// own, so that a service manager starts it again.
#pragma once

constexpr int kExitWindowLost = 3;
// A display that must have its window (M74CLCD_REQUIRE_WINDOW=1, as the
// console service sets) and cannot open it ends the same way with this
// status: the service manager starts it again, and a graphics driver that
// was not ready at the first start is found by a later one.
constexpr int kExitNoWindow = 4;

using WindowLostHandler = void (*)();
// Installs the handler and returns the one installed before (nullptr: none).
WindowLostHandler DisplaySetLostHandler(WindowLostHandler handler);
