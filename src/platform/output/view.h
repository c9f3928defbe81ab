// What an output shows and how it is scaled, the window and the card alike.
#pragma once

struct ViewSetting;

// M74CLCD_VIEW and M74CLCD_SCALE, read as an output is about to open (a
// value that is no choice is reported and the default taken), and the
// setting read.
void PresentReadView();
ViewSetting PresentView();
