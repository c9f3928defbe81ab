// Console service: the program's two start-up messages on standard output, and
// the one-line device reports on standard error.
#pragma once
#include <cstddef>

void ConsoleOut(const char* bytes, size_t n);   // standard output, unbuffered
void ConsoleErr(const char* line);              // standard error, one line
