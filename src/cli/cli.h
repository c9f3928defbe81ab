// The informational arguments: --help and --version answer on standard output
// and end the program before anything is opened.
#pragma once

// True when the command line is exactly one of them; it has been answered
// then and the program ends with status 0.
bool AnswerInfoArgument(int argc, const char* const* argv);
