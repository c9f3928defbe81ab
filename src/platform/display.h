// Display service: a 640 x 480, 16-colour screen behind a VGA-style palette.
//
// Colour index k of the screen is shown through hardware palette entry
// kAttributeEntry[k]; the entries hold 6-bit red, green and blue levels.
#pragma once
#include <cstdint>

struct ScreenRect;

constexpr uint8_t kMode640x480x16 = 0x12;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kScreenCells = 38400;   // 480 rows of 80 planar cells
constexpr int kDacEntries = 256;
constexpr uint8_t kAttributeEntry[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Display mode: the mode found at start is the text mode 0x03. Switching to
// kMode640x480x16 opens the window (the screen is cleared to colour 0, the
// palette gets the VGA defaults, blanking ends); any other mode closes it.
// DisplayGetMode reads the mode back: a mode that cannot be had is not taken.
void DisplaySetMode(uint8_t mode);
uint8_t DisplayGetMode();

// Blanking: while blanked every pixel shows black.
void DisplayBlank(bool blank);

// One palette entry, three 6-bit levels red, green, blue.
void DisplayReadDac(uint8_t entry, uint8_t rgb[3]);
void DisplayWriteDac(uint8_t entry, const uint8_t rgb[3]);

// Shows the screen: kScreenCells planar values (8 pixels each, plane p in byte
// p, bit 7 - k for the pixel at position k), row by row. Only the `n`
// rectangles (screen pixels, x and width multiples of 8) changed since the
// last present; `rects` null: the whole screen may have.
void DisplayPresent(const uint32_t* cells, const ScreenRect* rects = nullptr, int n = 0);

// Observer of the shown picture (the remote view): called after every present
// that changed something, with the whole 640 x 480 picture as the window shows
// it (0xRRGGBB, black while blanked) and the rectangles that changed. Returns
// the observer installed before (nullptr: none).
using DisplayObserver = void (*)(const uint32_t* rgb, const ScreenRect* rects, int n);
DisplayObserver DisplaySetObserver(DisplayObserver observer);
