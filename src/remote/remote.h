// Remote view: a view-only VNC server that shows the screen as the window
// does. It runs only when M74CLCD_VNC names a port ([ADDRESS:]PORT); a client
// can watch but never press a key or turn the switch.
#pragma once

// Reads M74CLCD_VNC and M74CLCD_VNC_PASSWORD_FILE and starts the server on a
// thread of its own; with the variable unset or empty nothing happens. A setting that
// cannot be used is reported in one line on standard error and the display
// runs on without the server.
void RemoteStart();

// Disconnects every client and ends the server (nothing when it is not running).
void RemoteStop();
