// Where a scenario named on a command line is read from: the path as given
// when it names a file, else (a bare name such as "tour" or "tour.m74") the
// scenario folder installed beside the program.
#pragma once
#include <cstddef>

// The file to open for `name`: `name` itself, or the installed copy written
// into `buf`. A name that is found nowhere comes back unchanged, so that the
// error names what was asked for.
const char* LocateScenario(const char* name, char* buf, size_t cap);
