// Loss of the window system: the X server ended under the open window.
//
// The window can never be drawn or read again, and the window library does not
// let the program go on, so the program ends where it stands: the handler it
// registered runs (it saves what must outlive the run), one line on standard
// error says why, and the process exits with kExitWindowLost, a status of its
// own, so that a service manager starts it again.
#pragma once

constexpr int kExitWindowLost = 3;

using WindowLostHandler = void (*)();
// Installs the handler and returns the one installed before (nullptr: none).
WindowLostHandler DisplaySetLostHandler(WindowLostHandler handler);
