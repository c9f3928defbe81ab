// Web view: the screen, view-only, in any web browser. It runs only when
// M74CLCD_WEB names a port ([ADDRESS:]PORT); nothing a browser sends reaches
// the machine.
#pragma once

// Reads M74CLCD_WEB, M74CLCD_WEB_PASSWORD_FILE, M74CLCD_WEB_CERT and
// M74CLCD_WEB_KEY and starts the server on threads of its own; with
// M74CLCD_WEB unset or empty nothing happens. Settings that cannot be used are
// reported in one line on standard error and the display runs on without it.
void WebStart();

// Closes every connection and ends the server (nothing when it is not
// running); it waits on no browser.
void WebStop();
