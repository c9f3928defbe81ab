// The display's state from a capture of its line (docs/capture-format.md).
#pragma once
#include <cstddef>
#include <cstdint>

#include "capture/capture_format.h"

// Plays what the display received in the capture `path` to the headless
// display, up to `at_us` microseconds after the capture began, with the ticks
// the PC's timer gave meanwhile (counted from the capture's start), and runs a
// pass of the main loop after each. A moment past the capture's end (or its
// cut, or its damage) shows the end. False, with the reason in `why`, when the
// file cannot be read; a last record cut off is no error. `end` tells how the
// reading ended (records read, cut, damaged and where).
bool ReplayCapture(const char* path, int64_t at_us, char* why, size_t cap, CaptureReader* end);
