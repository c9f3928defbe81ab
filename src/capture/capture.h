// Recording the serial line: with $M74CLCD_CAPTURE set to a file, every chunk
// the display reads from the controller and every report byte it writes is
// kept there with its time and direction (docs/capture-format.md). The file
// grows to $M74CLCD_CAPTURE_MAX_MB mebibytes (default 64); then it becomes
// FILE.1 (replacing an older FILE.1) and a new FILE begins; so does the FILE
// of the run before when the display starts again. A capture that
// cannot be written, or a symbolic link at its path (never followed), is
// reported once on standard error and stops; the display goes on.
#pragma once
#include <cstddef>
#include <cstdint>

// Starts a capture when $M74CLCD_CAPTURE names a file. `origin_ns` is the
// moment time stamps count from, on the clock the other calls pass.
void CaptureStart(int64_t origin_ns);
// What the display read, and one byte it sent, at `now_ns`.
void CaptureReceived(const uint8_t* bytes, size_t n, int64_t now_ns);
void CaptureSent(uint8_t byte, int64_t now_ns);
// Writes what is still buffered and closes the file.
void CaptureStop();
