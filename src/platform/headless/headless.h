// The headless platform: no hardware, no window. Tests and tools script what
// arrives (serial bytes, ticks, keys, a quit) and read what the program sent
// and showed. Everything scripted waits in one queue and is delivered, in the
// order it was scripted, by the next ServiceInterrupts.
#pragma once
#include <cstddef>
#include <cstdint>

// Back to the power-on state: empty queue, nothing sent, text mode, default
// palette, every option off, no handlers installed.
void HeadlessReset();

// Serial line. Bytes from the controller:
void HeadlessSerialFeed(const uint8_t* bytes, size_t n);
// The same in pieces of `piece` bytes (at least 1), each delivered by a
// ServiceInterrupts of its own, as a slow line hands them over.
void HeadlessSerialFeedPieces(const uint8_t* bytes, size_t n, size_t piece);
// What is scripted after this waits for the next ServiceInterrupts: the end
// of what one wake-up of the loop delivers.
void HeadlessWakeEnd();
// Bytes the display sent, in order since the last clear.
const uint8_t* HeadlessSerialSent(size_t* n);
void HeadlessSerialClearSent();
int HeadlessSerialPort();               // port of the last SerialOpen, 0 when closed
void HeadlessSerialFailOpen(bool fail);  // SerialOpen fails while set
void HeadlessSerialStall(bool stall);    // SerialSend times out and the line is down while set;
                                         // cleared, the line counts as opened again

// How often ServiceInterrupts has run since the reset: the loop's wake-ups.
long HeadlessServiceCount();
// Scripted events not delivered yet.
int HeadlessQueued();

// Virtual clock: n ticks become due.
void HeadlessTicks(int n = 1);
// Ticks delivered since the reset.
long HeadlessTickCount();
// On: every tick calls for a pass, quiet or not, as if no quiet function were
// installed (a run to compare the quiet ticks' runs with).
void HeadlessEveryTickLoud(bool on);

// Keys. A press or release with its set-1 scan code; presses that the hook
// lets through put their codes into the typed-key queue: `charcode`, or 0 and
// `extcode` when charcode is 0. HeadlessPress/HeadlessRelease know the codes of
// F1..F5, Esc and the arrows; HeadlessType a press of a key that types `ch`.
void HeadlessKeyEvent(uint8_t scancode, int charcode, int extcode);
void HeadlessPress(uint8_t scancode);
void HeadlessRelease(uint8_t scancode);
void HeadlessType(uint8_t ch);
void HeadlessFocusLost();                // the window loses the keyboard focus
void HeadlessQuit();                     // the window is closed

// Display: the mode, the palette, and the last presented screen.
void HeadlessModeAvailable(bool available);   // whether mode 0x12 can be had
bool HeadlessBlanked();
const uint8_t* HeadlessDac();                 // 256 x 3 six-bit levels
const uint8_t* HeadlessFrameIndex();          // 640 x 480 colour indices, as last presented
const uint32_t* HeadlessFrameRgb();           // 640 x 480 0xRRGGBB, as last presented (black while blanked)
int HeadlessPresentCount();
// Off: a present is counted and nothing is converted (the frame and the
// observer keep what they had), for runs that only need the program's passes.
void HeadlessKeepFrames(bool keep);

// Memory: after `n` more successful allocations every MemAlloc fails; -1: never.
void HeadlessFailAllocAfter(int n);

// Delays requested through Delay(), in milliseconds, added up.
unsigned long HeadlessDelayedMs();
