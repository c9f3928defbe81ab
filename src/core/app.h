// The program: command line, start-up, the main loop and shutdown.
#pragma once

// The port the command line names: 1 or 2, or 0 for a bad parameter.
int ParsePort(int argc, const char* const* argv);

// The whole program; returns the exit status: 0 after Esc, 1 for a bad
// parameter, 2 when the display's memory cannot be had.
int AppMain(int argc, const char* const* argv);

// The same in pieces, for tests and tools: AppStart returns -1 when the
// program is running, else the exit status it ended with; AppPass runs one
// pass and returns false when the loop is left; AppStop shuts down.
int AppStart(int argc, const char* const* argv);
bool AppPass();
void AppStop();
