// The settings file and the screenshots, in the current directory.
#pragma once

void LoadCfg();   // "M74CLCD.CFG": the switch position
void SaveCfg();
// "SCR_%02X.BMP" named by the mode: the picture as last presented; true once
// the file is written under its name.
bool SaveBMP();
